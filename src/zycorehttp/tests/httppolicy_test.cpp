// The HTTP policy and service: class creation and option scopes, budgets, the request
// throttle and retries on a settable clock, cancellation, and the worker thread's stop paths.
#include "_httplibcurl.h"
#include "_httpopcancel.h"
#include "_httpoperation.h"
#include "_httpoprequest.h"
#include "_httpopsetget.h"
#include "_httppolicy.h"
#include "_httpreplyqueue.h"
#include "_httprequestqueue.h"
#include "_httpservice.h"
#include "httpresponse.h"
#include "httpstats.h"
#include "zyerror.h"
#include "zylogcapture.h"
#include "zytimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ZyCore;

std::atomic<std::uint64_t> sFakeMicros{5000000000ull};
std::uint64_t fakeMonotonic()
{
    return sFakeMicros.load();
}
std::uint64_t fakeWall()
{
    return 1700000000000000ull;
}
const ZyClockSource sFakeClock{fakeMonotonic, fakeWall};

// The shared capture, with debug lines on: the policy reports its scheduling at debug level.
struct LogCapture : ZyLogCapture
{
    LogCapture() { ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG); }
};

struct RecordingHandler : HttpHandler
{
    void onCompleted(HttpOpHandle handle, HttpResponse* response) override
    {
        mHandles.push_back(handle);
        mStatuses.push_back(response->getStatus());
    }
    std::vector<HttpOpHandle> mHandles;
    std::vector<HttpStatus> mStatuses;
};

// A request whose start is recorded instead of handed to the transport.
struct TestRequest : HttpOpRequest
{
    void stageFromReady(HttpService*) override { ++mStarts; }
    int mStarts = 0;
};

// An operation that records being staged.
struct StagedOp : HttpOperation
{
    explicit StagedOp(std::atomic<int>* staged) : mStaged(staged) {}
    void stageFromRequest(HttpService*) override
    {
        ++*mStaged;
        addAsReply();
    }
    std::atomic<int>* mStaged;
};

class ServiceTest : public ::testing::Test
{
protected:
    ServiceTest()
    {
        set_clock_source(&sFakeClock);
        HttpRequestQueue::init();
        HttpService::init(HttpRequestQueue::sInstance);
        HTTPStats::createInstance();
        mReplies = std::make_shared<HttpReplyQueue>();
        mHandler = std::make_shared<RecordingHandler>();
    }
    ~ServiceTest() override
    {
        HttpService::term();
        // Operations on a reply queue hold the queue: drop them, as the request object does.
        HttpReplyQueue::OpContainer left;
        mReplies->fetchAll(left);
        HttpRequestQueue::term();
        HTTPStats::deleteSingleton();
        set_clock_source(nullptr);
    }

    HttpService& service() { return *HttpService::instanceOf(); }
    HttpPolicy& policy() { return service().getPolicy(); }
    void advance(std::uint64_t micros) { sFakeMicros += micros; }
    // The transport's per-class counts exist once it starts, with the classes made so far.
    void startTransport() { service().getTransport().start(service().getLastPolicy() + 1); }

    std::shared_ptr<TestRequest> request(policy_t pclass = DEFAULT_POLICY_CLASS)
    {
        auto op = std::make_shared<TestRequest>();
        op->mReqPolicy = pclass;
        op->setReplyPath(mReplies, mHandler);
        return op;
    }
    std::vector<std::shared_ptr<TestRequest>> queueRequests(int count, policy_t pclass = DEFAULT_POLICY_CLASS)
    {
        std::vector<std::shared_ptr<TestRequest>> ops;
        for (int i = 0; i < count; ++i)
        {
            ops.push_back(request(pclass));
            policy().addOp(ops.back());
        }
        return ops;
    }
    static int started(const std::vector<std::shared_ptr<TestRequest>>& ops)
    {
        int count = 0;
        for (const auto& op : ops)
            count += op->mStarts;
        return count;
    }
    void deliver()
    {
        while (HttpOperation::ptr_t op = mReplies->fetchOp())
            op->visitNotifier(nullptr);
    }

    std::shared_ptr<HttpReplyQueue> mReplies;
    std::shared_ptr<RecordingHandler> mHandler;
};

TEST_F(ServiceTest, ClassCreationStopsAtTheLimit)
{
    std::vector<policy_t> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(service().createPolicyClass());
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(ids[i], static_cast<policy_t>(i + 1));
    for (int i = 31; i < 40; ++i)
        EXPECT_EQ(ids[i], INVALID_POLICY_CLASS);
    EXPECT_EQ(service().getLastPolicy(), 31u);
    EXPECT_EQ(policy().getClassCount(), HTTP_POLICY_CLASS_LIMIT);
}

