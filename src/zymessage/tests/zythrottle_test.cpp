// Throttles: credit, look-ahead caps, debts and the once-a-second rebalancing of a group,
// stepped through a hand-set message clock.
#include "zytestmessageclock.h"
#include "zythrottle.h"

#include <gtest/gtest.h>

TEST(Throttle, FreshBucketEarnsCreditUpToAQuarterSecond)
{
    // rate 1000 bits/s: the look-ahead is 250 bits.
    struct Case
    {
        double elapsed;
        float amount;
        bool overflow;
    } cases[] = {
        {0.0, 1.0f, true},      // no credit at all
        {0.0, 0.0f, true},      // 0 <= 0: nothing left
        {0.05, 100.0f, true},   // 50 bits earned
        {0.11, 100.0f, false},  // 110 bits earned, more than asked
        {0.3, 1000.0f, false},  // a full look-ahead never overflows
        {0.2, 200.0f, true},    // exactly the amount is not enough
    };
    for (const Case& c : cases)
    {
        ZyTestMessageClock clock;
        ZyThrottle throttle(1000.0f);
        EXPECT_EQ(clock.refreshes(), 1) << "construction refreshes the message clock";
        clock.advance(c.elapsed);
        EXPECT_EQ(throttle.checkOverflow(c.amount), c.overflow) << c.elapsed << " " << c.amount;
        EXPECT_EQ(throttle.getBudget(), 0.0f) << "a check changes nothing";
    }
}

TEST(Throttle, ChargesBeyondCreditLeaveADebtAndLongSilenceIsCapped)
{
    ZyTestMessageClock clock;
    ZyThrottle throttle(1000.0f);
    clock.advance(0.1); // 100 bits of credit
    EXPECT_TRUE(throttle.throttleOverflow(300.0f));
    EXPECT_FLOAT_EQ(throttle.getBudget(), -200.0f);
    clock.advance(0.15); // -50
    EXPECT_TRUE(throttle.checkOverflow(0.0f));
    clock.advance(0.1); // +50
    EXPECT_FALSE(throttle.checkOverflow(0.0f));

    clock.advance(100.0);
    EXPECT_FALSE(throttle.throttleOverflow(100.0f));
    EXPECT_FLOAT_EQ(throttle.getBudget(), 150.0f) << "credit is capped at the look-ahead first";
}

TEST(Throttle, SetRateCreditsTheOldRateWithoutTheCap)
{
    ZyTestMessageClock clock;
    ZyThrottle throttle(1000.0f);
    clock.advance(10.0);
    throttle.setRate(50.0f);
    EXPECT_FLOAT_EQ(throttle.getBudget(), 10000.0f);
    EXPECT_FLOAT_EQ(throttle.getRate(), 50.0f);
    EXPECT_FALSE(throttle.throttleOverflow(10.0f));
    EXPECT_FLOAT_EQ(throttle.getBudget(), 12.5f - 10.0f) << "the next charge caps it";
}

TEST(ThrottleGroup, FreshCategoriesHoldOneSecondOfCredit)
{
    ZyTestMessageClock clock;
    ZyThrottleGroup group;
    for (int i = 0; i < TC_EOF; ++i)
    {
        EXPECT_EQ(group.getCurrentRate(i), gThrottleDefaultBPS[i]);
        EXPECT_EQ(group.getBudget(i), gThrottleDefaultBPS[i]);
        EXPECT_FALSE(group.checkOverflow(i, gThrottleDefaultBPS[i] - 1.0f)) << i;
    }
    // Land: 4000 bits/s. A charge of 5000 leaves a debt of 1000.
    EXPECT_FALSE(group.throttleOverflow(TC_LAND, 5000.0f));
    EXPECT_FLOAT_EQ(group.getBudget(TC_LAND), -1000.0f);
    EXPECT_FLOAT_EQ(group.getSentInPeriod(TC_LAND), 5000.0f);
    EXPECT_TRUE(group.checkOverflow(TC_LAND, 0.0f));
    clock.advance(0.25);
    EXPECT_TRUE(group.checkOverflow(TC_LAND, 0.0f)) << "exactly repaid is still nothing";
    clock.advance(0.05);
    EXPECT_FALSE(group.checkOverflow(TC_LAND, 0.0f));
    EXPECT_TRUE(group.throttleOverflow(TC_LAND, 300.0f)) << "200 bits of credit";
    EXPECT_FLOAT_EQ(group.getSentInPeriod(TC_LAND), 5300.0f) << "overflowing charges count too";
}

