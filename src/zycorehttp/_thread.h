// The HTTP worker's system thread. The wrapper lives until both its creator and the thread have
// let go, and it can be joined with a time limit: a thread that does not end in time is left to
// finish on its own, never cancelled under its feet.
#pragma once

#include "_refcounted.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ZyCoreInt
{
class HttpThread : public RefCounted
{
public:
    typedef std::function<void(HttpThread*)> thread_func;

    /// Starts a system thread that calls function with this wrapper.
    explicit HttpThread(thread_func function);

    /// Waits up to milliseconds for the thread to end; true (and joined) when it did.
    [[nodiscard]] bool timedJoin(unsigned int milliseconds);
    bool hasEnded() const;
    /// True on the thread this wrapper runs.
    bool isCurrentThread() const { return mThread.get_id() == std::this_thread::get_id(); }

protected:
    ~HttpThread() override;

private:
    void run();

    thread_func mThreadFunc;
    std::thread mThread;
    mutable std::mutex mMutex;
    std::condition_variable mEndedCV;
    bool mEnded = false;
};
} // namespace ZyCoreInt
