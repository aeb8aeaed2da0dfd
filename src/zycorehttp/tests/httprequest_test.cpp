// The HTTP request interface end to end: the service set up through its static functions, its
// worker thread, and real transfers against a loopback server (methods and bodies, byte ranges,
// retries, failures, large bodies, redirects, keep-alive, cancelling, stopping), completions
// delivered by update, and trace lines that keep credentials out of the log.
#include "httprequest.h"

#include "_httpservice.h"
#include "bufferarray.h"
#include "httpresponse.h"
#include "httpstats.h"
#include "zyerror.h"
#include "zylogcapture.h"
#include "zyhttp.h"
#include "zytestserver.h"
#include "zytimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ZyCore;

std::string bodyText(HttpResponse* response)
{
    std::string text;
    if (BufferArray* body = response->getBody())
    {
        text.resize(body->size());
        EXPECT_EQ(body->read(0, text.data(), text.size()), text.size());
    }
    return text;
}

std::string pattern(std::size_t size, std::size_t start = 0)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((start + i) % 251);
    return text;
}

// What a completion brought, kept after the response is gone.
struct Completion
{
    HttpOpHandle mHandle = nullptr;
    HttpStatus mStatus;
    std::string mBody;
    std::string mMethod;
    std::string mContentType;
    unsigned int mOffset = 0, mLength = 0, mFull = 0, mRetries = 0, mRetries503 = 0;
    std::map<std::string, std::string> mHeaders;
};

struct Recorder : HttpHandler
{
    void onCompleted(HttpOpHandle handle, HttpResponse* response) override
    {
        Completion done;
        done.mHandle = handle;
        done.mStatus = response->getStatus();
        done.mBody = bodyText(response);
        done.mMethod = response->getRequestMethod();
        done.mContentType = response->getContentType();
        response->getRange(&done.mOffset, &done.mLength, &done.mFull);
        response->getRetries(&done.mRetries, &done.mRetries503);
        if (response->getHeaders())
            for (const auto& [name, value] : *response->getHeaders())
                done.mHeaders[name] = value;
        mDone.push_back(done);
    }
    std::vector<Completion> mDone;
};

class HttpRequestTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyHttp::initialize();
        ASSERT_TRUE(HttpRequest::createService());
    }
    void TearDown() override
    {
        if (mRequest && HttpService::getState() == HttpService::RUNNING)
        {
            auto stopped = std::make_shared<Recorder>();
            if (mRequest->requestStopThread(stopped))
                waitFor(*stopped, 1);
        }
        mRequest.reset();
        EXPECT_TRUE(HttpRequest::destroyService());
        mServer.reset();
        ZyHttp::cleanup();
        ZyLogTest::TearDown();
    }

    /// The server, the worker and this test's request object.
    void startAll()
    {
        mServer.emplace(ZyTestServer::pythonTool("http_test_server.py"));
        ASSERT_TRUE(mServer->started());
        ASSERT_TRUE(HttpRequest::startThread());
        mRequest.emplace();
    }

    /// Calls update until the recorder has count completions; false after 20 s.
    bool waitFor(Recorder& recorder, std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (recorder.mDone.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            EXPECT_TRUE(mRequest->update(0));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return recorder.mDone.size() >= count;
    }

    static HttpOptions::ptr_t options(int retries = 0, bool wantHeaders = false)
    {
        auto opts = std::make_shared<HttpOptions>();
        opts->setRetries(retries);
        opts->setWantHeaders(wantHeaders);
        opts->setMinBackoff(10000); // 10 ms: retries in a test need not wait a second
        opts->setMaxBackoff(20000);
        return opts;
    }

    std::optional<ZyTestServer> mServer;
    std::optional<HttpRequest> mRequest;
};

