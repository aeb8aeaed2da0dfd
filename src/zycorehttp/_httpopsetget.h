// Sets a dynamic long policy option on the worker thread while the service runs.
#pragma once

#include "_httpoperation.h"

#include <cstdint>

namespace ZyCore
{
class HttpOpSetGet : public HttpOperation
{
public:
    HttpOpSetGet();
    ~HttpOpSetGet() override;

    /// Caller's thread: refuses options that are not long (CORE_BAD_OPTION_TYPE) or not dynamic
    /// (CORE_OPTION_NOT_DYNAMIC); otherwise stores the request.
    [[nodiscard]] HttpStatus setupSet(EPolicyOption opt, policy_t pclass, long value);
    void stageFromRequest(HttpService* service) override;

    EPolicyOption mReqOption = OPT_CONNECTIONS;
    policy_t mReqClass = INVALID_POLICY_CLASS;
    std::int64_t mReqValue = 0;
};
} // namespace ZyCore