TEST_F(ServiceTest, OptionScopesAndKinds)
{
    ASSERT_EQ(service().createPolicyClass(), 1u);
    ASSERT_EQ(service().createPolicyClass(), 2u);
    const HttpStatus bad(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_OPTION_TYPE);
    struct Case
    {
        EPolicyOption mOption;
        policy_t mClass;
        long mValue;
        bool mOk;
        long mReadBack;
    };
    const Case cases[] = {
        {OPT_CONNECTIONS, 0, 1000, true, 256},
        {OPT_CONNECTIONS, 0, 0, true, 1},
        {OPT_CONNECTIONS, GLOBAL_POLICY_CLASS, 12, true, 12},
        {OPT_CONNECTIONS_PER_HOST, 1, 20, true, 8},
        {OPT_CONNECTIONS_PER_HOST, GLOBAL_POLICY_CLASS, 2, false, 0},
        {OPT_PIPELINE_DEPTH, GLOBAL_POLICY_CLASS, 2, false, 0},
        {OPT_PIPELINE_DEPTH, 2, 8, true, 8},
        {OPT_PIPELINE_DEPTH, 3, 8, false, 0},      // above the highest class created
        {OPT_TRACE_LEVEL, 0, 1, false, 0},         // global only
        {OPT_TRACE_LEVEL, GLOBAL_POLICY_CLASS, 7, true, 3},
        {OPT_CA_BUNDLE_FILE, 0, 1, false, 0},      // not a long
        {static_cast<EPolicyOption>(10), GLOBAL_POLICY_CLASS, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        long value = -99;
        const HttpStatus status = service().setPolicyOption(c.mOption, c.mClass, c.mValue, &value);
        EXPECT_EQ(status.isSuccess(), c.mOk) << c.mOption << "/" << c.mClass;
        if (c.mOk)
            EXPECT_EQ(value, c.mReadBack) << c.mOption << "/" << c.mClass;
        else
        {
            EXPECT_EQ(status, bad);
            EXPECT_EQ(value, -99);
        }
    }
    std::string path;
    EXPECT_TRUE(service().setPolicyOption(OPT_CA_BUNDLE_FILE, GLOBAL_POLICY_CLASS, std::string("/ca.pem"), &path));
    EXPECT_EQ(path, "/ca.pem");
    EXPECT_EQ(service().setPolicyOption(OPT_CA_BUNDLE_FILE, 0, std::string("/ca.pem"), nullptr), bad);
    EXPECT_EQ(service().setPolicyOption(OPT_TRACE_LEVEL, GLOBAL_POLICY_CLASS, std::string("1"), nullptr), bad);
}

TEST_F(ServiceTest, OptionOperationRefusesWrongKinds)
{
    HttpOpSetGet op;
    EXPECT_EQ(op.setupSet(OPT_CA_DIRECTORY, GLOBAL_POLICY_CLASS, 1),
              HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_OPTION_TYPE));
    EXPECT_EQ(op.setupSet(OPT_PROXY_URL, GLOBAL_POLICY_CLASS, 1),
              HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_OPTION_TYPE));
    EXPECT_TRUE(op.setupSet(OPT_PIPELINE_DEPTH, 0, 4).isSuccess());
}

TEST_F(ServiceTest, BudgetsFollowConnectionLimitsAndPipelining)
{
    ASSERT_EQ(service().createPolicyClass(), 1u);
    startTransport();
    const auto plain = queueRequests(10);
    EXPECT_EQ(policy().processReadyQueue(), HttpService::LOOP_POLL);
    EXPECT_EQ(started(plain), 8);
    EXPECT_EQ(policy().getReadyCount(0), 2);

    HttpPolicyClass& options = policy().getClassOptions(1);
    ASSERT_TRUE(options.set(OPT_PIPELINE_DEPTH, 5));
    ASSERT_TRUE(options.set(OPT_CONNECTIONS_PER_HOST, 3));
    const auto piped = queueRequests(20, 1);
    (void)policy().processReadyQueue();
    EXPECT_EQ(started(piped), 15);
}