TEST_F(HttpRequestTest, EachMethodReachesTheServerWithItsBody)
{
    startAll();
    auto headers = std::make_shared<HttpHeaders>();
    headers->append("X-Custom", "custom-value");
    BufferArray* body = new BufferArray();
    ASSERT_EQ(body->append("the-body", 8), 8u);
    struct Case
    {
        const char* mMethod;
        bool mWithBody;
    };
    const Case cases[] = {{"GET", false}, {"POST", true},    {"PUT", true},
                          {"PATCH", true}, {"DELETE", false}, {"COPY", false}};
    auto recorder = std::make_shared<Recorder>();
    std::vector<HttpOpHandle> handles;
    const std::string url = mServer->url("/echo");
    for (const Case& c : cases)
    {
        const std::string method = c.mMethod;
        HttpOpHandle handle = nullptr;
        if (method == "GET")
            handle = mRequest->requestGet(0, url, options(), headers, recorder);
        else if (method == "POST")
            handle = mRequest->requestPost(0, url, body, options(), headers, recorder);
        else if (method == "PUT")
            handle = mRequest->requestPut(0, url, body, options(), headers, recorder);
        else if (method == "PATCH")
            handle = mRequest->requestPatch(0, url, body, options(), headers, recorder);
        else if (method == "DELETE")
            handle = mRequest->requestDelete(0, url, options(), headers, recorder);
        else
            handle = mRequest->requestCopy(0, url, options(), headers, recorder);
        ASSERT_NE(handle, nullptr) << method;
        EXPECT_TRUE(mRequest->getStatus().isSuccess());
        handles.push_back(handle);
    }
    body->release(); // the requests hold their own references
    ASSERT_TRUE(waitFor(*recorder, std::size(cases)));

    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const Completion* done = nullptr;
        for (const Completion& completion : recorder->mDone)
            if (completion.mHandle == handles[i])
                done = &completion;
        ASSERT_NE(done, nullptr) << c.mMethod;
        EXPECT_EQ(done->mStatus, HttpStatus(200)) << c.mMethod;
        EXPECT_EQ(done->mMethod, c.mMethod);
        EXPECT_EQ(done->mContentType, "text/plain");
        const std::string& echo = done->mBody;
        EXPECT_EQ(echo.rfind(std::string(c.mMethod) + " /echo\n", 0), 0u) << echo;
        EXPECT_NE(echo.find("X-Custom: custom-value\n"), std::string::npos) << echo;
        EXPECT_NE(echo.find("Connection: keep-alive\n"), std::string::npos) << echo;
        EXPECT_NE(echo.find("Keep-alive: 300\n"), std::string::npos) << echo;
        EXPECT_EQ(echo.find("Pragma"), std::string::npos) << echo;
        EXPECT_EQ(echo.find("Expect"), std::string::npos) << echo;
        EXPECT_EQ(echo.find("Range"), std::string::npos) << echo;
        const bool hasBody = echo.size() >= 8 && echo.compare(echo.size() - 8, 8, "the-body") == 0;
        EXPECT_EQ(hasBody, c.mWithBody) << echo;
    }
}

TEST_F(HttpRequestTest, ByteRangesComeBackWithTheirRange)
{
    startAll();
    struct Case
    {
        std::size_t mOffset, mLength;
        int mHttp;
        unsigned int mRangeOffset, mRangeLength, mFull;
        std::size_t mBodyStart, mBodySize;
    };
    const Case cases[] = {
        {100, 50, 206, 100, 50, 1000, 100, 50},
        {990, 0, 206, 990, 10, 1000, 990, 10},
        {0, 0, 200, 0, 0, 0, 0, 1000},
    };
    for (const Case& c : cases)
    {
        auto recorder = std::make_shared<Recorder>();
        ASSERT_NE(mRequest->requestGetByteRange(0, mServer->url("/range?size=1000"), c.mOffset, c.mLength,
                                                options(), nullptr, recorder),
                  nullptr);
        ASSERT_TRUE(waitFor(*recorder, 1));
        const Completion& done = recorder->mDone[0];
        EXPECT_EQ(done.mStatus, HttpStatus(c.mHttp)) << c.mOffset << "/" << c.mLength;
        EXPECT_EQ(done.mOffset, c.mRangeOffset) << c.mOffset << "/" << c.mLength;
        EXPECT_EQ(done.mLength, c.mRangeLength) << c.mOffset << "/" << c.mLength;
        EXPECT_EQ(done.mFull, c.mFull) << c.mOffset << "/" << c.mLength;
        EXPECT_EQ(done.mBody, pattern(c.mBodySize, c.mBodyStart)) << c.mOffset << "/" << c.mLength;
    }
}

