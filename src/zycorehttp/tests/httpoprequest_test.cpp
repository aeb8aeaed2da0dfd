// The HTTP request operation without a network: what setup takes from the options, the header
// lines and timeouts a transfer is prepared with, libcurl's callbacks fed by hand (reply
// headers, Content-Range, Retry-After, upload seeks and reads, trace lines), the final range
// check and the response handed to the handler.
#include "_httplibcurl.h"
#include "_httpoprequest.h"
#include "_httppolicy.h"
#include "_httpreplyqueue.h"
#include "_httprequestqueue.h"
#include "_httpservice.h"
#include "bufferarray.h"
#include "httpresponse.h"
#include "httpstats.h"
#include "zyerror.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ZyCore;

const HttpStatus kBadRange(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_CONTENT_RANGE);

BufferArray* makeBody(const std::string& text)
{
    BufferArray* body = new BufferArray();
    EXPECT_EQ(body->append(text.data(), text.size()), text.size());
    return body;
}

std::vector<std::string> slistLines(const curl_slist* list)
{
    std::vector<std::string> lines;
    for (; list; list = list->next)
        lines.emplace_back(list->data);
    return lines;
}

// Feeds raw header lines to the header callback as libcurl would.
void feedHeaders(const HttpOpRequest::ptr_t& op, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
    {
        std::string copy = line;
        EXPECT_EQ(HttpOpRequest::headerCallback(copy.data(), 1, copy.size(), op->getHandle()), copy.size());
    }
}

TEST(HttpOpRequestSetup, OptionsBecomeFlagsLimitsAndBackOff)
{
    struct Case
    {
        unsigned int mRetries;
        std::uint64_t mMin;
        std::uint64_t mMax;
        bool mWantHeaders;
        bool mRetryAfter;
        int mLimit;
        std::uint64_t mExpectMin;
        std::uint64_t mExpectMax;
        std::uint32_t mFlags;
    };
    const Case cases[] = {
        {5, 1000000, 50000006, false, true, 5, 1000000, 20000000, HttpOpRequest::PF_USE_RETRY_AFTER},
        {500, 1000000, 2000000, true, false, 100, 1000000, 2000000, HttpOpRequest::PF_SAVE_HEADERS},
        {3, 5000000, 2000000, false, false, 3, 5000000, 5000000, 0},   // maximum below the minimum
        {0, 30000000, 40000000, true, true, 0, 20000000, 20000000,
         HttpOpRequest::PF_SAVE_HEADERS | HttpOpRequest::PF_USE_RETRY_AFTER},
    };
    for (const Case& c : cases)
    {
        auto options = std::make_shared<HttpOptions>();
        options->setRetries(c.mRetries);
        options->setMinBackoff(c.mMin);
        options->setMaxBackoff(c.mMax);
        options->setWantHeaders(c.mWantHeaders);
        options->setUseRetryAfter(c.mRetryAfter);
        auto op = std::make_shared<HttpOpRequest>();
        ASSERT_TRUE(op->setupGet(3, "http://127.0.0.1/x", options, nullptr));
        EXPECT_EQ(op->mReqPolicy, 3u);
        EXPECT_EQ(op->mPolicyRetryLimit, c.mLimit) << c.mRetries;
        EXPECT_EQ(op->mPolicyMinRetryBackoff, c.mExpectMin) << c.mRetries;
        EXPECT_EQ(op->mPolicyMaxRetryBackoff, c.mExpectMax) << c.mRetries;
        EXPECT_EQ(op->mProcFlags, c.mFlags) << c.mRetries;
    }

    // Only a real range asks for the Content-Range scan.
    auto whole = std::make_shared<HttpOpRequest>();
    ASSERT_TRUE(whole->setupGetByteRange(0, "http://127.0.0.1/x", 0, 0, nullptr, nullptr));
    EXPECT_EQ(whole->mProcFlags, 0u);
    auto part = std::make_shared<HttpOpRequest>();
    ASSERT_TRUE(part->setupGetByteRange(0, "http://127.0.0.1/x", 100, 0, nullptr, nullptr));
    EXPECT_EQ(part->mProcFlags, HttpOpRequest::PF_SCAN_RANGE_HEADER);
}

