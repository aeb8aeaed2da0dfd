// Finished operations on their way back to the request object that issued them. Polled by its
// owner's update; shared by that object and by every operation whose reply path names it.
#pragma once

#include "_httpoperation.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace ZyCore
{
class HttpReplyQueue
{
public:
    typedef std::shared_ptr<HttpReplyQueue> ptr_t;
    typedef std::vector<HttpOperation::ptr_t> OpContainer;

    HttpReplyQueue();
    virtual ~HttpReplyQueue();
    HttpReplyQueue(const HttpReplyQueue&) = delete;
    HttpReplyQueue& operator=(const HttpReplyQueue&) = delete;

    /// Queues the operation; once the queue is closed the operation is let go instead.
    void addOp(const HttpOperation::ptr_t& op);
    /// The oldest operation, or empty.
    HttpOperation::ptr_t fetchOp();
    /// Everything queued, in arrival order, into ops (which must be empty).
    void fetchAll(OpContainer& ops);
    /// An empty list for fetchAll that keeps the storage of earlier calls, so a steady stream of
    /// replies is delivered without an allocation per poll; give it back with returnSpare. Only
    /// for the owner's thread (the worker never touches it).
    OpContainer takeSpare() { return std::move(mSpare); }
    void returnSpare(OpContainer&& ops);
    std::size_t size() const;
    /// Whether anything waits, without taking the lock: an owner that polls often mostly finds
    /// nothing, and must not contend with the worker for the mutex to learn it.
    bool hasOps() const { return mCount.load(std::memory_order_acquire) != 0; }
    /// The owner is gone: drops what is queued and everything that arrives later, so that
    /// operations and the queue they name do not keep each other alive.
    void close();

private:
    std::deque<HttpOperation::ptr_t> mQueue;
    mutable std::mutex mQueueMutex;
    bool mClosed = false;
    /// The queue's length, written under the mutex, read without it by hasOps.
    std::atomic<std::size_t> mCount{0};
    OpContainer mSpare;
};
} // namespace ZyCore
