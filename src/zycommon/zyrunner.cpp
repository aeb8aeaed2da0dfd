// The runner of scheduled runnables on the frame clock.
#include "zyrunner.h"

#include "zyframetimer.h"

#include <utility>

ZyRunner::ZyRunner() = default;

std::size_t ZyRunner::run()
{
    const double now = ZyFrameTimer::sTotalSeconds;
    std::vector<ZyRunInfo> due;
    for (auto it = mRunOnce.begin(); it != mRunOnce.end();)
    {
        if (it->mNextRunAt < now)
        {
            due.push_back(*it);
            it = mRunOnce.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (ZyRunInfo& info : mRunEvery)
    {
        if (info.mNextRunAt < now)
        {
            // The interval counts from this run, not from the time that was missed.
            info.mNextRunAt = now + info.mIncrement;
            due.push_back(info);
        }
    }
    // `due` holds its own references: a runnable removed meanwhile lives through its call.
    for (ZyRunInfo& info : due)
        info.mRunnable->run(this, info.mHandle);
    return due.size();
}

ZyRunner::run_handle_t ZyRunner::addRunnable(run_ptr_t runnable, ERunSchedule schedule, double seconds)
{
    if (!runnable)
        return 0;
    const double now = ZyFrameTimer::sTotalSeconds;
    const run_handle_t handle = mNextHandle++;
    (schedule == RUN_EVERY ? mRunEvery : mRunOnce).push_back(ZyRunInfo{handle, std::move(runnable), now, now + seconds, seconds});
    return handle;
}

ZyRunner::run_ptr_t ZyRunner::removeRunnable(run_handle_t handle)
{
    for (std::vector<ZyRunInfo>* list : {&mRunOnce, &mRunEvery})
    {
        for (auto it = list->begin(); it != list->end(); ++it)
        {
            if (it->mHandle == handle)
            {
                run_ptr_t removed = std::move(it->mRunnable);
                list->erase(it);
                return removed;
            }
        }
    }
    return run_ptr_t();
}
