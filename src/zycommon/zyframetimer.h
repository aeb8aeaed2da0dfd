// ZyFrameTimer: a stopwatch on the frame clock, which the main loop samples once per frame so
// that every reader sees the same time for the whole frame.
#pragma once

#include <cstdint>

class ZyFrameTimer
{
public:
    ZyFrameTimer();

    void start();
    void reset();
    void stop();
    void resetWithExpiry(float expiration);
    void setTimerExpirySec(float expiration);
    /// Expires at an absolute time given in seconds since the Unix epoch.
    void setExpiryAt(double secondsSinceEpoch);
    void pause();
    void unpause();
    bool checkExpirationAndReset(float expiration);
    bool hasExpired() const;
    float getElapsedTimeF32() const;
    bool getStarted() const { return mStarted; }

    /// Advances the frame clock; the main loop calls it once per frame.
    static void updateFrameTime();
    static float getFrameDeltaTimeF32();
    static double getElapsedSeconds() { return sFrameTime; }
    static std::uint64_t getTotalTime() { return sTotalTime; }
    static double getTotalSeconds() { return sTotalSeconds; }
    static std::int32_t getFrameCount() { return sFrameCount; }

    static std::uint64_t sStartTotalTime;
    static std::uint64_t sTotalTime;
    static double sTotalSeconds;
    static double sFrameTime;
    static std::uint64_t sFrameDeltaTime;
    static std::int32_t sFrameCount;

private:
    // While paused or stopped by pause(), this holds the elapsed time instead of the start.
    double mStartTime;
    double mExpiry = 0.0;
    bool mStarted = true;
};