TEST(HttpOpRequestSetup, BodyIsSharedByReference)
{
    BufferArray* body = makeBody("abc");
    {
        auto op = std::make_shared<HttpOpRequest>();
        ASSERT_TRUE(op->setupPost(0, "http://127.0.0.1/x", body, nullptr, nullptr));
        EXPECT_EQ(body->getRefCount(), 2);
        EXPECT_EQ(op->mReqMethod, HttpOpRequest::HOR_POST);
    }
    EXPECT_EQ(body->getRefCount(), 1);
    body->release();
}

TEST(HttpOpRequestSetup, TimeoutsAreCappedAndDoubledWhenPipelined)
{
    struct Case
    {
        bool mOptions;
        unsigned int mTimeout;
        unsigned int mTransfer;
        bool mPipelined;
        long mConnect;
        long mWhole;
    };
    const Case cases[] = {
        {false, 0, 0, false, 30, 30},     // no options: 30 s for both
        {true, 3601, 0, false, 3600, 3600},
        {true, 10, 60, true, 10, 120},
        {true, 10, 0, true, 10, 20},
        {true, 10, 5000, false, 10, 3600},
    };
    for (const Case& c : cases)
    {
        auto options = std::make_shared<HttpOptions>();
        options->setTimeout(c.mTimeout);
        options->setTransferTimeout(c.mTransfer);
        long connect = -1;
        long whole = -1;
        HttpOpRequest::transferTimeouts(c.mOptions ? options.get() : nullptr, c.mPipelined, connect, whole);
        EXPECT_EQ(connect, c.mConnect) << c.mTimeout << "/" << c.mTransfer;
        EXPECT_EQ(whole, c.mWhole) << c.mTimeout << "/" << c.mTransfer;
    }
}

