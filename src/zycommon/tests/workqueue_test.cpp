// Bounded thread-safe queues and work queues: blocking and non-blocking posts and pops, close,
// timed runs, error handling of items, and results handed back through postTo.
#include "workqueue.h"
#include "zyerror.h"
#include "zyexception.h"
#include "zythreadsafequeue.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <boost/fiber/fiber.hpp>
#include <boost/fiber/operations.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Runs every item queued on the main queue now; the number run.
int drainMainQueue()
{
    int ran = 0;
    Zy::WorkQueue& main = Zy::main_queue();
    while (main.size() > 0)
    {
        EXPECT_TRUE(main.runUntil(std::chrono::steady_clock::now() + 1h));
        ++ran;
    }
    return ran;
}
} // namespace

TEST(ZyThreadSafeQueueTest, CloseHandsOutWhatIsLeftThenInterrupts)
{
    ZyThreadSafeQueue<int> queue(8);
    for (int value : {1, 2, 3})
        ASSERT_TRUE(queue.pushIfOpen(value));
    queue.close();
    EXPECT_TRUE(queue.isClosed());
    EXPECT_FALSE(queue.pushIfOpen(4)) << "closed queues refuse pushes";
    EXPECT_FALSE(queue.tryPush(4));
    for (int expected : {1, 2, 3})
    {
        EXPECT_FALSE(queue.done()) << "before popping " << expected;
        EXPECT_EQ(queue.pop(), expected);
    }
    EXPECT_TRUE(queue.done());
    EXPECT_THROW(queue.pop(), ZyThreadSafeQueueInterrupt);
    int out = 0;
    EXPECT_FALSE(queue.tryPop(out));
    try
    {
        queue.pop();
    }
    catch (const ZyThreadSafeQueueInterrupt& error)
    {
        EXPECT_STREQ(error.what(), "queue operation interrupted");
    }
}

namespace
{
// Holds back negative elements at the front until they are released.
class GatedQueue : public ZyThreadSafeQueue<int>
{
public:
    GatedQueue() : ZyThreadSafeQueue<int>(8) {}
    bool mOpen = false;

protected:
    bool canPop(const int& element) const override { return mOpen || element >= 0; }
};
} // namespace

TEST(ZyThreadSafeQueueTest, DerivedQueueHoldsBackTheFront)
{
    GatedQueue queue;
    ASSERT_TRUE(queue.pushIfOpen(-1));
    ASSERT_TRUE(queue.pushIfOpen(2));
    int out = 0;
    EXPECT_FALSE(queue.tryPop(out)) << "the front may not go yet, nor anything behind it";
    EXPECT_EQ(queue.size(), 2u);
    queue.mOpen = true;
    ASSERT_TRUE(queue.tryPop(out));
    EXPECT_EQ(out, -1);
    EXPECT_EQ(queue.pop(), 2);
}

TEST(ZyThreadSafeQueueTest, FullQueueRefusesTryPushAndBlocksPushUntilPop)
{
    ZyThreadSafeQueue<int> queue(1);
    ASSERT_TRUE(queue.tryPush(1));
    EXPECT_FALSE(queue.tryPush(2)) << "full";
    std::atomic<bool> pushed{false};
    std::thread producer(
        [&]
        {
            EXPECT_TRUE(queue.pushIfOpen(2));
            pushed = true;
        });
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(pushed) << "the producer waits while the queue is full";
    EXPECT_EQ(queue.pop(), 1);
    producer.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.pop(), 2);
}

TEST(ZyThreadSafeQueueTest, CloseReleasesWaitingProducersAndConsumers)
{
    ZyThreadSafeQueue<int> full(1);
    ASSERT_TRUE(full.pushIfOpen(1));
    ZyThreadSafeQueue<int> empty(1);
    std::atomic<int> released{0};
    std::thread producer(
        [&]
        {
            EXPECT_FALSE(full.pushIfOpen(2)) << "a close while waiting refuses the element";
            ++released;
        });
    std::thread consumer(
        [&]
        {
            EXPECT_THROW(empty.pop(), ZyThreadSafeQueueInterrupt);
            ++released;
        });
    std::this_thread::sleep_for(5ms);
    full.close();
    empty.close();
    producer.join();
    consumer.join();
    EXPECT_EQ(released, 2);
    EXPECT_EQ(full.size(), 1u) << "the refused element was not stored";
}

TEST(ZyThreadSafeQueueTest, CoroutineWaitingOnFullQueueLetsOthersRun)
{
    // A coroutine blocked in a push suspends itself, not its thread.
    ZyThreadSafeQueue<int> queue(1);
    ASSERT_TRUE(queue.pushIfOpen(1));
    std::vector<std::string> steps;
    boost::fibers::fiber waiter(
        [&]
        {
            steps.push_back("waiter pushes");
            EXPECT_TRUE(queue.pushIfOpen(2));
            steps.push_back("waiter pushed");
        });
    boost::this_fiber::yield();
    steps.push_back("main runs");
    EXPECT_EQ(queue.pop(), 1);
    waiter.join();
    EXPECT_EQ(steps, (std::vector<std::string>{"waiter pushes", "main runs", "waiter pushed"}));
    EXPECT_EQ(queue.pop(), 2);
}

