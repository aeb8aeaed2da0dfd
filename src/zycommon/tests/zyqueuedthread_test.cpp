// Queued threads and worker threads: handles and the request table, steps and retries, aborts,
// completion, the worker objects' life cycle and its delete pass, and shutdown.
#include "zyapr.h"
#include "zyerror.h"
#include "zyeventually.h"
#include "zyqueuedthread.h"
#include "zythread.h"
#include "zythreadtestenv.h"
#include "zytracethreadrecorder.h"
#include "zyworkerthread.h"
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
using clock_type = std::chrono::steady_clock;

// A journal of what the requests did, shared by the test and the processing thread.
struct Journal
{
    std::mutex mMutex;
    std::vector<std::string> mEvents;
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
};

// A request that needs `steps` steps and records each step and its finish.
class StepRequest : public ZyQueuedThread::QueuedRequest
{
public:
    StepRequest(ZyQueuedThread::handle_t handle, std::uint32_t flags, const std::string& name, int steps,
                Journal& journal)
        : QueuedRequest(handle, flags), mName(name), mStepsLeft(steps), mJournal(journal)
    {
    }
    bool processRequest() override
    {
        mStarts.push_back(clock_type::now());
        mJournal.add(mName);
        const bool done = --mStepsLeft <= 0;
        mEnds.push_back(clock_type::now());
        return done;
    }
    void finishRequest(bool completed) override { mJournal.add(mName + (completed ? " completed" : " aborted")); }

    std::string mName;
    int mStepsLeft;
    Journal& mJournal;
    std::vector<clock_type::time_point> mStarts, mEnds;
};

class ThreadFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        zy_init_apr();
        mThreads.emplace();
    }
    void TearDown() override
    {
        mThreads.reset();
    }
    std::optional<ZyThreadTestEnv> mThreads;
    Journal mJournal;
};

class ZyQueuedThreadTest : public ThreadFixture
{
};
class ZyQueuedThreadDeathTest : public ThreadFixture
{
};

class ProbeThread : public ZyQueuedThread
{
public:
    using ZyQueuedThread::ZyQueuedThread;
    std::atomic<int> mStarts{0}, mUpdates{0};

protected:
    void startThread() override { ++mStarts; }
    void threadedUpdate() override { ++mUpdates; }
};
} // namespace

TEST_F(ZyQueuedThreadTest, HandlesSharingABucketAreFoundAbortedAndCompletedApart)
{
    ProbeThread thread("requests", false);
    EXPECT_EQ(thread.getRequest(0), nullptr);
    std::vector<StepRequest*> requests;
    for (int i = 0; i < 513; ++i)
    {
        const ZyQueuedThread::handle_t handle = thread.generateHandle();
        ASSERT_EQ(handle, ZyQueuedThread::handle_t(i + 1));
        requests.push_back(new StepRequest(handle, 0, std::to_string(handle), 1, mJournal));
    }
    StepRequest* first = requests[0];
    StepRequest* shared = requests[512];
    ASSERT_EQ(shared->getHandle(), 513u) << "same bucket as handle 1";
    for (int i : {0, 512})
    {
        EXPECT_EQ(requests[i]->getStatus(), ZyQueuedThread::STATUS_NEW);
        ASSERT_TRUE(thread.addRequest(requests[i]));
        EXPECT_EQ(requests[i]->getStatus(), ZyQueuedThread::STATUS_QUEUED);
    }
    for (int i = 1; i < 512; ++i) // never added: freed through the only way out
        requests[i]->deleteRequest();
    EXPECT_EQ(thread.getRequest(1), first);
    EXPECT_EQ(thread.getRequest(513), shared);
    EXPECT_EQ(thread.getRequest(257), nullptr);

    thread.abortRequest(513, false);
    EXPECT_EQ(thread.update(1000.f), 0);
    EXPECT_EQ(thread.mStarts, 1);
    EXPECT_EQ(thread.mUpdates, 1);
    EXPECT_EQ(mJournal.events(), (std::vector<std::string>{"1", "1 completed", "513 aborted"}));
    EXPECT_EQ(first->getStatus(), ZyQueuedThread::STATUS_COMPLETE);
    EXPECT_EQ(shared->getStatus(), ZyQueuedThread::STATUS_ABORTED);
    EXPECT_TRUE(thread.completeRequest(513));
    EXPECT_EQ(thread.getRequest(513), nullptr);
    EXPECT_EQ(thread.getRequest(1), first) << "its bucket neighbour stays";
    EXPECT_TRUE(thread.completeRequest(1));
    EXPECT_FALSE(thread.completeRequest(1));
}

