// ZyMutex, ZyCondition, ZySharedMutex, the scoped helpers, main-thread checks, atomic reference
// counts and ZyScalarCond.
#include "zymutex.h"
#include "zyerror.h"
#include "zyscalarcond.h"
#include "zythreadsaferefcount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Runs fn on another thread and returns its result.
template <typename F> auto onOtherThread(F fn)
{
    return std::async(std::launch::async, fn).get();
}
} // namespace

TEST(ZyMutexTest, NestedLocksNeedAsManyUnlocks)
{
    ZyMutex mutex;
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_FALSE(mutex.isLocked()) << "isLocked leaves a free mutex free";
    mutex.lock();
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.isLocked()) << "held by the caller itself";
    for (int i = 0; i < 2; ++i)
    {
        mutex.unlock();
        EXPECT_TRUE(onOtherThread([&] { return mutex.isLocked(); })) << "after unlock " << i + 1;
        EXPECT_FALSE(onOtherThread([&] { return mutex.trylock(); })) << "held elsewhere";
    }
    mutex.unlock();
    EXPECT_FALSE(onOtherThread([&] { return mutex.isLocked(); }));
}

TEST(ZyMutexTest, TrylockByOwnerNests)
{
    ZyMutex mutex;
    ASSERT_TRUE(mutex.trylock());
    ASSERT_TRUE(mutex.trylock());
    mutex.unlock();
    EXPECT_TRUE(onOtherThread([&] { return mutex.isLocked(); }));
    mutex.unlock();
    EXPECT_TRUE(onOtherThread([&] {
        const bool got = mutex.trylock();
        if (got)
            mutex.unlock();
        return got;
    }));
}

TEST(ZyMutexTest, ExcludesOtherThreads)
{
    // Unsynchronised increments under the mutex: a lost update or a sanitizer report shows a
    // mutex that lets two threads in.
    ZyMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                ZyMutexLock outer(&mutex);
                ZyMutexLock inner(&mutex);
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_FALSE(mutex.isLocked());
}

TEST(ZyMutexTest, ScopedHelpers)
{
    ZyMutex mutex;
    {
        ZyMutexLock lock(&mutex);
        EXPECT_TRUE(onOtherThread([&] {
            ZyMutexTrylock attempt(&mutex);
            return !attempt.isLocked();
        })) << "a trylock on a held mutex fails without blocking";
        EXPECT_TRUE(mutex.isLocked()) << "the failed attempt left it untouched";
    }
    EXPECT_FALSE(mutex.isLocked());
    {
        ZyMutexTrylock attempt(&mutex);
        EXPECT_TRUE(attempt.isLocked());
    }
    EXPECT_FALSE(mutex.isLocked());

    ZyMutexLock nullLock(nullptr);
    ZyMutexTrylock nullTry(nullptr);
    EXPECT_FALSE(nullTry.isLocked());
    ZyScopedLock nullScoped(nullptr);
    EXPECT_FALSE(nullScoped.isLocked());

    std::mutex plain;
    {
        ZyScopedLock scoped(&plain);
        EXPECT_TRUE(scoped.isLocked());
        EXPECT_FALSE(onOtherThread([&] {
            const bool got = plain.try_lock();
            if (got)
                plain.unlock();
            return got;
        }));
    }
    EXPECT_TRUE(plain.try_lock());
    plain.unlock();
}

