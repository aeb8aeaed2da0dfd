// The one process-wide queue through which every caller hands operations to the HTTP worker.
// Once stopped it refuses everything, for good. Besides its condition variable it keeps a wake
// descriptor, readable while something arrived or the queue stopped, so the worker can wait on
// the network and on new requests in one poll.
#pragma once

#include "_httpoperation.h"
#include "_refcounted.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace ZyCore
{
class HttpRequestQueue : public ZyCoreInt::RefCounted
{
public:
    typedef std::vector<HttpOperation::ptr_t> OpContainer;

    /// Creates the queue; sInstance holds its first reference.
    static void init();
    /// Releases sInstance's reference.
    static void term();
    static HttpRequestQueue* instanceOf() { return sInstance; }

    /// Appends the operation, waking the worker when the queue was empty; refused
    /// (CORE_SHUTTING_DOWN) once the queue is stopped.
    [[nodiscard]] HttpStatus addOp(const HttpOperation::ptr_t& op);
    /// Takes everything queued into ops (which must be empty), first waiting, when asked, for
    /// something to arrive or for the queue to stop.
    void fetchAll(bool wait, OpContainer& ops);
    /// Stops the queue and wakes every waiter; true when this call stopped it.
    bool stopQueue();
    bool isStopped() const;
    std::size_t size() const;

    /// Becomes readable when an operation arrives on an empty queue or the queue stops; -1 when
    /// the system gave none (the worker then polls at its own pace).
    int wakeFd() const { return mWakeFd; }
    /// Makes the wake descriptor unreadable again; whatever arrives later signals anew.
    void clearWake();

    static HttpRequestQueue* sInstance;

protected:
    HttpRequestQueue();
    ~HttpRequestQueue() override;

private:
    void signalWake();

    OpContainer mQueue;
    mutable std::mutex mQueueMutex;
    std::condition_variable mQueueCV;
    bool mQueueStopped = false;
    /// Callers of fetchAll blocked on the condition; arrivals then need not signal the descriptor.
    int mWaitersBlocked = 0;
    int mWakeFd = -1;
    /// The queue's length, written under the mutex; read without it by the worker's drain.
    std::atomic<std::size_t> mCount{0};
};
} // namespace ZyCore