TEST(ThrottleGroup, CheckResetsTheBudgetToOneSecondButKeepsTheTimeStamp)
{
    ZyTestMessageClock clock;
    ZyThrottleGroup group;
    EXPECT_FALSE(group.throttleOverflow(TC_WIND, 5000.0f)); // budget -1000 at t0
    clock.advance(1.5);                                     // 5000 available
    EXPECT_FALSE(group.checkOverflow(TC_WIND, 0.0f));
    EXPECT_FLOAT_EQ(group.getBudget(TC_WIND), 4000.0f);
    // The time since t0 is credited again, so the next charge sees a full second anyway.
    EXPECT_FALSE(group.throttleOverflow(TC_WIND, 4000.0f));
    EXPECT_FLOAT_EQ(group.getBudget(TC_WIND), 0.0f);
}

TEST(ThrottleGroup, AdjustRunsAtMostOncePerSecondAndSmoothsTheAverage)
{
    ZyTestMessageClock clock;
    ZyThrottleGroup group;
    EXPECT_FALSE(group.dynamicAdjust());
    EXPECT_FALSE(group.throttleOverflow(TC_WIND, 1000.0f));
    clock.advance(1.0);
    EXPECT_TRUE(group.dynamicAdjust());
    EXPECT_FLOAT_EQ(group.getSentAverage(TC_WIND), 1000.0f) << "a zero average takes the period whole";
    EXPECT_FLOAT_EQ(group.getSentInPeriod(TC_WIND), 0.0f);
    EXPECT_FALSE(group.throttleOverflow(TC_WIND, 2000.0f));
    clock.advance(0.5);
    EXPECT_FALSE(group.dynamicAdjust());
    EXPECT_FLOAT_EQ(group.getSentInPeriod(TC_WIND), 2000.0f) << "a refused pass changes nothing";
    clock.advance(0.5);
    EXPECT_TRUE(group.dynamicAdjust());
    EXPECT_FLOAT_EQ(group.getSentAverage(TC_WIND), 1250.0f);
}

TEST(ThrottleGroup, BusyCategoryTakesSpareAndReturnsItWhenTrafficStops)
{
    ZyTestMessageClock clock;
    ZyThrottleGroup group;
    EXPECT_FALSE(group.throttleOverflow(TC_TASK, 3000.0f)); // 3000 >= 0.75 x 4000: busy
    clock.advance(1.0);
    ASSERT_TRUE(group.dynamicAdjust());
    // Idle Resend and Asset keep their minimum plus a tenth of the rest; Land and Texture lie
    // below their minimum and give nothing; Wind and Cloud sit at theirs.
    const float busy_pass[TC_EOF] = {19000.0f, 4000.0f, 4000.0f, 4000.0f,
                                     // Task: 162000 pooled, capped at 16000, raised to its
                                     // 20000 minimum, then the 150000 excess on top.
                                     170000.0f, 4000.0f, 19000.0f};
    for (int i = 0; i < TC_EOF; ++i)
    {
        EXPECT_NEAR(group.getCurrentRate(i), busy_pass[i], 0.5f) << "category " << i;
    }

    clock.advance(1.0);
    ASSERT_TRUE(group.dynamicAdjust()); // nothing sent: Task's average 2250 is not busy
    // Task releases a quarter of its 166000 excess; Resend and Asset share it by nominal rate.
    const float quiet_pass[TC_EOF] = {39750.0f, 4000.0f, 4000.0f, 4000.0f,
                                      128500.0f, 4000.0f, 39750.0f};
    for (int i = 0; i < TC_EOF; ++i)
    {
        EXPECT_NEAR(group.getCurrentRate(i), quiet_pass[i], 0.5f) << "category " << i;
    }

    // Asset busy now (within its ceiling, so nothing spills to Task), Task idle and far above
    // nominal: Task gives back nine tenths of all it holds above its nominal rate, which takes
    // it below its own minimum.
    EXPECT_FALSE(group.throttleOverflow(TC_ASSET, 40000.0f));
    clock.advance(1.0);
    ASSERT_TRUE(group.dynamicAdjust());
    EXPECT_NEAR(group.getCurrentRate(TC_TASK), 0.1f * 128500.0f + 0.9f * 4000.0f, 0.5f);
    EXPECT_LT(group.getCurrentRate(TC_TASK), gThrottleMinimumBPS[TC_TASK]);
    // Asset takes the whole pool: Resend's 26775 and Task's 112050.
    EXPECT_NEAR(group.getCurrentRate(TC_ASSET), 39750.0f + 26775.0f + 112050.0f, 1.0f);
}
