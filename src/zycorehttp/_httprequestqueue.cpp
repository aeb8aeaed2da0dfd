// Request queue: one lock per hand-over; the worker swaps the whole list out at once.
#include "_httprequestqueue.h"

#include "zyerror.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace ZyCore
{
HttpRequestQueue* HttpRequestQueue::sInstance = nullptr;

HttpRequestQueue::HttpRequestQueue() : mWakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (mWakeFd < 0)
        ZY_WARNS("CoreHttp") << "No wake descriptor for the request queue (" << std::strerror(errno)
                             << "); the worker polls instead." << ZY_ENDL;
}

HttpRequestQueue::~HttpRequestQueue()
{
    if (mWakeFd >= 0)
        ::close(mWakeFd);
}

void HttpRequestQueue::signalWake()
{
    if (mWakeFd < 0)
        return;
    const std::uint64_t one = 1;
    // Only a counter at its maximum refuses (EAGAIN), and it is readable then anyway.
    while (::write(mWakeFd, &one, sizeof(one)) < 0 && errno == EINTR)
    {
    }
}

void HttpRequestQueue::clearWake()
{
    if (mWakeFd < 0)
        return;
    std::uint64_t count = 0;
    while (::read(mWakeFd, &count, sizeof(count)) < 0 && errno == EINTR)
    {
    }
}

void HttpRequestQueue::init()
{
    ZY_ASSERT(! sInstance);
    sInstance = new HttpRequestQueue();
}

void HttpRequestQueue::term()
{
    if (sInstance)
    {
        sInstance->release();
        sInstance = nullptr;
    }
}

HttpStatus HttpRequestQueue::addOp(const HttpOperation::ptr_t& op)
{
    bool wasEmpty = false;
    bool waiterBlocked = false;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (mQueueStopped)
            return HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_SHUTTING_DOWN);
        wasEmpty = mQueue.empty();
        waiterBlocked = mWaitersBlocked > 0;
        mQueue.push_back(op);
        mCount.store(mQueue.size(), std::memory_order_release);
    }
    if (wasEmpty)
    {
        mQueueCV.notify_all();
        // A worker blocked on the condition sees the arrival when it wakes; one that is not may
        // be waiting on the network and the descriptor.
        if (!waiterBlocked)
            signalWake();
    }
    return HttpStatus();
}

void HttpRequestQueue::fetchAll(bool wait, OpContainer& ops)
{
    ZY_ASSERT(ops.empty());
    // The worker drains the queue on every pass; most passes find it empty.
    if (!wait && mCount.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock<std::mutex> lock(mQueueMutex);
    if (wait)
    {
        ++mWaitersBlocked;
        mQueueCV.wait(lock, [this] { return !mQueue.empty() || mQueueStopped; });
        --mWaitersBlocked;
    }
    if (!mQueue.empty())
    {
        mQueue.swap(ops);
        mCount.store(0, std::memory_order_release);
    }
}

bool HttpRequestQueue::stopQueue()
{
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (!mQueueStopped)
        {
            mQueueStopped = true;
            stopped = true;
        }
    }
    mQueueCV.notify_all();
    signalWake();
    return stopped;
}

bool HttpRequestQueue::isStopped() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueueStopped;
}

std::size_t HttpRequestQueue::size() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.size();
}
} // namespace ZyCore
