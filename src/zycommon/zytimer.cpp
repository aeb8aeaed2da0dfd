// The microsecond clock, total time, sleeps and the live-clock stopwatch.
#include "zytimer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include <sys/time.h>
#include <time.h>

std::int32_t gUTCOffset = 0;
ZyTimer* ZyTimer::sTimer = nullptr;

namespace
{
constexpr double kFrequency = 1000000.0;
constexpr double kFrequencyInv = 0.000001;

std::uint64_t systemMonotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

std::uint64_t systemWallMicros()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return std::uint64_t(tv.tv_sec) * 1000000u + std::uint64_t(tv.tv_usec);
}

const ZyClockSource kSystemSource{&systemMonotonicMicros, &systemWallMicros};

// The clock count is the monotonic reading plus an offset fixed when the clock is first read,
// so that it starts at the Unix time; the offset changes only when a new source is installed.
struct ClockState
{
    std::atomic<const ZyClockSource*> mSource{&kSystemSource};
    std::atomic<std::uint64_t> mOffset{0};
    std::once_flag mAnchored;
};

ClockState& clockState()
{
    static ClockState state;
    return state;
}

void anchor(ClockState& state)
{
    std::call_once(state.mAnchored, [&state] {
        const ZyClockSource* source = state.mSource.load();
        const std::uint64_t wall = source->wallMicros();
        state.mOffset.store(wall - source->monotonicMicros());
    });
}

std::mutex& totalTimeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::uint64_t secondsToTicks(float seconds)
{
    // The product is rounded to single precision and then truncated, as the clock has always
    // done; a negative duration yields an expiry in the past.
    const float ticks = float(double(seconds) * get_timer_info().mClockFrequency);
    if (ticks < 0.0f)
        return std::uint64_t(std::int64_t(ticks));
    return std::uint64_t(ticks);
}

void setConstants(ZyTimerInfo& info)
{
    info.mClockFrequency = kFrequency;
    info.mClockFrequencyInv = kFrequencyInv;
    info.mClocksToMicroseconds = 1.0;
}
} // namespace

void set_clock_source(const ZyClockSource* source)
{
    ClockState& state = clockState();
    anchor(state);
    const std::uint64_t last = get_clock_count();
    const ZyClockSource* next = source ? source : &kSystemSource;
    state.mSource.store(next);
    state.mOffset.store(last - next->monotonicMicros());
}

std::uint64_t get_clock_count()
{
    ClockState& state = clockState();
    anchor(state);
    return state.mSource.load()->monotonicMicros() + state.mOffset.load();
}

ZyTimerInfo& get_timer_info()
{
    // The constants are fixed from the start, so readers on any thread never see them change.
    static ZyTimerInfo info = [] {
        ZyTimerInfo fixed;
        setConstants(fixed);
        return fixed;
    }();
    return info;
}

std::uint64_t totalTime()
{
    const std::uint64_t now = get_clock_count();
    std::lock_guard<std::mutex> lock(totalTimeMutex());
    ZyTimerInfo& info = get_timer_info();
    if (info.mTotalTimeClockCount == 0)
    {
        info.mTotalTimeClockCount = now;
    }
    else if (now >= info.mLastTotalTimeClockCount)
    {
        info.mTotalTimeClockCount += now - info.mLastTotalTimeClockCount;
    }
    // A reading below the last one comes from another thread that read the clock just before
    // us and got the lock later: nothing has elapsed since, and the total never runs back.
    if (now > info.mLastTotalTimeClockCount)
        info.mLastTotalTimeClockCount = now;
    return std::uint64_t(double(info.mTotalTimeClockCount) * info.mClocksToMicroseconds);
}

void ms_sleep(std::uint32_t ms)
{
    timespec asked{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    timespec left{};
    while (nanosleep(&asked, &left) == -1 && errno == EINTR)
    {
        const bool progress =
            left.tv_sec < asked.tv_sec || (left.tv_sec == asked.tv_sec && left.tv_nsec < asked.tv_nsec);
        if (!progress)
        {
            // No progress since the last interruption: shorten the rest so that a storm of
            // signals cannot keep us here for ever.
            if (left.tv_nsec > 1000000)
                left.tv_nsec -= 1000000;
            else if (left.tv_sec > 0)
                left.tv_nsec = 0;
            else
                return;
        }
        asked = left;
    }
}

std::int64_t time_corrected()
{
    return std::int64_t(::time(nullptr)) + std::int64_t(gUTCOffset);
}

void microsecondsToTimecodeString(std::uint64_t u, std::string& tcstring)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%3.3d:%2.2d:%2.2d:%2.2d.%2.2d", int(u / 3600000000ull),
                  int((u / 60000000ull) % 60), int((u / 1000000ull) % 60), int((u / 41667ull) % 24),
                  int((u / 42ull) % 100));
    tcstring = buffer;
}

ZyTimer::ZyTimer() : mLastClockCount(get_clock_count())
{
}

void ZyTimer::reset()
{
    mLastClockCount = get_clock_count();
    mExpirationTicks = 0;
}

void ZyTimer::start()
{
    reset();
    mStarted = true;
}

void ZyTimer::stop()
{
    mStarted = false;
}

namespace
{
double elapsedSeconds(std::uint64_t last, std::uint64_t now)
{
    return now >= last ? double(now - last) * kFrequencyInv : 0.0;
}
} // namespace

double ZyTimer::getElapsedTimeF64() const
{
    return elapsedSeconds(mLastClockCount, get_clock_count());
}

float ZyTimer::getElapsedTimeF32() const
{
    return float(getElapsedTimeF64());
}

double ZyTimer::getElapsedTimeAndResetF64()
{
    const std::uint64_t now = get_clock_count();
    const double elapsed = elapsedSeconds(mLastClockCount, now);
    mLastClockCount = now;
    return elapsed;
}

float ZyTimer::getElapsedTimeAndResetF32()
{
    return float(getElapsedTimeAndResetF64());
}

void ZyTimer::setTimerExpirySec(float expiration)
{
    mExpirationTicks = get_clock_count() + secondsToTicks(expiration);
}

float ZyTimer::getRemainingTimeF32() const
{
    const std::uint64_t now = get_clock_count();
    if (mExpirationTicks <= now)
        return 0.0f;
    return float(double(mExpirationTicks - now) * kFrequencyInv);
}

bool ZyTimer::hasExpired() const
{
    return get_clock_count() >= mExpirationTicks;
}

bool ZyTimer::checkExpirationAndReset(float expiration)
{
    const std::uint64_t now = get_clock_count();
    if (now < mExpirationTicks)
        return false;
    mExpirationTicks = now + secondsToTicks(expiration);
    return true;
}

std::uint64_t ZyTimer::getCurrentClockCount()
{
    return get_clock_count();
}

std::uint64_t ZyTimer::getTotalTime()
{
    return totalTime();
}

double ZyTimer::getTotalSeconds()
{
    return double(totalTime()) / 1000000.0;
}

double ZyTimer::getElapsedSeconds()
{
    return sTimer ? sTimer->getElapsedTimeF64() : 0.0;
}

void ZyTimer::initClass()
{
    if (!sTimer)
        sTimer = new ZyTimer;
}

void ZyTimer::cleanupClass()
{
    delete sTimer;
    sTimer = nullptr;
}