TEST_F(HttpRequestTest, FailuresReachTheHandler)
{
    startAll();
    struct Case
    {
        std::string mUrl;
        std::size_t mOffset, mLength; // a byte range when non-zero
        std::string mTerse;
    };
    const Case cases[] = {
        {"/r?status=404", 0, 0, "Http_404"},
        {"http://127.0.0.1:1/nothing-listens", 0, 0, "Easy_7"},
        // 8 bytes arrive where the range announces 10
        {"/r?status=206&h=Content-Range:%20bytes%200-9/100&body=12345678", 0, 10, "Core_4"},
        {"/r?status=206&h=Content-Range:%20bytes%2020-10/100&body=x", 20, 10, "Core_4"},
        {"/r?status=500", 0, 0, "Http_500"},
    };
    for (const Case& c : cases)
    {
        auto recorder = std::make_shared<Recorder>();
        const std::string url = c.mUrl[0] == '/' ? mServer->url(c.mUrl) : c.mUrl;
        ASSERT_NE(mRequest->requestGetByteRange(0, url, c.mOffset, c.mLength, options(0), nullptr, recorder), nullptr);
        ASSERT_TRUE(waitFor(*recorder, 1)) << c.mUrl;
        EXPECT_EQ(recorder->mDone[0].mStatus.toTerseString(), c.mTerse) << c.mUrl;
        EXPECT_FALSE(recorder->mDone[0].mStatus.isSuccess()) << c.mUrl;
    }
}

TEST_F(HttpRequestTest, RetriedRequestSucceedsAndCountsItsRetries)
{
    startAll();
    struct Case
    {
        std::string mPath;
        int mRetries;
        std::string mTerse;
        unsigned int mTried, mTried503;
    };
    const Case cases[] = {
        {"/retry/a?fail=1&status=503", 3, "Http_200", 1, 1},
        {"/retry/b?fail=2&status=502", 3, "Http_200", 2, 0},
        {"/retry/c?fail=5&status=503", 2, "Http_503", 2, 2}, // gives up after its limit
        {"/retry/d?fail=1&status=404", 3, "Http_404", 0, 0}, // not worth retrying
    };
    for (const Case& c : cases)
    {
        auto recorder = std::make_shared<Recorder>();
        ASSERT_NE(mRequest->requestGet(0, mServer->url(c.mPath), options(c.mRetries), nullptr, recorder), nullptr);
        ASSERT_TRUE(waitFor(*recorder, 1)) << c.mPath;
        const Completion& done = recorder->mDone[0];
        EXPECT_EQ(done.mStatus.toTerseString(), c.mTerse) << c.mPath;
        EXPECT_EQ(done.mRetries, c.mTried) << c.mPath;
        EXPECT_EQ(done.mRetries503, c.mTried503) << c.mPath;
    }
}

TEST_F(HttpRequestTest, LargeBodiesArriveIntact)
{
    startAll();
    const std::size_t size = 5 * 1024 * 1024 + 17;
    auto down = std::make_shared<Recorder>();
    ASSERT_NE(mRequest->requestGet(0, mServer->url("/large?size=" + std::to_string(size)), options(), nullptr, down),
              nullptr);

    const std::string upload = pattern(3 * 1024 * 1024 + 5, 7);
    BufferArray* body = new BufferArray();
    ASSERT_EQ(body->append(upload.data(), upload.size()), upload.size());
    auto up = std::make_shared<Recorder>();
    ASSERT_NE(mRequest->requestPut(0, mServer->url("/echo"), body, options(), nullptr, up), nullptr);
    body->release();

    ASSERT_TRUE(waitFor(*down, 1));
    ASSERT_TRUE(waitFor(*up, 1));
    EXPECT_EQ(down->mDone[0].mStatus, HttpStatus(200));
    EXPECT_EQ(down->mDone[0].mContentType, "application/octet-stream");
    EXPECT_TRUE(down->mDone[0].mBody == pattern(size)) << "downloaded body differs";
    ASSERT_EQ(up->mDone[0].mStatus, HttpStatus(200));
    const std::string& echo = up->mDone[0].mBody;
    ASSERT_GE(echo.size(), upload.size());
    EXPECT_TRUE(echo.compare(echo.size() - upload.size(), upload.size(), upload) == 0) << "uploaded body differs";
    EXPECT_NE(echo.find("Content-Length: " + std::to_string(upload.size())), std::string::npos);
    EXPECT_GE(HTTPStats::getInstance()->getDataUpSum(), static_cast<float>(upload.size()));
}

