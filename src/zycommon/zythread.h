// The base of the program's named background threads: a subclass supplies run(); the class owns
// the system thread, a status that others read and change to ask it to stop, a pause flag with a
// sleep for when it has nothing to do, and a data lock the subclass shares with its thread.
//   class Loader : public ZyThread { void run() override { while (!isQuitting()) { checkPause(); ... } } };
#pragma once

#include "zyerror.h"
#include "zymutex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

class ZyVolatileAPRPool;
namespace ZyTrace
{
class ThreadRecorder;
}

class ZyThread
{
    ZY_LOG_CLASS(ZyThread);

public:
    enum EThreadStatus
    {
        STOPPED = 0,
        RUNNING = 1,
        QUITTING = 2,
        CRASHED = -1
    };

    explicit ZyThread(const std::string& name);
    /// Runs this class's own shutdown (not a subclass override).
    virtual ~ZyThread();
    ZyThread(const ZyThread&) = delete;
    ZyThread& operator=(const ZyThread&) = delete;

    /// Asks the thread to stop and waits for it (60 s at most).
    virtual void shutdown();

    /// Starts the system thread; on failure logs a warning and the status stays STOPPED.
    void start();
    /// The thread sleeps at its next checkPause.
    void pause();
    /// Wakes the thread if it is quitting, or is not paused and has work.
    void unpause();
    /// RUNNING becomes QUITTING and the thread is woken.
    void setQuitting();

    bool isPaused() const { return mPaused; }
    bool isStopped() const { return mStatus == STOPPED || mStatus == CRASHED; }
    bool isQuitting() const { return mStatus == QUITTING; }
    EThreadStatus getStatus() const { return mStatus; }
    const std::string& getName() const { return mName; }
    /// The system thread's id once it runs; null before.
    ZyThreadID getID() const { return mID; }
    /// The thread's statistics recorder while its routine runs; null otherwise.
    ZyTrace::ThreadRecorder* getRecorder() const { return mRecorder; }
    ZyVolatileAPRPool* getLocalAPRFilePool() { return mLocalAPRFilePoolp; }

    void lockData() { mDataLock.lock(); }
    void unlockData() { mDataLock.unlock(); }

    static ZyThreadID currentID();
    static void yield();
    /// Kept for callers that announce a new thread; nothing to do.
    static void registerThreadID() {}

    /// How shutdown waits between polls of the status; tests may make it fast. Null restores
    /// the real sleep.
    typedef void (*PollSleep)(std::uint32_t ms);
    static void setShutdownPollSleep(PollSleep sleep);

protected:
    /// The thread's body: loops call checkPause on each pass and return once quitting.
    virtual void run() = 0;
    /// Whether the thread has something to do (decides checkPause's sleep and unpause's wake).
    virtual bool runCondition() { return true; }

    /// Called by the thread itself: sleeps while running and paused or idle.
    void checkPause();
    /// Wakes one sleeper (all with `everyone`).
    void wake(bool everyone);
    static void pollSleep(std::uint32_t ms);

    std::atomic<bool> mPaused{false};
    pthread_t mNativeHandle{};
    std::string mName;
    ZyMutex mDataLock;
    std::thread* mThreadp = nullptr;
    std::atomic<EThreadStatus> mStatus{STOPPED};
    std::atomic<ZyThreadID> mID{};
    std::atomic<ZyTrace::ThreadRecorder*> mRecorder{nullptr};
    ZyVolatileAPRPool* mLocalAPRFilePoolp = nullptr;

private:
    void threadRoutine();
    void shutdownThread();

    // The run condition: a wake counter under its own mutex, so that a wake-up sent between the
    // sleeper's test and its wait is not lost.
    std::mutex mWakeMutex;
    std::condition_variable mWakeCond;
    std::uint64_t mWakeups = 0;
    // Once a thread was cancelled its objects may still be in use: nothing more is freed.
    bool mAbandoned = false;
};
