// ZyDeadmanTimer: measures a span of activity that ends when no event arrives within a quiet
// horizon, optionally with the process's CPU time spent in it.
#pragma once

#include <cstdint>

class ZyDeadmanTimer
{
public:
    /// A negative horizon counts as 0.
    ZyDeadmanTimer(double horizonSeconds, bool incCPU);

    /// Starts a span at the clock count given (0: now).
    void start(std::uint64_t now);
    /// An event of the span; one that comes at or after the deadline ends the span uncounted.
    void ringBell(std::uint64_t now, std::uint32_t count);
    /// True once per finished span, filling the span's start and last event (seconds on the
    /// clock-count scale), its event count and the CPU microseconds spent between them.
    [[nodiscard]] bool isExpired(std::uint64_t now, double& started, double& stopped,
                                 std::uint64_t& count, std::uint64_t& user_cpu,
                                 std::uint64_t& sys_cpu);

private:
    std::uint64_t mHorizon;
    bool mActive = false;
    bool mDone = false;
    std::uint64_t mStarted = 0;
    std::uint64_t mExpires = 0;
    std::uint64_t mStopped = 0;
    std::uint64_t mCount = 0;
    bool mIncCPU;
    std::uint64_t mUStartCPU = 0;
    std::uint64_t mUEndCPU = 0;
    std::uint64_t mSStartCPU = 0;
    std::uint64_t mSEndCPU = 0;
};
