// The libcurl transport driven by hand on the test's thread against a loopback server: the
// easy-handle cache, class options held back while transfers run, how a finished transfer's
// status is made, cancelling and shutting down, and requests that never become transfers.
#include "_httplibcurl.h"
#include "_httpoprequest.h"
#include "_httppolicy.h"
#include "_httpreplyqueue.h"
#include "_httprequestqueue.h"
#include "_httpservice.h"
#include "bufferarray.h"
#include "httpstats.h"
#include "zyerror.h"
#include "zylogcapture.h"
#include "zytestserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ZyCore;

TEST(HttpLibcurlHandleCache, FirstFreedBecomesTheTemplate)
{
    HttpLibcurl::HandleCache cache;
    EXPECT_FALSE(cache.hasTemplate());
    CURL* first = cache.getHandle();
    ASSERT_NE(first, nullptr);
    cache.freeHandle(nullptr);
    EXPECT_FALSE(cache.hasTemplate());
    cache.freeHandle(first);
    EXPECT_TRUE(cache.hasTemplate());
    EXPECT_EQ(cache.idleCount(), 0u);

    CURL* duplicate = cache.getHandle(); // nothing idle: a copy of the template
    ASSERT_NE(duplicate, nullptr);
    EXPECT_NE(duplicate, first);
    cache.freeHandle(duplicate);
    EXPECT_EQ(cache.idleCount(), 1u);
    EXPECT_EQ(cache.getHandle(), duplicate); // the idle one comes back
    cache.freeHandle(duplicate);

    // The idle list has no upper bound.
    std::vector<CURL*> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(cache.getHandle());
    for (CURL* handle : many)
        cache.freeHandle(handle);
    EXPECT_EQ(cache.idleCount(), 60u);
}

TEST(HttpLibcurlHeaders, AppendedInOrderAsNameAndValue)
{
    auto headers = std::make_shared<HttpHeaders>();
    headers->append("Accept", "text/plain");
    headers->append("X-Empty", "");
    headers->append("Accept", "application/xml");
    curl_slist* list = curl_slist_append(nullptr, "First: 1");
    list = append_headers_to_slist(headers, list);
    list = append_headers_to_slist(nullptr, list);
    std::vector<std::string> lines;
    for (curl_slist* item = list; item; item = item->next)
        lines.emplace_back(item->data);
    curl_slist_free_all(list);
    const std::vector<std::string> expected{"First: 1", "Accept: text/plain", "X-Empty: ", "Accept: application/xml"};
    EXPECT_EQ(lines, expected);
}

TEST(ZyHttpSetup, RefusedOptionsAreReportedWithTheirNumber)
{
    ZyLogCapture log;
    ZyHttp::check_curl_code(CURLE_OK, CURLOPT_URL);
    EXPECT_TRUE(log.lines().empty());
    ZyHttp::check_curl_code(CURLE_UNKNOWN_OPTION, 12345);
    EXPECT_EQ(log.count(std::string("libcurl error detected:  ") + curl_easy_strerror(CURLE_UNKNOWN_OPTION) +
                        ", curl_easy_setopt option:  12345"),
              1);
    EXPECT_NE(ZyHttp::getCURLVersion().find("libcurl/"), std::string::npos);
}

// The service's policy and transport run by the test itself; the worker thread never starts.
class TransportTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyHttp::initialize();
        HttpRequestQueue::init();
        HttpService::init(HttpRequestQueue::sInstance);
        HTTPStats::createInstance();
        mReplies = std::make_shared<HttpReplyQueue>();
        mServer.emplace(ZyTestServer::pythonTool("http_test_server.py"));
        ASSERT_TRUE(mServer->started());
    }
    void TearDown() override
    {
        HttpService::term();
        mReplies->close();
        HttpRequestQueue::term();
        HTTPStats::deleteSingleton();
        mServer.reset();
        ZyHttp::cleanup();
        ZyLogTest::TearDown();
    }

    HttpService& service() { return *HttpService::instanceOf(); }
    HttpLibcurl& transport() { return service().getTransport(); }
    HttpPolicy& policy() { return service().getPolicy(); }
    void start() { transport().start(service().getLastPolicy() + 1); }

    HttpOpRequest::ptr_t get(const std::string& path, int retries = 0)
    {
        auto options = std::make_shared<HttpOptions>();
        options->setRetries(retries);
        auto op = std::make_shared<HttpOpRequest>();
        EXPECT_TRUE(op->setupGet(DEFAULT_POLICY_CLASS, mServer->url(path), options, nullptr));
        op->setReplyPath(mReplies, nullptr);
        return op;
    }

    /// Drives transfers until the reply queue holds count operations (or 10 s pass).
    bool runUntilReplies(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mReplies->size() < count && std::chrono::steady_clock::now() < deadline)
        {
            (void)transport().processTransport();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return mReplies->size() >= count;
    }

    std::shared_ptr<HttpReplyQueue> mReplies;
    std::optional<ZyTestServer> mServer;
};

