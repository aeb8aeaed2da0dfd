// Queued threads: the request table, request processing with retries, update and shutdown.
#include "zyqueuedthread.h"

#include "zytimer.h"

#include <chrono>

namespace
{
const std::size_t kRequestQueueCapacity = 1024 * 1024;
const std::chrono::milliseconds kRetryDelay(16);
const int kShutdownPolls = 100; // of 100 ms: ten seconds
} // namespace

ZyQueuedThread::QueuedRequest::QueuedRequest(handle_t handle, std::uint32_t flags)
    : ZySimpleHashEntry(handle), mFlags(flags)
{
}

ZyQueuedThread::QueuedRequest::~QueuedRequest()
{
    ZY_ASSERT(mStatus == STATUS_DELETE);
}

void ZyQueuedThread::QueuedRequest::deleteRequest()
{
    ZY_ASSERT(mStatus != STATUS_INPROGRESS);
    setStatus(STATUS_DELETE);
    delete this;
}

ZyQueuedThread::ZyQueuedThread(const std::string& name, bool threaded, bool should_pause)
    : ZyThread(name), mThreaded(threaded), mRequestQueue(name, kRequestQueueCapacity),
      mMainQueue(Zy::main_queue().getWeak())
{
    if (mThreaded)
    {
        if (should_pause)
            pause();
        start();
    }
}

ZyQueuedThread::~ZyQueuedThread()
{
    shutdown();
    // The processing thread leaves the request queue only once it has stopped: wait for that
    // before the queue goes with this object.
    ZyThread::shutdown();
}

void ZyQueuedThread::shutdown()
{
    setQuitting();
    unpause();
    if (mThreaded)
    {
        // Closed even when items remain: a closed queue still hands them out, and the quitting
        // thread aborts each and then stops, instead of waiting on an open queue until the time
        // limit runs out.
        mRequestQueue.close();
        int poll = 0;
        for (; poll < kShutdownPolls && !isStopped(); ++poll)
        {
            pollSleep(100);
            yield();
        }
        if (!isStopped())
        {
            ZY_WARNS() << "~ZyQueuedThread (" << mName << ") timed out!" << ZY_ENDL;
        }
    }
    else
    {
        mStatus = STOPPED;
    }

    int active = 0;
    lockData();
    for (std::size_t bucket = 0; bucket < mRequestHash.size(); ++bucket)
    {
        while (QueuedRequest* request = static_cast<QueuedRequest*>(mRequestHash.getBucket(bucket)))
        {
            mRequestHash.remove(request);
            const status_t status = request->getStatus();
            if (status == STATUS_QUEUED || status == STATUS_INPROGRESS)
                ++active;
            if (status == STATUS_INPROGRESS)
            {
                // Still in the hands of a processing thread that outlived the wait: freeing it
                // now would pull it from under that thread, which frees it when its step ends.
                continue;
            }
            if (status == STATUS_QUEUED)
                request->setStatus(STATUS_ABORTED);
            request->deleteRequest();
        }
    }
    unlockData();
    if (active)
    {
        ZY_WARNS() << "~ZyQueuedThread() called with active requests: " << active << ZY_ENDL;
    }
    mRequestQueue.close();
}

ZyQueuedThread::handle_t ZyQueuedThread::generateHandle()
{
    return ++mNextHandle;
}

bool ZyQueuedThread::addRequest(QueuedRequest* request)
{
    if (isQuitting())
        return false;
    const handle_t handle = request->getHandle();
    lockData();
    request->setStatus(STATUS_QUEUED);
    mRequestHash.add(request);
    unlockData();
    // The item names the request by its handle: one swept away meanwhile is then skipped.
    if (mRequestQueue.post([this, handle] { processRequest(handle); }))
        return true;
    // The queue is closed (the thread was shut down): nothing would ever process the request,
    // so it is not kept; the caller still owns it.
    lockData();
    mRequestHash.remove(request);
    request->setStatus(STATUS_NEW);
    unlockData();
    return false;
}

ZyQueuedThread::QueuedRequest* ZyQueuedThread::getRequest(handle_t handle)
{
    if (handle == nullHandle())
        return nullptr;
    lockData();
    QueuedRequest* request = static_cast<QueuedRequest*>(mRequestHash.find(handle));
    unlockData();
    return request;
}

