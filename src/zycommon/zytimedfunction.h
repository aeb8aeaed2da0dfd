// Timed functions: run a callable after a delay, or every period until it says stop, from the
// main loop's event-timer pass. The caller gets nothing back and cannot cancel.
#pragma once

#include "zyeventtimer.h"

#include <functional>

/// Ticks once: calls its callable and ends.
class NullaryFuncEventTimer : public ZyEventTimer
{
public:
    NullaryFuncEventTimer(std::function<void()> callable, float seconds);
    bool tick() override;

private:
    std::function<void()> mCallable;
};

/// Ticks every period until its callable returns true.
class BoolFuncEventTimer : public ZyEventTimer
{
public:
    BoolFuncEventTimer(std::function<bool()> callable, float seconds);
    bool tick() override;

private:
    std::function<bool()> mCallable;
};

/// Calls the callable once, on the first event-timer pass after more than `seconds`.
void doAfterInterval(std::function<void()> callable, float seconds);
/// Calls the callable after each period until it returns true.
void doPeriodically(std::function<bool()> callable, float seconds);
