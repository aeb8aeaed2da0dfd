// The deadman timer's spans.
#include "zydeadmantimer.h"

#include "zytimer.h"

#include <sys/resource.h>

namespace
{
// The process's user and system CPU time in microseconds; both 0 when the query fails.
void cpuUsage(std::uint64_t& user, std::uint64_t& system)
{
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
    {
        user = system = 0;
        return;
    }
    user = std::uint64_t(usage.ru_utime.tv_sec) * 1000000u + std::uint64_t(usage.ru_utime.tv_usec);
    system = std::uint64_t(usage.ru_stime.tv_sec) * 1000000u + std::uint64_t(usage.ru_stime.tv_usec);
}
} // namespace

ZyDeadmanTimer::ZyDeadmanTimer(double horizonSeconds, bool incCPU) : mIncCPU(incCPU)
{
    if (horizonSeconds < 0.0)
        horizonSeconds = 0.0;
    mHorizon = std::uint64_t(horizonSeconds * get_timer_info().mClockFrequency);
}

void ZyDeadmanTimer::start(std::uint64_t now)
{
    if (!now)
        now = get_clock_count();
    mActive = true;
    mDone = false;
    mStarted = mStopped = now;
    mExpires = now + mHorizon;
    mCount = 0;
    if (mIncCPU)
    {
        cpuUsage(mUStartCPU, mSStartCPU);
        // Until an event comes in time, the span has used no CPU time.
        mUEndCPU = mUStartCPU;
        mSEndCPU = mSStartCPU;
    }
}

void ZyDeadmanTimer::ringBell(std::uint64_t now, std::uint32_t count)
{
    if (!mActive)
        return;
    if (!now)
        now = get_clock_count();
    if (now < mExpires)
    {
        mStopped = now;
        mExpires = now + mHorizon;
        mCount += count;
        if (mIncCPU)
            cpuUsage(mUEndCPU, mSEndCPU);
    }
    else
    {
        mActive = false;
        mDone = true;
    }
}

bool ZyDeadmanTimer::isExpired(std::uint64_t now, double& started, double& stopped,
                               std::uint64_t& count, std::uint64_t& user_cpu, std::uint64_t& sys_cpu)
{
    if (mActive && !mDone)
    {
        if (!now)
            now = get_clock_count();
        if (now >= mExpires)
        {
            mActive = false;
            mDone = true;
        }
    }
    if (!mDone)
        return false;
    started = double(mStarted) * 0.000001;
    stopped = double(mStopped) * 0.000001;
    count = mCount;
    user_cpu = mUEndCPU - mUStartCPU;
    sys_cpu = mSEndCPU - mSStartCPU;
    mDone = false;
    return true;
}