TEST_F(TransportTest, FinishedTransfersGetTheirStatus)
{
    start();
    struct Case
    {
        std::string mUrl; // a path on the server, or a whole URL
        std::string mTerse;
        std::string mContentType;
    };
    const Case cases[] = {
        {"/echo", "Http_200", "text/plain"},
        {"/r?status=404", "Http_404", ""},
        // libcurl itself refuses a status line without a three-digit code
        {"/raw?line=HTTP/1.1%2099%20Odd", "Easy_1", ""},
        {"http://127.0.0.1:1/refused", "Easy_7", ""},
    };
    for (const Case& c : cases)
    {
        auto op = get(c.mUrl);
        if (c.mUrl[0] != '/')
            op->mReqURL = c.mUrl;
        transport().addOp(op);
        EXPECT_EQ(transport().getActiveCountInClass(0), 1);
        ASSERT_TRUE(runUntilReplies(1)) << c.mUrl;
        EXPECT_EQ(mReplies->fetchOp(), op);
        EXPECT_EQ(op->mStatus.toTerseString(), c.mTerse) << c.mUrl;
        EXPECT_EQ(op->mReplyConType, c.mContentType) << c.mUrl;
        EXPECT_EQ(op->mCurlHandle, nullptr);
        EXPECT_FALSE(op->mCurlActive);
        EXPECT_EQ(transport().getActiveCountInClass(0), 0);
    }
    // Every handle went back to the cache for reuse.
    EXPECT_TRUE(transport().getHandleCache().hasTemplate());
}

TEST_F(TransportTest, AFailureFoundDuringTheTransferStands)
{
    start();
    auto options = std::make_shared<HttpOptions>();
    options->setRetries(0);
    auto op = std::make_shared<HttpOpRequest>();
    ASSERT_TRUE(op->setupGetByteRange(0, mServer->url("/r?status=206&h=Content-Range:%20bytes%2050-10/100&body=x"),
                                      50, 10, options, nullptr));
    op->setReplyPath(mReplies, nullptr);
    transport().addOp(op);
    ASSERT_TRUE(runUntilReplies(1));
    EXPECT_EQ(op->mStatus.toTerseString(), "Core_4");
    mReplies->close();
}

TEST_F(TransportTest, StatisticsOfTheTransferAreKept)
{
    start();
    auto op = get("/large?size=100000");
    transport().addOp(op);
    ASSERT_TRUE(runUntilReplies(1));
    ASSERT_TRUE(op->mStatus.isSuccess());
    ASSERT_NE(op->mReplyBody, nullptr);
    EXPECT_EQ(op->mReplyBody->size(), 100000u);
    EXPECT_EQ(op->mTransferStats.mSizeDownload, 100000.0);
    EXPECT_GT(op->mTransferStats.mTotalTime, 0.0);
    EXPECT_GE(HTTPStats::getInstance()->getDataDownSum(), 100000.0f);
}

TEST_F(TransportTest, OptionChangesWaitUntilTheClassIsIdle)
{
    start();
    EXPECT_FALSE(transport().isDirty(0));
    auto op = get("/slow?ms=100");
    transport().addOp(op);
    transport().policyUpdated(0);
    EXPECT_TRUE(transport().isDirty(0));
    EXPECT_TRUE(policy().stallPolicy(0, true)); // it was stalled
    transport().policyUpdated(0);               // a second change while dirty changes nothing
    EXPECT_TRUE(transport().isDirty(0));

    ASSERT_TRUE(runUntilReplies(1));
    EXPECT_TRUE(op->mStatus.isSuccess());
    EXPECT_TRUE(transport().isDirty(0)); // applied on the first pass with the class idle
    (void)transport().processTransport();
    EXPECT_FALSE(transport().isDirty(0));
    EXPECT_FALSE(policy().stallPolicy(0, false));
}

