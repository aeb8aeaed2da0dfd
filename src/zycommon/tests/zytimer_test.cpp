// Clock, total time, ZyTimer, ZyFrameTimer and ZyDeadmanTimer, driven by a clock the test sets.
#include "zydeadmantimer.h"
#include "zyframetimer.h"
#include "zytimer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A clock that only moves when the test says so; its wall clock can be set anywhere.
std::uint64_t gMono = 1000000;
std::uint64_t gWall = 1700000000000000ull;
std::uint64_t testMono() { return gMono; }
std::uint64_t testWall() { return gWall; }
const ZyClockSource kTestSource{&testMono, &testWall};

class TimerTest : public testing::Test
{
protected:
    void SetUp() override { set_clock_source(&kTestSource); }
    void TearDown() override { set_clock_source(nullptr); }
    static void advance(double seconds) { gMono += std::uint64_t(seconds * 1e6); }
};
} // namespace

TEST_F(TimerTest, WallClockStepsDoNotMoveElapsedOrTotalTime)
{
    ZyTimer timer;
    const std::uint64_t total = totalTime();
    advance(2.0);
    gWall -= 3600ull * 1000000ull; // the wall clock is set back an hour
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 2.0);
    EXPECT_EQ(totalTime() - total, 2000000u);
    gWall += 7200ull * 1000000ull; // and forward two
    advance(0.5);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 2.5);
    EXPECT_EQ(totalTime() - total, 2500000u);
}

TEST_F(TimerTest, ClockCountsStayOnTheUnixScale)
{
    set_clock_source(nullptr);
    const double seconds = ZyTimer::getTotalSeconds();
    const double unix = double(::time(nullptr));
    EXPECT_NEAR(seconds, unix, 5.0);
}

TEST_F(TimerTest, ElapsedAndReset)
{
    ZyTimer timer;
    advance(1.5);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeAndResetF32(), 1.5f);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 0.0f);
    advance(0.25);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 0.25);
    timer.reset();
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 0.0);
}

TEST_F(TimerTest, Expiry)
{
    ZyTimer timer;
    EXPECT_TRUE(timer.hasExpired()) << "never set: expires at 0";
    timer.setTimerExpirySec(2.0f);
    EXPECT_FALSE(timer.hasExpired());
    EXPECT_FLOAT_EQ(timer.getRemainingTimeF32(), 2.0f);
    EXPECT_FALSE(timer.checkExpirationAndReset(5.0f));
    advance(2.0);
    EXPECT_TRUE(timer.hasExpired());
    EXPECT_EQ(timer.getRemainingTimeF32(), 0.0f) << "exactly now";
    advance(1.0);
    EXPECT_EQ(timer.getRemainingTimeF32(), 0.0f) << "past";
    EXPECT_TRUE(timer.checkExpirationAndReset(5.0f));
    EXPECT_FLOAT_EQ(timer.getRemainingTimeF32(), 5.0f) << "counts from now, not the old expiry";
    timer.setTimerExpirySec(-1.0f);
    EXPECT_TRUE(timer.hasExpired());
}

TEST_F(TimerTest, StopOnlyClearsTheFlag)
{
    ZyTimer timer;
    timer.stop();
    EXPECT_FALSE(timer.getStarted());
    advance(1.0);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 1.0);
    timer.start();
    EXPECT_TRUE(timer.getStarted());
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 0.0);
}

TEST_F(TimerTest, ClassTimer)
{
    EXPECT_EQ(ZyTimer::getElapsedSeconds(), 0.0);
    ZyTimer::initClass();
    ZyTimer* first = ZyTimer::sTimer;
    ZyTimer::initClass();
    EXPECT_EQ(ZyTimer::sTimer, first);
    advance(3.0);
    EXPECT_DOUBLE_EQ(ZyTimer::getElapsedSeconds(), 3.0);
    ZyTimer::cleanupClass();
    EXPECT_EQ(ZyTimer::sTimer, nullptr);
}

TEST_F(TimerTest, FrameTimer)
{
    ZyFrameTimer::updateFrameTime();
    ZyFrameTimer timer;
    EXPECT_TRUE(timer.hasExpired()) << "expiry 0";
    advance(1.0);
    ZyFrameTimer::updateFrameTime();
    EXPECT_FLOAT_EQ(ZyFrameTimer::getFrameDeltaTimeF32(), 1.0f);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 1.0f);

    timer.pause();
    timer.pause(); // a second pause changes nothing
    advance(5.0);
    ZyFrameTimer::updateFrameTime();
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 1.0f);
    timer.unpause();
    timer.unpause();
    advance(0.5);
    ZyFrameTimer::updateFrameTime();
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 1.5f) << "the paused span is left out";

    const double startedAt = ZyFrameTimer::getElapsedSeconds();
    timer.start();
    EXPECT_TRUE(timer.hasExpired()) << "start leaves the timer expired";
    advance(2.0);
    ZyFrameTimer::updateFrameTime();
    timer.stop();
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), float(startedAt)) << "after stop: the start field";

    timer.resetWithExpiry(1.0f);
    EXPECT_FALSE(timer.hasExpired());
    EXPECT_FALSE(timer.checkExpirationAndReset(3.0f));
    advance(1.001); // just past the expiry: Unix-scale seconds carry sub-microsecond rounding
    ZyFrameTimer::updateFrameTime();
    EXPECT_TRUE(timer.checkExpirationAndReset(3.0f));
    advance(2.9);
    ZyFrameTimer::updateFrameTime();
    EXPECT_FALSE(timer.hasExpired());
}

