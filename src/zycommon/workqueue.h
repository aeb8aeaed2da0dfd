// Named, bounded queues of work items that cross threads. A queue is serviced by a thread pool,
// a queued thread, or (the one named "mainloop") by the main thread in every frame; postTo hands
// work to another queue and brings its result back to the caller's own queue.
//   auto pool = Zy::WorkQueue::getInstance("General");
//   mainQueue.postTo(pool, [] { return decode(); }, [](Image image) { apply(image); });
#pragma once

#include "zyerror.h"
#include "zyinstancetracker.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

template <typename ElementT, typename QueueT> class ZyThreadSafeQueue;

namespace Zy
{
class WorkQueueBase : public ZyInstanceTracker<WorkQueueBase, std::string>
{
    ZY_LOG_CLASS(WorkQueueBase);

public:
    typedef std::function<void()> Work;
    typedef std::chrono::steady_clock::time_point TimePoint;
    typedef std::weak_ptr<WorkQueueBase> weak_t;

    /// The name is made by makeName and registered; a name in use is a fatal error.
    explicit WorkQueueBase(const std::string& name);

    virtual void close() = 0;
    virtual std::size_t size() = 0;
    virtual bool isClosed() = 0;
    /// Closed and empty.
    virtual bool done() = 0;
    /// Waits while the queue is full; false (work discarded) when it is closed.
    [[nodiscard]] virtual bool post(const Work& work) = 0;
    /// Never waits: false when the queue is busy, full or closed.
    [[nodiscard]] virtual bool tryPost(const Work& work) = 0;

    /// The name itself, or "WorkQueue" + a process-wide counter when it is empty.
    static std::string makeName(const std::string& name);

    /// A handle that tells whether this queue is still registered; it does not keep it alive.
    weak_t getWeak();

    /// Runs one item; an exception it throws is reported, never lost and never fatal here.
    void callWork(const Work& work);
    /// Runs items until the queue is closed and drained.
    void runUntilClose();
    /// Runs items while there are any and the clock is before `until` (an item started in time
    /// runs to its end); true unless the queue is done.
    bool runUntil(const TimePoint& until);

    /// Posts `work` to `target`; when it has run, its result comes back to this queue, which
    /// calls `callback` with it (with nothing for work returning void). An exception thrown by
    /// the work is rethrown on this queue instead. False when the target is gone or closed.
    template <typename CALLABLE, typename FOLLOWUP>
    [[nodiscard]] bool postTo(const weak_t& target, CALLABLE&& work, FOLLOWUP&& callback)
    {
        std::shared_ptr<WorkQueueBase> targetQueue = target.lock();
        if (!targetQueue)
            return false;
        weak_t origin = getWeak();
        return targetQueue->post(
            [origin, work = std::forward<CALLABLE>(work), callback = std::forward<FOLLOWUP>(callback)]() mutable
            {
                try
                {
                    if constexpr (std::is_void_v<std::invoke_result_t<CALLABLE&>>)
                    {
                        work();
                        if (auto back = origin.lock())
                            (void)back->post([callback = std::move(callback)]() mutable { callback(); });
                    }
                    else
                    {
                        auto result = work();
                        if (auto back = origin.lock())
                            (void)back->post([callback = std::move(callback), result = std::move(result)]() mutable
                                             { callback(std::move(result)); });
                    }
                }
                catch (...)
                {
                    if (auto back = origin.lock())
                        (void)back->post([error = std::current_exception()] { std::rethrow_exception(error); });
                }
            });
    }

protected:
    virtual Work pop_() = 0;
    [[nodiscard]] virtual bool tryPop_(Work& work) = 0;
};

/// A work queue over a ZyThreadSafeQueue of work items.
class WorkQueue : public ZyInstanceTrackerSubclass<WorkQueue, WorkQueueBase>
{
public:
    explicit WorkQueue(const std::string& name = std::string(), std::size_t capacity = 1024);
    ~WorkQueue() override;

    void close() override;
    std::size_t size() override;
    bool isClosed() override;
    bool done() override;
    [[nodiscard]] bool post(const Work& work) override;
    [[nodiscard]] bool tryPost(const Work& work) override;

protected:
    Work pop_() override;
    [[nodiscard]] bool tryPop_(Work& work) override;

private:
    std::unique_ptr<ZyThreadSafeQueue<Work, std::deque<Work>>> mQueue;
};

/// The main thread's queue, "mainloop": run by the application for a bounded time in each frame.
WorkQueue& main_queue();
} // namespace Zy
