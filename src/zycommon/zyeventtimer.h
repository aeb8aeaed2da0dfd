// ZyEventTimer: the base of work that must run periodically on the main thread. Every live timer
// is known to a class-wide registry; once per frame updateClass() ticks those whose period has
// elapsed and deletes those whose tick asks for it.
#pragma once

#include "zyinstancetracker.h"
#include "zytimer.h"

class ZyEventTimer : public ZyInstanceTracker<ZyEventTimer>
{
public:
    /// May be constructed on any thread; tick() runs on the main thread.
    explicit ZyEventTimer(float period);
    ~ZyEventTimer() override;

    /// Restarts the period and resumes ticking.
    void start() { mEventTimer.start(); }
    /// Suspends ticking until start().
    void stop() { mEventTimer.stop(); }
    bool isRunning() const { return mEventTimer.getStarted(); }
    float getPeriod() const { return mPeriod; }

    /// The periodic work; true has the timer deleted (it must then have come from new).
    virtual bool tick() = 0;

    /// Ticks every running timer whose period has elapsed, at most once per call.
    static void updateClass();

protected:
    ZyTimer mEventTimer;
    float mPeriod;
};
