// The options of one HTTP policy class: connection limits, pipelining depth and request rate.
#pragma once

#include "httpcommon.h"
#include "httpstatus.h"

#include <cstdint>

namespace ZyCore
{
class HttpPolicyClass
{
public:
    HttpPolicyClass();

    [[nodiscard]] HttpStatus set(EPolicyOption opt, long value);
    [[nodiscard]] HttpStatus get(EPolicyOption opt, long* value) const;

    std::int64_t mConnectionLimit = 8;
    std::int64_t mPerHostConnectionLimit = 8;
    std::int64_t mPipelining = 0;
    std::int64_t mThrottleRate = 0;
};

/// Limits on the stored values.
constexpr long HTTP_CONNECTION_LIMIT_MIN = 1;
constexpr long HTTP_CONNECTION_LIMIT_MAX = 256;
constexpr long HTTP_PIPELINING_MAX = 20;
constexpr long HTTP_THROTTLE_RATE_MAX = 1000000;
constexpr long HTTP_TRACE_MIN = 0;
constexpr long HTTP_TRACE_MAX = 3;
} // namespace ZyCore
