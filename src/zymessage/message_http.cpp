// The HTTP road of outgoing messages: a structured-data message is posted by a coroutine to
// the host's untrusted-simulator capability, and a reliable send's callback learns the outcome.
#include "message.h"

#include "httpheaders.h"
#include "httpoptions.h"
#include "httprequest.h"
#include "zycorehttputil.h"
#include "zycoros.h"
#include "zyerror.h"

bool ZyMessageSystem::sendMessage(const ZyHost& host, const char* name, const ZySD& message)
{
    if (!host.isOk())
    {
        ZY_WARNS("Messaging") << "trying to send message to invalid host" << ZY_ENDL;
        return false;
    }
    std::function<void(int32_t)> callback;
    if (mSendReliable && mReliablePacketParams.mCallback)
    {
        ZyReliableCallback fn = mReliablePacketParams.mCallback;
        void* data = mReliablePacketParams.mCallbackData;
        callback = [fn, data](int32_t status) { fn(data, status); };
    }
    std::string url = host.getUntrustedSimulatorCap();
    std::string msg_name(name ? name : "");
    ZySD body = message;
    ZyCoros::instance().launch("ZyMessageSystem::sendUntrustedSimulatorMessageCoro",
                               [url, msg_name, body, callback]()
                               { sendUntrustedSimulatorMessageCoro(url, msg_name, body, callback); });
    return true;
}

void ZyMessageSystem::sendUntrustedSimulatorMessageCoro(std::string url, std::string name, ZySD message,
                                                        std::function<void(int32_t)> callback)
{
    auto adapter = std::make_shared<ZyCoreHttpUtil::HttpCoroutineAdapter>("untrustedSimulatorMessage",
                                                                           ZyCore::DEFAULT_POLICY_CLASS);
    auto request = std::make_shared<ZyCore::HttpRequest>();
    auto options = std::make_shared<ZyCore::HttpOptions>();
    if (url.empty())
    {
        ZY_WARNS() << "sendUntrustedSimulatorMessageCoro called with empty capability!" << ZY_ENDL;
        return;
    }
    ZY_INFOS() << "sendUntrustedSimulatorMessageCoro: message " << name << " to cap " << url << ZY_ENDL;
    ZySD post_data;
    post_data["message"] = name;
    post_data["body"] = message;
    ZySD result = adapter->postAndSuspend(request, url, post_data, options, std::make_shared<ZyCore::HttpHeaders>());
    ZyCore::HttpStatus status = ZyCoreHttpUtil::HttpCoroutineAdapter::getStatusFromZySD(
        result[ZyCoreHttpUtil::HttpCoroutineAdapter::HTTP_RESULTS]);
    if (callback)
    {
        callback(status ? ZY_RELIABLE_ACKED : ZY_RELIABLE_TIMEOUT);
    }
}
