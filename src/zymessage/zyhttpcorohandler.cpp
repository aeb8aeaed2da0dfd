// The coroutine reply handlers and the result record they build.
#include "zyhttpcorohandler.h"

#include "bufferarray.h"
#include "bufferstream.h"
#include "httpconstants.h"
#include "httpresponse.h"
#include "zycorehttputil.h"
#include "zyerror.h"
#include "zyevents.h"
#include "zysdjson.h"
#include "zyuserwarningmsg.h"

#include <boost/json/parse.hpp>
#include <boost/json/stream_parser.hpp>

#include <new>

namespace ZyCoreHttpUtil
{
namespace
{
typedef HttpCoroutineAdapter Keys;

bool hasBody(ZyCore::HttpResponse* response)
{
    return response->getBody() && response->getBody()->size() > 0;
}

// Every byte of the body, in order.
std::string bodyBytes(ZyCore::HttpResponse* response)
{
    std::string bytes;
    ZyCore::BufferArray* body = response->getBody();
    if (!body)
        return bytes;
    bytes.resize(body->size());
    const std::size_t read = body->read(0, bytes.data(), bytes.size());
    bytes.resize(read);
    return bytes;
}

// The reply's "content-type" is exactly the structured-data XML type.
bool isZySDContent(ZyCore::HttpResponse* response)
{
    const ZyCore::HttpHeaders::ptr_t& headers = response->getHeaders();
    if (!headers)
        return false;
    const std::optional<std::string> type = headers->find(ZyCore::HTTP_IN_HEADER_CONTENT_TYPE);
    return type && *type == ZyCore::HTTP_CONTENT_ZYSD_XML;
}

// Parses JSON text with the default limits (depth 32, strict syntax); an error fills `error`.
ZySD parseJson(const std::string& text, boost::system::error_code& error)
{
    boost::json::value json = boost::json::parse(text, error);
    if (error)
        return ZySD();
    return ZysdFromJson(json);
}
} // namespace

HttpCoroHandler::HttpCoroHandler(const std::shared_ptr<ZyEventPump>& replyStream)
    : mReplyStream(replyStream)
{
}

void HttpCoroHandler::onCompleted(ZyCore::HttpOpHandle handle, ZyCore::HttpResponse* response)
{
    if (!response)
    {
        ZY_WARNS("CoreHTTP") << "Completion without a response; nothing to deliver" << ZY_ENDL;
        return;
    }
    if (mRequestHandle != ZyCore::ZY_CORE_HTTP_HANDLE_INVALID && handle != mRequestHandle)
    {
        ZY_DEBUGS("CoreHTTP") << "Ignoring the completion of another operation on this handler" << ZY_ENDL;
        return;
    }
    ZySD result;
    ZyCore::HttpStatus status = response->getStatus();

    // The cancel of a request that had already finished: its own completion says nothing.
    if (status == ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CORE, ZyCore::CORE_HANDLE_NOT_FOUND))
        return;

    if (!status.isSuccess())
    {
        result = ZySD::emptyMap();
        ZY_INFOS() << "Possible failure [" << status.toTerseString() << "] cannot "
                   << response->getRequestMethod() << " url '" << urlForLog(response->getRequestURL())
                   << "' because " << status.toString() << ZY_ENDL;
        const int type = status.getType();
        if (type >= 400 && type <= 499)
        {
            bool parsed = false;
            ZySD body = parseBody(response, parsed);
            if (body.isMap())
                result = body;
            else if (!body.isUndefined())
                result[Keys::HTTP_RESULTS_CONTENT] = body;
        }
    }
    else
    {
        try
        {
            result = handleSuccess(response, status);
        }
        catch (const std::bad_alloc&)
        {
            ZyError::ZyUserWarningMsg::showOutOfMemory();
            ZY_ERRS("CoreHTTP") << "Failed to allocate memory for response handling." << ZY_ENDL;
        }
    }

    buildStatusEntry(response, status, result);

    if (!status.isSuccess())
    {
        const std::string text = bodyBytes(response);
        result[Keys::HTTP_RESULTS]["error_body"] = text;
        if (getBoolSetting(HTTP_LOGBODY_KEY))
            ZY_WARNS("CoreHTTP") << "Returned body=" << std::endl << text << ZY_ENDL;
    }