TEST_F(TransportTest, CancelFindsOnlyActiveTransfers)
{
    start();
    auto running = get("/stall?send=1&len=100");
    auto waiting = get("/echo");
    transport().addOp(running);
    EXPECT_FALSE(transport().cancel(waiting->getHandle())); // never made active
    EXPECT_TRUE(transport().cancel(running->getHandle()));
    EXPECT_FALSE(transport().cancel(running->getHandle()));
    EXPECT_EQ(transport().getActiveCountInClass(0), 0);
    EXPECT_EQ(transport().processTransport(), HttpService::LOOP_WAIT_FOR_REQUEST);
    ASSERT_EQ(mReplies->size(), 1u);
    EXPECT_EQ(mReplies->fetchOp(), running);
    EXPECT_EQ(running->mStatus.toString(), "Operation canceled");
    EXPECT_EQ(running->mCurlHandle, nullptr);
}

TEST_F(TransportTest, ShutdownCancelsEveryActiveTransfer)
{
    start();
    std::vector<HttpOpRequest::ptr_t> ops{get("/stall?send=0&len=10"), get("/stall?send=5&len=10")};
    for (const auto& op : ops)
        transport().addOp(op);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(transport().processTransport(), HttpService::LOOP_POLL);
    transport().shutdown();
    EXPECT_EQ(transport().getPolicyCount(), 0u);
    EXPECT_EQ(transport().getActiveCount(), 0u);
    ASSERT_EQ(mReplies->size(), 2u);
    for (const auto& op : ops)
        EXPECT_EQ(op->mStatus.toString(), "Operation canceled");
}

TEST_F(TransportTest, ARequestLibcurlRefusesStillCompletes)
{
    start();
    // An easy handle already in another multi handle is refused by ours; put it where the next
    // request will take it.
    CURLM* other = curl_multi_init();
    CURL* busy = curl_easy_init();
    ASSERT_EQ(curl_multi_add_handle(other, busy), CURLM_OK);
    transport().getHandleCache().freeHandle(curl_easy_init()); // the template
    transport().getHandleCache().freeHandle(busy);

    auto op = get("/echo");
    transport().addOp(op);
    EXPECT_EQ(transport().getActiveCountInClass(0), 0);
    ASSERT_EQ(mReplies->size(), 1u); // completed at once, not left hanging
    EXPECT_EQ(op->mStatus.getType(), HttpStatus::STATUS_TYPE_CURL_MULTI);
    EXPECT_EQ(op->mStatus.getStatus(), CURLM_ADDED_ALREADY);
    EXPECT_TRUE(logged("libcurl multi error detected:  "));

    curl_multi_remove_handle(other, busy);
    curl_multi_cleanup(other);
}

TEST_F(TransportTest, PipelinedClassStillServesAPlainServer)
{
    ASSERT_EQ(service().createPolicyClass(), 1u);
    ASSERT_TRUE(policy().getClassOptions(1).set(OPT_PIPELINE_DEPTH, 4));
    start();
    std::vector<HttpOpRequest::ptr_t> ops;
    for (int i = 0; i < 6; ++i)
    {
        ops.push_back(get("/echo"));
        ops.back()->mReqPolicy = 1;
        transport().addOp(ops.back());
    }
    EXPECT_EQ(transport().getActiveCountInClass(1), 6);
    ASSERT_TRUE(runUntilReplies(ops.size()));
    for (const auto& op : ops)
        EXPECT_EQ(op->mStatus.toTerseString(), "Http_200");
    EXPECT_FALSE(logged("libcurl multi error detected"));
}

// The worker's wait while work is pending: a request filed on the queue ends it at once, whether
// it arrives before or during the wait; with nothing happening it lasts its limit.
TEST_F(TransportTest, WaitEndsWhenARequestArrives)
{
    using Clock = std::chrono::steady_clock;
    start();
    HttpRequestQueue& queue = *HttpRequestQueue::sInstance;
    const int wake = queue.wakeFd();
    ASSERT_GE(wake, 0);

    auto before = Clock::now();
    EXPECT_FALSE(transport().waitForActivity(wake, 20));
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(15)); // it waited, it did not spin

    // Filed before the wait begins.
    ASSERT_TRUE(queue.addOp(get("/echo")).isSuccess());
    EXPECT_TRUE(transport().waitForActivity(wake, 20000));
    queue.clearWake();
    HttpRequestQueue::OpContainer ops;
    queue.fetchAll(false, ops);
    ASSERT_EQ(ops.size(), 1u);
    ops.clear();

    // Filed while the worker waits: a lost wake-up would hold it for the whole limit.
    for (int round = 0; round < 3; ++round)
    {
        std::atomic<bool> woken{false};
        std::atomic<bool> entered{false};
        before = Clock::now();
        std::thread worker(
            [&]
            {
                entered = true;
                woken = transport().waitForActivity(wake, 20000);
            });
        while (!entered)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(round)); // vary the interleaving
        ASSERT_TRUE(queue.addOp(get("/echo")).isSuccess());
        worker.join();
        EXPECT_TRUE(woken) << round;
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(10)) << round;
        queue.clearWake();
        queue.fetchAll(false, ops);
        EXPECT_EQ(ops.size(), 1u);
        ops.clear();
    }
}

