// A bounded first-in-first-out queue shared between threads (and the coroutines on them), with a
// close operation: producers wait while it is full, consumers while it is empty, and closing it
// releases both while consumers still drain what is left.
//   ZyThreadSafeQueue<int> queue(16);
//   if (!queue.pushIfOpen(1)) ...;    // false once closed
//   int value = queue.pop();          // throws ZyThreadSafeQueueInterrupt when closed and empty
#pragma once

#include "zyexception.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include <boost/fiber/condition_variable.hpp>
#include <boost/fiber/timed_mutex.hpp>

class ZyThreadSafeQueueError : public ZyException
{
public:
    using ZyException::ZyException;
};

/// Thrown by a blocking pop on a queue that is closed and empty.
class ZyThreadSafeQueueInterrupt : public ZyThreadSafeQueueError
{
public:
    ZyThreadSafeQueueInterrupt() : ZyThreadSafeQueueError("queue operation interrupted") {}
};

template <typename ElementT, typename QueueT = std::deque<ElementT>> class ZyThreadSafeQueue
{
public:
    typedef ElementT value_type;

    explicit ZyThreadSafeQueue(std::size_t capacity = 1024) : mCapacity(capacity) {}
    virtual ~ZyThreadSafeQueue() = default;
    ZyThreadSafeQueue(const ZyThreadSafeQueue&) = delete;
    ZyThreadSafeQueue& operator=(const ZyThreadSafeQueue&) = delete;

    /// Waits while the queue is full and open; false (element not stored) once it is closed.
    template <typename T> [[nodiscard]] bool pushIfOpen(T&& element)
    {
        std::unique_lock<lock_t> lock(mLock);
        // The lock and conditions are fiber-aware: a coroutine waiting here suspends only itself.
        mCapacityCond.wait(lock, [this] { return mClosed || mStorage.size() < mCapacity; });
        if (mClosed)
            return false;
        mStorage.push_back(std::forward<T>(element));
        lock.unlock();
        mEmptyCond.notify_one();
        return true;
    }

    /// Never waits: false when the lock is busy, the queue is closed or full.
    template <typename T> [[nodiscard]] bool tryPush(T&& element)
    {
        std::unique_lock<lock_t> lock(mLock, std::try_to_lock);
        if (!lock.owns_lock() || mClosed || mStorage.size() >= mCapacity)
            return false;
        mStorage.push_back(std::forward<T>(element));
        lock.unlock();
        mEmptyCond.notify_one();
        return true;
    }

    /// Waits while the queue is empty and open; elements queued before a close still come out.
    ElementT pop()
    {
        std::unique_lock<lock_t> lock(mLock);
        for (;;)
        {
            ElementT element;
            switch (pop_(element))
            {
            case POPPED:
                lock.unlock();
                mCapacityCond.notify_one();
                return element;
            case DONE:
                ZY_THROW(ZyThreadSafeQueueInterrupt());
            case EMPTY:
            case WAITING:
                mEmptyCond.wait(lock);
                break;
            }
        }
    }

    /// Never waits: false when the lock is busy or nothing can be popped.
    [[nodiscard]] bool tryPop(ElementT& element)
    {
        std::unique_lock<lock_t> lock(mLock, std::try_to_lock);
        if (!lock.owns_lock() || pop_(element) != POPPED)
            return false;
        lock.unlock();
        mCapacityCond.notify_one();
        return true;
    }

    /// Refuses further pushes and wakes every waiting producer and consumer.
    void close()
    {
        {
            std::lock_guard<lock_t> lock(mLock);
            mClosed = true;
        }
        mCapacityCond.notify_all();
        mEmptyCond.notify_all();
    }

    std::size_t size()
    {
        std::lock_guard<lock_t> lock(mLock);
        return mStorage.size();
    }
    bool isClosed()
    {
        std::lock_guard<lock_t> lock(mLock);
        return mClosed;
    }
    /// Closed and empty.
    bool done()
    {
        std::lock_guard<lock_t> lock(mLock);
        return mClosed && mStorage.empty();
    }

protected:
    typedef boost::fibers::timed_mutex lock_t;
    enum pop_result
    {
        EMPTY = 0,
        DONE = 1,
        WAITING = 2,
        POPPED = 3
    };

    /// A derived queue may hold back the element at the front.
    virtual bool canPop(const ElementT&) const { return true; }

    /// One pop attempt; the caller holds the lock.
    pop_result pop_(ElementT& element)
    {
        if (mStorage.empty())
            return mClosed ? DONE : EMPTY;
        if (!canPop(mStorage.front()))
            return WAITING;
        element = std::move(mStorage.front());
        mStorage.pop_front();
        return POPPED;
    }

    QueueT mStorage;
    const std::size_t mCapacity;
    bool mClosed = false;
    lock_t mLock;
    boost::fibers::condition_variable_any mCapacityCond;
    boost::fibers::condition_variable_any mEmptyCond;
};
