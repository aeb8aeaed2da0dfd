// Event APIs and their replies.
#include "zyeventapi.h"

#include "zyerror.h"
#include "zyexception.h"
#include "zyevents.h"

ZyEventAPI::ZyEventAPI(const std::string& name, const std::string& desc, const std::string& field)
    : ZyDispatchListener(name, field), ZyInstanceTracker(name), mAPIDesc(desc)
{
}

ZyEventAPI::~ZyEventAPI() = default;

ZyEventAPI::Response::Response(const ZySD& seed, const ZySD& request, const std::string& replyKey)
    : mResp(seed), mReq(request), mKey(replyKey)
{
}

ZyEventAPI::Response::~Response()
{
    // A listener of the reply pump that throws must not take the operation down with it.
    try
    {
        (void)sendReply(mResp, mReq, mKey);
    }
    catch (...)
    {
        ZY_LOG_UNHANDLED_EXCEPTION("ZyEventAPI::Response sending reply");
    }
}

void ZyEventAPI::Response::warn(const std::string& warning)
{
    ZY_WARNS("ZyEventAPI::Response") << warning << ZY_ENDL;
    mResp["warnings"].append(warning);
}

void ZyEventAPI::Response::error(const std::string& error)
{
    ZY_WARNS("ZyEventAPI::Response") << error << ZY_ENDL;
    mResp["error"] = error;
}