TEST(HttpOpRequestCallbacks, ReplyHeaderLines)
{
    ZyLogCapture log;
    struct Case
    {
        const char* mName;
        std::vector<std::string> mLines;
        std::vector<std::pair<std::string, std::string>> mHeaders;
        std::size_t mOffset, mLength, mFull;
        int mRetryAfter;
        bool mBadRange;
    };
    const std::string longValue(1000, 'v');
    const Case cases[] = {
        {"range", {"Content-Range: bytes 100-149/1000\r\n"}, {{"content-range", "bytes 100-149/1000"}}, 100, 50, 1000, 0, false},
        {"open total", {"Content-Range: bytes 0-99/*\r\n"}, {{"content-range", "bytes 0-99/*"}}, 0, 100, 0, 0, false},
        {"reversed", {"Content-Range: bytes 50-10/100\r\n"}, {{"content-range", "bytes 50-10/100"}}, 0, 0, 0, 0, true},
        {"past total", {"Content-Range: bytes 0-100/100\r\n"}, {{"content-range", "bytes 0-100/100"}}, 0, 0, 0, 0, true},
        {"odd unit", {"Content-Range: items 0-1/2\r\n"}, {{"content-range", "items 0-1/2"}}, 0, 0, 0, 0, false},
        {"retry after", {"Retry-After: 120\r\n"}, {{"retry-after", "120"}}, 0, 0, 0, 120, false},
        {"retry zero", {"Retry-After: 0\r\n"}, {{"retry-after", "0"}}, 0, 0, 0, 0, false},
        {"retry unit", {"Retry-After: 12s\r\n"}, {{"retry-after", "12s"}}, 0, 0, 0, 0, false},
        {"retry date", {"Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n"},
         {{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}}, 0, 0, 0, 0, false},
        {"spaces", {"X-Thing:   value\r\n"}, {{"x-thing", "value"}}, 0, 0, 0, 0, false},
        {"no colon", {"  NoColonHere\n"}, {{"NoColonHere", ""}}, 0, 0, 0, 0, false},
        {"empty name", {" \t: nothing\r\n", "\r\n"}, {}, 0, 0, 0, 0, false},
        {"long line", {"X-Long: " + longValue + "\r\n"}, {{"x-long", longValue}}, 0, 0, 0, 0, false},
        {"redirect",
         {"HTTP/1.1 302 Found\r\n", "Retry-After: 5\r\n", "Content-Range: bytes 0-9/10\r\n", "X-A: 1\r\n",
          "HTTP/1.1 200 OK\r\n", "X-B: 2\r\n"},
         {{"x-b", "2"}}, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        auto op = std::make_shared<HttpOpRequest>();
        op->mProcFlags = HttpOpRequest::PF_SAVE_HEADERS | HttpOpRequest::PF_SCAN_RANGE_HEADER |
                         HttpOpRequest::PF_USE_RETRY_AFTER;
        feedHeaders(op, c.mLines);
        std::vector<std::pair<std::string, std::string>> got;
        if (op->mReplyHeaders)
            got.assign(op->mReplyHeaders->begin(), op->mReplyHeaders->end());
        EXPECT_EQ(got, c.mHeaders) << c.mName;
        EXPECT_EQ(op->mReplyOffset, c.mOffset) << c.mName;
        EXPECT_EQ(op->mReplyLength, c.mLength) << c.mName;
        EXPECT_EQ(op->mReplyFullLength, c.mFull) << c.mName;
        EXPECT_EQ(op->mReplyRetryAfter, c.mRetryAfter) << c.mName;
        EXPECT_EQ(op->mStatus == kBadRange, c.mBadRange) << c.mName;
        EXPECT_EQ(op->mStatus.isSuccess(), !c.mBadRange) << c.mName;
    }

    // The odd header is reported once per process, quoted as received.
    auto again = std::make_shared<HttpOpRequest>();
    again->mProcFlags = HttpOpRequest::PF_SCAN_RANGE_HEADER;
    feedHeaders(again, {"Content-Range: items 0-1/2\r\n"});
    EXPECT_EQ(log.count("Problem parsing odd Content-Range header:  'Content-Range: items 0-1/2'.  Ignoring."), 1);
}

TEST(HttpOpRequestCallbacks, FlagsChooseWhatIsKept)
{
    auto op = std::make_shared<HttpOpRequest>();
    feedHeaders(op, {"Content-Range: bytes 100-149/1000\r\n", "Retry-After: 7\r\n", "X-A: 1\r\n"});
    EXPECT_EQ(op->mReplyHeaders, nullptr);
    EXPECT_EQ(op->mReplyLength, 0u);
    EXPECT_EQ(op->mReplyRetryAfter, 0);
}

TEST(HttpOpRequestCallbacks, UploadSeeksStayInsideTheBody)
{
    ZyLogCapture log;
    auto op = std::make_shared<HttpOpRequest>();
    BufferArray* body = makeBody("0123456789");
    ASSERT_TRUE(op->setupPut(0, "http://127.0.0.1/x", body, nullptr, nullptr));
    body->release();
    struct Case
    {
        curl_off_t mOffset;
        int mOrigin;
        int mResult;
        std::size_t mPos; // position afterwards
    };
    const Case cases[] = {
        {3, SEEK_SET, CURL_SEEKFUNC_OK, 3},   {10, SEEK_SET, CURL_SEEKFUNC_CANTSEEK, 3},
        {-1, SEEK_SET, CURL_SEEKFUNC_CANTSEEK, 3}, {2, SEEK_CUR, CURL_SEEKFUNC_OK, 5},
        {-1, SEEK_END, CURL_SEEKFUNC_OK, 9},  {0, SEEK_END, CURL_SEEKFUNC_CANTSEEK, 9},
        {0, SEEK_SET, CURL_SEEKFUNC_OK, 0},   {1, 7, CURL_SEEKFUNC_CANTSEEK, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HttpOpRequest::seekCallback(op->getHandle(), c.mOffset, c.mOrigin), c.mResult)
            << c.mOffset << "/" << c.mOrigin;
        EXPECT_EQ(op->mCurlBodyPos, c.mPos) << c.mOffset << "/" << c.mOrigin;
    }
    EXPECT_EQ(log.count("Attempt to seek to position outside post body."), 3);

    // Reads continue from the position and end with the body.
    char buffer[8] = {};
    op->mCurlBodyPos = 6;
    EXPECT_EQ(HttpOpRequest::readCallback(buffer, 1, sizeof(buffer), op->getHandle()), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(HttpOpRequest::readCallback(buffer, 1, sizeof(buffer), op->getHandle()), 0u);
    op->mCurlBodyPos = 11;
    EXPECT_EQ(HttpOpRequest::readCallback(buffer, 1, sizeof(buffer), op->getHandle()), 0u);
    EXPECT_EQ(log.count("Request body position beyond body size.  Truncating request body."), 1);

    // Without a body there is nothing to send and any seek is harmless.
    auto empty = std::make_shared<HttpOpRequest>();
    EXPECT_EQ(HttpOpRequest::seekCallback(empty->getHandle(), 5, SEEK_SET), CURL_SEEKFUNC_OK);
    EXPECT_EQ(HttpOpRequest::readCallback(buffer, 1, sizeof(buffer), empty->getHandle()), 0u);
}

TEST(HttpOpRequestCallbacks, TraceLinesHideSecretsAndBoundTheirText)
{
    ZyLogCapture log;
    auto op = std::make_shared<HttpOpRequest>();
    op->mTracing = 2;
    std::string out = "GET /x HTTP/1.1\r\nAuthorization: Bearer s3cret-token\r\ncookie: session=abc123\r\n"
                      "Proxy-Authorization: Basic cHJveHk=\r\nX-Plain: visible\r\n\r\n";
    std::string in = "HTTP/1.1 200 OK\r\nSet-Cookie: id=zzz999\r\n\r\n";
    std::string data = "ab\ncd";
    std::string text(300, 'x');
    std::string cookieText = "Added cookie id=\"zzz999\" for domain 127.0.0.1, path /, expire 0\n";
    EXPECT_EQ(HttpOpRequest::debugCallback(nullptr, CURLINFO_HEADER_OUT, out.data(), out.size(), op->getHandle()), 0);
    EXPECT_EQ(HttpOpRequest::debugCallback(nullptr, CURLINFO_HEADER_IN, in.data(), in.size(), op->getHandle()), 0);
    EXPECT_EQ(HttpOpRequest::debugCallback(nullptr, CURLINFO_DATA_IN, data.data(), data.size(), op->getHandle()), 0);
    EXPECT_EQ(HttpOpRequest::debugCallback(nullptr, CURLINFO_TEXT, text.data(), text.size(), op->getHandle()), 0);
    EXPECT_EQ(HttpOpRequest::debugCallback(nullptr, CURLINFO_TEXT, cookieText.data(), cookieText.size(),
                                           op->getHandle()),
              0);
    EXPECT_EQ(HttpOpRequest::debugCallback(nullptr, CURLINFO_SSL_DATA_IN, data.data(), data.size(), op->getHandle()), 0);
    op->mTracing = 3;
    EXPECT_EQ(HttpOpRequest::debugCallback(nullptr, CURLINFO_DATA_OUT, data.data(), data.size(), op->getHandle()), 0);

    for (const char* secret : {"s3cret-token", "session=abc123", "cHJveHk=", "zzz999"})
        EXPECT_EQ(log.count(secret), 0) << secret;
    EXPECT_EQ(log.count("Type:  HEADEROUT, Data:  GET /x HTTP/1.1  Authorization: <redacted>  cookie: <redacted>  "
                        "Proxy-Authorization: <redacted>  X-Plain: visible"),
              1);
    EXPECT_EQ(log.count("Type:  HEADERIN, Data:  HTTP/1.1 200 OK  Set-Cookie: <redacted>"), 1);
    EXPECT_EQ(log.count("Type:  DATAIN, Data:  5 Bytes"), 1);
    EXPECT_EQ(log.count("Type:  DATAOUT, Data:  ab%0Acd"), 1);
    EXPECT_EQ(log.count("Type:  TEXT, Data:  " + std::string(200, 'x')), 1);
    EXPECT_EQ(log.count(std::string(201, 'x')), 0);
    EXPECT_EQ(log.count("Type:  TEXT, Data:  <cookie details redacted>"), 1);
    EXPECT_EQ(log.count("TRACE, LibcurlDebug"), 6); // the TLS data logs nothing
}

TEST(HttpOpRequestCallbacks, CertificateCheckReplacesTheChainCheck)
{
    struct Case
    {
        bool mVerifyPeer;
        HttpStatus mVerdict;
        int mMode;
        int mResult;
    };
    const Case cases[] = {
        {true, HttpStatus(), SSL_VERIFY_PEER, 1},
        {false, HttpStatus(), SSL_VERIFY_NONE, 1},
        {true, HttpStatus(HttpStatus::STATUS_TYPE_CURL_EASY, CURLE_PEER_FAILED_VERIFICATION), SSL_VERIFY_PEER, 0},
    };
    for (const Case& c : cases)
    {
        auto options = std::make_shared<HttpOptions>();
        options->setSSLVerifyPeer(c.mVerifyPeer);
        auto op = std::make_shared<HttpOpRequest>();
        ASSERT_TRUE(op->setupGet(0, "https://127.0.0.1/secure", options, nullptr));
        std::string seenUrl;
        void* seenContext = nullptr;
        op->mCallbackSSLVerify = [&](const std::string& url, const HttpHandler::ptr_t&, void* context)
        {
            seenUrl = url;
            seenContext = context;
            return c.mVerdict;
        };
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(HttpOpRequest::curlSslCtxCallback(nullptr, ctx, op->getHandle()), CURLE_OK);
        EXPECT_EQ(SSL_CTX_get_verify_mode(ctx), c.mMode);
        SSL_CTX_free(ctx);

        auto* storeContext = reinterpret_cast<x509_store_ctx_st*>(&seenContext); // only passed through
        EXPECT_EQ(HttpOpRequest::sslCertVerifyCallback(storeContext, op->getHandle()), c.mResult);
        EXPECT_EQ(seenUrl, "https://127.0.0.1/secure");
        EXPECT_EQ(seenContext, static_cast<void*>(storeContext));
        EXPECT_EQ(op->mStatus, c.mVerdict);
    }
}

// A service with its policy and transport, not started: enough to prepare transfers.
class PreparedRequest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        HttpRequestQueue::init();
        HttpService::init(HttpRequestQueue::sInstance);
        HTTPStats::createInstance();
    }
    void TearDown() override
    {
        HttpService::term();
        HttpRequestQueue::term();
        HTTPStats::deleteSingleton();
        ZyLogTest::TearDown();
    }
    HttpService& service() { return *HttpService::instanceOf(); }
};

