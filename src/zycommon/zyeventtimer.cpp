// The event timers' pass over the registry.
#include "zyeventtimer.h"

ZyEventTimer::ZyEventTimer(float period) : mPeriod(period)
{
}

ZyEventTimer::~ZyEventTimer() = default;

void ZyEventTimer::updateClass()
{
    // The snapshot is taken under the registry's mutex and released before any tick, so ticks
    // may create and destroy timers: new ones wait for the next pass, destroyed ones are skipped.
    instance_snapshot timers;
    for (auto it = timers.begin(), last = timers.end(); it != last; ++it)
    {
        ZyEventTimer& timer = *it;
        const float elapsed = timer.mEventTimer.getElapsedTimeF32();
        if (timer.mEventTimer.getStarted() && elapsed > timer.mPeriod)
        {
            timer.mEventTimer.reset();
            if (timer.tick())
                delete &timer;
        }
    }
}
