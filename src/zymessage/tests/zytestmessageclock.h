// Test support: a message clock the test steps by hand, installed while the object lives. The
// process clock (ZyTimer, totalTime) is stepped with it, so circuit ages follow too.
#pragma once

#include "zymessageclock.h"
#include "zytimer.h"

#include <cstdint>

class ZyTestMessageClock
{
public:
    explicit ZyTestMessageClock(double start = 1000.0)
    {
        sNow = start;
        sStart = start;
        sRefreshes = 0;
        sProcessBase = ZyTimer::getTotalTime(); // the process clock goes on from where it was
        set_clock_source(&kSource);
        zy_set_message_clock(&read);
    }
    ~ZyTestMessageClock()
    {
        zy_set_message_clock(nullptr);
        set_clock_source(nullptr);
    }
    ZyTestMessageClock(const ZyTestMessageClock&) = delete;
    ZyTestMessageClock& operator=(const ZyTestMessageClock&) = delete;

    void set(double seconds) { sNow = seconds; }
    void advance(double seconds) { sNow += seconds; }
    double now() const { return sNow; }
    /// How many reads asked for a refresh.
    int refreshes() const { return sRefreshes; }

private:
    static double read(bool update)
    {
        if (update)
        {
            ++sRefreshes;
        }
        return sNow;
    }
    static std::uint64_t processMicros()
    {
        return sProcessBase + static_cast<std::uint64_t>((sNow - sStart) * 1000000.0);
    }

    static inline double sNow = 0.0;
    static inline double sStart = 0.0;
    static inline int sRefreshes = 0;
    static inline std::uint64_t sProcessBase = 0;
    static inline const ZyClockSource kSource{&processMicros, &processMicros};
};