TEST_F(PreparedRequest, HeaderLinesFollowTheMethodAndRange)
{
    auto headers = std::make_shared<HttpHeaders>();
    headers->append("X-Custom", "one");
    struct Case
    {
        HttpOpRequest::EMethod mMethod;
        std::size_t mOffset, mLength;
        std::vector<std::string> mLines;
    };
    const std::vector<std::string> tail{"Pragma:", "X-Custom: one"};
    const Case cases[] = {
        {HttpOpRequest::HOR_GET, 100, 50, {"Connection: keep-alive", "Keep-alive: 300", "Range: bytes=100-149", "Pragma:", "X-Custom: one"}},
        {HttpOpRequest::HOR_GET, 100, 0, {"Connection: keep-alive", "Keep-alive: 300", "Range: bytes=100-", "Pragma:", "X-Custom: one"}},
        {HttpOpRequest::HOR_GET, 0, 0, {"Connection: keep-alive", "Keep-alive: 300", "Pragma:", "X-Custom: one"}},
        {HttpOpRequest::HOR_POST, 100, 50, {"Expect:", "Connection: keep-alive", "Keep-alive: 300", "Pragma:", "X-Custom: one"}},
        {HttpOpRequest::HOR_PUT, 0, 0, {"Expect:", "Connection: keep-alive", "Keep-alive: 300", "Pragma:", "X-Custom: one"}},
        {HttpOpRequest::HOR_PATCH, 0, 0, {"Expect:", "Connection: keep-alive", "Keep-alive: 300", "Pragma:", "X-Custom: one"}},
        {HttpOpRequest::HOR_DELETE, 0, 0, {"Connection: keep-alive", "Keep-alive: 300", "Pragma:", "X-Custom: one"}},
    };
    for (const Case& c : cases)
    {
        auto op = std::make_shared<HttpOpRequest>();
        ASSERT_TRUE(op->setupGetByteRange(0, "http://127.0.0.1:9/x", c.mOffset, c.mLength, nullptr, headers));
        op->mReqMethod = c.mMethod; // a POST never carries a range, whatever the fields say
        ASSERT_TRUE(op->prepareRequest(&service()));
        EXPECT_EQ(slistLines(op->mCurlHeaders), c.mLines) << HttpOpRequest::methodName(c.mMethod);
        EXPECT_NE(op->mCurlHandle, nullptr);
        service().getTransport().getHandleCache().freeHandle(op->mCurlHandle);
        op->mCurlHandle = nullptr;
    }
}

