// Tests of the vector types: clamps, quantising, snapping, rotations, conversions, parsers and
// the structured-data forms.
#include "zymath.h"
#include "zymathtestutil.h"
#include "zymatrix3.h"
#include "zyquaternion.h"
#include "zysd.h"
#include "zyvector2.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"
#include "zyvector4a.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace
{
const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(ZyVector3, NormalizeShortVectorGivesZero)
{
    struct Case
    {
        ZyVector3 in;
        ZyVector3 out;
        float length;
    } cases[] = {
        {{3.f, 4.f, 0.f}, {0.6f, 0.8f, 0.f}, 5.f},
        {{0.f, 0.f, -2.f}, {0.f, 0.f, -1.f}, 2.f},
        {{5e-8f, 0.f, 0.f}, {0.f, 0.f, 0.f}, 5e-8f},
        {{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, 0.f},
    };
    for (const Case& c : cases)
    {
        ZyVector3 v = c.in;
        EXPECT_FLOAT_EQ(v.normalize(), c.length) << c.in;
        EXPECT_TRUE(nearVec(v, c.out)) << c.in;
    }
}

TEST(ZyVector3, ClampRaisesThenLowers)
{
    ZyVector3 v(-2.f, 0.5f, 3.f);
    EXPECT_TRUE(v.clamp(0.f, 1.f));
    EXPECT_EQ(v, ZyVector3(0.f, 0.5f, 1.f));
    EXPECT_FALSE(v.clamp(0.f, 1.f));
    // With min above max every component ends at max.
    ZyVector3 w(-5.f, 0.f, 5.f);
    EXPECT_TRUE(w.clamp(2.f, 1.f));
    EXPECT_EQ(w, ZyVector3(1.f, 1.f, 1.f));
}

TEST(ZyVector3, ClampLength)
{
    struct Case
    {
        ZyVector3 in;
        float limit;
        bool changed;
        ZyVector3 out;
    } cases[] = {
        {{3.f, 4.f, 0.f}, 1.f, true, {0.6f, 0.8f, 0.f}},
        {{0.3f, 0.4f, 0.f}, 1.f, false, {0.3f, 0.4f, 0.f}},
        {{3.f, 4.f, 0.f}, -1.f, true, {0.f, 0.f, 0.f}},
        // The squares overflow: rescued, but reported as unchanged.
        {{3e30f, 4e30f, 0.f}, 10.f, false, {6.f, 8.f, 0.f}},
        {{INF, 1.f, 0.f}, 10.f, true, {0.f, 0.f, 0.f}},
        {{NaN, 1.f, 0.f}, 10.f, true, {0.f, 0.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        ZyVector3 v = c.in;
        EXPECT_EQ(v.clampLength(c.limit), c.changed) << c.in;
        EXPECT_TRUE(nearVec(v, c.out)) << c.in;
    }
}

TEST(ZyVector3, AbsReportsNegatives)
{
    ZyVector3 v(-1.f, 2.f, -0.f);
    EXPECT_TRUE(v.abs());
    EXPECT_EQ(v, ZyVector3(1.f, 2.f, 0.f));
    EXPECT_FALSE(v.abs());
    ZyVector3d d(1.0, -2.0, 3.0);
    EXPECT_TRUE(d.abs());
    EXPECT_EQ(d, ZyVector3d(1.0, 2.0, 3.0));
}

TEST(ZyVector3, Quantize16KeepsZeroAndClamps)
{
    ZyVector3 v(0.f, 0.f, 0.f);
    v.quantize16(-256.f, 256.f, 0.f, 4096.f);
    EXPECT_EQ(v.mV[0], 0.f);
    EXPECT_EQ(v.mV[1], 0.f);
    EXPECT_EQ(v.mV[2], 0.f);

    ZyVector3 w(1000.f, -1000.f, 100.f);
    w.quantize16(-256.f, 256.f, 0.f, 4096.f);
    EXPECT_NEAR(w.mV[0], 256.f, 1e-3f);
    EXPECT_NEAR(w.mV[1], -256.f, 1e-3f);
    // One 16-bit step of the z range is 4096/65535.
    EXPECT_NEAR(w.mV[2], 100.f, 4096.f / 65535.f);
    EXPECT_LE(w.mV[2], 100.f);
}

TEST(ZyVector3, QuantizeAndSnapSurviveBadInput)
{
    // NaN components and an empty range must not reach an undefined float-to-integer conversion.
    ZyVector3 v(NaN, 5.f, 1.f);
    v.quantize16(-256.f, 256.f, 1.f, 1.f);
    EXPECT_EQ(v.mV[0], -256.f);
    EXPECT_NEAR(v.mV[1], 5.f, 512.f / 65535.f);
    EXPECT_EQ(v.mV[2], 1.f);

    ZyVector3 s(1e30f, -INF, 1.25f);
    s.snap(1);
    EXPECT_EQ(s.mV[0], 1e30f);
    EXPECT_EQ(s.mV[1], -INF);
    EXPECT_FLOAT_EQ(s.mV[2], 1.3f);
    ZyVector3 n(NaN, 0.f, 0.f);
    n.snap(2);
    EXPECT_TRUE(std::isnan(n.mV[0]));
}

TEST(ZyVector3, SnapRoundsHalfAwayFromZero)
{
    struct Case
    {
        ZyVector3 in;
        int digits;
        ZyVector3 out;
    } cases[] = {
        {{1.234f, -1.236f, 0.f}, 2, {1.23f, -1.24f, 0.f}},
        {{1.5f, -1.5f, 0.4f}, 0, {2.f, -2.f, 0.f}},
        {{1.5f, -2.5f, 7.f}, -3, {2.f, -3.f, 7.f}},
    };
    for (const Case& c : cases)
    {
        ZyVector3 v = c.in;
        v.snap(c.digits);
        EXPECT_TRUE(nearVec(v, c.out, 1e-6f)) << c.in << " digits " << c.digits;
    }
}

TEST(ZyVector3, Rotations)
{
    const ZyQuaternion quarterZ(F_PI_BY_TWO, ZyVector3::z_axis);
    ZyVector3 v(1.f, 0.f, 0.f);
    v.rotVec(quarterZ);
    EXPECT_TRUE(nearVec(v, ZyVector3(0.f, 1.f, 0.f)));
    v *= quarterZ;
    EXPECT_TRUE(nearVec(v, ZyVector3(-1.f, 0.f, 0.f)));
    v.rotVec(ZyMatrix3(quarterZ));
    EXPECT_TRUE(nearVec(v, ZyVector3(0.f, -1.f, 0.f)));
    v.rotVec(F_PI_BY_TWO, 0.f, 0.f, 3.f);
    EXPECT_TRUE(nearVec(v, ZyVector3(1.f, 0.f, 0.f)));

    // A zero angle or a zero axis leaves the vector exactly as it was.
    ZyVector3 w(0.1f, 0.2f, 0.3f);
    w.rotVec(0.f, ZyVector3::z_axis);
    w.rotVec(1.f, ZyVector3::zero);
    EXPECT_EQ(w, ZyVector3(0.1f, 0.2f, 0.3f));

    ZyVector3d d(1.0, 0.0, 0.0);
    d.rotVec(F_PI_BY_TWO, ZyVector3d::z_axis);
    EXPECT_NEAR(d.mdV[0], 0.0, 1e-6);
    EXPECT_NEAR(d.mdV[1], 1.0, 1e-6);
    d.rotVec(0.0, 0.0, 0.0, 1.0);
    EXPECT_NEAR(d.mdV[1], 1.0, 1e-6);
}

TEST(ZyVector3, ConversionsAndScale)
{
    EXPECT_EQ(ZyVector3(ZyVector2(1.f, 2.f)), ZyVector3(1.f, 2.f, 0.f));
    EXPECT_EQ(ZyVector3(ZyVector4(1.f, 2.f, 3.f, 4.f)), ZyVector3(1.f, 2.f, 3.f));
    EXPECT_EQ(ZyVector3(ZyVector4a(1.f, 2.f, 3.f, 4.f)), ZyVector3(1.f, 2.f, 3.f));
    EXPECT_EQ(ZyVector3(ZyVector3d(0.1, 0.2, 0.3)), ZyVector3(0.1f, 0.2f, 0.3f));
    ZyVector3d d;
    d = ZyVector4(1.f, 2.f, 3.f, 4.f);
    EXPECT_EQ(d, ZyVector3d(1.0, 2.0, 3.0));
    EXPECT_EQ(vec4to3(ZyVector4(5.f, 6.f, 7.f, 8.f)), ZyVector3(5.f, 6.f, 7.f));

    ZyVector3 v(1.f, 2.f, 3.f);
    EXPECT_EQ(v.scaledVec(ZyVector3(2.f, 3.f, 4.f)), ZyVector3(2.f, 6.f, 12.f));
    v.scaleVec(ZyVector3(-1.f, 0.f, 1.f));
    EXPECT_EQ(v, ZyVector3(-1.f, 0.f, 3.f));
    ZyVector4 w(1.f, 2.f, 3.f, 4.f);
    w.scaleVec(ZyVector4(2.f, 2.f, 2.f, 2.f));
    EXPECT_EQ(w, ZyVector4(2.f, 4.f, 6.f, 8.f));
    EXPECT_EQ(cross(ZyVector3::x_axis, ZyVector3::y_axis), ZyVector3::z_axis);
}

TEST(ZyVector3, StructuredDataRoundTrip)
{
    ZySD arr = ZySD::emptyArray();
    arr.append(1.5);
    arr.append(2);
    arr.append(-3.25);
    EXPECT_EQ(ZyVector3(arr), ZyVector3(1.5f, 2.f, -3.25f));
    EXPECT_EQ(ZyVector3(ZyVector3(4.f, 5.f, 6.f).getValue()), ZyVector3(4.f, 5.f, 6.f));
    EXPECT_EQ(ZyVector3d(ZyVector3d(0.1, 0.2, 0.3).getValue()), ZyVector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(ZyVector2(ZyVector2(7.f, 8.f).getValue()), ZyVector2(7.f, 8.f));
    EXPECT_EQ(ZyVector4(ZyVector4(1.f, 2.f, 3.f, 4.f).getValue()), ZyVector4(1.f, 2.f, 3.f, 4.f));
    // Missing elements read as 0.
    EXPECT_EQ(ZyVector3(ZySD()), ZyVector3(0.f, 0.f, 0.f));
}

TEST(ZyVector3, ParseVector3)
{
    struct Case
    {
        const char* text;
        bool ok;
        ZyVector3 out;
    } cases[] = {
        {"1 2 3", true, {1.f, 2.f, 3.f}},
        {"  -1.5\t2e1 0.25 extra", true, {-1.5f, 20.f, 0.25f}},
        {"1 2", false, {9.f, 9.f, 9.f}},
        {"a b c", false, {9.f, 9.f, 9.f}},
        {"", false, {9.f, 9.f, 9.f}},
    };
    for (const Case& c : cases)
    {
        ZyVector3 v(9.f, 9.f, 9.f);
        EXPECT_EQ(ZyVector3::parseVector3(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.out) << c.text;
        ZyVector3d d(9.0, 9.0, 9.0);
        EXPECT_EQ(ZyVector3d::parseVector3d(c.text, &d), c.ok) << c.text;
        EXPECT_EQ(ZyVector3(d), c.out) << c.text;
    }
    EXPECT_FALSE(ZyVector3::parseVector3("1 2 3", nullptr));
    EXPECT_FALSE(ZyVector3d::parseVector3d("1 2 3", nullptr));
}

TEST(ZyVector3, BoxHelpers)
{
    const ZyVector3 box[2] = {{0.f, 0.f, 0.f}, {1.f, 2.f, 3.f}};
    EXPECT_EQ(point_to_box_offset(ZyVector3(0.5f, 1.f, 1.f), box), ZyVector3(0.f, 0.f, 0.f));
    EXPECT_EQ(point_to_box_offset(ZyVector3(-1.f, 3.f, 1.f), box), ZyVector3(-1.f, 1.f, 0.f));
    EXPECT_EQ(point_to_box_offset(ZyVector3(2.f, -2.f, 5.f), box), ZyVector3(1.f, -2.f, 2.f));

    EXPECT_TRUE(box_valid_and_non_zero(box));
    const ZyVector3 zeroBox[2] = {};
    EXPECT_FALSE(box_valid_and_non_zero(zeroBox));
    const ZyVector3 nanBox[2] = {{0.f, NaN, 0.f}, {1.f, 1.f, 1.f}};
    EXPECT_FALSE(box_valid_and_non_zero(nanBox));
    const ZyVector3 infBox[2] = {{0.f, 0.f, 0.f}, {1.f, INF, 1.f}};
    EXPECT_FALSE(box_valid_and_non_zero(infBox));
}

TEST(ZyVector3d, TextOutput)
{
    std::ostringstream s;
    s << ZyVector3d(1.5, -2.0, 1e20);
    EXPECT_EQ(s.str(), "{ 1.5, -2, 1e+20 }");
}

TEST(ZyVector2, AngleBetweenAndDistances)
{
    struct Case
    {
        ZyVector2 a;
        ZyVector2 b;
        float angle;
    } cases[] = {
        {{1.f, 0.f}, {-1.f, 0.f}, F_PI},
        {{1.f, 0.f}, {5.f, 0.f}, 0.f},
        {{1.f, 0.f}, {0.f, 2.f}, F_PI_BY_TWO},
        {{0.f, 0.f}, {1.f, 1.f}, F_PI_BY_TWO},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(angle_between(c.a, c.b), c.angle, 1e-6f) << c.a << " " << c.b;
    }
    EXPECT_FLOAT_EQ(dist_vec_squared(ZyVector2(1.f, 1.f), ZyVector2(4.f, 5.f)), 25.f);
    EXPECT_EQ(lerp(ZyVector2(0.f, 10.f), ZyVector2(10.f, 20.f), 0.25f), ZyVector2(2.5f, 12.5f));
}

TEST(ZyVector4a, LaneArithmetic)
{
    const ZyVector4a a(1.f, 2.f, 3.f, 4.f);
    const ZyVector4a b(4.f, -1.f, 0.5f, 2.f);
    EXPECT_TRUE((a + b).equals4(ZyVector4a(5.f, 1.f, 3.5f, 6.f)));
    EXPECT_TRUE((a - b).equals4(ZyVector4a(-3.f, 3.f, 2.5f, 2.f)));
    EXPECT_TRUE((a * b).equals4(ZyVector4a(4.f, -2.f, 1.5f, 8.f)));
    EXPECT_TRUE((a * 2.f).equals4(ZyVector4a(2.f, 4.f, 6.f, 8.f)));
    ZyVector4a m;
    m.setMin(a, b);
    EXPECT_TRUE(m.equals4(ZyVector4a(1.f, -1.f, 0.5f, 2.f)));
    m.setMax(a, b);
    EXPECT_TRUE(m.equals4(ZyVector4a(4.f, 2.f, 3.f, 4.f)));
    EXPECT_FLOAT_EQ(a.dot3(b), 4.f - 2.f + 1.5f);
    ZyVector4a c = ZyVector4a(1.f, 0.f, 0.f, 7.f);
    c.setCross3(c, ZyVector4a(0.f, 1.f, 0.f, 7.f)); // aliasing the first argument
    EXPECT_TRUE(c.equals4(ZyVector4a(0.f, 0.f, 1.f, 0.f)));
    EXPECT_TRUE(ZY_V4A_ZERO.equals4(ZyVector4a(0.f, 0.f, 0.f, 0.f)));
    EXPECT_TRUE(ZY_V4A_EPSILON.equals4(ZyVector4a::splat(0.00001f)));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&c) % 16, 0u);
}

TEST(ZyVector4a, MemcpyNonAliased16CopiesExactly)
{
    // Destinations at every 16-byte phase of a cache line, with lengths below, at and above 64.
    alignas(64) float src[80];
    for (int i = 0; i < 80; ++i)
    {
        src[i] = static_cast<float>(i + 1);
    }
    for (int phase = 0; phase < 4; ++phase)
    {
        for (std::size_t bytes : {16u, 64u, 80u, 208u, 256u})
        {
            alignas(64) float dst[96];
            for (float& f : dst)
            {
                f = -1.f;
            }
            float* d = dst + phase * 4;
            ZyVector4a::memcpyNonAliased16(d, src, bytes);
            const std::size_t n = bytes / sizeof(float);
            for (std::size_t i = 0; i < 96; ++i)
            {
                const bool inside = i >= std::size_t(phase * 4) && i < phase * 4 + n;
                const float expect = inside ? src[i - phase * 4] : -1.f;
                ASSERT_EQ(dst[i], expect) << "phase " << phase << " bytes " << bytes << " at " << i;
            }
        }
    }
}