TEST(ZyWorkQueueTest, NamesAreGivenOrGenerated)
{
    Zy::WorkQueue first;
    Zy::WorkQueue second("");
    Zy::WorkQueue named("Named");
    EXPECT_EQ(first.getKey(), "WorkQueue0");
    EXPECT_EQ(second.getKey(), "WorkQueue1");
    EXPECT_EQ(named.getKey(), "Named");
    EXPECT_EQ(Zy::WorkQueue::getInstance("Named").get(), &named);
    EXPECT_EQ(Zy::WorkQueue::getInstance("mainloop").get(), &Zy::main_queue());
    EXPECT_FALSE(Zy::WorkQueue::getInstance("Nobody"));
}

TEST(ZyWorkQueueDeathTest, SecondQueueUnderANameIsFatal)
{
    Zy::WorkQueue queue("Twice");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            Zy::WorkQueue again("Twice");
        },
        "instance with key Twice already exists");
}

TEST(ZyWorkQueueTest, PostAndTryPostOnFullAndClosedQueues)
{
    Zy::WorkQueue queue("Small", 1);
    int ran = 0;
    EXPECT_TRUE(queue.post([&] { ++ran; }));
    EXPECT_FALSE(queue.tryPost([&] { ++ran; })) << "full";
    EXPECT_EQ(queue.size(), 1u);
    queue.close();
    EXPECT_FALSE(queue.post([&] { ++ran; })) << "closed";
    EXPECT_FALSE(queue.done()) << "one item left";
    queue.runUntilClose();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(queue.done());
}

TEST(ZyWorkQueueTest, RunUntilStopsAtDeadlineOrWhenEmpty)
{
    using clock = std::chrono::steady_clock;
    struct Case
    {
        const char* what;
        clock::duration offset;
        bool close;
        int expectRan;
        bool expectResult;
    };
    const Case cases[] = {
        {"deadline passed", -1s, false, 0, true},
        {"deadline passed, closed with items", -1s, true, 0, true},
        {"time enough", 1h, false, 3, true},
        {"time enough, closed", 1h, true, 3, false},
    };
    for (const Case& c : cases)
    {
        Zy::WorkQueue queue;
        int ran = 0;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(queue.post([&] { ++ran; }));
        if (c.close)
            queue.close();
        EXPECT_EQ(queue.runUntil(clock::now() + c.offset), c.expectResult) << c.what;
        EXPECT_EQ(ran, c.expectRan) << c.what;
    }
    Zy::WorkQueue closedEmpty;
    closedEmpty.close();
    EXPECT_FALSE(closedEmpty.runUntil(clock::now() - 1s)) << "done even with the deadline passed";
}

TEST(ZyWorkQueueTest, ItemStartedBeforeDeadlineRunsToItsEnd)
{
    Zy::WorkQueue queue;
    int ran = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2ms;
    ASSERT_TRUE(queue.post(
        [&]
        {
            while (std::chrono::steady_clock::now() < deadline + 1ms)
                std::this_thread::sleep_for(1ms);
            ++ran;
        }));
    ASSERT_TRUE(queue.post([&] { ++ran; }));
    EXPECT_TRUE(queue.runUntil(deadline));
    EXPECT_EQ(ran, 1) << "the first item ends past the deadline, the second waits";
    EXPECT_EQ(queue.size(), 1u);
}

TEST(ZyWorkQueueTest, RunUntilCloseRunsEveryItemPostedFromOtherThreads)
{
    Zy::WorkQueue queue("Busy", 4);
    std::atomic<int> ran{0};
    std::thread consumer([&] { queue.runUntilClose(); });
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back(
            [&]
            {
                for (int i = 0; i < 250; ++i)
                    EXPECT_TRUE(queue.post([&] { ++ran; }));
            });
    for (std::thread& producer : producers)
        producer.join();
    queue.close();
    consumer.join();
    EXPECT_EQ(ran, 1000);
}

TEST(ZyWorkQueueTest, ContinueErrorIsReportedAndTheQueueGoesOn)
{
    ZyLogCapture log;
    Zy::WorkQueue queue("Patient");
    int ran = 0;
    ASSERT_TRUE(queue.post([] { ZY_THROW(ZyContinueError("abandon this one")); }));
    ASSERT_TRUE(queue.post([&] { ++ran; }));
    queue.close();
    queue.runUntilClose();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.count("Unhandled exception caught in"), 1);
    EXPECT_EQ(log.count("abandon this one"), 1);
    EXPECT_EQ(Zy::main_queue().size(), 0u) << "continue errors are not handed to the main thread";
}