TEST_F(ZyQueuedThreadTest, UnfinishedRequestGoesToTheBackAndWaits)
{
    ZyQueuedThread thread("retries", false);
    auto* slow = new StepRequest(thread.generateHandle(), 0, "slow", 4, mJournal);
    auto* quick = new StepRequest(thread.generateHandle(), ZyQueuedThread::FLAG_AUTO_COMPLETE, "quick", 1, mJournal);
    ASSERT_TRUE(thread.addRequest(slow));
    ASSERT_TRUE(thread.addRequest(quick));
    for (int round = 0; round < 1000 && slow->getStatus() != ZyQueuedThread::STATUS_COMPLETE; ++round)
        (void)thread.update(1000.f);
    EXPECT_EQ(mJournal.events(), (std::vector<std::string>{"slow", "quick", "quick completed", "slow", "slow",
                                                           "slow", "slow completed"}));
    EXPECT_EQ(thread.getRequest(2), nullptr) << "auto-completed";
    ASSERT_EQ(slow->mStarts.size(), 4u);
    for (std::size_t step = 1; step < slow->mStarts.size(); ++step)
        EXPECT_GT(slow->mStarts[step] - slow->mEnds[step - 1], 15ms) << "step " << step;
    EXPECT_TRUE(thread.completeRequest(1));
}

TEST_F(ZyQueuedThreadTest, AbortWithAutocompleteDeletesWithoutCompletion)
{
    ZyQueuedThread thread("aborts", false);
    ASSERT_TRUE(thread.addRequest(new StepRequest(thread.generateHandle(), 0, "gone", 1, mJournal)));
    thread.abortRequest(1, true);
    EXPECT_EQ(thread.getRequest(1)->getFlags(), ZyQueuedThread::FLAG_ABORT | ZyQueuedThread::FLAG_AUTO_COMPLETE);
    (void)thread.update(1000.f);
    EXPECT_EQ(mJournal.events(), (std::vector<std::string>{"gone aborted"})) << "never processed";
    EXPECT_EQ(thread.getRequest(1), nullptr);
}

TEST_F(ZyQueuedThreadTest, NonThreadedProcessesOnlyInsideUpdate)
{
    ProbeThread thread("manual", false);
    ASSERT_TRUE(thread.addRequest(new StepRequest(thread.generateHandle(), 0, "a", 1, mJournal)));
    std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(mJournal.events().empty());
    EXPECT_EQ(thread.getPending(), 1);
    EXPECT_EQ(thread.update(-1.f), 1) << "no time: nothing runs";
    EXPECT_EQ(thread.update(1000.f), 0);
    EXPECT_EQ(mJournal.events().size(), 2u);
    EXPECT_TRUE(thread.completeRequest(1));
}