TEST_F(ServiceTest, StalledClassStartsNothingAndKeepsPolling)
{
    startTransport();
    const auto ops = queueRequests(3);
    EXPECT_FALSE(policy().stallPolicy(0, true));
    EXPECT_TRUE(policy().stallPolicy(0, true));
    EXPECT_EQ(policy().processReadyQueue(), HttpService::LOOP_POLL);
    EXPECT_EQ(started(ops), 0);
    EXPECT_TRUE(policy().stallPolicy(0, false));
    EXPECT_EQ(policy().processReadyQueue(), HttpService::LOOP_WAIT_FOR_REQUEST);
    EXPECT_EQ(started(ops), 3);
    EXPECT_FALSE(policy().stallPolicy(9, true));
    EXPECT_EQ(policy().getReadyCount(9), 0);
}

TEST_F(ServiceTest, ThrottleAdmitsTheRateInEachWindow)
{
    startTransport();
    LogCapture log;
    ASSERT_TRUE(policy().getClassOptions(0).set(OPT_REQUESTS_PER_SECOND, 2));
    const auto ops = queueRequests(10);

    EXPECT_EQ(policy().processReadyQueue(), HttpService::LOOP_POLL);
    EXPECT_EQ(started(ops), 2);
    EXPECT_EQ(log.count("Throttle expired with 0 requests to go and 1 requests issued."), 1);

    advance(999999);
    EXPECT_EQ(policy().processReadyQueue(), HttpService::LOOP_POLL);
    EXPECT_EQ(started(ops), 2);

    advance(1);
    EXPECT_EQ(policy().processReadyQueue(), HttpService::LOOP_POLL);
    EXPECT_EQ(started(ops), 4);
    EXPECT_EQ(log.count("Throttle expired with 0 requests to go and 3 requests issued."), 1);
}

TEST_F(ServiceTest, RetriesWaitForTheirTimeEarliestFirst)
{
    startTransport();
    LogCapture log;
    auto late = request();
    auto early = request();
    late->mStatus = HttpStatus(503);
    late->mReplyRetryAfter = 4;
    early->mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CURL_EASY, 28);
    early->mReplyRetryAfter = 0;
    EXPECT_TRUE(policy().stageAfterCompletion(late));
    EXPECT_TRUE(policy().stageAfterCompletion(early));
    EXPECT_EQ(log.count("retry 1 scheduled in 4000 mS (external).  Status:  Http_503"), 1);
    EXPECT_EQ(log.count("retry 1 scheduled in 1000 mS (internal).  Status:  Easy_28"), 1);
    EXPECT_EQ(late->mPolicy503Retries, 1);
    EXPECT_EQ(early->mPolicy503Retries, 0);

    EXPECT_EQ(policy().processReadyQueue(), HttpService::LOOP_POLL);
    EXPECT_EQ(early->mStarts + late->mStarts, 0);
    advance(1000000);
    (void)policy().processReadyQueue();
    EXPECT_EQ(early->mStarts, 1);
    EXPECT_EQ(late->mStarts, 0);
    advance(3000000);
    EXPECT_EQ(policy().processReadyQueue(), HttpService::LOOP_WAIT_FOR_REQUEST);
    EXPECT_EQ(late->mStarts, 1);
    EXPECT_TRUE(mHandler->mStatuses.empty());
}

TEST_F(ServiceTest, BackOffDoublesUpToItsMaximum)
{
    startTransport();
    LogCapture log;
    auto op = request();
    // Default options cap the back-off at 20 s.
    ASSERT_TRUE(op->setupGet(DEFAULT_POLICY_CLASS, "http://127.0.0.1:9/", std::make_shared<HttpOptions>(), nullptr));
    op->mPolicyRetryLimit = 10;
    op->mReplyRetryAfter = 45; // too long to honour: the back-off applies
    const std::uint64_t expected[] = {1000, 2000, 4000, 8000, 16000, 20000, 20000};
    for (std::uint64_t delay : expected)
    {
        op->mStatus = HttpStatus(500);
        const std::uint64_t before = totalTime();
        ASSERT_TRUE(policy().stageAfterCompletion(op));
        EXPECT_EQ(op->mPolicyRetryAt - before, delay * 1000);
        advance(delay * 1000);
        (void)policy().processReadyQueue();
    }
    EXPECT_EQ(op->mStarts, 7);
    EXPECT_EQ(log.count(" scheduled in 20000 mS (internal)"), 2);
    EXPECT_EQ(log.count(" scheduled in 16000 mS (internal)"), 1);
}

