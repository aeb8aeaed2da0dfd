// Tests of ZyQuaternion: conventions of products and rotations, angle-axis and Euler forms,
// shortest arcs, constraints, interpolation, axis orders, packing and parsing.
#include "zymath.h"
#include "zymathtestutil.h"
#include "zymatrix3.h"
#include "zymatrix4.h"
#include "zyquaternion.h"
#include "zysd.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
const float H = 0.70710678f;
}

TEST(ZyQuaternion, AngleAxisConstruction)
{
    struct Case
    {
        float angle;
        ZyVector3 axis;
        ZyQuaternion q;
    } cases[] = {
        {F_PI_BY_TWO, {0.f, 0.f, 2.f}, {0.f, 0.f, H, H}},
        {F_PI, {1.f, 0.f, 0.f}, {1.f, 0.f, 0.f, 0.f}},
        {1.f, {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 1.f}},
        {1.f, {5e-8f, 0.f, 0.f}, {0.f, 0.f, 0.f, 1.f}},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(nearQuat(ZyQuaternion(c.angle, c.axis), c.q)) << c.angle << " " << c.axis;
        EXPECT_TRUE(nearQuat(ZyQuaternion(c.angle, ZyVector4(c.axis, 42.f)), c.q));
        ZyQuaternion s;
        s.setQuat(c.angle, c.axis.mV[0], c.axis.mV[1], c.axis.mV[2]);
        EXPECT_TRUE(nearQuat(s, c.q));
    }
}

TEST(ZyQuaternion, RotationConventions)
{
    const ZyQuaternion z90(F_PI_BY_TWO, ZyVector3(0.f, 0.f, 2.f));
    EXPECT_TRUE(nearVec(ZyVector3::x_axis * z90, ZyVector3::y_axis));
    EXPECT_TRUE(nearVec(z90.getMatrix3().getFwdRow(), ZyVector3::y_axis));
    // The matrix and the direct rotation agree on an arbitrary vector and quaternion.
    const ZyQuaternion q(2.2f, ZyVector3(-1.f, 0.3f, 0.8f));
    const ZyVector3 v(0.3f, -1.7f, 2.5f);
    EXPECT_TRUE(nearVec(v * q, v * q.getMatrix3()));
    const ZyVector3d vd = ZyVector3d(v) * q;
    EXPECT_TRUE(nearVec(ZyVector3(vd), v * q));

    // a * b applies a first: z then x takes x to z.
    const ZyQuaternion x90(F_PI_BY_TWO, ZyVector3::x_axis);
    EXPECT_TRUE(nearVec(ZyVector3::x_axis * (z90 * x90), ZyVector3::z_axis));
    EXPECT_TRUE(nearVec((v * q) * z90, v * (q * z90)));
    EXPECT_TRUE(nearMat((q * z90).getMatrix3(), q.getMatrix3() * z90.getMatrix3()));
}

TEST(ZyQuaternion, MatrixConstructorsNormalise)
{
    const ZyQuaternion q(0.9f, ZyVector3(1.f, 1.f, 0.f));
    EXPECT_TRUE(nearQuat(ZyQuaternion(ZyMatrix3(q)), q));
    EXPECT_TRUE(nearQuat(ZyQuaternion(ZyMatrix4(q)), q));
    const ZyMatrix3 m(q);
    EXPECT_TRUE(nearQuat(ZyQuaternion(m.getFwdRow(), m.getLeftRow(), m.getUpRow()), q));
    // A scaled rotation still gives a unit quaternion.
    ZyMatrix3 scaled = m;
    for (auto& row : scaled.mMatrix)
    {
        for (float& e : row)
        {
            e *= 3.f;
        }
    }
    EXPECT_NEAR(ZyQuaternion(scaled).length(), 1.f, 1e-6f);
}