TEST_F(ZyQueuedThreadTest, ThreadedRequestsRunOnTheThreadAndShutdownIsPrompt)
{
    ZyLogCapture log;
    std::thread::id processing;
    {
        ProbeThread thread("worker", true, true);
        std::atomic<std::thread::id> seen{};
        class Where : public ZyQueuedThread::QueuedRequest
        {
        public:
            Where(ZyQueuedThread::handle_t handle, std::atomic<std::thread::id>& seen)
                : QueuedRequest(handle, ZyQueuedThread::FLAG_AUTO_COMPLETE), mSeen(seen)
            {
            }
            bool processRequest() override
            {
                mSeen = std::this_thread::get_id();
                return true;
            }
            std::atomic<std::thread::id>& mSeen;
        };
        ASSERT_TRUE(thread.addRequest(new Where(thread.generateHandle(), seen)));
        (void)thread.update(0.f);
        ASSERT_TRUE(zyEventually([&] { return thread.getRequest(1) == nullptr; }));
        thread.waitOnPending();
        EXPECT_TRUE(thread.isIdle());
        processing = seen;
        EXPECT_NE(processing, std::this_thread::get_id());
        EXPECT_EQ(processing, thread.getID());
        EXPECT_EQ(thread.mStarts, 1);
        EXPECT_GE(thread.mUpdates, 1);
        thread.shutdown();
        EXPECT_TRUE(thread.isStopped());
    }
    EXPECT_EQ(log.count("ZyQueuedThread worker EXITING."), 1);
    EXPECT_EQ(log.count("timed out"), 0);
}

TEST_F(ZyQueuedThreadTest, ShutdownWithQueuedItemsAbortsThemAndStopsPromptly)
{
    ZyLogCapture log;
    {
        ZyQueuedThread thread("queued", true, true);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(thread.addRequest(new StepRequest(thread.generateHandle(), 0, "r", 1, mJournal)));
        (void)thread.update(0.f); // leaves a periodic item queued as well
        thread.shutdown();
        EXPECT_TRUE(thread.isStopped());
        EXPECT_EQ(log.count("timed out"), 0);
        EXPECT_EQ(mJournal.events(), (std::vector<std::string>{"r aborted", "r aborted", "r aborted"}))
            << "drained by the quitting thread";
        EXPECT_EQ(thread.getRequest(1), nullptr) << "swept";
        auto* late = new StepRequest(99, 0, "late", 1, mJournal);
        EXPECT_FALSE(thread.addRequest(late)) << "the request queue is closed: refused, not lost";
        EXPECT_EQ(thread.getRequest(99), nullptr);
        late->deleteRequest();
    }
    EXPECT_EQ(log.count("called with active requests"), 0) << "aborted requests are not active";
}

TEST_F(ZyQueuedThreadTest, StepOutlastingTheShutdownWaitIsLeftToItsThread)
{
    ZyLogCapture log;
    std::atomic<bool> release{false};
    std::atomic<bool> inStep{false};
    std::atomic<int> finished{0};
    class Stuck : public ZyQueuedThread::QueuedRequest
    {
    public:
        Stuck(std::atomic<bool>& release, std::atomic<bool>& inStep, std::atomic<int>& finished)
            : QueuedRequest(1, 0), mRelease(release), mInStep(inStep), mFinished(finished)
        {
        }
        bool processRequest() override
        {
            mInStep = true;
            while (!mRelease)
                std::this_thread::sleep_for(1ms);
            return true;
        }
        void finishRequest(bool completed) override { mFinished = completed ? 1 : -1; }
        std::atomic<bool>& mRelease;
        std::atomic<bool>& mInStep;
        std::atomic<int>& mFinished;
    };
    {
        ZyQueuedThread thread("stuck", true);
        ASSERT_TRUE(thread.addRequest(new Stuck(release, inStep, finished)));
        (void)thread.update(0.f);
        ASSERT_TRUE(zyEventually([&] { return inStep.load(); }));
        thread.shutdown();
        EXPECT_FALSE(thread.isStopped());
        EXPECT_EQ(log.count("~ZyQueuedThread (stuck) timed out!"), 1);
        EXPECT_EQ(log.count("~ZyQueuedThread() called with active requests: 1"), 1);
        EXPECT_EQ(thread.getRequest(1), nullptr);
        release = true; // the thread ends its step, frees the request and stops
    }
    EXPECT_EQ(finished, -1) << "finished as aborted by its thread (and freed: the leak check agrees)";
}

