// Request queue: one lock per hand-over; the worker swaps the whole list out at once.
#include "_httprequestqueue.h"

#include "zyerror.h"

namespace ZyCore
{
HttpRequestQueue* HttpRequestQueue::sInstance = nullptr;

HttpRequestQueue::HttpRequestQueue() = default;
HttpRequestQueue::~HttpRequestQueue() = default;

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
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (mQueueStopped)
            return HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_SHUTTING_DOWN);
        wasEmpty = mQueue.empty();
        mQueue.push_back(op);
    }
    if (wasEmpty)
        mQueueCV.notify_all();
    return HttpStatus();
}

void HttpRequestQueue::fetchAll(bool wait, OpContainer& ops)
{
    ZY_ASSERT(ops.empty());
    std::unique_lock<std::mutex> lock(mQueueMutex);
    if (wait)
        mQueueCV.wait(lock, [this] { return !mQueue.empty() || mQueueStopped; });
    if (!mQueue.empty())
        mQueue.swap(ops);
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