TEST_F(PreparedRequest, PreparationStartsEachAttemptAfresh)
{
    auto op = std::make_shared<HttpOpRequest>();
    ASSERT_TRUE(op->setupGet(0, "http://127.0.0.1:9/x", nullptr, nullptr));
    op->mStatus = HttpStatus(503);
    op->mReplyBody = makeBody("old");
    op->mReplyOffset = 1;
    op->mReplyLength = 2;
    op->mReplyFullLength = 3;
    op->mReplyConType = "text/plain";
    op->mReplyHeaders = std::make_shared<HttpHeaders>();
    op->mTransferStats.mSizeDownload = 5;
    ASSERT_TRUE(op->prepareRequest(&service()));
    EXPECT_TRUE(op->mStatus.isSuccess());
    EXPECT_EQ(op->mReplyBody, nullptr);
    EXPECT_EQ(op->mReplyOffset + op->mReplyLength + op->mReplyFullLength, 0u);
    EXPECT_TRUE(op->mReplyConType.empty());
    EXPECT_EQ(op->mReplyHeaders, nullptr);
    EXPECT_EQ(op->mTransferStats.mSizeDownload, 0.0);
    EXPECT_EQ(op->mCurlService, &service());
}

TEST(HttpOpRequestResult, BodyMustMatchItsAnnouncedRange)
{
    struct Case
    {
        const char* mBody; // null: no body at all
        std::size_t mRangeLength;
        bool mBad;
    };
    const Case cases[] = {
        {"12345678", 10, true},
        {"1234567890", 10, false},
        {nullptr, 10, false}, // a HEAD has no body to compare
        {"12345678", 0, false},
    };
    for (const Case& c : cases)
    {
        auto replies = std::make_shared<HttpReplyQueue>();
        auto op = std::make_shared<HttpOpRequest>();
        op->setReplyPath(replies, nullptr);
        op->mStatus = HttpStatus(206);
        op->mReplyLength = c.mRangeLength;
        if (c.mBody)
            op->mReplyBody = makeBody(c.mBody);
        op->stageFromActive(nullptr);
        EXPECT_EQ(op->mStatus == kBadRange, c.mBad) << (c.mBody ? c.mBody : "(none)") << "/" << c.mRangeLength;
        EXPECT_EQ(replies->size(), 1u);
        replies->close();
    }
}

