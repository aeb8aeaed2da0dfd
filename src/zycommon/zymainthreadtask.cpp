// The queue of work handed to the main thread and the event timer that runs it.
//
// The timer is made once, on the main thread. A timer made by the requesting thread itself would
// be visible to the main thread's timer pass while it is still being constructed.
#include "zymainthreadtask.h"

#include "zyerror.h"
#include "zyeventtimer.h"

#include <deque>
#include <mutex>

namespace
{
std::mutex& queueMutex()
{
    static std::mutex sMutex;
    return sMutex;
}

std::deque<std::function<void()>>& queue()
{
    static std::deque<std::function<void()>> sQueue;
    return sQueue;
}

/// Fires on every event-timer pass and runs what other threads queued since the last one.
class MainThreadPump;
MainThreadPump*& pump();

class MainThreadPump : public ZyEventTimer
{
public:
    MainThreadPump() : ZyEventTimer(0.f) {}
    ~MainThreadPump() override
    {
        // Whoever deletes it (cleanupClass, or a sweep of all timers), it is gone for post().
        std::lock_guard<std::mutex> lock(queueMutex());
        if (pump() == this)
            pump() = nullptr;
    }
    bool tick() override
    {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(queueMutex());
            work.swap(queue());
        }
        for (auto& task : work)
            task(); // a packaged task: its exception goes to the waiting thread
        return false;
    }
};

MainThreadPump*& pump()
{
    static MainThreadPump* sPump = nullptr;
    return sPump;
}
} // namespace

void ZyMainThreadTask::initClass()
{
    std::lock_guard<std::mutex> lock(queueMutex());
    if (!pump() && assert_main_thread())
        pump() = new MainThreadPump();
}

void ZyMainThreadTask::cleanupClass()
{
    if (!assert_main_thread())
        return;
    MainThreadPump* done = nullptr;
    {
        std::lock_guard<std::mutex> lock(queueMutex());
        std::swap(done, pump());
    }
    delete done;
}

void ZyMainThreadTask::post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(queueMutex());
    if (!pump())
    {
        ZY_WARNS_ONCE() << "work queued for the main thread before its event timer exists; it runs once "
                           "ZyMainThreadTask::initClass has been called there"
                        << ZY_ENDL;
    }
    queue().push_back(std::move(work));
}
