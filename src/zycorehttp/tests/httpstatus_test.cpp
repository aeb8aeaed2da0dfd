// HTTP value types: status texts, terse and packed forms, retryability; header lookups;
// option defaults; responses holding their bodies; the reference count's misuse checks.
#include "bufferarray.h"
#include "httpheaders.h"
#include "httpoptions.h"
#include "httpresponse.h"
#include "httpstatus.h"
#include "zyerror.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <thread>
#include <vector>

namespace
{
using namespace ZyCore;

HttpStatus core(int code)
{
    return HttpStatus(HttpStatus::STATUS_TYPE_CORE, static_cast<std::int16_t>(code));
}
HttpStatus easy(int code)
{
    return HttpStatus(HttpStatus::STATUS_TYPE_CURL_EASY, static_cast<std::int16_t>(code));
}

TEST(HttpStatus, TextsAndForms)
{
    struct Case
    {
        HttpStatus mStatus;
        bool mSuccess;
        std::string mText;
        std::string mTerse;
        std::string mHex;
        bool mRetryable;
    };
    const Case cases[] = {
        {HttpStatus(), true, "", "Core_0", "00020000", false},
        {HttpStatus(206), true, "", "Http_206", "00ce0000", false},
        {HttpStatus(200), true, "", "Http_200", "00c80000", false},
        {HttpStatus(404), false, "Not Found", "Http_404", "01940001", false},
        {HttpStatus(418), false, "Unknown error", "Http_418", "01a20001", false},
        {HttpStatus(306), false, "Unknown error", "Http_306", "01320001", false},
        {HttpStatus(499), false, "Quorin Catch-All", "Http_499", "01f30001", true},
        {HttpStatus(499, "Proxy died"), false, "Proxy died", "Http_499", "01f30001", true},
        {HttpStatus(404, "ignored"), false, "Not Found", "Http_404", "01940001", false},
        {HttpStatus(498), false, "Unknown error", "Http_498", "01f20001", false},
        {HttpStatus(500), false, "Internal Server Error", "Http_500", "01f40001", true},
        {HttpStatus(503), false, "Service Unavailable", "Http_503", "01f70001", true},
        {HttpStatus(599), false, "Unknown error", "Http_599", "02570001", true},
        {HttpStatus(600), false, "Unknown error", "Http_600", "02580001", false},
        {HttpStatus(1000, 1), false, "Unknown error", "Unknown_1", "03e80001", false},
        {HttpStatus(99, 7), false, "Unknown error", "Unknown_7", "00630007", false},
        {HttpStatus(1000, 0), true, "", "Unknown_0", "03e80000", false},
        {core(CORE_OP_CANCELED), false, "Operation canceled", "Core_3", "00020003", false},
        {core(CORE_SHUTTING_DOWN), false, "Services shutting down", "Core_2", "00020002", false},
        {core(CORE_BAD_CONTENT_RANGE), false, "Invalid Content-Range header encountered", "Core_4", "00020004", true},
        {core(CORE_BAD_HTTP_STATUS), false, "Invalid HTTP status code received from server", "Core_9", "00020009", true},
        {core(CORE_NO_RESOURCE), false, "Could not allocate required resource", "Core_10", "0002000a", false},
        {core(11), false, "Unknown error", "Core_11", "0002000b", false},
        {core(-1), false, "Unknown error", "Core_65535", "ffffffff", false},
        {easy(CURLE_OPERATION_TIMEDOUT), false, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), "Easy_28", "0000001c", true},
        {easy(CURLE_COULDNT_CONNECT), false, curl_easy_strerror(CURLE_COULDNT_CONNECT), "Easy_7", "00000007", true},
        {easy(CURLE_PEER_FAILED_VERIFICATION), false, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), "Easy_60", "0000003c", false},
        {HttpStatus(HttpStatus::STATUS_TYPE_CURL_MULTI, CURLM_OUT_OF_MEMORY), false,
         curl_multi_strerror(CURLM_OUT_OF_MEMORY), "Multi_3", "00010003", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mTerse);
        EXPECT_EQ(c.mStatus.isSuccess(), c.mSuccess);
        EXPECT_EQ(c.mStatus.toString(), c.mText);
        EXPECT_EQ(c.mStatus.toTerseString(), c.mTerse);
        EXPECT_EQ(c.mStatus.toHex(), c.mHex);
        EXPECT_EQ(c.mStatus.isRetryable(), c.mRetryable);
    }
}