TEST_F(TimerTest, FrameClockUpdates)
{
    const std::int32_t frames = ZyFrameTimer::getFrameCount();
    ZyFrameTimer::updateFrameTime();
    advance(0.001);
    ZyFrameTimer::updateFrameTime();
    EXPECT_EQ(ZyFrameTimer::sFrameDeltaTime, 1000u);
    EXPECT_EQ(ZyFrameTimer::getFrameCount(), frames);
    EXPECT_DOUBLE_EQ(ZyFrameTimer::getTotalSeconds(), double(ZyFrameTimer::getTotalTime()) * 1e-6);
    EXPECT_DOUBLE_EQ(ZyFrameTimer::getElapsedSeconds(),
                     double(ZyFrameTimer::sTotalTime - ZyFrameTimer::sStartTotalTime) * 1e-6);

    ZyFrameTimer timer;
    timer.setExpiryAt(ZyFrameTimer::getTotalSeconds() - 0.001);
    EXPECT_TRUE(timer.hasExpired());
    timer.setExpiryAt(ZyFrameTimer::getTotalSeconds() + 10.0);
    advance(9.0);
    ZyFrameTimer::updateFrameTime();
    EXPECT_FALSE(timer.hasExpired());
    advance(1.001); // Unix-scale seconds carry sub-microsecond rounding
    ZyFrameTimer::updateFrameTime();
    EXPECT_TRUE(timer.hasExpired());
}

TEST_F(TimerTest, DeadmanSpans)
{
    ZyDeadmanTimer timer(1.0, true);
    double started = -1, stopped = -1;
    std::uint64_t count = 99, user = 99, sys = 99;
    EXPECT_FALSE(timer.isExpired(0, started, stopped, count, user, sys)) << "idle";
    EXPECT_EQ(count, 99u) << "untouched";

    timer.start(0);
    const std::uint64_t begin = get_clock_count();
    for (int i = 0; i < 5; ++i)
    {
        advance(0.9);
        timer.ringBell(0, 2);
        EXPECT_FALSE(timer.isExpired(0, started, stopped, count, user, sys));
    }
    const std::uint64_t last = get_clock_count();
    advance(1.0);
    timer.ringBell(0, 7); // too late: ends the span uncounted
    EXPECT_TRUE(timer.isExpired(0, started, stopped, count, user, sys));
    EXPECT_DOUBLE_EQ(started, double(begin) * 1e-6);
    EXPECT_DOUBLE_EQ(stopped, double(last) * 1e-6);
    EXPECT_EQ(count, 10u);
    EXPECT_LT(user, 10000000u);
    EXPECT_FALSE(timer.isExpired(0, started, stopped, count, user, sys)) << "once per span";

    timer.start(0);
    advance(1.0);
    EXPECT_TRUE(timer.isExpired(0, started, stopped, count, user, sys)) << "deadline reached";
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(user, 0u) << "no event: no CPU time, not a wrapped difference";
    EXPECT_EQ(sys, 0u);
}

TEST_F(TimerTest, DeadmanNegativeHorizonIsDoneAtOnce)
{
    ZyDeadmanTimer timer(-5.0, false);
    timer.start(0);
    double started, stopped;
    std::uint64_t count, user, sys;
    EXPECT_TRUE(timer.isExpired(0, started, stopped, count, user, sys));
}

TEST(TimecodeTest, Formats)
{
    const struct
    {
        std::uint64_t micros;
        const char* text;
    } cases[] = {
        {0, "000:00:00:00.00"},
        {3600000000ull, "001:00:00:23.85"},
        {123456789012ull, "034:17:36:19.57"},
    };
    for (const auto& c : cases)
    {
        std::string text = "old";
        microsecondsToTimecodeString(c.micros, text);
        EXPECT_EQ(text, c.text) << c.micros;
    }
}

TEST(SleepTest, SleepsAtLeastTheTimeAsked)
{
    ZyTimer timer;
    ms_sleep(0);
    const double zero = timer.getElapsedTimeAndResetF64();
    EXPECT_LT(zero, 0.05);
    ms_sleep(3);
    EXPECT_GE(timer.getElapsedTimeF64(), 0.003);
}

TEST(TimeCorrectedTest, AddsTheGridOffset)
{
    const std::int64_t before = time_corrected();
    gUTCOffset = -100;
    const std::int64_t after = time_corrected();
    gUTCOffset = 0;
    EXPECT_NEAR(double(after - before), -100.0, 2.0);
}
