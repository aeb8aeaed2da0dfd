// Class options: every stored value is forced into its range; the read-back shows the result.
#include "_httppolicyclass.h"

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

HttpPolicyClass::HttpPolicyClass() = default;

HttpStatus HttpPolicyClass::set(EPolicyOption opt, long value)
{
    switch (opt)
    {
    case OPT_CONNECTIONS:
        mConnectionLimit = std::clamp(value, HTTP_CONNECTION_LIMIT_MIN, HTTP_CONNECTION_LIMIT_MAX);
        break;
    case OPT_CONNECTIONS_PER_HOST:
        mPerHostConnectionLimit = value <= 0 ? 1 : std::min<std::int64_t>(value, mConnectionLimit);
        break;
    case OPT_PIPELINE_DEPTH:
        mPipelining = std::clamp(value, 0L, HTTP_PIPELINING_MAX);
        break;
    case OPT_REQUESTS_PER_SECOND:
        mThrottleRate = std::clamp(value, 0L, HTTP_THROTTLE_RATE_MAX);
        break;
    default:
        return badOption();
    }
    return HttpStatus();
}

HttpStatus HttpPolicyClass::get(EPolicyOption opt, long* value) const
{
    switch (opt)
    {
    case OPT_CONNECTIONS:
        *value = static_cast<long>(mConnectionLimit);
        break;
    case OPT_CONNECTIONS_PER_HOST:
        *value = static_cast<long>(mPerHostConnectionLimit);
        break;
    case OPT_PIPELINE_DEPTH:
        *value = static_cast<long>(mPipelining);
        break;
    case OPT_REQUESTS_PER_SECOND:
        *value = static_cast<long>(mThrottleRate);
        break;
    default:
        return badOption();
    }
    return HttpStatus();
}
} // namespace ZyCore