TEST_F(ZyQueuedThreadTest, SweepCountsRequestsNeverProcessed)
{
    ZyLogCapture log;
    {
        ZyQueuedThread thread("manual", false);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(thread.addRequest(new StepRequest(thread.generateHandle(), 0, "r", 1, mJournal)));
    }
    EXPECT_EQ(log.count("~ZyQueuedThread() called with active requests: 2"), 1);
    EXPECT_TRUE(mJournal.events().empty());
}

TEST_F(ZyQueuedThreadDeathTest, CompletingAQueuedRequestIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyQueuedThread thread("fatal", false);
            Journal journal;
            (void)thread.addRequest(new StepRequest(thread.generateHandle(), 0, "r", 1, journal));
            (void)thread.completeRequest(1);
        },
        "ASSERT \\(req->getStatus\\(\\) != STATUS_QUEUED\\)");
}

namespace
{
// A worker object that records the calls it gets; its work needs `steps` steps.
class Worker : public ZyWorkerClass
{
public:
    Worker(ZyWorkerThread* thread, Journal& journal, int steps = 1, bool* deleted = nullptr)
        : ZyWorkerClass(thread, "worker"), mJournal(journal), mSteps(steps), mDeleted(deleted)
    {
    }
    ~Worker() override
    {
        if (mDeleted)
            *mDeleted = true;
    }
    bool doWork(std::int32_t param) override
    {
        mJournal.add("doWork " + std::to_string(param) + (getFlags(WCF_WORKING) ? " working" : ""));
        return --mSteps <= 0;
    }
    void finishWork(std::int32_t param, bool completed) override
    {
        mJournal.add("finishWork " + std::to_string(param) + (completed ? " completed" : " aborted"));
    }

protected:
    void startWork(std::int32_t param) override { mJournal.add("startWork " + std::to_string(param)); }
    void endWork(std::int32_t param, bool aborted) override
    {
        mJournal.add("endWork " + std::to_string(param) + (aborted ? " aborted" : " done"));
    }

private:
    Journal& mJournal;
    int mSteps;
    bool* mDeleted;
};

class ZyWorkerThreadTest : public ThreadFixture
{
};
class ZyWorkerThreadDeathTest : public ThreadFixture
{
};
} // namespace

TEST_F(ZyWorkerThreadTest, WorkIsDoneOnTheThreadAndCollectedByCheckWork)
{
    ZyWorkerThread thread("workers", true);
    EXPECT_NE(thread.getLocalAPRFilePool(), nullptr);
    auto* worker = new Worker(&thread, mJournal);
    worker->addWork(7);
    EXPECT_TRUE(worker->haveWork());
    (void)thread.update(0.f);
    ASSERT_TRUE(zyEventually([&] { return worker->getFlags(ZyWorkerClass::WCF_WORK_FINISHED) != 0; }));
    EXPECT_TRUE(worker->checkWork());
    EXPECT_FALSE(worker->haveWork());
    EXPECT_EQ(mJournal.events(), (std::vector<std::string>{"startWork 7", "doWork 7 working",
                                                           "finishWork 7 completed", "endWork 7 done"}));
    EXPECT_TRUE(worker->checkWork()) << "nothing in flight any more";
    worker->scheduleDelete();
    (void)thread.update(0.f);
    thread.shutdown();
}

TEST_F(ZyWorkerThreadTest, AbortedWorkEndsAsAborted)
{
    ZyWorkerThread thread("workers", false);
    auto* worker = new Worker(&thread, mJournal);
    worker->addWork(1);
    thread.abortRequest(1, false);
    EXPECT_FALSE(worker->checkWork(true)) << "abort requested, not yet its turn";
    (void)thread.update(1000.f);
    EXPECT_TRUE(worker->checkWork());
    EXPECT_EQ(mJournal.events(), (std::vector<std::string>{"startWork 1", "finishWork 1 aborted", "endWork 1 aborted"}));
    EXPECT_EQ(thread.getRequest(1), nullptr) << "completed by checkWork";
    worker->scheduleDelete();
    thread.clearDeleteList();
}

