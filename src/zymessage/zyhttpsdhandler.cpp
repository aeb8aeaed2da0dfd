// Callback-style handlers: decode the body, or hand over the failure status.
#include "zyhttpsdhandler.h"

#include "bufferarray.h"
#include "httpconstants.h"
#include "httpresponse.h"
#include "zycorehttputil.h"
#include "zyerror.h"

void ZyHttpSDHandler::onCompleted(ZyCore::HttpOpHandle, ZyCore::HttpResponse* response)
{
    if (!response)
    {
        ZY_WARNS() << "Completion without a response; nothing to deliver" << ZY_ENDL;
        return;
    }
    const ZyCore::HttpStatus status = response->getStatus();
    if (!status.isSuccess())
    {
        onFailure(response, status);
        return;
    }

    ZySD content;
    bool decoded = false;
    if (response->getBody() && response->getBody()->size() > 0)
        decoded = ZyCoreHttpUtil::responseToZySD(response, false, content);
    if (!decoded)
    {
        const ZyCore::HttpHeaders::ptr_t& headers = response->getHeaders();
        const std::optional<std::string> type =
            headers ? headers->find(ZyCore::HTTP_IN_HEADER_CONTENT_TYPE) : std::nullopt;
        if (type && *type == ZyCore::HTTP_CONTENT_ZYSD_XML)
            ZY_WARNS() << "Failed to deserialize . " << ZyCoreHttpUtil::urlForLog(response->getRequestURL())
                       << " [status:" << status.toString() << "] "
                       << " body: " << ZyCoreHttpUtil::responseToString(response) << ZY_ENDL;
    }
    onSuccess(response, content);
}
