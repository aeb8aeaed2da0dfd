// Reply queue: appended by the worker, drained by the issuing thread.
#include "_httpreplyqueue.h"

#include "zyerror.h"

namespace ZyCore
{
HttpReplyQueue::HttpReplyQueue() = default;
HttpReplyQueue::~HttpReplyQueue() = default;

void HttpReplyQueue::addOp(const HttpOperation::ptr_t& op)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (!mClosed)
    {
        mQueue.push_back(op);
        mCount.store(mQueue.size(), std::memory_order_release);
    }
}

HttpOperation::ptr_t HttpReplyQueue::fetchOp()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mQueue.empty())
        return HttpOperation::ptr_t();
    HttpOperation::ptr_t op = std::move(mQueue.front());
    mQueue.pop_front();
    mCount.store(mQueue.size(), std::memory_order_release);
    return op;
}

void HttpReplyQueue::returnSpare(OpContainer&& ops)
{
    ops.clear();
    // A nested update may have given one back already: keep the larger storage.
    if (ops.capacity() > mSpare.capacity())
        mSpare = std::move(ops);
}

void HttpReplyQueue::fetchAll(OpContainer& ops)
{
    ZY_ASSERT(ops.empty());
    // Polled in a loop by the issuing thread: moving the references out keeps the queue's
    // storage, so an empty poll allocates nothing and a full one only the caller's list.
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mQueue.empty())
        return;
    ops.assign(std::make_move_iterator(mQueue.begin()), std::make_move_iterator(mQueue.end()));
    mQueue.clear(); // only emptied references are destroyed under the lock
    mCount.store(0, std::memory_order_release);
}

void HttpReplyQueue::close()
{
    std::deque<HttpOperation::ptr_t> dropped;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mClosed = true;
        dropped.swap(mQueue);
        mCount.store(0, std::memory_order_release);
    }
    // Released outside the lock: an operation's destructor releases this queue in turn.
}

std::size_t HttpReplyQueue::size() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.size();
}
} // namespace ZyCore
