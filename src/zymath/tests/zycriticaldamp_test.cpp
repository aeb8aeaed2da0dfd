// Tests of ZySmoothInterpolation: factors as half-lives of the frame length, the cache and its
// refresh once per frame. The frame clock is set by the test.
#include "zycriticaldamp.h"
#include "zyframetimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/// Advances the frame clock by the given seconds and runs the per-frame update.
void frame(double seconds)
{
    ZyFrameTimer::sFrameTime += seconds;
    ZySmoothInterpolation::updateInterpolants();
}
} // namespace

TEST(ZySmoothInterpolation, FactorsAreHalfLives)
{
    frame(0.1);
    EXPECT_NEAR(ZySmoothInterpolation::getTimeDelta(), 0.1f, 1e-6f);
    struct Case
    {
        float tau;
        float factor;
    } cases[] = {
        {0.1f, 0.5f},
        {0.2f, 1.f - std::pow(2.f, -0.5f)},
        {0.05f, 0.75f},
        {0.f, 1.f},
        {-1.f, 0.f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(ZySmoothInterpolation::getInterpolant(c.tau, false), c.factor, 1e-6f) << c.tau;
        EXPECT_NEAR(ZySmoothInterpolation::getInterpolant(c.tau, true), c.factor, 1e-6f) << c.tau;
    }
    EXPECT_EQ(ZySmoothInterpolation::getInterpolant(0.f), 1.f);

    // Two frames of 0.05 s move a value as far as one frame of 0.1 s.
    frame(0.05);
    const float f = ZySmoothInterpolation::getInterpolant(0.1f);
    const float remaining = (1.f - f) * (1.f - f);
    EXPECT_NEAR(remaining, 0.5f, 1e-5f);
}

TEST(ZySmoothInterpolation, CacheHoldsOneEntryPerConstantAndFollowsTheFrame)
{
    frame(0.1);
    const std::size_t before = ZySmoothInterpolation::getCacheSize();
    const float first = ZySmoothInterpolation::getInterpolant(0.37f);
    EXPECT_EQ(ZySmoothInterpolation::getCacheSize(), before + 1);
    EXPECT_EQ(ZySmoothInterpolation::getInterpolant(0.37f), first);
    EXPECT_EQ(ZySmoothInterpolation::getCacheSize(), before + 1);
    // Not cached: the uncached form and τ = 0 add nothing.
    ZySmoothInterpolation::getInterpolant(0.41f, false);
    ZySmoothInterpolation::getInterpolant(0.f);
    EXPECT_EQ(ZySmoothInterpolation::getCacheSize(), before + 1);

    frame(0.37);
    EXPECT_NEAR(ZySmoothInterpolation::getInterpolant(0.37f), 0.5f, 1e-5f);
    // Entries added in any order are still found.
    ZySmoothInterpolation::getInterpolant(0.9f);
    ZySmoothInterpolation::getInterpolant(0.2f);
    frame(0.9);
    EXPECT_NEAR(ZySmoothInterpolation::getInterpolant(0.9f), 0.5f, 1e-5f);
    EXPECT_NEAR(ZySmoothInterpolation::getInterpolant(0.2f), 1.f - std::pow(2.f, -4.5f), 1e-5f);
    EXPECT_EQ(ZySmoothInterpolation::getCacheSize(), before + 3);
}
