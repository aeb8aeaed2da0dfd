// Event timers ticked by updateClass under a clock the test moves.
#include "zyeventtimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
std::uint64_t gMono = 5000000;
std::uint64_t testMono() { return gMono; }
std::uint64_t testWall() { return 1700000000000000ull; }
const ZyClockSource kTestSource{&testMono, &testWall};

class CountingTimer : public ZyEventTimer
{
public:
    CountingTimer(float period, std::function<bool(CountingTimer&)> onTick = nullptr)
        : ZyEventTimer(period), mOnTick(std::move(onTick))
    {
    }
    ~CountingTimer() override { ++sDestroyed; }
    bool tick() override
    {
        ++mTicks;
        return mOnTick ? mOnTick(*this) : false;
    }
    int mTicks = 0;
    std::function<bool(CountingTimer&)> mOnTick;
    static inline int sDestroyed = 0;
};

class EventTimerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        set_clock_source(&kTestSource);
        CountingTimer::sDestroyed = 0;
    }
    void TearDown() override { set_clock_source(nullptr); }
    static void advance(double seconds) { gMono += std::uint64_t(seconds * 1e6); }
};
} // namespace

TEST_F(EventTimerTest, TicksOncePerElapsedPeriod)
{
    CountingTimer timer(1.0f);
    // (seconds to advance before the pass, ticks expected after it)
    const std::vector<std::pair<double, int>> steps = {
        {0.5, 0}, {0.5, 0} /* exactly 1.0 is not more than the period */, {0.001, 1},
        {0.9, 1}, {0.2, 2}, {5.0, 3} /* lateness is not made up */, {0.0, 3},
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        advance(steps[i].first);
        ZyEventTimer::updateClass();
        EXPECT_EQ(timer.mTicks, steps[i].second) << "step " << i;
    }
}

TEST_F(EventTimerTest, PeriodZeroTicksOncePerPassWithTimeElapsed)
{
    CountingTimer timer(0.0f);
    ZyEventTimer::updateClass();
    EXPECT_EQ(timer.mTicks, 0) << "no measurable time yet";
    for (int i = 1; i <= 3; ++i)
    {
        advance(0.000001);
        ZyEventTimer::updateClass();
        EXPECT_EQ(timer.mTicks, i);
    }
}

TEST_F(EventTimerTest, StoppedTimerWaitsForStart)
{
    CountingTimer timer(1.0f);
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    advance(100.0);
    ZyEventTimer::updateClass();
    EXPECT_EQ(timer.mTicks, 0);
    timer.start();
    ZyEventTimer::updateClass();
    EXPECT_EQ(timer.mTicks, 0) << "start restarts the period";
    advance(1.5);
    ZyEventTimer::updateClass();
    EXPECT_EQ(timer.mTicks, 1);
}

TEST_F(EventTimerTest, TickReturningTrueDeletesOnce)
{
    new CountingTimer(0.5f, [](CountingTimer&) { return true; });
    EXPECT_EQ(ZyEventTimer::instanceCount(), 1u);
    advance(1.0);
    ZyEventTimer::updateClass();
    EXPECT_EQ(CountingTimer::sDestroyed, 1);
    EXPECT_EQ(ZyEventTimer::instanceCount(), 0u);
    advance(1.0);
    ZyEventTimer::updateClass();
    EXPECT_EQ(CountingTimer::sDestroyed, 1);
}

TEST_F(EventTimerTest, TimersMadeOrDestroyedDuringAPass)
{
    // Both timers are due; whichever ticks first destroys the other, which is then skipped.
    CountingTimer* a = new CountingTimer(0.5f);
    CountingTimer* b = new CountingTimer(0.5f);
    CountingTimer* made = nullptr;
    auto killOther = [&](CountingTimer& self) {
        CountingTimer* other = &self == a ? b : a;
        if (other)
        {
            (&self == a ? b : a) = nullptr;
            delete other;
        }
        if (!made)
            made = new CountingTimer(0.0f);
        return false;
    };
    a->mOnTick = killOther;
    b->mOnTick = killOther;
    advance(1.0);
    ZyEventTimer::updateClass();
    CountingTimer* survivor = a ? a : b;
    ASSERT_NE(survivor, nullptr);
    EXPECT_EQ(survivor->mTicks, 1);
    EXPECT_EQ(CountingTimer::sDestroyed, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mTicks, 0) << "made inside a tick: not ticked in the same pass";
    advance(0.1);
    ZyEventTimer::updateClass();
    EXPECT_EQ(made->mTicks, 1);
    delete made;
    delete survivor;
    EXPECT_EQ(ZyEventTimer::instanceCount(), 0u);
}

TEST_F(EventTimerTest, ExceptionEndsThePass)
{
    CountingTimer thrower(0.5f, [](CountingTimer&) -> bool { throw std::runtime_error("tick"); });
    advance(1.0);
    EXPECT_THROW(ZyEventTimer::updateClass(), std::runtime_error);
    EXPECT_EQ(thrower.mTicks, 1);
}
