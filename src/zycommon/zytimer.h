// The program's microsecond clock, the accumulated total time, millisecond sleeps and ZyTimer,
// the stopwatch on the live clock.
//
// Clock counts are microseconds on the Unix-time scale, but they advance with the system's
// monotonic clock: the wall clock is read once, when the clock is first used, to anchor the
// scale. A wall clock set back (or forward) therefore never makes elapsed times or the total
// time run backwards or jump.
#pragma once

#include <cstdint>
#include <string>

/// The raw readings behind every clock count. Tests install their own to step time at will.
struct ZyClockSource
{
    std::uint64_t (*monotonicMicros)(); ///< a counter that never goes back
    std::uint64_t (*wallMicros)();      ///< microseconds since the Unix epoch
};

/// Installs a clock source (null: the system's clocks). Clock counts continue from their last
/// value, so readings taken before and after the change stay comparable.
void set_clock_source(const ZyClockSource* source);

/// Constants of the clock and the process-wide accumulated total time.
struct ZyTimerInfo
{
    double mClockFrequency = 0.0;
    double mClockFrequencyInv = 0.0;
    double mClocksToMicroseconds = 0.0;
    std::uint64_t mTotalTimeClockCount = 0;
    std::uint64_t mLastTotalTimeClockCount = 0;
};

/// The current clock count in microseconds; it never decreases.
std::uint64_t get_clock_count();
/// The accumulated total time in microseconds: the Unix time at its first call, then advanced
/// by the clock. Safe from any thread.
std::uint64_t totalTime();
ZyTimerInfo& get_timer_info();
/// Sleeps the calling thread, resuming after signal interruptions.
void ms_sleep(std::uint32_t ms);
/// Local Unix time in seconds plus gUTCOffset.
std::int64_t time_corrected();
/// "hhh:mm:ss:ff.cc" with frames at 24 a second.
void microsecondsToTimecodeString(std::uint64_t microseconds, std::string& tcstring);

/// Grid clock minus local Unix time, in seconds; stored by the login code.
extern std::int32_t gUTCOffset;

class ZyTimer
{
public:
    ZyTimer();
    virtual ~ZyTimer() = default;

    void reset();
    void start();
    void stop();
    bool getStarted() const { return mStarted; }

    double getElapsedTimeF64() const;
    float getElapsedTimeF32() const;
    double getElapsedTimeAndResetF64();
    float getElapsedTimeAndResetF32();

    void setTimerExpirySec(float expiration);
    float getRemainingTimeF32() const;
    bool hasExpired() const;
    bool checkExpirationAndReset(float expiration);

    static std::uint64_t getCurrentClockCount();
    /// Microseconds on the Unix-time scale (see totalTime).
    static std::uint64_t getTotalTime();
    static double getTotalSeconds();
    /// Elapsed seconds of the class-wide timer; 0 before initClass.
    static double getElapsedSeconds();
    static bool knownBadTimer() { return false; }

    static void initClass();
    static void cleanupClass();

    static ZyTimer* sTimer;

private:
    std::uint64_t mLastClockCount;
    std::uint64_t mExpirationTicks = 0;
    bool mStarted = true;
};
