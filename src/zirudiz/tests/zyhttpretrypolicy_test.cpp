// Tests of the adaptive retry policy: back-off series, retry limit, which statuses are retried,
// Retry-After in seconds and as a date, and the state after a refusal, on a clock the test steps.
#include "zyhttpretrypolicy.h"

#include "httpconstants.h"
#include "httpresponse.h"
#include "httpstatus.h"
#include "zylogcapture.h"
#include "zypointer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace
{
std::uint64_t gMono = 1'000'000'000;
std::uint64_t gWall = 1'790'000'000'000'000ull;
std::uint64_t testMono()
{
    return gMono;
}
std::uint64_t testWall()
{
    return gWall;
}
const ZyClockSource kTestSource = {&testMono, &testWall};

constexpr float kNever = std::numeric_limits<float>::max();

class RetryPolicyTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        set_clock_source(&kTestSource);
    }
    void TearDown() override
    {
        set_clock_source(nullptr);
        ZyLogTest::TearDown();
    }
    static void advance(double seconds) { gMono += std::uint64_t(seconds * 1e6); }

    static ZySD retryAfter(const std::string& value)
    {
        ZySD headers = ZySD::emptyMap();
        headers[ZyCore::HTTP_IN_HEADER_RETRY_AFTER] = value;
        return headers;
    }
    // An HTTP date (as servers write it) the given number of seconds from the policy's now.
    static std::string httpDate(double fromNow)
    {
        const std::time_t when = std::time_t(ZyTimer::getTotalSeconds() + fromNow);
        std::tm parts{};
        gmtime_r(&when, &parts);
        char text[64];
        std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &parts);
        return text;
    }
};
} // namespace

TEST_F(RetryPolicyTest, ServerErrorsBackOffGeometricallyUpToTheLimit)
{
    ZyPointer<ZyAdaptiveRetryPolicy> policy(new ZyAdaptiveRetryPolicy(1.0f, 8.0f, 2.0f, 5));
    const float expected[] = {1.0f, 2.0f, 4.0f, 8.0f, 8.0f};
    for (float wait : expected)
    {
        SCOPED_TRACE(wait);
        policy->onFailure(503, ZySD());
        float seconds = 0.0f;
        EXPECT_TRUE(policy->shouldRetry(seconds));
        EXPECT_FLOAT_EQ(seconds, wait);
        advance(wait / 2);
        EXPECT_TRUE(policy->shouldRetry(seconds));
        EXPECT_FLOAT_EQ(seconds, wait / 2);
        advance(wait);
        EXPECT_TRUE(policy->shouldRetry(seconds));
        EXPECT_FLOAT_EQ(seconds, 0.0f);
    }
    EXPECT_TRUE(logged("Retry count 4 should retry after 8"));
    policy->onFailure(503, ZySD());
    EXPECT_TRUE(logged("Too many retries 5, will not retry"));
    EXPECT_FALSE(logged("Non-server error"));
    float seconds = 0.0f;
    EXPECT_FALSE(policy->shouldRetry(seconds));
    EXPECT_EQ(seconds, kNever);
}

TEST_F(RetryPolicyTest, WhichStatusesAreRetried)
{
    struct Case
    {
        int status;
        bool retryAny;
        bool retried;
    };
    const Case cases[] = {
        {503, false, true}, {500, false, true}, {599, false, true}, {499, false, true},
        {498, false, false}, {600, false, false}, {404, false, false}, {404, true, true},
        {0, false, false},   {1, false, false},  {2, false, false},   {2, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.status << (c.retryAny ? " any" : ""));
        clearLog();
        ZyPointer<ZyAdaptiveRetryPolicy> policy(new ZyAdaptiveRetryPolicy(1.0f, 8.0f, 2.0f, 5, c.retryAny));
        policy->onFailure(c.status, ZySD());
        float seconds = 0.0f;
        EXPECT_EQ(policy->shouldRetry(seconds), c.retried);
        EXPECT_EQ(seconds, c.retried ? 1.0f : kNever);
        EXPECT_EQ(logged("Non-server error " + std::to_string(c.status) + ", will not retry"), !c.retried);
    }
}

TEST_F(RetryPolicyTest, ResponseFormRetriesByStatusType)
{
    struct Case
    {
        ZyCore::HttpStatus status;
        bool retryAny;
        bool retried;
    };
    const Case cases[] = {
        {ZyCore::HttpStatus(503), false, true},
        {ZyCore::HttpStatus(404), false, false},
        {ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CURL_EASY, 28), false, false},
        {ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CURL_MULTI, 1), false, false},
        {ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CORE, ZyCore::CORE_OP_CANCELED), false, false},
        {ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CURL_EASY, 28), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status.toTerseString());
        auto* response = new ZyCore::HttpResponse;
        response->setStatus(c.status);
        auto headers = std::make_shared<ZyCore::HttpHeaders>();
        headers->append(ZyCore::HTTP_IN_HEADER_RETRY_AFTER, "3");
        response->setHeaders(headers);
        ZyPointer<ZyAdaptiveRetryPolicy> policy(new ZyAdaptiveRetryPolicy(1.0f, 8.0f, 2.0f, 5, c.retryAny));
        policy->onFailure(response);
        response->release();
        float seconds = 0.0f;
        EXPECT_EQ(policy->shouldRetry(seconds), c.retried);
        EXPECT_EQ(seconds, c.retried ? 3.0f : kNever);
    }
}

