// Retry decisions for caller-driven HTTP transfers: after each failure the policy says whether
// to try again and how long to wait, growing the wait geometrically and honouring Retry-After.
//
//   ZyPointer<ZyHTTPRetryPolicy> policy(new ZyAdaptiveRetryPolicy(1.f, 8.f, 2.f, 5));
//   policy->onFailure(503, headers);
//   float wait; if (policy->shouldRetry(wait)) ... start again after `wait` seconds
#pragma once

#include "httpheaders.h"
#include "zysd.h"
#include "zythreadsaferefcount.h"
#include "zytimer.h"

#include <cstdint>

namespace ZyCore
{
class HttpResponse;
}

class ZyHTTPRetryPolicy : public ZyThreadSafeRefCount
{
public:
    virtual void onSuccess() = 0;
    /// A failure with the given status; headers map reply header names to values.
    virtual void onFailure(int status, const ZySD& headers) = 0;
    /// A failure as the HTTP library reported it.
    virtual void onFailure(const ZyCore::HttpResponse* response) = 0;
    /// Whether another attempt is due; secondsToWait tells how long to wait for it.
    [[nodiscard]] virtual bool shouldRetry(float& secondsToWait) const = 0;
    virtual void reset() = 0;

protected:
    ~ZyHTTPRetryPolicy() override;
};

class ZyAdaptiveRetryPolicy : public ZyHTTPRetryPolicy
{
public:
    ZyAdaptiveRetryPolicy(float minDelaySecs, float maxDelaySecs, float backoffFactor,
                          std::uint32_t retryLimit, bool retryAnyStatus = false);

    void onSuccess() override;
    void onFailure(int status, const ZySD& headers) override;
    void onFailure(const ZyCore::HttpResponse* response) override;
    [[nodiscard]] bool shouldRetry(float& secondsToWait) const override;
    void reset() override;

    /// Reads the "retry-after" entry: seconds, or an HTTP date turned into seconds from now
    /// (negative when past). False when there is none or it is neither.
    [[nodiscard]] static bool getRetryAfter(const ZySD& headers, float& retryHeaderTime);
    [[nodiscard]] static bool getRetryAfter(const ZyCore::HttpHeaders::ptr_t& headers,
                                            float& retryHeaderTime);

protected:
    ~ZyAdaptiveRetryPolicy() override;

private:
    void init();
    void onFailureCommon(int status, bool haveRetryAfter, float retryHeaderTime);

    float mMinDelaySecs;
    float mMaxDelaySecs;
    float mBackoff;
    std::uint32_t mRetryLimit;
    float mCurrentDelay;
    std::uint32_t mFailureCount;
    ZyTimer mWaitTimer;
    bool mRetryAllowed;
    bool mRetryAnyStatus;
};