// Each class has its own multi handle; the wait must watch all of their sockets, not only the
// first busy class's, or a reply in another class waits out the whole limit.
TEST_F(TransportTest, WaitWatchesTheSocketsOfEveryClass)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_EQ(service().createPolicyClass(), 1u);
    start();
    auto stalled = get("/stall?send=0&len=10"); // keeps class 0 busy and silent
    transport().addOp(stalled);
    // Late enough that libcurl's own connection timers have run out: only the socket can end the wait.
    auto slow = get("/slow?ms=1000");
    slow->mReqPolicy = 1;
    transport().addOp(slow);

    const auto before = Clock::now();
    int waits = 0;
    while (mReplies->size() < 1 && Clock::now() - before < std::chrono::seconds(60))
    {
        (void)transport().processTransport();
        if (mReplies->size() < 1)
        {
            (void)transport().waitForActivity(-1, 30000);
            ++waits;
        }
    }
    ASSERT_EQ(mReplies->size(), 1u);
    EXPECT_EQ(mReplies->fetchOp(), slow);
    EXPECT_EQ(slow->mStatus.toTerseString(), "Http_200");
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(10)) << waits << " waits";
    // The pass that finished a transfer lets the next wait return at once.
    auto quick = Clock::now();
    EXPECT_FALSE(transport().waitForActivity(-1, 30000));
    EXPECT_LT(Clock::now() - quick, std::chrono::seconds(10));
}

// After a wait that only new requests ended, a pass drives just the classes handed a new
// transfer. A transfer left alone must still be driven as soon as its socket stirs, and a new one
// in another class must start at once rather than wait for the old one's reply.
TEST_F(TransportTest, TransfersLeftAloneAfterAQuietWaitStillFinish)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_EQ(service().createPolicyClass(), 1u);
    start();
    HttpRequestQueue& queue = *HttpRequestQueue::sInstance;
    const int wake = queue.wakeFd();
    ASSERT_GE(wake, 0);

    auto slow = get("/slow?ms=400");
    transport().addOp(slow);
    (void)transport().processTransport();

    for (int round = 0; round < 2; ++round)
    {
        // Only the request queue stirs: the wait says so, and nothing of the slow transfer is lost.
        ASSERT_TRUE(queue.addOp(get("/echo")).isSuccess());
        EXPECT_TRUE(transport().waitForActivity(wake, 20000)) << round;
        queue.clearWake();
        HttpRequestQueue::OpContainer ops;
        queue.fetchAll(false, ops);
        ops.clear();
        (void)transport().processTransport();
    }

    auto quick = get("/echo");
    quick->mReqPolicy = 1;
    transport().addOp(quick);
    const auto before = Clock::now();
    std::vector<HttpOperation::ptr_t> order;
    while (order.size() < 2 && Clock::now() - before < std::chrono::seconds(20))
    {
        (void)transport().processTransport();
        while (HttpOperation::ptr_t op = mReplies->fetchOp())
            order.push_back(op);
        if (order.size() < 2)
            (void)transport().waitForActivity(wake, 30000);
    }
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], quick);
    EXPECT_EQ(order[1], slow);
    EXPECT_EQ(slow->mStatus.toTerseString(), "Http_200");
    EXPECT_EQ(quick->mStatus.toTerseString(), "Http_200");
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
}

TEST(HttpLibcurlDeath, StartingTwiceOrTooManyClassesIsFatal)
{
    HttpRequestQueue::init();
    HttpService::init(HttpRequestQueue::sInstance);
    HttpLibcurl& transport = HttpService::instanceOf()->getTransport();
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            transport.start(33);
        },
        "ASSERT \\(policy_count <= HTTP_POLICY_CLASS_LIMIT\\)");
    transport.start(1);
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            transport.start(1);
        },
        "ASSERT \\(! mMultiHandles\\)");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            (void)transport.getActiveCountInClass(1);
        },
        "ASSERT \\(policy_class < mPolicyCount\\)");
    HttpService::term();
    HttpRequestQueue::term();
}
} // namespace
