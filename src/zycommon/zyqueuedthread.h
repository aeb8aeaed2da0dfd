// A thread that processes requests one step at a time: clients add requests (each with a numeric
// handle), look them up, abort or complete them; the requests travel through a work queue the
// thread owns. Without a thread of its own the requests are processed by whoever calls update.
#pragma once

#include "workqueue.h"
#include "zysimplehash.h"
#include "zythread.h"

#include <atomic>
#include <cstdint>
#include <string>

class ZyQueuedThread : public ZyThread
{
    ZY_LOG_CLASS(ZyQueuedThread);

public:
    enum status_t
    {
        STATUS_NEW = 0,
        STATUS_QUEUED = 1,
        STATUS_INPROGRESS = 2,
        STATUS_COMPLETE = 3,
        STATUS_ABORTED = 4,
        STATUS_DELETE = 5
    };
    enum flags_t
    {
        FLAG_AUTO_COMPLETE = 1,
        FLAG_ABORT = 4
    };
    typedef std::uint32_t handle_t;
    static handle_t nullHandle() { return 0; }

    class QueuedRequest : public ZySimpleHashEntry<handle_t>
    {
        friend class ZyQueuedThread;

    public:
        QueuedRequest(handle_t handle, std::uint32_t flags = 0);

        status_t getStatus() const { return status_t(mStatus.load()); }
        std::uint32_t getFlags() const { return mFlags; }
        handle_t getHandle() const { return getHashKey(); }

        /// One step; true when the request is done.
        virtual bool processRequest() = 0;
        virtual void finishRequest(bool completed) {}
        /// The only way a request ends; fatal while it is in progress.
        virtual void deleteRequest();

    protected:
        /// Fatal unless the request went through deleteRequest.
        ~QueuedRequest() override;
        void setStatus(status_t status) { mStatus = status; }
        void setFlags(std::uint32_t flags) { mFlags |= flags; }

        std::atomic<std::uint32_t> mStatus{STATUS_NEW};
        std::uint32_t mFlags;
    };

    /// A threaded one starts its thread at once (paused first when asked).
    ZyQueuedThread(const std::string& name, bool threaded = true, bool should_pause = false);
    ~ZyQueuedThread() override;

    void shutdown() override;
    /// Threaded: schedules the periodic hook and wakes the thread when work is pending. Not
    /// threaded: processes requests for about max_time_ms. The number of items still queued.
    virtual std::int32_t update(float max_time_ms);
    virtual std::int32_t getPending();
    /// Updates until the processing thread is idle.
    void waitOnPending();

    /// The next handle (1 first); not locked, for the client that adds requests.
    handle_t generateHandle();
    /// False, without adding, once the thread is quitting or shut down (the caller keeps it).
    [[nodiscard]] bool addRequest(QueuedRequest* request);
    QueuedRequest* getRequest(handle_t handle);
    /// The request is aborted at its next turn (and deleted then with autocomplete).
    void abortRequest(handle_t handle, bool autocomplete);
    /// Removes and deletes a finished request; false when there is none.
    [[nodiscard]] bool completeRequest(handle_t handle);

    bool isIdle() const { return mIdleThread; }
    bool isThreaded() const { return mThreaded; }

protected:
    void run() override;
    bool runCondition() override;
    virtual void startThread() {}
    virtual void endThread() {}
    virtual void threadedUpdate() {}

private:
    void processRequest(handle_t handle);
    void retireRequest(QueuedRequest* request);

    bool mThreaded;
    bool mStarted = false;
    std::atomic<bool> mIdleThread{true};
    Zy::WorkQueue mRequestQueue;
    Zy::WorkQueueBase::weak_t mMainQueue;
    ZySimpleHash<handle_t, 512> mRequestHash;
    handle_t mNextHandle = 0;
};