TEST(ZyQuaternion, NormalizeLeavesNearUnitAlone)
{
    ZyQuaternion nearUnit(0.f, 0.f, 0.f, 1.0000005f);
    nearUnit.normalize();
    EXPECT_EQ(nearUnit.mQ[3], 1.0000005f);
    ZyQuaternion big(0.f, 0.f, 3.f, 4.f);
    EXPECT_FLOAT_EQ(big.normalize(), 5.f);
    EXPECT_TRUE(nearQuat(big, ZyQuaternion(0.f, 0.f, 0.6f, 0.8f)));
    ZyQuaternion tiny(5e-8f, 0.f, 0.f, 0.f);
    tiny.normalize();
    EXPECT_EQ(tiny, ZyQuaternion());
}

TEST(ZyQuaternion, GetAngleAxis)
{
    struct Case
    {
        ZyQuaternion q;
        float angle;
        ZyVector3 axis;
    } cases[] = {
        {{0.f, 0.f, -H, -H}, F_PI_BY_TWO, {0.f, 0.f, 1.f}},
        {{0.f, 0.f, H, H}, F_PI_BY_TWO, {0.f, 0.f, 1.f}},
        {{0.f, 0.f, H, -H}, F_PI_BY_TWO, {0.f, 0.f, -1.f}},
        {{0.f, 0.f, 0.f, 1.f}, 0.f, {0.f, 0.f, 1.f}},
        {{1.f, 0.f, 0.f, 0.f}, F_PI, {1.f, 0.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        float angle = -1.f;
        ZyVector3 axis;
        c.q.getAngleAxis(&angle, axis);
        EXPECT_NEAR(angle, c.angle, 1e-6f) << c.q;
        EXPECT_TRUE(nearVec(axis, c.axis)) << c.q;
    }
}

TEST(ZyQuaternion, EulerAnglesRoundTripAndGimbalBranch)
{
    const float angles[][3] = {{0.1f, 0.2f, 0.3f}, {-1.f, 0.7f, 2.5f}, {0.f, -1.2f, -0.4f}};
    for (const auto& a : angles)
    {
        ZyQuaternion q;
        q.setQuat(a[0], a[1], a[2]);
        float r, p, y;
        q.getEulerAngles(&r, &p, &y);
        EXPECT_NEAR(r, a[0], 1e-5f);
        EXPECT_NEAR(p, a[1], 1e-5f);
        EXPECT_NEAR(y, a[2], 1e-5f);
    }
    ZyQuaternion up;
    up.setQuat(0.4f, F_PI_BY_TWO, 0.3f);
    float r = -1.f, p = 0.f, y = 0.f;
    up.getEulerAngles(&r, &p, &y);
    EXPECT_EQ(r, 0.f);
    EXPECT_FLOAT_EQ(p, 1.5707964f);
    // Roll and yaw turn about the same axis at this pitch: the rotation is kept.
    ZyQuaternion again;
    again.setQuat(r, p, y);
    if (dot(again, up) < 0.f)
    {
        again = -again;
    }
    EXPECT_TRUE(nearQuat(again, up, 1e-4f));

    ZyQuaternion down;
    down.setQuat(0.f, -F_PI_BY_TWO, 0.5f);
    down.getEulerAngles(&r, &p, &y);
    EXPECT_FLOAT_EQ(p, -1.5707964f);
    EXPECT_NEAR(y, 0.5f, 1e-4f);
}

TEST(ZyQuaternion, ShortestArc)
{
    struct Case
    {
        ZyVector3 a;
        ZyVector3 b;
        ZyQuaternion q;
    } cases[] = {
        {{1.f, 0.f, 0.f}, {-1.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}},
        {{0.f, 0.f, 1.f}, {0.f, 0.f, -1.f}, {1.f, 0.f, 0.f, 0.f}},
        {{1.f, 2.f, 0.f}, {-1.f, -2.f, 0.f}, {-0.8944272f, 0.4472136f, 0.f, 0.f}},
        {{2.f, 0.f, 0.f}, {3.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 1.f}},
        {{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 1.f}},
        {{1.f, 0.f, 0.f}, {0.f, 5.f, 0.f}, {0.f, 0.f, H, H}},
    };
    for (const Case& c : cases)
    {
        ZyQuaternion q(0.1f, 0.2f, 0.3f, 0.4f);
        q.shortestArc(c.a, c.b);
        EXPECT_TRUE(nearQuat(q, c.q)) << c.a << " -> " << c.b;
    }
    ZyQuaternion q;
    const ZyVector3 a(0.3f, -0.4f, 2.f);
    const ZyVector3 b(-1.f, 0.5f, 0.2f);
    q.shortestArc(a, b);
    EXPECT_TRUE(nearVec((a * q).normalized(), b.normalized()));
}

TEST(ZyQuaternion, Constrain)
{
    const float c60 = 60.f * DEG_TO_RAD;
    ZyQuaternion q(0.f, 0.f, H, H);
    q.constrain(c60);
    EXPECT_TRUE(nearQuat(q, ZyQuaternion(0.f, 0.f, 0.5f, 0.8660254f)));
    ZyQuaternion n(0.f, 0.f, -H, -H);
    n.constrain(c60);
    EXPECT_TRUE(nearQuat(n, ZyQuaternion(0.f, 0.f, 0.5f, 0.8660254f)));
    ZyQuaternion small(0.f, 0.f, 0.2588190f, 0.9659258f); // 30 degrees: within the limit
    const ZyQuaternion before = small;
    small.constrain(c60);
    EXPECT_EQ(small, before);
}

TEST(ZyQuaternion, Interpolation)
{
    const ZyQuaternion a(0.4f, ZyVector3::z_axis);
    const ZyQuaternion b(1.2f, ZyVector3::z_axis);
    EXPECT_TRUE(nearQuat(slerp(0.5f, a, b), ZyQuaternion(0.8f, ZyVector3::z_axis)));
    EXPECT_TRUE(nearQuat(lerp(0.5f, a, b), ZyQuaternion(0.8f, ZyVector3::z_axis)));
    EXPECT_TRUE(nearQuat(nlerp(0.5f, a, b), ZyQuaternion(0.8f, ZyVector3::z_axis)));
    EXPECT_TRUE(nearQuat(slerp(0.f, a, b), a));
    EXPECT_TRUE(nearQuat(slerp(1.f, a, b), b));
    // a and -a are the same rotation: slerp runs from -a and returns -a.
    EXPECT_TRUE(nearQuat(slerp(0.5f, a, -a), -a));
    // slerp takes the short way when the dot product is negative.
    const ZyQuaternion far = -b;
    EXPECT_TRUE(nearQuat(slerp(0.5f, a, far), -ZyQuaternion(0.8f, ZyVector3::z_axis)));

    // nlerp with a negative dot product is not normalised.
    const ZyQuaternion c(0.f, 0.f, 0.f, 1.f);
    const ZyQuaternion d(0.f, 0.f, 0.f, -1.f);
    const ZyQuaternion mid = nlerp(0.5f, c, d);
    EXPECT_TRUE(nearQuat(mid, ZyQuaternion(0.f, 0.f, 0.f, -1.f)));
    const ZyQuaternion twice(0.f, 0.f, 0.f, 2.f);
    EXPECT_TRUE(nearQuat(nlerp(0.5f, twice, ZyQuaternion(0.f, 0.f, 1.2f, -1.6f)),
                         ZyQuaternion(0.f, 0.f, 0.6f, -1.8f)));
    EXPECT_NEAR(nlerp(0.5f, twice, ZyQuaternion(0.f, 0.f, 1.2f, 1.6f)).length(), 1.f, 1e-6f);
    EXPECT_FLOAT_EQ(dot(a, a), 1.f);
}

TEST(ZyQuaternion, MayaOrdersAndStringToOrder)
{
    const ZyQuaternion xq(30.f * DEG_TO_RAD, ZyVector3::x_axis);
    const ZyQuaternion yq(45.f * DEG_TO_RAD, ZyVector3::y_axis);
    const ZyQuaternion zq(60.f * DEG_TO_RAD, ZyVector3::z_axis);
    struct Case
    {
        ZyQuaternion::Order order;
        ZyQuaternion q;
    } cases[] = {
        {ZyQuaternion::XYZ, xq * yq * zq}, {ZyQuaternion::YZX, yq * zq * xq},
        {ZyQuaternion::ZXY, zq * xq * yq}, {ZyQuaternion::XZY, xq * zq * yq},
        {ZyQuaternion::YXZ, yq * xq * zq}, {ZyQuaternion::ZYX, zq * yq * xq},
        {static_cast<ZyQuaternion::Order>(6), ZyQuaternion()},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(nearQuat(mayaQ(30.f, 45.f, 60.f, c.order), c.q)) << c.order;
    }

    struct Name
    {
        const char* text;
        ZyQuaternion::Order order;
    } names[] = {
        {"XYZ", ZyQuaternion::XYZ}, {"yzx", ZyQuaternion::YZX}, {"ZXY", ZyQuaternion::ZXY},
        {"xzy", ZyQuaternion::XZY}, {"YXZ", ZyQuaternion::YXZ}, {"zyxzzy", ZyQuaternion::ZYX},
        {"Xyz", ZyQuaternion::XYZ}, {"Zyx", ZyQuaternion::XYZ}, {"", ZyQuaternion::XYZ},
        {nullptr, ZyQuaternion::XYZ},
    };
    for (const Name& n : names)
    {
        EXPECT_EQ(StringToOrder(n.text), n.order) << (n.text ? n.text : "(null)");
    }
}

TEST(ZyQuaternion, PackAndUnpack)
{
    const ZyQuaternion q(0.f, 0.f, -0.6f, -0.8f);
    const ZyVector3 packed = q.packToVector3();
    EXPECT_TRUE(nearVec(packed, ZyVector3(0.f, 0.f, 0.6f)));
    ZyQuaternion back;
    back.unpackFromVector3(packed);
    EXPECT_TRUE(nearQuat(back, -q));
    // Unnormalised input is divided by its length.
    EXPECT_TRUE(nearVec(ZyQuaternion(0.f, 0.f, 1.2f, 1.6f).packToVector3(), ZyVector3(0.f, 0.f, 0.6f)));
    EXPECT_EQ(ZyQuaternion(0.f, 0.f, 0.f, 0.f).packToVector3(), ZyVector3::zero);
    ZyQuaternion over;
    over.unpackFromVector3(ZyVector3(1.f, 1.f, 0.f));
    EXPECT_EQ(over.mQ[3], 0.f);
}

TEST(ZyQuaternion, ParseQuat)
{
    struct Case
    {
        const char* text;
        bool ok;
        ZyQuaternion out;
    } cases[] = {
        {"0 0 0.7071068 0.7071068", true, {0.f, 0.f, H, H}},
        {"0 0 3 4", true, {0.f, 0.f, 0.6f, 0.8f}},
        {"0 0 0 0", true, {0.f, 0.f, 0.f, 1.f}},
        {"1 2 3", false, {9.f, 9.f, 9.f, 9.f}},
        {"", false, {9.f, 9.f, 9.f, 9.f}},
    };
    for (const Case& c : cases)
    {
        ZyQuaternion q(9.f, 9.f, 9.f, 9.f);
        EXPECT_EQ(ZyQuaternion::parseQuat(c.text, &q), c.ok) << c.text;
        EXPECT_TRUE(nearQuat(q, c.out)) << c.text;
    }
    EXPECT_FALSE(ZyQuaternion::parseQuat("0 0 0 1", nullptr));
}

TEST(ZyQuaternion, TextAndStructuredData)
{
    std::ostringstream s;
    s << ZyQuaternion(0.5f, -1.f, 0.f, 2.f);
    EXPECT_EQ(s.str(), "{ 0.5, -1, 0, 2 }");
    ZySD arr = ZySD::emptyArray();
    arr.append(1.0);
    arr.append(2.0);
    const ZyQuaternion partial(arr); // missing elements read as 0, no normalisation
    EXPECT_EQ(partial, ZyQuaternion(1.f, 2.f, 0.f, 0.f));
    const ZyQuaternion q(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(ZyQuaternion(q.getValue()), q);
}