TEST_F(HttpRequestTest, RedirectIsFollowedAndTheFirstReplyForgotten)
{
    startAll();
    auto recorder = std::make_shared<Recorder>();
    ASSERT_NE(mRequest->requestGet(0, mServer->url("/redirect?to=/echo&h=Retry-After:%205&h=X-First:%201"),
                                   options(0, true), nullptr, recorder),
              nullptr);
    ASSERT_TRUE(waitFor(*recorder, 1));
    const Completion& done = recorder->mDone[0];
    EXPECT_EQ(done.mStatus, HttpStatus(200));
    EXPECT_EQ(done.mBody.rfind("GET /echo\n", 0), 0u);
    EXPECT_EQ(done.mHeaders.count("x-first"), 0u);
    EXPECT_EQ(done.mHeaders.count("location"), 0u);
    EXPECT_EQ(done.mHeaders.count("retry-after"), 0u);
    EXPECT_EQ(done.mHeaders.at("content-type"), "text/plain");
}

TEST_F(HttpRequestTest, SequentialRequestsReuseTheConnection)
{
    startAll();
    std::vector<std::string> ports;
    for (int i = 0; i < 3; ++i)
    {
        auto recorder = std::make_shared<Recorder>();
        ASSERT_NE(mRequest->requestGet(0, mServer->url("/count/k"), options(0, true), nullptr, recorder), nullptr);
        ASSERT_TRUE(waitFor(*recorder, 1));
        EXPECT_EQ(recorder->mDone[0].mBody, std::to_string(i + 1));
        ports.push_back(recorder->mDone[0].mHeaders["x-client-port"]);
    }
    EXPECT_FALSE(ports[0].empty());
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(ports[2], ports[0]);
}

// The class's connections carry requests side by side: slow replies issued together arrive in
// about the time of one, not one after the other.
TEST_F(HttpRequestTest, RequestsInFlightOverlap)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kRequests = 8; // the default connection limit of a class
    constexpr int kDelayMs = 400;
    startAll();
    auto recorder = std::make_shared<Recorder>();
    const auto before = Clock::now();
    for (int i = 0; i < kRequests; ++i)
        ASSERT_NE(mRequest->requestGet(0, mServer->url("/slow?ms=" + std::to_string(kDelayMs)), options(), nullptr,
                                       recorder),
                  nullptr);
    ASSERT_TRUE(waitFor(*recorder, kRequests));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
    for (const Completion& done : recorder->mDone)
        EXPECT_EQ(done.mBody, "slow");
    // One after the other they would take 3.2 s.
    EXPECT_LT(took.count(), 4 * kDelayMs) << "requests did not overlap";
}

// update(0) hands over everything that waits, in arrival order, in one call, also when a handler
// polls the same request again while it runs.
TEST_F(HttpRequestTest, UpdateDeliversEverythingWaitingInOrder)
{
    struct Nested : Recorder
    {
        void onCompleted(HttpOpHandle handle, HttpResponse* response) override
        {
            Recorder::onCompleted(handle, response);
            if (mDone.size() == 1)
                EXPECT_TRUE(mOwner->update(0));
        }
        HttpRequest* mOwner = nullptr;
    };
    ASSERT_TRUE(HttpRequest::startThread());
    mRequest.emplace();
    auto recorder = std::make_shared<Nested>();
    recorder->mOwner = &*mRequest;
    std::vector<HttpOpHandle> issued;
    for (int i = 0; i < 40; ++i)
    {
        issued.push_back(mRequest->requestCancel(reinterpret_cast<HttpOpHandle>(0x100 + i), recorder));
        ASSERT_NE(issued.back(), nullptr);
    }
    issued.push_back(mRequest->requestStopThread(recorder));
    ASSERT_NE(issued.back(), nullptr);
    while (HttpService::getState() != HttpService::STOPPED)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_TRUE(mRequest->update(0));
    ASSERT_EQ(recorder->mDone.size(), issued.size());
    for (std::size_t i = 0; i < issued.size(); ++i)
        EXPECT_EQ(recorder->mDone[i].mHandle, issued[i]) << i;
    EXPECT_TRUE(mRequest->update(0));
    EXPECT_EQ(recorder->mDone.size(), issued.size());
}

