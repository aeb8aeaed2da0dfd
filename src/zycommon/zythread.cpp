// Named threads: start, the thread routine inside its own statistics recorder, pause and wake,
// and shutdown with a time limit.
#include "zythread.h"

#include "zyapr.h"
#include "zycallstacks.h"
#include "zyexception.h"
#include "zytimer.h"
#include "zytracethreadrecorder.h"

#include <system_error>

namespace
{
const int kShutdownPolls = 600; // of 100 ms: one minute
const std::uint32_t kShutdownPollMs = 100;
std::atomic<ZyThread::PollSleep> sPollSleep{nullptr};
} // namespace

ZyThread::ZyThread(const std::string& name) : mName(name) {}

ZyThread::~ZyThread()
{
    shutdownThread();
    if (mStatus == CRASHED)
    {
        ZY_WARNS("THREAD") << "Destroying crashed thread named '" << mName << "'" << ZY_ENDL;
    }
    delete mLocalAPRFilePoolp;
    mLocalAPRFilePoolp = nullptr;
}

ZyThreadID ZyThread::currentID()
{
    return zy_current_thread_id();
}

void ZyThread::yield()
{
    std::this_thread::yield();
}

void ZyThread::setShutdownPollSleep(PollSleep sleep)
{
    sPollSleep = sleep;
}

void ZyThread::pollSleep(std::uint32_t ms)
{
    if (PollSleep sleep = sPollSleep.load())
        sleep(ms);
    else
        ms_sleep(ms);
}

void ZyThread::start()
{
    mStatus = RUNNING;
    try
    {
        mThreadp = new std::thread(&ZyThread::threadRoutine, this);
        mNativeHandle = mThreadp->native_handle();
        mThreadp->detach();
    }
    catch (const std::system_error& error)
    {
        delete mThreadp;
        mThreadp = nullptr;
        mStatus = STOPPED;
        ZY_WARNS() << "failed to start thread " << mName << " " << error.what() << ZY_ENDL;
    }
}

void ZyThread::threadRoutine()
{
    mID = currentID();
    ZyTrace::ThreadRecorder* master = ZyTrace::get_master_thread_recorder();
    // Without a master (a program that never made one) the recorder stands alone.
    ZyTrace::ThreadRecorder* recorder = master ? new ZyTrace::ThreadRecorder(*master) : new ZyTrace::ThreadRecorder();
    mRecorder = recorder;
    for (;;)
    {
        try
        {
            run();
            break;
        }
        catch (const ZyContinueError& error)
        {
            ZY_WARNS("THREAD") << "ContinueException on thread '" << mName
                               << "' reentering run(). Error what is: '" << error.what() << "'" << ZY_ENDL;
            ZyError::ZyCallStacks::print();
            ZY_LOG_UNHANDLED_EXCEPTION("ZyThread");
        }
    }
    mRecorder = nullptr;
    delete recorder;
    // The last touch of this object: once it reads STOPPED, shutdown may free it.
    mStatus = STOPPED;
}

void ZyThread::pause()
{
    mPaused = true;
}

void ZyThread::wake(bool everyone)
{
    {
        std::lock_guard<std::mutex> lock(mWakeMutex);
        ++mWakeups;
    }
    if (everyone)
        mWakeCond.notify_all();
    else
        mWakeCond.notify_one();
}

void ZyThread::unpause()
{
    mPaused = false;
    lockData();
    if (mStatus != RUNNING || (!mPaused && runCondition()))
        wake(false);
    unlockData();
}

void ZyThread::setQuitting()
{
    lockData();
    if (mStatus == RUNNING)
        mStatus = QUITTING;
    wake(true);
    unlockData();
}

void ZyThread::checkPause()
{
    for (;;)
    {
        std::uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(mWakeMutex);
            seen = mWakeups;
        }
        lockData();
        const bool sleep = mStatus == RUNNING && (mPaused || !runCondition());
        unlockData();
        if (!sleep)
            return;
        // Any wake-up since `seen` was read ends the wait at once.
        std::unique_lock<std::mutex> lock(mWakeMutex);
        mWakeCond.wait(lock, [&] { return mWakeups != seen; });
    }
}

void ZyThread::shutdown()
{
    shutdownThread();
}

void ZyThread::shutdownThread()
{
    if (mStatus == CRASHED)
    {
        ZY_WARNS("THREAD") << "Shutting down crashed thread named '" << mName << "'" << ZY_ENDL;
    }
    if (mAbandoned || !mThreadp)
        return;
    if (mStatus == RUNNING || mStatus == QUITTING)
    {
        setQuitting();
        for (int poll = 0; poll < kShutdownPolls && !isStopped(); ++poll)
        {
            pollSleep(kShutdownPollMs);
            yield();
        }
        if (!isStopped())
        {
            // It ignored the request for a minute. The cancelled thread may still be using this
            // object's members and its recorder, so they are left in place.
            pthread_cancel(mNativeHandle);
            mStatus = STOPPED;
            mAbandoned = true;
            return;
        }
    }
    delete mThreadp;
    mThreadp = nullptr;
}
