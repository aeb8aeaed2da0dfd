// The HTTP service's global options: connection limit, certificate authorities, proxy, trace
// level, application proxy switch and certificate-check callback, each forced into its range.
#pragma once

#include "httpcommon.h"
#include "httpstatus.h"

#include <cstdint>
#include <string>

namespace ZyCore
{
class HttpPolicyGlobal
{
public:
    HttpPolicyGlobal();

    [[nodiscard]] HttpStatus set(EPolicyOption opt, long value);
    [[nodiscard]] HttpStatus set(EPolicyOption opt, const std::string& value);
    [[nodiscard]] HttpStatus set(EPolicyOption opt, policyCallback_t value);
    [[nodiscard]] HttpStatus get(EPolicyOption opt, long* value) const;
    [[nodiscard]] HttpStatus get(EPolicyOption opt, std::string* value) const;
    [[nodiscard]] HttpStatus get(EPolicyOption opt, policyCallback_t* value) const;

    std::int64_t mConnectionLimit = 8;
    std::string mCAPath;
    std::string mCAFile;
    std::string mHttpProxy;
    std::int64_t mTrace = 0;
    std::int64_t mUseLLProxy = 0;
    policyCallback_t mSslCtxCallback;
};
} // namespace ZyCore