TEST_F(RetryPolicyTest, RetryAfterTakesPrecedenceOverTheComputedDelay)
{
    struct Case
    {
        std::string value;
        float wait;
    };
    const Case cases[] = {
        {"120", 120.0f},           // beyond the maximum: not clamped
        {"2.5", 2.5f},
        {"soon", 4.0f},             // unreadable: the computed delay stays
        {"", 0.0f},                 // empty: at once
        {"12abc", 4.0f},            // neither a number nor a date
        {"nan", 4.0f},              // no clock can wait that long
        {"1e400", 4.0f},
        {httpDate(300), 300.0f},
        {httpDate(-600), 0.0f},     // a date in the past: already due
        {"Thu, 01 Jan 1970 00:00:10 GMT", 0.0f},
        {"1e15", 1.0e9f},           // the timer holds at most about 31 years
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        ZyPointer<ZyAdaptiveRetryPolicy> policy(new ZyAdaptiveRetryPolicy(1.0f, 8.0f, 4.0f, 5));
        policy->onFailure(503, ZySD()); // first failure: the minimum, 1 s
        policy->onFailure(503, retryAfter(c.value)); // computed delay now 4 s
        float seconds = -1.0f;
        EXPECT_TRUE(policy->shouldRetry(seconds));
        EXPECT_NEAR(seconds, c.wait, std::max(1.0, c.wait * 1e-6));
    }
}

TEST_F(RetryPolicyTest, RetryAfterReaders)
{
    float seconds = 0.0f;
    EXPECT_FALSE(ZyAdaptiveRetryPolicy::getRetryAfter(ZySD(), seconds));
    EXPECT_FALSE(ZyAdaptiveRetryPolicy::getRetryAfter(ZyCore::HttpHeaders::ptr_t(), seconds));
    ZySD other = ZySD::emptyMap();
    other["Retry-After"] = "5"; // reply names are lower case: this is not the header
    EXPECT_FALSE(ZyAdaptiveRetryPolicy::getRetryAfter(other, seconds));
    EXPECT_TRUE(ZyAdaptiveRetryPolicy::getRetryAfter(retryAfter("7"), seconds));
    EXPECT_EQ(seconds, 7.0f);

    auto headers = std::make_shared<ZyCore::HttpHeaders>();
    headers->append("content-type", "text/plain");
    EXPECT_FALSE(ZyAdaptiveRetryPolicy::getRetryAfter(headers, seconds));
    headers->append(ZyCore::HTTP_IN_HEADER_RETRY_AFTER, "bogus");
    EXPECT_FALSE(ZyAdaptiveRetryPolicy::getRetryAfter(headers, seconds));
    headers->append(ZyCore::HTTP_IN_HEADER_RETRY_AFTER, httpDate(60));
    EXPECT_TRUE(ZyAdaptiveRetryPolicy::getRetryAfter(headers, seconds));
    EXPECT_NEAR(seconds, 60.0f, 1.0f);
}

TEST_F(RetryPolicyTest, NothingToRetryBeforeTheFirstFailure)
{
    ZyPointer<ZyAdaptiveRetryPolicy> policy(new ZyAdaptiveRetryPolicy(1.0f, 8.0f, 2.0f, 5));
    float seconds = 0.0f;
    EXPECT_FALSE(policy->shouldRetry(seconds));
    EXPECT_EQ(seconds, kNever);
}

TEST_F(RetryPolicyTest, RefusalHoldsUntilSuccessOrReset)
{
    for (bool viaReset : {false, true})
    {
        SCOPED_TRACE(viaReset ? "reset" : "success");
        clearLog();
        ZyPointer<ZyAdaptiveRetryPolicy> policy(new ZyAdaptiveRetryPolicy(1.0f, 8.0f, 2.0f, 5));
        policy->onFailure(503, ZySD());
        policy->onFailure(503, ZySD());
        policy->onFailure(404, ZySD());
        EXPECT_TRUE(logged("Non-server error 404, will not retry"));
        policy->onFailure(503, ZySD());
        policy->onFailure(503, ZySD());
        EXPECT_EQ(mLog->count("keep on failing"), 2);
        float seconds = 0.0f;
        EXPECT_FALSE(policy->shouldRetry(seconds));
        EXPECT_EQ(seconds, kNever);

        viaReset ? policy->reset() : policy->onSuccess();
        EXPECT_FALSE(policy->shouldRetry(seconds));
        policy->onFailure(503, ZySD());
        EXPECT_TRUE(policy->shouldRetry(seconds));
        EXPECT_FLOAT_EQ(seconds, 1.0f);
        // The retry count started again: five more failures are allowed.
        EXPECT_TRUE(logged("Retry count 0 should retry after 1"));
    }
}

TEST_F(RetryPolicyTest, LimitOnANonServerErrorLogsBothLines)
{
    ZyPointer<ZyAdaptiveRetryPolicy> policy(new ZyAdaptiveRetryPolicy(1.0f, 8.0f, 2.0f, 1, true));
    policy->onFailure(404, ZySD());
    ZyPointer<ZyAdaptiveRetryPolicy> strict(new ZyAdaptiveRetryPolicy(1.0f, 8.0f, 2.0f, 0));
    strict->onFailure(404, ZySD());
    EXPECT_TRUE(logged("Too many retries 0, will not retry"));
    EXPECT_TRUE(logged("Non-server error 404, will not retry"));
    float seconds = 0.0f;
    EXPECT_TRUE(policy->shouldRetry(seconds));
    EXPECT_FALSE(strict->shouldRetry(seconds));
}
