// Global options: long, string and callback forms, each accepting only its own options.
#include "_httppolicyglobal.h"

#include "_httppolicyclass.h"
#include "zyerror.h"

#include <algorithm>

namespace ZyCore
{
namespace
{
HttpStatus badOption()
{
    return HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_OPTION_TYPE);
}
} // namespace

HttpPolicyGlobal::HttpPolicyGlobal() = default;

HttpStatus HttpPolicyGlobal::set(EPolicyOption opt, long value)
{
    switch (opt)
    {
    case OPT_CONNECTIONS:
        mConnectionLimit = std::clamp(value, HTTP_CONNECTION_LIMIT_MIN, HTTP_CONNECTION_LIMIT_MAX);
        break;
    case OPT_APP_PROXY:
        mUseLLProxy = value > 0 ? 1 : 0;
        break;
    case OPT_TRACE_LEVEL:
        mTrace = std::clamp(value, HTTP_TRACE_MIN, HTTP_TRACE_MAX);
        break;
    default:
        return badOption();
    }
    return HttpStatus();
}

HttpStatus HttpPolicyGlobal::set(EPolicyOption opt, const std::string& value)
{
    switch (opt)
    {
    case OPT_CA_DIRECTORY:
        ZY_DEBUGS("CoreHttp") << "Setting global CA Path to " << value << ZY_ENDL;
        mCAPath = value;
        break;
    case OPT_CA_BUNDLE_FILE:
        ZY_DEBUGS("CoreHttp") << "Setting global CA File to " << value << ZY_ENDL;
        mCAFile = value;
        break;
    case OPT_PROXY_URL:
        ZY_DEBUGS("CoreHttp") << "Setting global Proxy to " << value << ZY_ENDL;
        mHttpProxy = value;
        break;
    default:
        return badOption();
    }
    return HttpStatus();
}

HttpStatus HttpPolicyGlobal::set(EPolicyOption opt, policyCallback_t value)
{
    if (opt != OPT_CERT_VERIFY_CALLBACK)
        return badOption();
    mSslCtxCallback = std::move(value);
    return HttpStatus();
}

HttpStatus HttpPolicyGlobal::get(EPolicyOption opt, long* value) const
{
    switch (opt)
    {
    case OPT_CONNECTIONS:
        *value = static_cast<long>(mConnectionLimit);
        break;
    case OPT_APP_PROXY:
        *value = static_cast<long>(mUseLLProxy);
        break;
    case OPT_TRACE_LEVEL:
        *value = static_cast<long>(mTrace);
        break;
    default:
        return badOption();
    }
    return HttpStatus();
}

HttpStatus HttpPolicyGlobal::get(EPolicyOption opt, std::string* value) const
{
    switch (opt)
    {
    case OPT_CA_DIRECTORY:
        *value = mCAPath;
        break;
    case OPT_CA_BUNDLE_FILE:
        *value = mCAFile;
        break;
    case OPT_PROXY_URL:
        *value = mHttpProxy;
        break;
    default:
        return badOption();
    }
    return HttpStatus();
}

HttpStatus HttpPolicyGlobal::get(EPolicyOption opt, policyCallback_t* value) const
{
    if (opt != OPT_CERT_VERIFY_CALLBACK)
        return badOption();
    *value = mSslCtxCallback;
    return HttpStatus();
}
} // namespace ZyCore
