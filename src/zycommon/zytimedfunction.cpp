// Timed functions over event timers.
#include "zytimedfunction.h"

#include <utility>

NullaryFuncEventTimer::NullaryFuncEventTimer(std::function<void()> callable, float seconds)
    : ZyEventTimer(seconds), mCallable(std::move(callable))
{
}

bool NullaryFuncEventTimer::tick()
{
    mCallable();
    return true;
}

BoolFuncEventTimer::BoolFuncEventTimer(std::function<bool()> callable, float seconds)
    : ZyEventTimer(seconds), mCallable(std::move(callable))
{
}

bool BoolFuncEventTimer::tick()
{
    return mCallable();
}

void doAfterInterval(std::function<void()> callable, float seconds)
{
    new NullaryFuncEventTimer(std::move(callable), seconds); // deleted by the timer pass
}

void doPeriodically(std::function<bool()> callable, float seconds)
{
    new BoolFuncEventTimer(std::move(callable), seconds);
}
