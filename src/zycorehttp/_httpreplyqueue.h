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

    void addOp(const HttpOperation::ptr_t& op);
    /// The oldest operation, or empty.
    HttpOperation::ptr_t fetchOp();
    /// Everything queued, in arrival order, into ops (which must be empty).
    void fetchAll(OpContainer& ops);
    std::size_t size() const;

private:
    std::deque<HttpOperation::ptr_t> mQueue;
    mutable std::mutex mQueueMutex;
};
} // namespace ZyCore