TEST(HttpStatus, RetryableLibcurlCodes)
{
    const int retryable[] = {5, 6, 7, 18, 25, 28, 34, 55, 56};
    for (int code = 1; code < 100; ++code)
    {
        const bool expected = std::find(std::begin(retryable), std::end(retryable), code) != std::end(retryable);
        EXPECT_EQ(easy(code).isRetryable(), expected) << code;
    }
}

TEST(HttpStatus, CopiesShareTheirDetailsAndCompareByTypeAndCode)
{
    HttpStatus first(499);
    HttpStatus copy = first;
    copy.setMessage("shared");
    EXPECT_EQ(first.getMessage(), "shared");
    EXPECT_EQ(first.toString(), "shared");

    HttpStatus other(499, "different");
    EXPECT_EQ(first, other);
    EXPECT_NE(HttpStatus(503), HttpStatus(502));
    EXPECT_NE(core(3), easy(3));
    EXPECT_EQ(static_cast<unsigned int>(HttpStatus(404)), 0x01940001u);
}

// A plain success carries no details record until it is copied or changed; from then on it
// must share like any other status, also when several threads copy it at once.
TEST(HttpStatus, PlainSuccessSharesOnceCopiedOrAssigned)
{
    HttpStatus plain;
    HttpStatus copy = plain;
    copy.setMessage("late");
    EXPECT_EQ(plain.getMessage(), "late");
    plain.setStatus(CORE_OP_CANCELED);
    EXPECT_FALSE(copy.isSuccess());
    EXPECT_EQ(copy.toTerseString(), "Core_3");

    HttpStatus target(500);
    HttpStatus fresh;
    target = fresh;
    EXPECT_TRUE(target.isSuccess());
    fresh.setType(404);
    EXPECT_EQ(target.getType(), 404);
    const HttpStatus& alias = target;
    target = alias; // assigning a status its own record keeps the record alive
    EXPECT_EQ(fresh.getType(), 404);

    HttpStatus moved(503, "busy");
    HttpStatus into(std::move(moved));
    EXPECT_EQ(into.getMessage(), "busy");
    EXPECT_EQ(into.getType(), 503);
    HttpStatus reassigned(404);
    reassigned = std::move(into);
    EXPECT_EQ(reassigned.getMessage(), "busy");

    const HttpStatus common;
    std::vector<HttpStatus> copies(8);
    {
        std::vector<std::thread> threads;
        for (HttpStatus& slot : copies)
            threads.emplace_back([&slot, &common] { slot = common; });
        for (std::thread& thread : threads)
            thread.join();
    }
    copies[3].setMessage("one record");
    for (const HttpStatus& each : copies)
        EXPECT_EQ(each.getMessage(), "one record");
    EXPECT_EQ(common.getMessage(), "one record");
}

TEST(HttpHeaders, FindIsExactAndLastWins)
{
    HttpHeaders headers;
    headers.append("content-type", "text/plain");
    headers.append("X-Dup", "first");
    headers.append(std::string("X-Dup"), std::string("second"));

    EXPECT_FALSE(headers.find("Content-Type").has_value());
    EXPECT_EQ(headers.find("content-type").value_or(""), "text/plain");
    EXPECT_EQ(headers.find("X-Dup").value_or(""), "second");

    headers.remove("X-Dup");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers.find("X-Dup").value_or(""), "second");
    std::vector<std::string> names;
    for (const auto& [name, value] : headers)
        names.push_back(name + "=" + value);
    EXPECT_EQ(names, (std::vector<std::string>{"content-type=text/plain", "X-Dup=second"}));

    headers.remove("absent");
    EXPECT_EQ(headers.size(), 2u);
    headers.clear();
    EXPECT_TRUE(headers.empty());
}