TEST(ZyWorkQueueTest, OtherExceptionsSurfaceOnTheMainQueueOnceAndAreDropped)
{
    ZyLogCapture log;
    Zy::WorkQueue queue("Worker");
    int ran = 0;
    ASSERT_TRUE(queue.post([] { throw std::runtime_error("decoder broke"); }));
    ASSERT_TRUE(queue.post([&] { ++ran; }));
    std::thread worker(
        [&]
        {
            queue.close();
            queue.runUntilClose();
        });
    worker.join();
    EXPECT_EQ(ran, 1) << "the worker goes on after the throw";
    EXPECT_EQ(log.count("Capturing and rethrowing uncaught exception in WorkQueueBase Worker"), 1);
    ASSERT_EQ(Zy::main_queue().size(), 1u) << "the exception travels to the main queue";
    EXPECT_EQ(drainMainQueue(), 1) << "rethrown there once, reported and dropped, not requeued";
    EXPECT_EQ(log.count("decoder broke"), 1);
    EXPECT_EQ(log.count("Capturing and rethrowing uncaught exception in WorkQueueBase mainloop"), 0);
}

TEST(ZyWorkQueueTest, MainQueueItemThatThrowsIsReportedAndDropped)
{
    ZyLogCapture log;
    int ran = 0;
    Zy::WorkQueue& main = Zy::main_queue();
    ASSERT_TRUE(main.post([] { throw std::logic_error("main item broke"); }));
    ASSERT_TRUE(main.post([&] { ++ran; }));
    EXPECT_TRUE(main.runUntil(std::chrono::steady_clock::now() + 1h));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(main.size(), 0u) << "nothing was put back";
    EXPECT_EQ(log.count("main item broke"), 1);
}

TEST(ZyWorkQueueTest, PostToBringsResultsBackToTheOrigin)
{
    Zy::WorkQueue origin("Origin");
    Zy::WorkQueue target("Target");
    int result = 0;
    bool voidDone = false;
    std::thread::id workThread, callbackThread;
    ASSERT_TRUE(origin.postTo(
        target.getWeak(),
        [&]
        {
            workThread = std::this_thread::get_id();
            return 6 * 7;
        },
        [&](int value)
        {
            callbackThread = std::this_thread::get_id();
            result = value;
        }));
    ASSERT_TRUE(origin.postTo(target.getWeak(), [] {}, [&] { voidDone = true; }));
    EXPECT_EQ(origin.size(), 0u);
    std::thread worker(
        [&]
        {
            target.close();
            target.runUntilClose();
        });
    worker.join();
    EXPECT_EQ(result, 0) << "the callback runs on the origin's thread, not the target's";
    EXPECT_EQ(origin.size(), 2u);
    EXPECT_TRUE(origin.runUntil(std::chrono::steady_clock::now() + 1h));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(voidDone);
    EXPECT_NE(workThread, callbackThread);
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
}

TEST(ZyWorkQueueTest, PostToAGoneOrClosedTargetFails)
{
    Zy::WorkQueue origin("Origin");
    int ran = 0;
    Zy::WorkQueueBase::weak_t gone;
    {
        Zy::WorkQueue target("Gone");
        gone = target.getWeak();
    }
    EXPECT_FALSE(origin.postTo(gone, [&] { ++ran; }, [&] { ++ran; }));
    Zy::WorkQueue closed("Closed");
    closed.close();
    EXPECT_FALSE(origin.postTo(closed.getWeak(), [&] { ++ran; }, [&] { ++ran; }));
    closed.runUntilClose();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(origin.size(), 0u);
}

TEST(ZyWorkQueueTest, PostToWhoseOriginIsGoneRunsWorkButNotCallback)
{
    Zy::WorkQueue target("Target");
    int worked = 0, called = 0;
    {
        Zy::WorkQueue origin("Origin");
        ASSERT_TRUE(origin.postTo(
            target.getWeak(),
            [&]
            {
                ++worked;
                return 1;
            },
            [&](int) { ++called; }));
    }
    Zy::WorkQueue successor("Origin"); // a new queue under the same name is not the origin
    target.close();
    target.runUntilClose();
    EXPECT_EQ(worked, 1);
    EXPECT_EQ(successor.size(), 0u);
    EXPECT_EQ(called, 0);
}

TEST(ZyWorkQueueTest, PostToRethrowsTheWorksExceptionOnTheOrigin)
{
    ZyLogCapture log;
    Zy::WorkQueue origin("Origin");
    Zy::WorkQueue target("Target");
    int called = 0;
    ASSERT_TRUE(origin.postTo(
        target.getWeak(), []() -> int { ZY_THROW(ZyContinueError("no result today")); }, [&](int) { ++called; }));
    target.close();
    target.runUntilClose();
    EXPECT_EQ(log.count("no result today"), 0) << "captured, not reported on the target";
    ASSERT_EQ(origin.size(), 1u);
    EXPECT_TRUE(origin.runUntil(std::chrono::steady_clock::now() + 1h));
    EXPECT_EQ(called, 0);
    EXPECT_EQ(log.count("no result today"), 1) << "reported where the result was expected";
}
