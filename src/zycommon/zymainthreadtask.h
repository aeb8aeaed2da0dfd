// Runs a callable on the main thread on behalf of another thread and hands back its result (or
// the exception it threw). The main loop's event-timer pass runs the queued work.
#pragma once

#include "zyeventtimer.h"
#include "zymutex.h"

#include <future>
#include <type_traits>
#include <utility>

class ZyMainThreadTask
{
public:
    /// On the main thread the callable runs at once; elsewhere the caller blocks until the main
    /// thread has run it.
    template <typename CALLABLE> static auto dispatch(CALLABLE&& callable) -> std::invoke_result_t<CALLABLE&>
    {
        typedef std::invoke_result_t<CALLABLE&> Result;
        if (on_main_thread())
            return callable();
        std::packaged_task<Result()> work(std::forward<CALLABLE>(callable));
        std::future<Result> result = work.get_future();
        new Task<Result>(std::move(work)); // deletes itself after its one tick
        return result.get();
    }

private:
    /// A timer that fires on the next event-timer pass, runs its work once and ends.
    template <typename Result> class Task : public ZyEventTimer
    {
    public:
        explicit Task(std::packaged_task<Result()>&& work) : ZyEventTimer(0.f), mWork(std::move(work)) {}
        bool tick() override
        {
            mWork();
            return true;
        }

    private:
        std::packaged_task<Result()> mWork;
    };
};