    // Only the first result reaches the call, and only while the call still waits.
    std::shared_ptr<ZyEventPump> stream = mReplyStream.lock();
    if (!stream || mPosted)
    {
        ZY_DEBUGS("CoreHTTP") << "Dropping a completion for a call that no longer waits: "
                              << urlForLog(response->getRequestURL()) << ZY_ENDL;
        return;
    }
    mPosted = true;
    stream->post(result);
}

void HttpCoroHandler::buildStatusEntry(ZyCore::HttpResponse* response, const ZyCore::HttpStatus& status,
                                       ZySD& result)
{
    ZySD entry = ZySD::emptyMap();
    writeStatusCodes(status, response->getRequestURL(), entry);

    ZySD headers = ZySD::emptyMap();
    if (const ZyCore::HttpHeaders::ptr_t& list = response->getHeaders())
    {
        for (const auto& [name, value] : *list)
        {
            if (value.empty())
                headers[name] = true;
            else
                headers[name] = value;
        }
    }
    entry[Keys::HTTP_RESULTS_HEADERS] = headers;
    result[Keys::HTTP_RESULTS] = entry;
}

void HttpCoroHandler::writeStatusCodes(const ZyCore::HttpStatus& status, const std::string& url, ZySD& entry)
{
    entry[Keys::HTTP_RESULTS_SUCCESS] = status.isSuccess();
    entry[Keys::HTTP_RESULTS_TYPE] = static_cast<int>(status.getType());
    entry[Keys::HTTP_RESULTS_STATUS] = static_cast<int>(status.getStatus());
    entry[Keys::HTTP_RESULTS_MESSAGE] = status.getMessage();
    entry[Keys::HTTP_RESULTS_URL] = url;
}

// ---------------------------------------------------------------------------------------------

ZySD HttpCoroZySDHandler::parseBody(ZyCore::HttpResponse* response, bool& success)
{
    success = true;
    if (!hasBody(response))
        return ZySD();
    ZySD value;
    if (!responseToZySD(response, true, value))
    {
        success = false;
        return ZySD();
    }
    return value;
}

ZySD HttpCoroZySDHandler::handleSuccess(ZyCore::HttpResponse* response, ZyCore::HttpStatus& status)
{
    bool parsed = false;
    ZySD value = parseBody(response, parsed);
    if (parsed)
    {
        if (value.isMap())
            return value;
        ZySD result = ZySD::emptyMap();
        result[Keys::HTTP_RESULTS_CONTENT] = value;
        return result;
    }
    if (isZySDContent(response))
    {
        ZY_WARNS("CoreHTTP") << "Failed to deserialize . " << urlForLog(response->getRequestURL())
                             << " [status:" << status.toString() << "] "
                             << " body: " << responseToString(response) << ZY_ENDL;
        status = ZyCore::HttpStatus(499, "Failed to deserialize ZySD.");
    }
    return ZySD::emptyMap();
}

ZySD HttpCoroRawHandler::parseBody(ZyCore::HttpResponse*, bool& success)
{
    success = true;
    return ZySD();
}

ZySD HttpCoroRawHandler::handleSuccess(ZyCore::HttpResponse* response, ZyCore::HttpStatus&)
{
    ZySD result = ZySD::emptyMap();
    if (hasBody(response))
    {
        const std::string bytes = bodyBytes(response);
        result[Keys::HTTP_RESULTS_RAW] = ZySD::Binary(bytes.begin(), bytes.end());
    }
    return result;
}

ZySD HttpCoroJSONHandler::parseBody(ZyCore::HttpResponse* response, bool& success)
{
    success = true;
    if (!hasBody(response))
        return ZySD();
    boost::system::error_code error;
    ZySD value = parseJson(bodyBytes(response), error);
    if (error)
    {
        success = false;
        return ZySD();
    }
    return value;
}

ZySD HttpCoroJSONHandler::handleSuccess(ZyCore::HttpResponse* response, ZyCore::HttpStatus& status)
{
    ZySD result = ZySD::emptyMap();
    if (!hasBody(response))
        return result;
    boost::system::error_code error;
    ZySD value = parseJson(bodyBytes(response), error);
    if (error)
    {
        status = ZyCore::HttpStatus(499, boost::system::system_error(error).what());
        return result;
    }
    if (value.isMap())
        return value;
    // An array or a scalar would be lost when the status entry is stored by key: keep it
    // where the structured-data handler keeps such values.
    result[Keys::HTTP_RESULTS_CONTENT] = value;
    return result;
}
} // namespace ZyCoreHttpUtil
