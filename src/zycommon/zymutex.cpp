// Locks and thread identity.
#include "zymutex.h"

#include "zyerror.h"

void ZyMutex::lock()
{
    const ZyThreadID self = std::this_thread::get_id();
    if (mLockingThread.load(std::memory_order_relaxed) == self)
    {
        ++mCount;
        return;
    }
    mMutex.lock();
    mLockingThread.store(self, std::memory_order_relaxed);
}

void ZyMutex::unlock()
{
    if (mCount > 0)
    {
        --mCount;
        return;
    }
    mLockingThread.store(ZyThreadID(), std::memory_order_relaxed);
    mMutex.unlock();
}

bool ZyMutex::trylock()
{
    const ZyThreadID self = std::this_thread::get_id();
    if (mLockingThread.load(std::memory_order_relaxed) == self)
    {
        ++mCount;
        return true;
    }
    if (!mMutex.try_lock())
        return false;
    mLockingThread.store(self, std::memory_order_relaxed);
    return true;
}

bool ZyMutex::isLocked()
{
    if (!mMutex.try_lock())
        return true;
    mMutex.unlock();
    return false;
}

void ZyCondition::wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mCond.wait(lock);
}

void ZyCondition::signal()
{
    mCond.notify_one();
}

void ZyCondition::broadcast()
{
    mCond.notify_all();
}

void ZySharedMutex::lockShared()
{
    const ZyThreadID self = std::this_thread::get_id();
    std::unique_lock<std::mutex> book(mLockMutex);
    auto it = mLockingThreads.find(self);
    if (it != mLockingThreads.end())
    {
        ++it->second;
        return;
    }
    // Never block on the shared mutex while holding the bookkeeping lock.
    book.unlock();
    mSharedMutex.lock_shared();
    book.lock();
    mLockingThreads[self] = 1;
    mIsShared = true;
}

void ZySharedMutex::lockExclusive()
{
    const ZyThreadID self = std::this_thread::get_id();
    std::unique_lock<std::mutex> book(mLockMutex);
    auto it = mLockingThreads.find(self);
    if (it != mLockingThreads.end())
    {
        if (mIsShared)
        {
            book.unlock();
            ZY_ASSERT(!"The current thread is already locked SHARED and can't be locked EXCLUSIVE");
            return;
        }
        ++it->second;
        return;
    }
    book.unlock();
    mSharedMutex.lock();
    book.lock();
    mLockingThreads[self] = 1;
    mIsShared = false;
}

namespace
{
// Drops one of the calling thread's holds; the last one gives the mutex up through release,
// still under the bookkeeping lock. A thread holding nothing changes nothing.
template <typename RELEASE>
void dropHold(std::mutex& book_mutex, std::unordered_map<ZyThreadID, std::uint32_t>& holders, RELEASE release)
{
    std::lock_guard<std::mutex> book(book_mutex);
    auto it = holders.find(std::this_thread::get_id());
    if (it == holders.end())
        return;
    if (it->second <= 1)
    {
        holders.erase(it);
        release();
    }
    else
    {
        --it->second;
    }
}
} // namespace

void ZySharedMutex::unlockShared()
{
    dropHold(mLockMutex, mLockingThreads, [this] { mSharedMutex.unlock_shared(); });
}

void ZySharedMutex::unlockExclusive()
{
    dropHold(mLockMutex, mLockingThreads, [this] { mSharedMutex.unlock(); });
}

ZyThreadID zy_current_thread_id()
{
    return std::this_thread::get_id();
}

namespace
{
ZyThreadID main_thread()
{
    // Thread-safe initialisation of the local static fixes the main thread at the first check.
    static const ZyThreadID sMainThreadID = std::this_thread::get_id();
    return sMainThreadID;
}
} // namespace

bool on_main_thread()
{
    return std::this_thread::get_id() == main_thread();
}

bool assert_main_thread()
{
    const ZyThreadID main = main_thread();
    const ZyThreadID self = std::this_thread::get_id();
    if (self == main)
        return true;
    ZY_WARNS() << "Illegal execution from thread id " << self << " outside main thread " << main
               << ZY_ENDL;
    return false;
}
