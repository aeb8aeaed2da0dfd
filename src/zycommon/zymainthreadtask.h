// Runs a callable on the main thread on behalf of another thread and hands back its result (or
// the exception it threw). The main loop's event-timer pass runs the queued work.
#pragma once

#include "zymutex.h"

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

class ZyMainThreadTask
{
public:
    /// On the main thread the callable runs at once; elsewhere the caller blocks until the main
    /// thread's next event-timer pass has run it.
    template <typename CALLABLE> static auto dispatch(CALLABLE&& callable) -> std::invoke_result_t<CALLABLE&>
    {
        typedef std::invoke_result_t<CALLABLE&> Result;
        if (on_main_thread())
        {
            initClass();
            return callable();
        }
        auto work = std::make_shared<std::packaged_task<Result()>>(std::forward<CALLABLE>(callable));
        std::future<Result> result = work->get_future();
        post([work] { (*work)(); });
        return result.get();
    }

    /// Makes the main thread's event timer that runs queued work; call on the main thread (the
    /// foundation library's start does). Repeats do nothing.
    static void initClass();
    /// Removes that timer; work still queued runs if it is made again.
    static void cleanupClass();

private:
    static void post(std::function<void()> work);
};
