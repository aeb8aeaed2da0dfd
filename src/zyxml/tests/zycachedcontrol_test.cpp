// Tests of cached setting handles: sharing, declaring, following changes, type mismatches.
#include "zycachedcontrol.h"

#include "zyfolderlogtest.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class CachedControlTest : public ZyFolderLogTest
{
};
} // namespace

TEST_F(CachedControlTest, HandlesShareOneCacheAndFollowChanges)
{
    ZyControlGroup group("Cached");
    ZyCachedControl<std::int32_t> first(group, "CachedDepth", 3);
    ZyCachedControl<std::int32_t> second(group, "CachedDepth", 8); // finds the first cache
    EXPECT_EQ(static_cast<std::int32_t>(first), 3);
    EXPECT_EQ(static_cast<std::int32_t>(second), 3);

    ZyControlVariablePtr control = group.getControl("CachedDepth");
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isPersisted()); // declared by a handle: never saved
    EXPECT_EQ(control->getComment(), "Declared In Code");

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::int32_t expected;
    } steps[] = {
        {"saved set", [&] { group.setS32("CachedDepth", 11); }, 11},
        {"override", [&] { control->setValue(ZySD(12), false); }, 12},
        {"reset", [&] { control->resetToDefault(true); }, 3},
        {"new default", [&] { control->setDefaultValue(ZySD(4)); }, 4},
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ(static_cast<std::int32_t>(first), step.expected) << step.what;
        EXPECT_EQ(second(), step.expected) << step.what;
    }
}

TEST_F(CachedControlTest, MismatchedTypeReadsTheFallback)
{
    ZyControlGroup group("CachedMismatch");
    group.declareU32("CachedWidth", 5, "width");
    ZyCachedControl<float> width(group, "CachedWidth");
    EXPECT_EQ(width(), 0.f);
    EXPECT_TRUE(logged("Invalid F32 value for CachedWidth: U32"));
    ZyCachedControl<std::uint32_t> exact(group, "CachedWidth");
    EXPECT_EQ(exact(), 5u);
    group.setU32("CachedWidth", 6);
    EXPECT_EQ(exact(), 6u);
}

TEST_F(CachedControlTest, MissingSettingWithoutDefaultIsFatal)
{
    ZyControlGroup group("CachedMissing");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyCachedControl<bool> missing(group, "CachedNowhere");
        },
        "Control named CachedNowherenot found.");
}