TEST_F(ServiceTest, ExhaustedOrFatalFailuresGoBackToTheCaller)
{
    LogCapture log;
    auto noRetries = request();
    noRetries->mPolicyRetryLimit = 0;
    noRetries->mStatus = HttpStatus(503);
    EXPECT_FALSE(policy().stageAfterCompletion(noRetries));
    EXPECT_EQ(log.count("failed after 0 retries.  Reason:  Service Unavailable (Http_503)"), 1);

    auto notRetryable = request();
    notRetryable->mStatus = HttpStatus(404);
    EXPECT_FALSE(policy().stageAfterCompletion(notRetryable));

    deliver();
    ASSERT_EQ(mHandler->mStatuses.size(), 2u);
    EXPECT_EQ(mHandler->mStatuses[0], HttpStatus(503));
    EXPECT_EQ(mHandler->mStatuses[1], HttpStatus(404));
    EXPECT_NE(HTTPStats::getInstance()->getSummary().find("\n404 1\n503 1\n"), std::string::npos);
}

TEST_F(ServiceTest, RetriedRequestReportsItsRetries)
{
    LogCapture log;
    auto op = request();
    op->mStatus = HttpStatus(503);
    ASSERT_TRUE(policy().stageAfterCompletion(op));
    op->mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CURL_EASY, 28);
    ASSERT_TRUE(policy().stageAfterCompletion(op));
    op->mStatus = HttpStatus(200);
    ASSERT_FALSE(policy().stageAfterCompletion(op));
    EXPECT_EQ(op->mPolicyRetries, 2);
    EXPECT_EQ(op->mPolicy503Retries, 1);
    EXPECT_EQ(log.count("succeeded on retry 2."), 1);
}

TEST_F(ServiceTest, CancelFindsQueuedRequestsAndShutdownCancelsTheRest)
{
    const auto ready = queueRequests(3);
    auto retrying = request();
    retrying->mStatus = HttpStatus(502);
    ASSERT_TRUE(policy().stageAfterCompletion(retrying));

    EXPECT_TRUE(policy().cancel(ready[1]->getHandle()));
    EXPECT_TRUE(policy().cancel(retrying->getHandle()));
    EXPECT_FALSE(policy().cancel(retrying->getHandle()));
    EXPECT_EQ(policy().getReadyCount(0), 2);

    policy().shutdown();
    EXPECT_EQ(policy().getReadyCount(0), 0);
    deliver();
    ASSERT_EQ(mHandler->mHandles.size(), 4u);
    EXPECT_EQ(mHandler->mHandles[0], ready[1]->getHandle());
    EXPECT_EQ(mHandler->mHandles[1], retrying->getHandle());
    EXPECT_EQ(mHandler->mHandles[2], ready[0]->getHandle());
    EXPECT_EQ(mHandler->mHandles[3], ready[2]->getHandle());
    for (const HttpStatus& status : mHandler->mStatuses)
        EXPECT_EQ(status.toString(), "Operation canceled");
}

TEST_F(ServiceTest, UnknownClassFallsBackToTheDefault)
{
    auto op = request(7);
    policy().addOp(op);
    EXPECT_EQ(op->mReqPolicy, DEFAULT_POLICY_CLASS);
    EXPECT_EQ(policy().getReadyCount(0), 1);
}

TEST_F(ServiceTest, WorkerRunsOperationsAndStops)
{
    service().startThread();
    EXPECT_EQ(HttpService::getState(), HttpService::RUNNING);

    // A static option can no longer change; a class can no longer be created.
    EXPECT_FALSE(service().setPolicyOption(OPT_CA_DIRECTORY, GLOBAL_POLICY_CLASS, std::string("/x"), nullptr));

    std::atomic<int> staged{0};
    auto first = std::make_shared<StagedOp>(&staged);
    first->setReplyPath(mReplies, mHandler);
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(first));

    auto cancel = std::make_shared<HttpOpCancel>(reinterpret_cast<HttpOpHandle>(0x1234));
    cancel->setReplyPath(mReplies, mHandler);
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(cancel));

    auto stop = std::make_shared<HttpOpStop>();
    stop->setReplyPath(mReplies, mHandler);
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(stop));

    while (HttpService::getState() != HttpService::STOPPED)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    deliver();
    EXPECT_EQ(staged.load(), 1);
    ASSERT_EQ(mHandler->mStatuses.size(), 3u);
    EXPECT_TRUE(mHandler->mStatuses[0].isSuccess());
    EXPECT_EQ(mHandler->mStatuses[1].toString(), "Request handle not found");
    EXPECT_TRUE(mHandler->mStatuses[2].isSuccess());
    EXPECT_EQ(mHandler->mHandles[2], stop->getHandle());

    // The queue stopped with the worker: later operations are refused.
    auto late = std::make_shared<StagedOp>(&staged);
    EXPECT_EQ(HttpRequestQueue::sInstance->addOp(late).toString(), "Services shutting down");
}

