// Tests of the bounded line buffer: limits, trimming, times and lengths, concurrent writers.
#include "zyfixedbuffer.h"

#include <boost/fiber/mutex.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace
{
std::uint64_t gMono = 5000000;
std::uint64_t testMono() { return gMono; }
std::uint64_t testWall() { return 1700000000000000ull; }
const ZyClockSource kTestSource{&testMono, &testWall};

class FixedBufferTest : public testing::Test
{
protected:
    void SetUp() override { set_clock_source(&kTestSource); }
    void TearDown() override { set_clock_source(nullptr); }
    static void advance(double seconds) { gMono += static_cast<std::uint64_t>(seconds * 1e6); }
};

std::vector<std::wstring> lines(ZyFixedBuffer& buffer)
{
    std::lock_guard<boost::fibers::mutex> lock(buffer.getLineMutex());
    EXPECT_EQ(buffer.mLines.size(), buffer.mAddTimes.size());
    EXPECT_EQ(buffer.mLines.size(), buffer.mLineLengths.size());
    return {buffer.mLines.begin(), buffer.mLines.end()};
}
} // namespace

TEST_F(FixedBufferTest, KeepsTheNewestLinesWithinTheLimit)
{
    struct Case
    {
        std::uint32_t limit;
        std::vector<std::wstring> expected; // after adding a, b, c, d
    } cases[] = {
        {3, {L"b", L"c", L"d"}}, {1, {L"d"}}, {0, {L"d"}}, {10, {L"a", L"b", L"c", L"d"}},
        {0xFFFFFFFFu, {L"d"}}, // taken as -1
    };
    for (const Case& c : cases)
    {
        ZyFixedBuffer buffer(c.limit);
        for (const char* line : {"a", "b", "c", "d"})
            buffer.addLine(line);
        EXPECT_EQ(lines(buffer), c.expected) << c.limit;
    }
}

TEST_F(FixedBufferTest, SetMaxLinesTrimsAtOnceAndEmptyLinesAreIgnored)
{
    ZyFixedBuffer buffer(3);
    for (const char* line : {"a", "b", "c", "d"})
        buffer.addLine(line);
    buffer.addLine("");
    EXPECT_EQ(lines(buffer), (std::vector<std::wstring>{L"b", L"c", L"d"}));
    buffer.setMaxLines(2);
    EXPECT_EQ(lines(buffer), (std::vector<std::wstring>{L"d"}));
    buffer.addLine("e");
    EXPECT_EQ(lines(buffer), (std::vector<std::wstring>{L"d", L"e"}));
    buffer.setMaxLines(0);
    EXPECT_TRUE(lines(buffer).empty());
}

TEST_F(FixedBufferTest, RecordsLengthsAndTimesOnTheStopwatch)
{
    ZyFixedBuffer buffer(10);
    advance(2.0);
    buffer.addLine("h\xC3\xA9llo \xF0\x9F\x98\x80"); // 7 characters in 11 bytes
    advance(1.5);
    buffer.addLine("x");
    {
        std::lock_guard<boost::fibers::mutex> lock(buffer.getLineMutex());
        ASSERT_EQ(buffer.mLines.size(), 2u);
        EXPECT_EQ(buffer.mLines[0], (std::wstring{L'h', 0xE9, L'l', L'l', L'o', L' ', 0x1F600}));
        EXPECT_EQ(buffer.mLineLengths[0], 7);
        EXPECT_EQ(buffer.mLineLengths[1], 1);
        EXPECT_NEAR(buffer.mAddTimes[0], 2.0f, 1e-3);
        EXPECT_NEAR(buffer.mAddTimes[1], 3.5f, 1e-3);
    }

    advance(4.0);
    buffer.clear(); // restarts the stopwatch
    EXPECT_TRUE(lines(buffer).empty());
    advance(0.25);
    buffer.addLine("y");
    std::lock_guard<boost::fibers::mutex> lock(buffer.getLineMutex());
    EXPECT_NEAR(buffer.mAddTimes[0], 0.25f, 1e-3);
}

TEST(FixedBuffer, ConcurrentWritersNeverExceedTheLimit)
{
    ZyFixedBuffer buffer(5);
    std::atomic<bool> overflow{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
    {
        writers.emplace_back(
            [&buffer, &overflow, t]
            {
                for (int i = 0; i < 300; ++i)
                {
                    buffer.addLine("writer " + std::to_string(t) + " line " + std::to_string(i));
                    std::lock_guard<boost::fibers::mutex> lock(buffer.getLineMutex());
                    if (buffer.mLines.size() > 5 || buffer.mLines.size() != buffer.mLineLengths.size())
                        overflow = true;
                }
            });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_FALSE(overflow);
    EXPECT_EQ(lines(buffer).size(), 5u);
}

TEST(FixedBuffer, ReceivesTheLogThroughItsRecorder)
{
    ZyError::resetConfiguration();
    ZyFixedBuffer buffer(4);
    ZyError::logToFixedBuffer(&buffer);
    ZY_WARNS("Console") << "to the console \xC3\xA9" << ZY_ENDL;
    const std::vector<std::wstring> got = lines(buffer);
    ZyError::resetConfiguration();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(L"to the console \u00E9"), std::wstring::npos);
}
