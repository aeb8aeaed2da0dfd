// The adaptive retry policy: geometric back-off between a minimum and a maximum wait, the
// server's Retry-After first, server errors retried, and a limit on the number of retries.
#include "zyhttpretrypolicy.h"

#include "httpconstants.h"
#include "httpresponse.h"
#include "zyerror.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr float kNever = std::numeric_limits<float>::max();

// The timer adds the wait to a 64-bit microsecond count: a server's date centuries away (or
// long past) must not wrap it into an expiry that never comes.
constexpr float kLongestTimerWait = 1.0e9f;

// Seconds, or an HTTP date made relative to now. Values no clock can hold are not readable.
bool parseRetryAfter(const std::string& value, float& retryHeaderTime)
{
    const char* text = value.c_str();
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text + value.size())
    {
        if (!std::isfinite(seconds) || std::fabs(seconds) > double(kNever))
            return false;
        retryHeaderTime = float(seconds);
        return true;
    }
    const time_t date = curl_getdate(text, nullptr);
    if (date == -1)
        return false;
    retryHeaderTime = float(double(date) - ZyTimer::getTotalSeconds());
    return true;
}

bool isServerError(int status)
{
    return status >= 499 && status <= 599;
}
} // namespace

ZyHTTPRetryPolicy::~ZyHTTPRetryPolicy() = default;

ZyAdaptiveRetryPolicy::ZyAdaptiveRetryPolicy(float minDelaySecs, float maxDelaySecs,
                                             float backoffFactor, std::uint32_t retryLimit,
                                             bool retryAnyStatus)
    : mMinDelaySecs(minDelaySecs),
      mMaxDelaySecs(maxDelaySecs),
      mBackoff(backoffFactor),
      mRetryLimit(retryLimit),
      mRetryAnyStatus(retryAnyStatus)
{
    init();
}

ZyAdaptiveRetryPolicy::~ZyAdaptiveRetryPolicy() = default;

void ZyAdaptiveRetryPolicy::init()
{
    mCurrentDelay = mMinDelaySecs;
    mFailureCount = 0;
    mRetryAllowed = true;
}

void ZyAdaptiveRetryPolicy::reset()
{
    init();
}

void ZyAdaptiveRetryPolicy::onSuccess()
{
    init();
}

void ZyAdaptiveRetryPolicy::onFailure(int status, const ZySD& headers)
{
    float retryHeaderTime = 0.0f;
    const bool haveRetryAfter = getRetryAfter(headers, retryHeaderTime);
    onFailureCommon(status, haveRetryAfter, retryHeaderTime);
}

void ZyAdaptiveRetryPolicy::onFailure(const ZyCore::HttpResponse* response)
{
    if (!response)
    {
        ZY_WARNS() << "Failure without a response; counted as a library failure" << ZY_ENDL;
        onFailureCommon(ZyCore::HttpStatus::STATUS_TYPE_CORE, false, 0.0f);
        return;
    }
    float retryHeaderTime = 0.0f;
    const bool haveRetryAfter = getRetryAfter(response->getHeaders(), retryHeaderTime);
    onFailureCommon(response->getStatus().getType(), haveRetryAfter, retryHeaderTime);
}

bool ZyAdaptiveRetryPolicy::getRetryAfter(const ZySD& headers, float& retryHeaderTime)
{
    if (!headers.has(ZyCore::HTTP_IN_HEADER_RETRY_AFTER))
        return false;
    return parseRetryAfter(headers[ZyCore::HTTP_IN_HEADER_RETRY_AFTER].asString(), retryHeaderTime);
}

bool ZyAdaptiveRetryPolicy::getRetryAfter(const ZyCore::HttpHeaders::ptr_t& headers,
                                          float& retryHeaderTime)
{
    if (!headers)
        return false;
    const std::optional<std::string> value = headers->find(ZyCore::HTTP_IN_HEADER_RETRY_AFTER);
    if (!value)
        return false;
    return parseRetryAfter(*value, retryHeaderTime);
}

void ZyAdaptiveRetryPolicy::onFailureCommon(int status, bool haveRetryAfter, float retryHeaderTime)
{
    if (!mRetryAllowed)
    {
        ZY_INFOS() << "keep on failing" << ZY_ENDL;
        return;
    }
    if (mFailureCount > 0)
    {
        mCurrentDelay *= mBackoff;
        if (mCurrentDelay < mMinDelaySecs)
            mCurrentDelay = mMinDelaySecs;
        if (mCurrentDelay > mMaxDelaySecs)
            mCurrentDelay = mMaxDelaySecs;
    }
    const float wait = haveRetryAfter ? retryHeaderTime : mCurrentDelay;
    const bool retryable = isServerError(status) || mRetryAnyStatus;

    if (mFailureCount >= mRetryLimit)
    {
        ZY_INFOS() << "Too many retries " << mFailureCount << ", will not retry" << ZY_ENDL;
        mRetryAllowed = false;
        if (retryable)
        {
            ++mFailureCount;
            return;
        }
    }
    else if (retryable)
    {
        ZY_INFOS() << "Retry count " << mFailureCount << " should retry after " << wait << ZY_ENDL;
        mWaitTimer.reset();
        mWaitTimer.setTimerExpirySec(std::fmax(0.0f, std::fmin(wait, kLongestTimerWait)));
        ++mFailureCount;
        return;
    }
    ZY_INFOS() << "Non-server error " << status << ", will not retry" << ZY_ENDL;
    mRetryAllowed = false;
    ++mFailureCount;
}

bool ZyAdaptiveRetryPolicy::shouldRetry(float& secondsToWait) const
{
    if (mFailureCount == 0)
    {
        secondsToWait = kNever;
        return false;
    }
    secondsToWait = mRetryAllowed ? mWaitTimer.getRemainingTimeF32() : kNever;
    return mRetryAllowed;
}
