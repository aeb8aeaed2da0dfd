// Tests of profile and path generation and of the aligned array under them.
#include "zyerror.h"
#include "zyvolume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
ZyProfileParams profileOf(std::uint8_t curve, float begin = 0.f, float end = 1.f, float hollow = 0.f)
{
    return ZyProfileParams(curve, begin, end, hollow);
}
} // namespace

TEST(ZyProfile, CircleSidesByDetail)
{
    struct Case
    {
        float detail;
        std::uint32_t points;
    } cases[] = {{1.f, 7}, {1.5f, 10}, {2.5f, 16}, {4.f, 25}};
    for (const Case& c : cases)
    {
        ZyProfile profile;
        ASSERT_TRUE(profile.generate(profileOf(0x00), false, c.detail));
        ASSERT_EQ(profile.mProfile.size(), c.points) << c.detail;
        const ZyVector4a& first = profile.mProfile[0];
        const ZyVector4a& last = profile.mProfile[static_cast<int>(c.points) - 1];
        EXPECT_NEAR(first[0], last[0], 1e-5f);
        EXPECT_NEAR(first[1], last[1], 1e-5f);
        EXPECT_FALSE(profile.isOpen());
        ASSERT_EQ(profile.numFaces(), 1);
        EXPECT_EQ(profile.getFace(0).mFaceID, 0x0020);
        EXPECT_EQ(ZyProfile::getNumPoints(profileOf(0x00), false, c.detail), static_cast<int>(c.points));
    }
}

TEST(ZyProfile, SquarePointsAndFaces)
{
    ZyProfile profile;
    ASSERT_TRUE(profile.generate(profileOf(0x01), false, 1.f, 0));
    const float expected[5][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 1}, {0.5f, 0.5f, 2}, {-0.5f, 0.5f, 3}, {-0.5f, -0.5f, 4}};
    ASSERT_EQ(profile.mProfile.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(profile.mProfile[i][k], expected[i][k], 1e-5f) << i << "," << k;
        }
    }
    ASSERT_EQ(profile.numFaces(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(profile.getFace(i).mFaceID, 0x0020 << i);
        EXPECT_EQ(profile.getFace(i).mIndex, i);
        EXPECT_EQ(profile.getFace(i).mCount, 2);
        EXPECT_TRUE(profile.getFace(i).mFlat);
    }

    ZyProfile split;
    ASSERT_TRUE(split.generate(profileOf(0x01), false, 4.f, 2));
    EXPECT_EQ(split.mProfile.size(), 13u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(split.getFace(i).mIndex, 3 * i);
        EXPECT_EQ(split.getFace(i).mCount, 4);
    }
}

TEST(ZyProfile, CutSquareHasEndFacesAndCentre)
{
    ZyProfile profile;
    ASSERT_TRUE(profile.generate(profileOf(0x01, 0.3f, 1.f), false));
    ASSERT_TRUE(profile.isOpen());
    std::vector<int> ids;
    for (int i = 0; i < profile.numFaces(); ++i)
        ids.push_back(profile.getFace(i).mFaceID);
    EXPECT_EQ(ids, (std::vector<int>{0x0040, 0x0080, 0x0100, 0x0008, 0x0010}));
    const ZyVector4a& centre = profile.mProfile[static_cast<int>(profile.mProfile.size()) - 1];
    EXPECT_EQ(centre[0], 0.f);
    EXPECT_EQ(centre[1], 0.f);
}

TEST(ZyProfile, HalfCircleClosesWithCopyOfFirstPoint)
{
    ZyProfile profile;
    ASSERT_TRUE(profile.generate(profileOf(0x05), false, 1.f));
    ASSERT_EQ(profile.mProfile.size(), 6u);
    EXPECT_FALSE(profile.isOpen());
    EXPECT_TRUE(profile.mProfile[5].equals4(profile.mProfile[0]));
    EXPECT_TRUE(profile.mProfile[4].equals4(ZyVector4a(0.f, 0.f, 0.f, 0.f)));
}

TEST(ZyProfile, NarrowCutFailsWithWarningAndLeavesNothing)
{
    ZyProfile profile;
    EXPECT_FALSE(profile.generate(profileOf(0x01, 0.5f, 0.505f), false));
    EXPECT_EQ(profile.mProfile.size(), 0u);
    EXPECT_EQ(profile.numFaces(), 0);
    EXPECT_FALSE(profile.generate(profileOf(0x01), false)) << "not dirty any more";
}

