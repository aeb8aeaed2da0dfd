// Locks and thread identity: ZyMutex (recursive for its owner), ZyCondition, ZySharedMutex (a
// reader-writer lock counting nested locks per thread), the scoped helpers, and the checks by
// which code tells whether it runs on the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

/// The id of a system thread; the default value is the null id that no running thread has.
typedef std::thread::id ZyThreadID;

/// A mutex that its owning thread may lock again; the owner unlocks once per lock.
class ZyMutex
{
public:
    ZyMutex() = default;
    virtual ~ZyMutex() = default;
    ZyMutex(const ZyMutex&) = delete;
    ZyMutex& operator=(const ZyMutex&) = delete;

    void lock();
    void unlock();
    [[nodiscard]] bool trylock();
    /// True when any thread, the caller included, holds the mutex.
    bool isLocked();

protected:
    std::mutex mMutex;
    std::int32_t mCount = 0;
    // Read by every locker but written only by the holder of mMutex; atomic so that the read of
    // a thread that does not hold the mutex is not a data race.
    std::atomic<ZyThreadID> mLockingThread{};
};

/// A condition variable used with the underlying mutex of its ZyMutex base.
class ZyCondition : public ZyMutex
{
public:
    /// Waits once for a signal; no predicate, no time limit. The caller must not hold the
    /// condition through lock().
    void wait();
    void signal();
    void broadcast();

private:
    std::condition_variable mCond;
};

/// A reader-writer lock whose locks nest per thread.
class ZySharedMutex
{
public:
    void lockShared();
    void lockExclusive();
    void unlockShared();
    void unlockExclusive();

private:
    std::shared_mutex mSharedMutex;
    std::mutex mLockMutex;
    std::unordered_map<ZyThreadID, std::uint32_t> mLockingThreads;
    bool mIsShared = false;
};

/// Locks a ZyMutex for a scope; a null mutex does nothing.
class ZyMutexLock
{
public:
    explicit ZyMutexLock(ZyMutex* mutex) : mMutex(mutex)
    {
        if (mMutex)
            mMutex->lock();
    }
    ~ZyMutexLock()
    {
        if (mMutex)
            mMutex->unlock();
    }
    ZyMutexLock(const ZyMutexLock&) = delete;
    ZyMutexLock& operator=(const ZyMutexLock&) = delete;

private:
    ZyMutex* mMutex;
};

/// Locks a plain mutex for a scope; a null mutex does nothing.
class ZyScopedLock
{
public:
    explicit ZyScopedLock(std::mutex* mutex) : mMutex(mutex)
    {
        if (mMutex)
        {
            mMutex->lock();
            mLocked = true;
        }
    }
    ~ZyScopedLock()
    {
        if (mLocked)
            mMutex->unlock();
    }
    bool isLocked() const { return mLocked; }
    ZyScopedLock(const ZyScopedLock&) = delete;
    ZyScopedLock& operator=(const ZyScopedLock&) = delete;

private:
    std::mutex* mMutex;
    bool mLocked = false;
};

/// One non-blocking attempt on a ZyMutex; unlocks at the end of the scope if it succeeded.
class ZyMutexTrylock
{
public:
    explicit ZyMutexTrylock(ZyMutex* mutex) : mMutex(mutex)
    {
        if (mMutex)
            mLocked = mMutex->trylock();
    }
    ~ZyMutexTrylock()
    {
        if (mLocked)
            mMutex->unlock();
    }
    bool isLocked() const { return mLocked; }
    ZyMutexTrylock(const ZyMutexTrylock&) = delete;
    ZyMutexTrylock& operator=(const ZyMutexTrylock&) = delete;

private:
    ZyMutex* mMutex;
    bool mLocked = false;
};

/// The calling thread's id.
ZyThreadID zy_current_thread_id();

/// True on the main thread: the thread that made the first main-thread check of the process.
bool on_main_thread();
/// True on the main thread; elsewhere logs a warning and returns false.
bool assert_main_thread();