TEST(ZyConditionTest, BroadcastWakesWaiters)
{
    ZyCondition cond;
    bool ready = false;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            for (;;)
            {
                cond.lock();
                const bool go = ready;
                cond.unlock();
                if (go)
                    break;
                cond.wait();
            }
            ++woken;
        });
    // A signal is not remembered: keep broadcasting until every waiter has seen the flag.
    cond.lock();
    ready = true;
    cond.unlock();
    while (woken.load() < 3)
    {
        cond.broadcast();
        std::this_thread::yield();
    }
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(ZySharedMutexTest, NestedSharedLocks)
{
    ZySharedMutex mutex;
    mutex.lockShared();
    mutex.lockShared();
    mutex.unlockShared();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        mutex.lockExclusive();
        writerIn = true;
        mutex.unlockExclusive();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_FALSE(writerIn.load()) << "still held shared after one of two unlocks";
    mutex.unlockShared();
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

TEST(ZySharedMutexTest, ExclusiveHolderNestsBothModes)
{
    ZySharedMutex mutex;
    mutex.lockExclusive();
    mutex.lockExclusive();
    mutex.lockShared();
    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        mutex.lockShared();
        readerIn = true;
        mutex.unlockShared();
    });
    mutex.unlockShared();
    mutex.unlockExclusive();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_FALSE(readerIn.load()) << "the first exclusive lock is still held";
    mutex.unlockExclusive();
    reader.join();
    EXPECT_TRUE(readerIn.load());
    mutex.unlockShared(); // holds nothing: no effect
    mutex.lockExclusive();
    mutex.unlockExclusive();
}

TEST(ZySharedMutexDeathTest, ExclusiveWhileSharedIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZySharedMutex mutex;
            mutex.lockShared();
            mutex.lockExclusive();
        },
        "ASSERT \\(!\"The current thread is already locked SHARED and can't be locked EXCLUSIVE\"\\)");
}

TEST(MainThreadTest, FirstCallerIsMain)
{
    // The first check of this process comes from a background thread, which becomes main.
    std::vector<std::string> lines;
    ZyError::resetConfiguration();
    auto recorder = ZyError::addGenericRecorder(
        [&](ZyError::ELevel, const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(onOtherThread([] { return on_main_thread() && assert_main_thread(); }));
    EXPECT_FALSE(on_main_thread());
    EXPECT_FALSE(assert_main_thread());
    EXPECT_FALSE(assert_main_thread());
    ASSERT_EQ(lines.size(), 2u) << "one warning per call";
    EXPECT_NE(lines[0].find("Illegal execution from thread id "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" outside main thread "), std::string::npos) << lines[0];
    ZyError::resetConfiguration();
}

namespace
{
std::atomic<int> gDestroyed{0};
struct Shared : ZyThreadSafeRefCount
{
    ~Shared() override { ++gDestroyed; }
};
} // namespace

TEST(ZyThreadSafeRefCountTest, LastReleaserDeletesOnce)
{
    for (int round = 0; round < 20; ++round)
    {
        gDestroyed = 0;
        Shared* object = new Shared;
        constexpr int kThreads = 4, kRefs = 1000;
        for (int i = 0; i < kThreads * kRefs; ++i)
            object->ref();
        EXPECT_EQ(object->getNumRefs(), kThreads * kRefs);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([object] {
                for (int i = 0; i < kRefs; ++i)
                    object->unref();
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(gDestroyed.load(), 1);
    }
}

TEST(ZyThreadSafeRefCountDeathTest, DeletingAReferencedObjectIsFatal)
{
    struct Leaky : ZyThreadSafeRefCount
    {
        static void destroy(Leaky* p) { delete p; }
    };
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            Leaky* p = new Leaky;
            p->ref();
            p->ref();
            Leaky::destroy(p);
        },
        "deleting referenced object mRef = 2");
}

TEST(ZyScalarCondTest, WaitForUnequal)
{
    ZyScalarCond<int> cond(1);
    EXPECT_EQ(cond.get(), 1);
    EXPECT_TRUE(cond.wait_for_unequal(std::chrono::seconds(0), 2)) << "already differs";
    std::thread setter([&] { cond.set(5); });
    EXPECT_TRUE(cond.wait_for_unequal(std::chrono::seconds(10), 1));
    setter.join();
    EXPECT_EQ(cond.get(), 5);
    EXPECT_FALSE(cond.wait_for_unequal(std::chrono::seconds(0), 5)) << "times out unchanged";
}