TEST_F(ServiceTest, OperationsBehindAStopInTheSameBatchAreDropped)
{
    std::atomic<int> staged{0};
    auto stop = std::make_shared<HttpOpStop>();
    auto after = std::make_shared<StagedOp>(&staged);
    after->setReplyPath(mReplies, mHandler);
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(stop));
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(after));
    (void)service().processRequestQueue(HttpService::LOOP_POLL);
    EXPECT_EQ(staged.load(), 0);
    EXPECT_EQ(mReplies->size(), 0u);
    EXPECT_EQ(after.use_count(), 1);
}

TEST_F(ServiceTest, RequestsBehindAStopInTheSameBatchStillComplete)
{
    auto stop = std::make_shared<HttpOpStop>();
    auto behind = std::make_shared<HttpOpRequest>();
    ASSERT_TRUE(behind->setupGet(DEFAULT_POLICY_CLASS, "http://127.0.0.1:9/", nullptr, nullptr));
    behind->setReplyPath(mReplies, mHandler);
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(stop));
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(behind));
    (void)service().processRequestQueue(HttpService::LOOP_POLL);
    EXPECT_EQ(policy().getReadyCount(0), 0);
    deliver();
    ASSERT_EQ(mHandler->mHandles.size(), 1u);
    EXPECT_EQ(mHandler->mHandles[0], behind->getHandle());
    EXPECT_EQ(mHandler->mStatuses[0].toString(), "Operation canceled");
}

TEST_F(ServiceTest, TermWakesABlockedWorker)
{
    service().startThread();
    // Nothing queued: the worker blocks on the request queue until term stops it.
    HttpService::term();
    EXPECT_EQ(HttpService::getState(), HttpService::NOT_INITIALIZED);
    EXPECT_EQ(HttpService::instanceOf(), nullptr);
}

// An operation that holds the worker inside its stage until released.
struct BlockingOp : HttpOperation
{
    BlockingOp(std::atomic<bool>* entered, std::atomic<bool>* release) : mEntered(entered), mRelease(release) {}
    void stageFromRequest(HttpService*) override
    {
        *mEntered = true;
        while (!*mRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool>* mEntered;
    std::atomic<bool>* mRelease;
};

TEST_F(ServiceTest, TermLeavesAStuckWorkerToFinishInsteadOfCancellingIt)
{
    LogCapture log;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    service().startThread();
    auto op = std::make_shared<BlockingOp>(&entered, &release);
    std::weak_ptr<BlockingOp> watch = op;
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(op));
    op.reset();
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    HttpService::term();
    EXPECT_EQ(log.count("Destroying HttpService with running thread.  Expect problems."), 1);
    EXPECT_EQ(HttpService::getState(), HttpService::NOT_INITIALIZED);
    EXPECT_FALSE(watch.expired());

    // Released, the worker finishes its pass, shuts down and frees the service (the sanitizer's
    // leak check would see it otherwise).
    release = true;
    while (!watch.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The service's reference on the request queue goes with it.
    while (HttpRequestQueue::sInstance->getRefCount() > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(ServiceTest, SettingAnOptionOnTheWorker)
{
    ASSERT_EQ(service().createPolicyClass(), 1u);
    service().startThread();
    auto set = std::make_shared<HttpOpSetGet>();
    ASSERT_TRUE(set->setupSet(OPT_PIPELINE_DEPTH, 1, 30));
    set->setReplyPath(mReplies, mHandler);
    auto badClass = std::make_shared<HttpOpSetGet>();
    ASSERT_TRUE(badClass->setupSet(OPT_PIPELINE_DEPTH, 5, 3));
    badClass->setReplyPath(mReplies, mHandler);
    auto stop = std::make_shared<HttpOpStop>();
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(set));
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(badClass));
    ASSERT_TRUE(HttpRequestQueue::sInstance->addOp(stop));
    while (HttpService::getState() != HttpService::STOPPED)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    deliver();
    ASSERT_EQ(mHandler->mStatuses.size(), 2u);
    EXPECT_TRUE(mHandler->mStatuses[0].isSuccess());
    EXPECT_EQ(mHandler->mStatuses[1].toString(), "Invalid datatype for argument or option");
    long depth = 0;
    ASSERT_TRUE(service().getPolicyOption(OPT_PIPELINE_DEPTH, 1, &depth));
    EXPECT_EQ(depth, 20);
}
} // namespace
