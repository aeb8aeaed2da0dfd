// Finished operations on their way back to the request object that issued them. Polled by its
// owner's update; shared by that object and by every operation whose reply path names it.
#pragma once

#include "_httpoperation.h"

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
    std::size_t size() const;
    /// The owner is gone: drops what is queued and everything that arrives later, so that
    /// operations and the queue they name do not keep each other alive.
    void close();

private:
    std::deque<HttpOperation::ptr_t> mQueue;
    mutable std::mutex mQueueMutex;
    bool mClosed = false;
};
} // namespace ZyCore