TEST(HttpOptions, DefaultsAndHeadersOnly)
{
    HttpOptions options;
    EXPECT_FALSE(options.getWantHeaders());
    EXPECT_EQ(options.getTrace(), 0);
    EXPECT_EQ(options.getTimeout(), 30u);
    EXPECT_EQ(options.getTransferTimeout(), 0u);
    EXPECT_EQ(options.getRetries(), 5u);
    EXPECT_EQ(options.getMinBackoff(), 1000000u);
    EXPECT_EQ(options.getMaxBackoff(), 50000006u);
    EXPECT_TRUE(options.getUseRetryAfter());
    EXPECT_TRUE(options.getFollowRedirects());
    EXPECT_TRUE(options.getSSLVerifyHost());
    EXPECT_EQ(options.getDNSCacheTimeout(), -1);
    EXPECT_FALSE(options.getHeadersOnly());

    options.setHeadersOnly(true);
    EXPECT_TRUE(options.getHeadersOnly());
    EXPECT_TRUE(options.getWantHeaders());
    options.setHeadersOnly(false);
    EXPECT_FALSE(options.getHeadersOnly());
    EXPECT_TRUE(options.getWantHeaders());
}

TEST(HttpOptions, PeersAreVerifiedUntilTheDefaultIsTurnedOff)
{
    // Nothing has touched the default in this process: verification is on from the start.
    EXPECT_TRUE(HttpOptions::getDefaultSSLVerifyPeer());
    HttpOptions before;
    EXPECT_TRUE(before.getSSLVerifyPeer());

    HttpOptions::setDefaultSSLVerifyPeer(false);
    HttpOptions after;
    EXPECT_FALSE(after.getSSLVerifyPeer());
    EXPECT_TRUE(before.getSSLVerifyPeer());

    HttpOptions::setDefaultSSLVerifyPeer(true);
    EXPECT_FALSE(after.getSSLVerifyPeer());
    EXPECT_TRUE(HttpOptions().getSSLVerifyPeer());
}

TEST(HttpResponse, HoldsOneReferenceOnItsBody)
{
    BufferArray* first = new BufferArray();
    BufferArray* second = new BufferArray();
    ASSERT_EQ(first->append("12345", 5), 5u);

    HttpResponse* response = new HttpResponse();
    EXPECT_EQ(response->getBodySize(), 0u);
    EXPECT_TRUE(response->getStatus().isSuccess());
    response->setBody(first);
    EXPECT_EQ(first->getRefCount(), 2);
    response->setBody(first);
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(response->getBodySize(), 5u);

    response->setBody(second);
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 2);

    unsigned int offset = 9, length = 9, full = 9;
    response->getRange(&offset, &length, &full);
    EXPECT_EQ(offset + length + full, 0u);
    response->setRange(100, 50, 1000);
    response->getRange(&offset, &length, &full);
    EXPECT_EQ(offset, 100u);
    EXPECT_EQ(length, 50u);
    EXPECT_EQ(full, 1000u);

    response->release();
    EXPECT_EQ(second->getRefCount(), 1);
    first->release();
    second->release();
}

TEST(RefCountedDeathTest, MisuseIsFatal)
{
    // An object whose last reference is gone, kept alive so that the extra release is seen.
    struct Uncounted : ZyCoreInt::RefCounted
    {
        void destroySelf() override {}
    };
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            Uncounted object;
            object.release();
            object.release();
        },
        "ASSERT \\(count > 0\\)");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyCoreInt::RefCounted* object = new ZyCoreInt::RefCounted(false);
            object->release();
        },
        "ASSERT \\(count != NOT_REF_COUNTED\\)");
}
} // namespace
