// A scheduler of runnable objects that run once, or repeatedly, at frame times.
//   ZyRunner::run_handle_t handle = runner.addRunnable(job, ZyRunner::RUN_EVERY, 2.0);
//   each frame: runner.run();
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ZyRunner;

/// Work a runner calls with itself and the handle under which the work was scheduled.
class ZyRunnable
{
public:
    virtual ~ZyRunnable() = default;
    virtual void run(ZyRunner* runner, std::int64_t handle) = 0;
};

class ZyRunner
{
public:
    typedef std::int64_t run_handle_t;
    typedef std::shared_ptr<ZyRunnable> run_ptr_t;

    enum ERunSchedule
    {
        RUN_IN,    ///< once, when `seconds` have passed
        RUN_EVERY, ///< every time `seconds` have passed
    };

    struct ZyRunInfo
    {
        run_handle_t mHandle;
        run_ptr_t mRunnable;
        double mAddedSeconds; ///< frame time when scheduled; for inspection only, run() ignores it
        double mNextRunAt;    ///< frame-clock seconds
        double mIncrement;    ///< seconds
    };

    ZyRunner();

    /// Runs every entry whose next run time is strictly earlier than the frame time; run-once
    /// entries first. Returns how many ran.
    std::size_t run();

    /// Schedules a runnable `seconds` from the current frame time; returns its handle (handles
    /// start at 1), or 0 for a null runnable.
    run_handle_t addRunnable(run_ptr_t runnable, ERunSchedule schedule, double seconds);
    /// Unschedules; the removed runnable is returned (null for an unknown handle).
    run_ptr_t removeRunnable(run_handle_t handle);

private:
    std::vector<ZyRunInfo> mRunOnce;
    std::vector<ZyRunInfo> mRunEvery;
    run_handle_t mNextHandle = 1;
};