TEST(HttpOpRequestResult, CancelEndsTheRequestWithItsOwnStatus)
{
    auto replies = std::make_shared<HttpReplyQueue>();
    auto op = std::make_shared<HttpOpRequest>();
    op->setReplyPath(replies, nullptr);
    EXPECT_TRUE(op->cancel().isSuccess());
    EXPECT_EQ(op->mStatus.toString(), "Operation canceled");
    EXPECT_EQ(replies->fetchOp(), op);
}

struct KeepingHandler : HttpHandler
{
    void onCompleted(HttpOpHandle handle, HttpResponse* response) override
    {
        mHandle = handle;
        if (mKeep)
        {
            response->addRef();
            mKept = response;
        }
        mBodyRefsDuringCall = response->getBody() ? response->getBody()->getRefCount() : 0;
        mMethod = response->getRequestMethod();
        mUrl = response->getRequestURL();
        response->getRange(&mOffset, &mLength, &mFull);
        response->getRetries(&mRetries, &mRetries503);
        mType = response->getContentType();
        mStatus = response->getStatus();
        mHeaders = response->getHeaders();
        mStats = response->getTransferStats();
    }
    bool mKeep = false;
    HttpResponse* mKept = nullptr;
    HttpOpHandle mHandle = nullptr;
    int mBodyRefsDuringCall = 0;
    std::string mMethod, mUrl, mType;
    unsigned int mOffset = 0, mLength = 0, mFull = 0, mRetries = 0, mRetries503 = 0;
    HttpStatus mStatus;
    HttpHeaders::ptr_t mHeaders;
    HttpResponse::TransferStats::ptr_t mStats;
};

