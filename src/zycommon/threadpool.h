// Named pools of plain worker threads serving one work queue. The width comes from the
// "ThreadPoolSizes" setting when it names the pool, else from the pool's default; a pool with
// automatic shutdown closes when the application leaves its running state.
//   Zy::ThreadPoolUsing<Zy::WorkQueue> pool("General", 3);
//   pool.start();
//   (void)pool.getQueue().post([] { work(); });
#pragma once

#include "workqueue.h"
#include "zyerror.h"
#include "zyinstancetracker.h"

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ZySD;

namespace Zy
{
class ThreadPoolBase : public ZyInstanceTracker<ThreadPoolBase, std::string>
{
    ZY_LOG_CLASS(ThreadPoolBase);

public:
    /// Registers the pool and takes the queue; creates no thread.
    ThreadPoolBase(const std::string& name, std::size_t threads, WorkQueueBase* queue, bool auto_shutdown = true);
    virtual ~ThreadPoolBase();
    ThreadPoolBase(const ThreadPoolBase&) = delete;
    ThreadPoolBase& operator=(const ThreadPoolBase&) = delete;

    /// Creates the threads (and, with automatic shutdown, the quit listener).
    void start();
    /// Closes the queue and joins the threads, once; items already queued are run first.
    virtual void close();

    std::string getName() const { return getKey(); }
    std::size_t getWidth() const { return mThreadCount; }
    WorkQueueBase& getQueue() { return *mQueue; }
    /// The names of the threads start made.
    std::vector<std::string> getThreadNames() const;

    /// The pool's entry of the "ThreadPoolSizes" setting when it is an integer (a negative one
    /// counts as 0), else `dft`.
    static std::size_t getConfiguredWidth(const std::string& name, std::size_t dft);
    /// The same rule applied to a given value of the setting.
    static std::size_t widthFromSizes(const ZySD& sizes, const std::string& name, std::size_t dft);

protected:
    /// The body of each pool thread: the queue until it is closed and drained. An override may
    /// prepare the thread and then call this.
    virtual void run();

private:
    bool onAppStatus(const ZySD& event);

    std::unique_ptr<WorkQueueBase> mQueue;
    std::vector<std::pair<std::string, std::thread>> mThreads;
    bool mAutomaticShutdown;
    std::string mName;
    std::size_t mThreadCount;
    bool mListening = false;
};

/// A pool that makes its own queue of type QUEUE, named like the pool.
template <class QUEUE> class ThreadPoolUsing : public ThreadPoolBase
{
public:
    ThreadPoolUsing(const std::string& name, std::size_t threads = 1, std::size_t capacity = 1024 * 1024,
                    bool auto_shutdown = true)
        : ThreadPoolBase(name, threads, new QUEUE(name, capacity), auto_shutdown)
    {
    }
};

typedef ThreadPoolUsing<WorkQueue> ThreadPool;
} // namespace Zy
