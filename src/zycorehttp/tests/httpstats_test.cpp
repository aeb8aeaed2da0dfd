// HTTP statistics: the summary text, result codes in order, byte conversion, concurrent records;
// the sample accumulator's ignore count.
#include "httpconstants.h"
#include "httpstats.h"
#include "zyerror.h"
#include "zystatsaccumulator.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ZyCore;

TEST(HTTPStats, EmptySummary)
{
    HTTPStats stats;
    EXPECT_EQ(stats.getSummary(), "HTTP DATA SUMMARY\n"
                                  "HTTP Transfer counts:\n"
                                  "Data Sent: 0B   (0)\n"
                                  "Data Recv: 0B   (0)\n"
                                  "Total requests: 0(request objects created)\n"
                                  "\n"
                                  "Result Codes:\n"
                                  "--- -----\n");
}

TEST(HTTPStats, SummaryCountsCodesInOrder)
{
    HTTPStats stats;
    for (int code : {404, 200, 404, 0, 2})
        stats.recordResultCode(code);
    stats.recordRequestCreated();
    stats.recordRequestCreated();
    stats.recordBytesReceived(1000);
    stats.recordBytesReceived(536);
    stats.recordBytesSent(500);
    EXPECT_EQ(stats.getSummary(), "HTTP DATA SUMMARY\n"
                                  "HTTP Transfer counts:\n"
                                  "Data Sent: 500B   (500)\n"
                                  "Data Recv: 1.5K   (1536)\n"
                                  "Total requests: 2(request objects created)\n"
                                  "\n"
                                  "Result Codes:\n"
                                  "--- -----\n"
                                  "0 1\n"
                                  "2 1\n"
                                  "200 1\n"
                                  "404 2\n");

    std::vector<std::string> lines;
    ZyError::addGenericRecorder([&lines](ZyError::ELevel level, const std::string& line)
                                { lines.push_back(line); });
    stats.dumpStats();
    ZyError::resetConfiguration();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("WARNING #HTTPCore#"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("404 2"), std::string::npos);
}

TEST(HTTPStats, ByteCountConverter)
{
    struct Case
    {
        double mBytes;
        const char* mText;
    };
    const Case cases[] = {
        {0, "0B"},          {500, "500B"},        {1024, "1024B"},          {1536, "1.5K"},
        {12345, "12.06K"},  {5e9, "4.657G"},      {2e12, "1863G"},          {1048576, "1024K"}, {1048577, "1M"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(byte_count_converter(static_cast<float>(c.mBytes)), c.mText) << c.mBytes;
}

TEST(HTTPStats, RecordsFromManyThreads)
{
    HTTPStats stats;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&stats]
            {
                for (int i = 0; i < 1000; ++i)
                {
                    stats.recordRequestCreated();
                    stats.recordResultCode(200);
                    stats.recordBytesReceived(1);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(stats.getRequestCount(), 8000);
    EXPECT_EQ(stats.getDataDownSum(), 8000.0f);
    EXPECT_NE(stats.getSummary().find("\n200 8000\n"), std::string::npos);
}

TEST(ZyStatsAccumulator, IgnoresTheNextSamples)
{
    ZyStatsAccumulator acc;
    acc.setCountOfNextUpdatesToIgnore(2);
    for (float v : {100.0f, 200.0f, 3.0f, 1.0f, 5.0f})
        acc.push(v);
    EXPECT_EQ(acc.getCount(), 3u);
    EXPECT_EQ(acc.getSum(), 9.0f);
    EXPECT_EQ(acc.getSumOfSquares(), 35.0f);
    EXPECT_EQ(acc.getMinValue(), 1.0f);
    EXPECT_EQ(acc.getMaxValue(), 5.0f);
    EXPECT_EQ(acc.getMean(), 3.0f);
}

TEST(HttpConstants, Spellings)
{
    EXPECT_STREQ(HTTP_OUT_HEADER_CONTENT_TYPE, "Content-Type");
    EXPECT_STREQ(HTTP_IN_HEADER_RETRY_AFTER, "retry-after");
    EXPECT_STREQ(HTTP_CONTENT_ZYSD_XML, "application/zysd+xml");
    EXPECT_STREQ(HTTP_CONTENT_TEXT_HTML_UTF8, "text/html; charset=utf-8");
}
} // namespace
