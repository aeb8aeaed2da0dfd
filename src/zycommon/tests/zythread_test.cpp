// ZyThread: start and stop, pausing and waking, re-entry after continue errors, the statistics
// recorder of each thread and shutdown in its states.
#include "zythread.h"
#include "zyerror.h"
#include "zyeventually.h"
#include "zyexception.h"
#include "zythreadtestenv.h"
#include "zytracethreadrecorder.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// The main thread's recorder, which every thread's recorder reports to.
class ZyThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mThreads.emplace();
    }
    void TearDown() override
    {
        mThreads.reset();
    }
    std::optional<ZyThreadTestEnv> mThreads;
};

// A thread whose body is a loop over checkPause until it is asked to quit.
class LoopThread : public ZyThread
{
public:
    explicit LoopThread(const std::string& name) : ZyThread(name) {}
    ~LoopThread() override { shutdown(); }

    std::atomic<int> mPasses{0};
    std::atomic<bool> mHasWork{true};
    std::atomic<ZyThreadID> mBodyID{};
    std::atomic<ZyTrace::ThreadRecorder*> mBodyRecorder{nullptr};

protected:
    void run() override
    {
        mBodyID = std::this_thread::get_id();
        mBodyRecorder = ZyTrace::get_thread_recorder();
        while (!isQuitting())
        {
            checkPause();
            ++mPasses;
            std::this_thread::sleep_for(100us);
        }
    }
    bool runCondition() override { return mHasWork; }
};

// A thread whose body returns by itself, after throwing continue errors a number of times.
class OnceThread : public ZyThread
{
public:
    OnceThread(const std::string& name, int throws) : ZyThread(name), mThrows(throws) {}

    std::atomic<int> mRuns{0};
    std::vector<ZyThreadID> mIDs;
    std::vector<ZyTrace::ThreadRecorder*> mRecorders;
    void setStatus(EThreadStatus status) { mStatus = status; }

protected:
    void run() override
    {
        mIDs.push_back(getID());
        mRecorders.push_back(ZyTrace::get_thread_recorder());
        if (mRuns++ < mThrows)
            ZY_THROW(ZyContinueError("not yet"));
    }

private:
    int mThrows;
};
} // namespace

TEST_F(ZyThreadTest, BodyRunsOnItsOwnThreadInsideItsOwnRecorder)
{
    LoopThread thread("looper");
    EXPECT_TRUE(thread.isStopped()) << "not started by construction";
    EXPECT_EQ(thread.getID(), ZyThreadID());
    thread.start();
    EXPECT_FALSE(thread.isStopped());
    ASSERT_TRUE(zyEventually([&] { return thread.mPasses > 0; }));
    EXPECT_EQ(thread.getID(), thread.mBodyID.load());
    EXPECT_NE(thread.getID(), ZyThread::currentID());
    ASSERT_NE(thread.mBodyRecorder.load(), nullptr);
    EXPECT_NE(thread.mBodyRecorder.load(), mThreads->master());
    EXPECT_EQ(thread.getRecorder(), thread.mBodyRecorder.load());
    thread.shutdown();
    EXPECT_TRUE(thread.isStopped());
    EXPECT_EQ(thread.getRecorder(), nullptr) << "deleted when the body returned";
}

TEST_F(ZyThreadTest, PausedThreadSleepsUntilUnpauseOrQuit)
{
    struct Case
    {
        const char* what;
        bool quitInsteadOfUnpause;
    };
    for (const Case& c : {Case{"unpause", false}, Case{"setQuitting", true}})
    {
        LoopThread thread("sleeper");
        thread.pause();
        thread.start();
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(thread.mPasses, 0) << c.what << ": paused before its first check";
        if (c.quitInsteadOfUnpause)
        {
            thread.setQuitting();
            EXPECT_TRUE(thread.isQuitting());
            ASSERT_TRUE(zyEventually([&] { return thread.isStopped(); })) << c.what;
        }
        else
        {
            thread.unpause();
            ASSERT_TRUE(zyEventually([&] { return thread.mPasses > 0; })) << c.what;
        }
    }
}

TEST_F(ZyThreadTest, IdleThreadStaysAsleepUntilItHasWork)
{
    LoopThread thread("idle");
    thread.mHasWork = false;
    thread.start();
    std::this_thread::sleep_for(5ms);
    thread.unpause();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(thread.mPasses, 0) << "unpause does not wake a thread without work";
    thread.mHasWork = true;
    thread.unpause();
    ASSERT_TRUE(zyEventually([&] { return thread.mPasses > 0; }));
    thread.pause();
    ASSERT_TRUE(zyEventually([&] { return thread.mPasses > 0; }));
    thread.shutdown();
    EXPECT_TRUE(thread.isStopped()) << "shutdown wakes a paused thread for good";
}

TEST_F(ZyThreadTest, WakeUpsAreNotLostUnderManyPauseCycles)
{
    LoopThread thread("cycler");
    thread.start();
    for (int cycle = 0; cycle < 200; ++cycle)
    {
        thread.pause();
        const int before = thread.mPasses;
        thread.unpause();
        ASSERT_TRUE(zyEventually([&] { return thread.mPasses > before + 1; })) << "cycle " << cycle;
    }
}

TEST_F(ZyThreadTest, ContinueErrorReentersTheBody)
{
    ZyLogCapture log;
    OnceThread thread("retrier", 2);
    thread.start();
    ASSERT_TRUE(zyEventually([&] { return thread.isStopped(); }));
    EXPECT_EQ(thread.mRuns, 3);
    ASSERT_EQ(thread.mIDs.size(), 3u);
    ASSERT_EQ(thread.mRecorders.size(), 3u);
    for (int run = 1; run < 3; ++run)
    {
        EXPECT_EQ(thread.mIDs[run], thread.mIDs[0]) << "run " << run;
        EXPECT_EQ(thread.mRecorders[run], thread.mRecorders[0]) << "run " << run;
    }
    EXPECT_EQ(log.count("ContinueException on thread 'retrier' reentering run(). Error what is: 'not yet'"), 2);
    EXPECT_EQ(log.count("Unhandled exception caught in"), 2);
}

TEST_F(ZyThreadTest, ShutdownInEachState)
{
    {
        OnceThread never("never", 0);
        never.shutdown();
        EXPECT_TRUE(never.isStopped());
        EXPECT_EQ(never.mRuns, 0);
    }
    {
        OnceThread finished("finished", 0);
        finished.start();
        ASSERT_TRUE(zyEventually([&] { return finished.isStopped(); }));
        finished.shutdown();
        EXPECT_TRUE(finished.isStopped());
        EXPECT_EQ(finished.mRuns, 1);
    }
    {
        LoopThread running("running");
        running.start();
        running.shutdown();
        EXPECT_TRUE(running.isStopped());
        running.shutdown();
        EXPECT_TRUE(running.isStopped()) << "a second shutdown is harmless";
    }
}

TEST_F(ZyThreadTest, CrashedThreadIsReportedOnShutdownAndDestruction)
{
    ZyLogCapture log;
    {
        OnceThread thread("broken", 0);
        thread.setStatus(ZyThread::CRASHED);
        EXPECT_TRUE(thread.isStopped());
        thread.shutdown();
    }
    // Once by the explicit shutdown, once by the destructor's own.
    EXPECT_EQ(log.count("Shutting down crashed thread named 'broken'"), 2);
    EXPECT_EQ(log.count("Destroying crashed thread named 'broken'"), 1);
}