void ZyQueuedThread::abortRequest(handle_t handle, bool autocomplete)
{
    lockData();
    if (QueuedRequest* request = static_cast<QueuedRequest*>(mRequestHash.find(handle)))
        request->setFlags(FLAG_ABORT | (autocomplete ? FLAG_AUTO_COMPLETE : 0));
    unlockData();
}

bool ZyQueuedThread::completeRequest(handle_t handle)
{
    lockData();
    QueuedRequest* req = static_cast<QueuedRequest*>(mRequestHash.find(handle));
    if (!req)
    {
        unlockData();
        return false;
    }
    ZY_ASSERT(req->getStatus() != STATUS_QUEUED);
    ZY_ASSERT(req->getStatus() != STATUS_INPROGRESS);
    mRequestHash.remove(req);
    req->deleteRequest();
    unlockData();
    return true;
}

void ZyQueuedThread::retireRequest(QueuedRequest* request)
{
    if (request->getFlags() & FLAG_AUTO_COMPLETE)
    {
        mRequestHash.remove(request);
        request->deleteRequest();
    }
}

void ZyQueuedThread::processRequest(handle_t handle)
{
    mIdleThread = false;
    lockData();
    QueuedRequest* request = static_cast<QueuedRequest*>(mRequestHash.find(handle));
    if (!request)
    {
        unlockData();
        mIdleThread = true;
        return;
    }
    if ((request->getFlags() & FLAG_ABORT) || isQuitting())
    {
        request->setStatus(STATUS_ABORTED);
        request->finishRequest(false);
        retireRequest(request);
        unlockData();
    }
    else
    {
        const QueuedRequest* req = request;
        ZY_ASSERT(req->getStatus() == STATUS_QUEUED);
        request->setStatus(STATUS_INPROGRESS);
        unlockData();
        const bool done = request->processRequest();
        lockData();
        if (mRequestHash.find(handle) != request)
        {
            // Swept from the table by a shutdown that stopped waiting for this step: nobody
            // else will free it now.
            request->setStatus(STATUS_ABORTED);
            request->finishRequest(false);
            request->deleteRequest();
            unlockData();
        }
        else if (done)
        {
            request->setStatus(STATUS_COMPLETE);
            request->finishRequest(true);
            retireRequest(request);
            unlockData();
        }
        else
        {
            request->setStatus(STATUS_QUEUED);
            unlockData();
            // Back of the queue, behind everything added meanwhile, and not before 16 ms.
            const auto notBefore = std::chrono::steady_clock::now() + kRetryDelay;
            (void)mRequestQueue.post(
                [this, handle, notBefore]
                {
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                        notBefore - std::chrono::steady_clock::now());
                    if (wait.count() >= 1)
                        ms_sleep(std::uint32_t(wait.count()));
                    processRequest(handle);
                });
        }
    }
    mIdleThread = true;
}

std::int32_t ZyQueuedThread::update(float max_time_ms)
{
    if (!mThreaded && !mStarted)
    {
        startThread();
        mStarted = true;
    }
    if (mThreaded)
    {
        if (!isQuitting())
        {
            (void)mRequestQueue.post(
                [this]
                {
                    mIdleThread = false;
                    threadedUpdate();
                    mIdleThread = true;
                });
        }
        if (getPending() != 0)
            unpause();
    }
    else
    {
        const auto budget = std::chrono::microseconds(std::int64_t(max_time_ms * 1000.f));
        (void)mRequestQueue.runUntil(std::chrono::steady_clock::now() + budget);
        threadedUpdate();
    }
    return getPending();
}

std::int32_t ZyQueuedThread::getPending()
{
    return std::int32_t(mRequestQueue.size());
}

void ZyQueuedThread::waitOnPending()
{
    for (;;)
    {
        update(0);
        if (mIdleThread)
            break;
        if (mThreaded)
            yield();
    }
}

bool ZyQueuedThread::runCondition()
{
    return mRequestQueue.size() != 0 || !mIdleThread;
}

void ZyQueuedThread::run()
{
    checkPause();
    startThread();
    mStarted = true;
    mRequestQueue.runUntilClose();
    endThread();
    ZY_INFOS() << "ZyQueuedThread " << mName << " EXITING." << ZY_ENDL;
}