TEST_F(HttpRequestTest, CancellingARunningRequest)
{
    startAll();
    auto recorder = std::make_shared<Recorder>();
    const HttpOpHandle stalled = mRequest->requestGet(0, mServer->url("/stall?send=3&len=100"), options(), nullptr,
                                                      recorder);
    ASSERT_NE(stalled, nullptr);
    const HttpOpHandle cancel = mRequest->requestCancel(stalled, recorder);
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(waitFor(*recorder, 2));
    EXPECT_EQ(recorder->mDone[0].mHandle, stalled);
    EXPECT_EQ(recorder->mDone[0].mStatus.toString(), "Operation canceled");
    EXPECT_EQ(recorder->mDone[1].mHandle, cancel);
    EXPECT_TRUE(recorder->mDone[1].mStatus.isSuccess());

    // Once delivered and released, nothing holds the handle any more.
    const HttpOpHandle late = mRequest->requestCancel(stalled, recorder);
    ASSERT_TRUE(waitFor(*recorder, 3));
    EXPECT_EQ(recorder->mDone[2].mHandle, late);
    EXPECT_EQ(recorder->mDone[2].mStatus.toString(), "Request handle not found");
}

TEST_F(HttpRequestTest, StoppingCancelsWhatRunsAndRefusesWhatFollows)
{
    startAll();
    auto recorder = std::make_shared<Recorder>();
    const HttpOpHandle stalled = mRequest->requestGet(0, mServer->url("/stall?send=1&len=100"), options(), nullptr,
                                                      recorder);
    ASSERT_NE(stalled, nullptr);
    const HttpOpHandle stop = mRequest->requestStopThread(recorder);
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(waitFor(*recorder, 2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (HttpService::getState() != HttpService::STOPPED && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(HttpService::getState(), HttpService::STOPPED);
    EXPECT_TRUE(mRequest->update(0));
    std::map<HttpOpHandle, std::string> outcomes;
    for (const Completion& done : recorder->mDone)
        outcomes[done.mHandle] = done.mStatus.toString();
    EXPECT_EQ(outcomes[stalled], "Operation canceled");
    EXPECT_TRUE(outcomes.count(stop));

    EXPECT_EQ(mRequest->requestGet(0, mServer->url("/echo"), nullptr, nullptr, recorder), nullptr);
    EXPECT_EQ(mRequest->getStatus().toString(), "Services shutting down");
    EXPECT_EQ(mRequest->requestCancel(stalled, recorder), nullptr);
}

TEST_F(HttpRequestTest, ServiceSetupBeforeAndAfterTheStart)
{
    // Classes: 1 to 31, then none.
    for (policy_t expected = 1; expected < 32; ++expected)
        EXPECT_EQ(HttpRequest::createPolicyClass(), expected);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(HttpRequest::createPolicyClass(), HttpRequest::INVALID_POLICY_CLASS);

    const HttpStatus bad(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_OPTION_TYPE);
    struct Case
    {
        HttpRequest::EPolicyOption mOption;
        policy_t mClass;
        long mValue;
        bool mOk;
        long mReadBack;
    };
    const Case cases[] = {
        {HttpRequest::OPT_CONNECTIONS, 0, 1000, true, 256},
        {HttpRequest::OPT_CONNECTIONS, 0, 0, true, 1},
        {HttpRequest::OPT_CONNECTIONS_PER_HOST, 1, 20, true, 8},
        {HttpRequest::OPT_PIPELINE_DEPTH, HttpRequest::GLOBAL_POLICY_CLASS, 2, false, 0},
        {HttpRequest::OPT_CA_BUNDLE_FILE, 0, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        long value = -1;
        const HttpStatus status = HttpRequest::setStaticPolicyOption(c.mOption, c.mClass, c.mValue, &value);
        EXPECT_EQ(status.isSuccess(), c.mOk) << c.mOption;
        if (c.mOk)
            EXPECT_EQ(value, c.mReadBack) << c.mOption;
        else
            EXPECT_EQ(status, bad) << c.mOption;
    }
    std::string bundle;
    EXPECT_TRUE(HttpRequest::setStaticPolicyOption(HttpRequest::OPT_CA_BUNDLE_FILE, HttpRequest::GLOBAL_POLICY_CLASS,
                                                   std::string("/etc/ssl/certs/ca-certificates.crt"), &bundle));
    EXPECT_EQ(bundle, "/etc/ssl/certs/ca-certificates.crt");

    ASSERT_TRUE(HttpRequest::startThread());
    mRequest.emplace();
    EXPECT_EQ(HTTPStats::getInstance()->getRequestCount(), 1);
    EXPECT_EQ(HttpRequest::createPolicyClass(), 0u);
    long value = -1;
    EXPECT_EQ(HttpRequest::setStaticPolicyOption(HttpRequest::OPT_CONNECTIONS, 0, 4, &value).toString(),
              "Option is not dynamic and must be set early");
    EXPECT_EQ(value, -1);

    // Only long options can be changed while running.
    auto recorder = std::make_shared<Recorder>();
    for (HttpRequest::EPolicyOption option : {HttpRequest::OPT_CA_DIRECTORY, HttpRequest::OPT_PROXY_URL})
    {
        EXPECT_EQ(mRequest->setPolicyOption(option, HttpRequest::GLOBAL_POLICY_CLASS, 1, recorder), nullptr);
        EXPECT_EQ(mRequest->getStatus(), bad);
    }
    const HttpOpHandle depth = mRequest->setPolicyOption(HttpRequest::OPT_PIPELINE_DEPTH, 1, 4, recorder);
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(mRequest->getStatus().isSuccess());
    const HttpOpHandle wrongScope =
        mRequest->setPolicyOption(HttpRequest::OPT_PIPELINE_DEPTH, HttpRequest::GLOBAL_POLICY_CLASS, 4, recorder);
    ASSERT_NE(wrongScope, nullptr);
    ASSERT_TRUE(waitFor(*recorder, 2));
    EXPECT_EQ(recorder->mDone[0].mHandle, depth);
    EXPECT_TRUE(recorder->mDone[0].mStatus.isSuccess());
    EXPECT_EQ(recorder->mDone[1].mStatus, bad);
}

TEST_F(HttpRequestTest, UpdateWithALimitStopsAtItsDeadline)
{
    // A clock that moves only when a handler runs.
    static std::atomic<std::uint64_t> sMicros{1000000};
    static const ZyClockSource clock{[] { return sMicros.load(); }, [] { return std::uint64_t(1700000000000000ull); }};
    struct Ticking : Recorder
    {
        void onCompleted(HttpOpHandle handle, HttpResponse* response) override
        {
            Recorder::onCompleted(handle, response);
            sMicros += 1000;
        }
    };
    ASSERT_TRUE(HttpRequest::startThread());
    mRequest.emplace();
    EXPECT_TRUE(mRequest->update(0)); // nothing waiting
    EXPECT_TRUE(mRequest->update(1000));

    auto recorder = std::make_shared<Ticking>();
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(mRequest->requestCancel(reinterpret_cast<HttpOpHandle>(0x100 + i), recorder), nullptr);
    ASSERT_NE(mRequest->requestStopThread(recorder), nullptr);
    while (HttpService::getState() != HttpService::STOPPED)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    set_clock_source(&clock);
    EXPECT_TRUE(mRequest->update(1500)); // delivers at +0 and +1000, then the deadline has passed
    EXPECT_EQ(recorder->mDone.size(), 2u);
    EXPECT_TRUE(mRequest->update(0));
    set_clock_source(nullptr);
    EXPECT_EQ(recorder->mDone.size(), 5u);
}

TEST_F(HttpRequestTest, GlobalProxyCarriesEveryTransfer)
{
    // The loopback server answers as the proxy: the request line names the origin.
    mServer.emplace(ZyTestServer::pythonTool("http_test_server.py"));
    ASSERT_TRUE(mServer->started());
    std::string proxy;
    ASSERT_TRUE(HttpRequest::setStaticPolicyOption(HttpRequest::OPT_PROXY_URL, HttpRequest::GLOBAL_POLICY_CLASS,
                                                   mServer->url(""), &proxy));
    EXPECT_EQ(proxy, mServer->url(""));
    ASSERT_TRUE(HttpRequest::startThread());
    mRequest.emplace();
    auto recorder = std::make_shared<Recorder>();
    ASSERT_NE(mRequest->requestGet(0, "http://origin.invalid/echo", options(), nullptr, recorder), nullptr);
    ASSERT_TRUE(waitFor(*recorder, 1));
    EXPECT_EQ(recorder->mDone[0].mStatus, HttpStatus(200));
    EXPECT_EQ(recorder->mDone[0].mBody.rfind("GET http://origin.invalid/echo\n", 0), 0u) << recorder->mDone[0].mBody;
}

TEST_F(HttpRequestTest, HeadersOnlyRequestGetsHeadersAndNoBody)
{
    startAll();
    auto opts = options();
    opts->setHeadersOnly(true);
    auto recorder = std::make_shared<Recorder>();
    ASSERT_NE(mRequest->requestGet(0, mServer->url("/large?size=5000"), opts, nullptr, recorder), nullptr);
    ASSERT_TRUE(waitFor(*recorder, 1));
    const Completion& done = recorder->mDone[0];
    EXPECT_EQ(done.mStatus, HttpStatus(200));
    EXPECT_TRUE(done.mBody.empty());
    EXPECT_EQ(done.mHeaders.at("content-length"), "5000");
}

TEST_F(HttpRequestTest, TraceLinesCarryNoCredentials)
{
    long level = 0;
    ASSERT_TRUE(HttpRequest::setStaticPolicyOption(HttpRequest::OPT_TRACE_LEVEL, HttpRequest::GLOBAL_POLICY_CLASS, 2,
                                                   &level));
    ASSERT_EQ(level, 2);
    startAll();
    auto headers = std::make_shared<HttpHeaders>();
    headers->append("Authorization", "Bearer very-secret-token");
    headers->append("Cookie", "session=hidden-session-id");
    auto recorder = std::make_shared<Recorder>();
    ASSERT_NE(mRequest->requestGet(0, mServer->url("/echo"), options(), headers, recorder), nullptr);
    ASSERT_TRUE(waitFor(*recorder, 1));
    ASSERT_NE(mRequest->requestGet(0, mServer->url("/cookie"), options(), nullptr, recorder), nullptr);
    ASSERT_TRUE(waitFor(*recorder, 2));
    // The server saw the credentials; the log did not.
    EXPECT_NE(recorder->mDone[0].mBody.find("Authorization: Bearer very-secret-token"), std::string::npos);
    EXPECT_EQ(recorder->mDone[1].mStatus, HttpStatus(200));
    EXPECT_TRUE(logged("Type:  HEADEROUT"));
    EXPECT_TRUE(logged("Authorization: <redacted>"));
    EXPECT_TRUE(logged("TRACE, RequestComplete"));
    for (const char* secret : {"very-secret-token", "hidden-session-id", "server-cookie-value"})
        EXPECT_FALSE(logged(secret)) << secret;
}

// Easy handles are reused from request to request: a cookie one reply set must not ride along
// with a later request, whoever makes it.
TEST_F(HttpRequestTest, CookiesDoNotCarryOverToTheNextRequest)
{
    startAll();
    auto recorder = std::make_shared<Recorder>();
    // The first handle ever freed becomes the cache's template; the ones after it are reused.
    const char* const paths[] = {"/echo", "/cookie", "/echo", "/cookie", "/echo"};
    for (std::size_t i = 0; i < std::size(paths); ++i)
    {
        ASSERT_NE(mRequest->requestGet(0, mServer->url(paths[i]), options(), nullptr, recorder), nullptr);
        ASSERT_TRUE(waitFor(*recorder, i + 1));
        EXPECT_EQ(recorder->mDone[i].mStatus, HttpStatus(200)) << i;
    }
    for (std::size_t i : {2u, 4u})
        EXPECT_EQ(recorder->mDone[i].mBody.find("server-cookie-value"), std::string::npos)
            << i << ": " << recorder->mDone[i].mBody;
}

TEST_F(HttpRequestTest, RequestObjectsOutliveNothingTheyStarted)
{
    startAll();
    // A request object dropped while its request runs: the reply finds no one, and nothing leaks.
    {
        HttpRequest shortLived;
        auto recorder = std::make_shared<Recorder>();
        ASSERT_NE(shortLived.requestGet(0, mServer->url("/slow?ms=50"), options(), nullptr, recorder), nullptr);
    }
    auto recorder = std::make_shared<Recorder>();
    ASSERT_NE(mRequest->requestGet(0, mServer->url("/slow?ms=200"), options(), nullptr, recorder), nullptr);
    ASSERT_TRUE(waitFor(*recorder, 1));
    EXPECT_EQ(recorder->mDone[0].mStatus, HttpStatus(200));
}
} // namespace