TEST(HttpOpRequestResult, ResponseCarriesTheResultAndLivesForTheCall)
{
    for (bool keep : {false, true})
    {
        auto handler = std::make_shared<KeepingHandler>();
        handler->mKeep = keep;
        auto op = std::make_shared<HttpOpRequest>();
        op->setReplyPath(nullptr, handler);
        ASSERT_TRUE(op->setupGetByteRange(0, "http://127.0.0.1/r", 100, 50, nullptr, nullptr));
        BufferArray* body = makeBody("payload");
        op->mReplyBody = body;
        body->addRef(); // the test's own look at it
        op->mStatus = HttpStatus(206);
        op->mReplyOffset = 100;
        op->mReplyLength = 50;
        op->mReplyFullLength = 1000;
        op->mReplyConType = "application/octet-stream";
        op->mReplyHeaders = std::make_shared<HttpHeaders>();
        op->mPolicyRetries = 2;
        op->mPolicy503Retries = 1;
        op->mTransferStats.mSizeDownload = 7;

        op->visitNotifier(nullptr);
        EXPECT_EQ(handler->mHandle, op->getHandle());
        EXPECT_EQ(handler->mBodyRefsDuringCall, 3); // the test, the operation and the response
        EXPECT_EQ(body->getRefCount(), keep ? 3 : 2);
        EXPECT_EQ(handler->mMethod, "GET");
        EXPECT_EQ(handler->mUrl, "http://127.0.0.1/r");
        EXPECT_EQ(handler->mOffset, 100u);
        EXPECT_EQ(handler->mLength, 50u);
        EXPECT_EQ(handler->mFull, 1000u);
        EXPECT_EQ(handler->mRetries, 2u);
        EXPECT_EQ(handler->mRetries503, 1u);
        EXPECT_EQ(handler->mType, "application/octet-stream");
        EXPECT_EQ(handler->mStatus, HttpStatus(206));
        EXPECT_EQ(handler->mHeaders, op->mReplyHeaders);
        ASSERT_NE(handler->mStats, nullptr);
        EXPECT_EQ(handler->mStats->mSizeDownload, 7.0);
        if (handler->mKept)
            handler->mKept->release();
        op.reset();
        EXPECT_EQ(body->getRefCount(), 1);
        body->release();
    }
}

TEST(HttpOpRequestResult, MethodNames)
{
    const std::pair<int, const char*> cases[] = {
        {HttpOpRequest::HOR_GET, "GET"},     {HttpOpRequest::HOR_POST, "POST"},   {HttpOpRequest::HOR_PUT, "PUT"},
        {HttpOpRequest::HOR_DELETE, "DELETE"}, {HttpOpRequest::HOR_PATCH, "PATCH"}, {HttpOpRequest::HOR_COPY, "COPY"},
        {HttpOpRequest::HOR_MOVE, "MOVE"},   {7, "UNKNOWN"},                      {-1, "UNKNOWN"},
    };
    for (const auto& [method, name] : cases)
        EXPECT_STREQ(HttpOpRequest::methodName(method), name);
}
} // namespace