TEST_F(ZyWorkerThreadTest, DeletePassAbortsOnceThenDeletesAfterTheRequestsTurn)
{
    ZyWorkerThread thread("workers", false);
    bool deleted = false;
    auto* worker = new Worker(&thread, mJournal, 1, &deleted);
    worker->addWork(3);
    worker->scheduleDelete();
    worker->scheduleDelete(); // listed once
    struct Pass
    {
        float budgetMs;
        std::int32_t expectResult; // pending + deleted + aborted
        bool expectDeleted;
    };
    const Pass passes[] = {
        {-1.f, 1 + 0 + 1, false}, // request still queued: aborted
        {-1.f, 1 + 0 + 0, false}, // abort already asked
        {1000.f, 0 + 1 + 0, true}, // its turn came (as aborted): deleted
        {1000.f, 0, true},
    };
    int n = 0;
    for (const Pass& pass : passes)
    {
        EXPECT_EQ(thread.update(pass.budgetMs), pass.expectResult) << "pass " << n;
        EXPECT_EQ(deleted, pass.expectDeleted) << "pass " << n;
        ++n;
    }
    EXPECT_EQ(mJournal.events(), (std::vector<std::string>{"startWork 3", "finishWork 3 aborted"}));
    EXPECT_EQ(thread.getRequest(1), nullptr);
}

TEST_F(ZyWorkerThreadTest, WorkerWithoutWorkStaysListedUntilCleared)
{
    ZyLogCapture log;
    ZyWorkerThread thread("workers", false);
    bool deleted = false;
    auto* worker = new Worker(&thread, mJournal, 1, &deleted);
    worker->scheduleDelete();
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(thread.update(0.f), 1) << "counted as aborted each pass, pass " << pass;
    EXPECT_FALSE(deleted);
    thread.clearDeleteList();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(log.count("Worker Thread: workers destroyed with 1 entries in delete list."), 1);
}

TEST_F(ZyWorkerThreadDeathTest, MisuseIsFatal)
{
    struct Case
    {
        const char* what;
        std::function<void(ZyWorkerThread&, Journal&)> misuse;
        const char* message;
    };
    const Case cases[] = {
        {"checkWork(true) without an abort",
         [](ZyWorkerThread& thread, Journal& journal)
         {
             auto* worker = new Worker(&thread, journal);
             worker->addWork(1);
             (void)worker->checkWork(true);
         },
         "ASSERT \\(!aborting \\|\\| \\(workreq->getFlags\\(\\) & ZyQueuedThread::FLAG_ABORT\\)\\)"},
        {"work added twice",
         [](ZyWorkerThread& thread, Journal& journal)
         {
             auto* worker = new Worker(&thread, journal);
             worker->addWork(1);
             worker->addWork(2);
         },
         "ASSERT \\(!\\(mWorkFlags & \\(WCF_WORKING \\| WCF_HAVE_WORK\\)\\)\\)"},
        {"deleted without scheduleDelete",
         [](ZyWorkerThread& thread, Journal& journal) { delete new Worker(&thread, journal); },
         "ASSERT \\(mWorkFlags & WCF_DELETE_REQUESTED\\)"},
        {"no worker thread", [](ZyWorkerThread&, Journal& journal) { Worker worker(nullptr, journal); },
         "ZyWorkerClass\\(\\) called with NULL workerthread: worker"},
    };
    for (const Case& c : cases)
    {
        EXPECT_DEATH(
            {
                ZyError::logToStderr();
                ZyWorkerThread thread("fatal", false);
                Journal journal;
                c.misuse(thread, journal);
            },
            c.message)
            << c.what;
    }
}
