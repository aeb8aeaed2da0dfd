// The frame clock and its stopwatch.
#include "zyframetimer.h"

#include "zytimer.h"

std::uint64_t ZyFrameTimer::sStartTotalTime = totalTime();
std::uint64_t ZyFrameTimer::sTotalTime = 0;
double ZyFrameTimer::sTotalSeconds = 0.0;
double ZyFrameTimer::sFrameTime = 0.0;
std::uint64_t ZyFrameTimer::sFrameDeltaTime = 0;
std::int32_t ZyFrameTimer::sFrameCount = 0;

ZyFrameTimer::ZyFrameTimer() : mStartTime(sFrameTime)
{
}

void ZyFrameTimer::start()
{
    mStartTime = mExpiry = sFrameTime;
    mStarted = true;
}

void ZyFrameTimer::reset()
{
    mStartTime = mExpiry = sFrameTime;
}

void ZyFrameTimer::stop()
{
    mStarted = false;
}

void ZyFrameTimer::resetWithExpiry(float expiration)
{
    mStartTime = sFrameTime;
    mExpiry = sFrameTime + double(expiration);
}

void ZyFrameTimer::setTimerExpirySec(float expiration)
{
    mExpiry = mStartTime + double(expiration);
}

void ZyFrameTimer::setExpiryAt(double secondsSinceEpoch)
{
    mStartTime = sFrameTime;
    mExpiry = secondsSinceEpoch - double(sStartTotalTime) * 0.000001;
}

void ZyFrameTimer::pause()
{
    if (mStarted)
        mStartTime = sFrameTime - mStartTime;
    mStarted = false;
}

void ZyFrameTimer::unpause()
{
    if (!mStarted)
        mStartTime = sFrameTime - mStartTime;
    mStarted = true;
}

bool ZyFrameTimer::checkExpirationAndReset(float expiration)
{
    if (sFrameTime < mExpiry)
        return false;
    mStartTime = sFrameTime;
    mExpiry = sFrameTime + double(expiration);
    return true;
}

bool ZyFrameTimer::hasExpired() const
{
    return sFrameTime >= mExpiry;
}

float ZyFrameTimer::getElapsedTimeF32() const
{
    return float(mStarted ? sFrameTime - mStartTime : mStartTime);
}

void ZyFrameTimer::updateFrameTime()
{
    const std::uint64_t t = totalTime();
    sFrameDeltaTime = t - sTotalTime;
    sTotalTime = t;
    sTotalSeconds = double(t) * 0.000001;
    sFrameTime = double(sTotalTime - sStartTotalTime) * 0.000001;
}

float ZyFrameTimer::getFrameDeltaTimeF32()
{
    return float(double(sFrameDeltaTime) * 0.000001);
}