TEST(ZyProfile, SquareHoleIsReversedScaledCopy)
{
    ZyProfile profile;
    ASSERT_TRUE(profile.generate(profileOf(0x21, 0.f, 1.f, 0.5f), true, 1.f, 0));
    ASSERT_EQ(profile.mProfile.size(), 10u);
    for (int i = 0; i < 5; ++i)
    {
        const ZyVector4a& outer = profile.mProfile[i];
        const ZyVector4a& inner = profile.mProfile[9 - i];
        EXPECT_NEAR(inner[0], outer[0] * 0.5f, 1e-5f);
        EXPECT_NEAR(inner[1], outer[1] * 0.5f, 1e-5f);
    }
    int caps = 0;
    for (int i = 0; i < profile.numFaces(); ++i)
    {
        if (profile.getFace(i).mCap)
        {
            ++caps;
            EXPECT_EQ(profile.getFace(i).mCount, 10);
        }
    }
    EXPECT_EQ(caps, 2);
}

TEST(ZyPath, PointCounts)
{
    struct Case
    {
        std::uint8_t curve;
        float detail;
        std::int32_t split;
        std::int32_t points;
    } cases[] = {
        {0x10, 1.f, 0, 2}, {0x10, 1.5f, 0, 2}, {0x10, 2.5f, 1, 3}, {0x10, 4.f, 2, 4},
        {0x20, 1.f, 0, 7}, {0x40, 1.f, 0, 5},  {0x40, 4.f, 0, 5},
    };
    for (const Case& c : cases)
    {
        ZyPathParams params;
        params.setCurveType(c.curve);
        ZyPath path;
        ASSERT_TRUE(path.generate(params, c.detail, c.split));
        EXPECT_EQ(path.getPathLength(), c.points) << int(c.curve) << " at " << c.detail;
        EXPECT_FLOAT_EQ(path.mPath[0].mTexT, 0.f);
        EXPECT_FLOAT_EQ(path.mPath[c.points - 1].mTexT, 1.f);
    }
}

TEST(ZyPath, CircleOpensWhenTwisted)
{
    ZyPathParams params;
    params.setCurveType(0x20);
    ZyPath closed;
    ASSERT_TRUE(closed.generate(params, 1.f));
    EXPECT_FALSE(closed.isOpen());
    params.setTwistEnd(0.5f);
    ZyPath twisted;
    ASSERT_TRUE(twisted.generate(params, 1.f));
    EXPECT_TRUE(twisted.isOpen());
}

TEST(ZyDynamicPath, KeepsWrittenPoints)
{
    ZyDynamicPath path;
    ASSERT_TRUE(path.generate(ZyPathParams()));
    EXPECT_EQ(path.getPathLength(), 2);
    path.resizePath(5);
    path.mPath[4].mPos.set(1.f, 2.f, 3.f);
    ASSERT_TRUE(path.generate(ZyPathParams()));
    EXPECT_EQ(path.getPathLength(), 5);
    EXPECT_EQ(path.mPath[4].mPos[1], 2.f);
}

TEST(ZyAlignedArrayDeathTest, IndexOutOfRangeIsFatal)
{
    ZyAlignedArray<ZyVector4a, 64> array;
    array.push_back(ZyVector4a(1.f, 2.f, 3.f));
    array.push_back(ZyVector4a(1.f, 2.f, 3.f));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data()) % 64, 0u);
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            (void)array[-1];
        }, "Out of bounds ZyAlignedArray, requested: -1 size: 2");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            (void)array[2];
        }, "Out of bounds ZyAlignedArray, requested: 2 size: 2");
}

TEST(ZyAlignedArray, GrowthAndShrinkKeepStorage)
{
    ZyAlignedArray<ZyVector4a, 64> array;
    for (int i = 0; i < 3; ++i)
        array.push_back(ZyVector4a(float(i), 0.f, 0.f));
    EXPECT_EQ(array.capacity(), 6u); // 0 -> 2 -> 6
    const ZyVector4a* storage = array.data();
    array.resize(0);
    array.resize(6);
    EXPECT_EQ(array.data(), storage);
    EXPECT_EQ(array[2][0], 2.f);
}
