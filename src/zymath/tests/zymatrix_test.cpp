// Tests of ZyMatrix3, ZyMatrix4 and ZyMatrix4a: conventions, rotations, inversion, conversions
// to quaternions, comparison and the text and structured-data forms.
#include "zymath.h"
#include "zymathtestutil.h"
#include "zymatrix3.h"
#include "zymatrix4.h"
#include "zymatrix4a.h"
#include "zyquaternion.h"
#include "zysd.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

TEST(ZyMatrix3, RollPitchYawMatchesComposedRotations)
{
    // setRot(roll, pitch, yaw) = Rz(yaw) × Ry(pitch) × Rx(roll) for row vectors.
    const float angles[][3] = {{0.f, 0.f, F_PI_BY_TWO}, {0.3f, -0.7f, 1.1f}, {-2.f, 0.5f, 0.f}};
    for (const auto& a : angles)
    {
        const ZyMatrix3 composed = ZyMatrix3(a[2], ZyVector3::z_axis) * ZyMatrix3(a[1], ZyVector3::y_axis) *
                                   ZyMatrix3(a[0], ZyVector3::x_axis);
        ZyMatrix3 m;
        m.setRot(a[0], a[1], a[2]);
        EXPECT_TRUE(nearMat(m, composed)) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_TRUE(nearMat(ZyMatrix3(a[0], a[1], a[2]), composed));
        ZyQuaternion q;
        q.setQuat(a[0], a[1], a[2]);
        EXPECT_TRUE(nearMat(q.getMatrix3(), composed));
    }
    EXPECT_TRUE(nearVec(ZyVector3::x_axis * ZyMatrix3(0.f, 0.f, F_PI_BY_TWO), ZyVector3::y_axis));
}

TEST(ZyMatrix3, ProductAppliesLeftFirst)
{
    const ZyMatrix3 a(F_PI_BY_TWO, ZyVector3::z_axis);
    const ZyMatrix3 b(F_PI_BY_TWO, ZyVector3::x_axis);
    EXPECT_TRUE(nearVec(ZyVector3::x_axis * (a * b), ZyVector3::z_axis));
    EXPECT_TRUE(nearVec((ZyVector3::x_axis * a) * b, ZyVector3::x_axis * (a * b)));
    const ZyVector3d d = ZyVector3d(1.0, 0.0, 0.0) * a;
    EXPECT_NEAR(d.mdV[1], 1.0, 1e-6);
}

TEST(ZyMatrix3, InvertAndTranspose)
{
    ZyMatrix3 m(0.4f, -0.2f, 1.3f);
    m.mMatrix[0][0] *= 2.f; // not a pure rotation
    ZyMatrix3 inv = m;
    inv.invert();
    EXPECT_TRUE(nearMat(m * inv, ZyMatrix3()));

    // Determinant 1e-7: left unchanged.
    ZyMatrix3 tiny;
    tiny.mMatrix[2][2] = 1e-7f;
    ZyMatrix3 same = tiny;
    same.invert();
    EXPECT_FALSE(same != tiny);

    ZyMatrix3 t = m;
    t.transpose();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_EQ(t.mMatrix[i][j], m.mMatrix[j][i]);
        }
    }
}

TEST(ZyMatrix3, QuaternionConversion)
{
    struct Case
    {
        ZyMatrix3 m;
        ZyQuaternion q;
    } cases[] = {
        {ZyMatrix3(), {0.f, 0.f, 0.f, 1.f}},
        {ZyMatrix3(F_PI, ZyVector3::x_axis), {1.f, 0.f, 0.f, 0.f}},
        {ZyMatrix3(F_PI, ZyVector3::y_axis), {0.f, 1.f, 0.f, 0.f}},
        {ZyMatrix3(F_PI, ZyVector3::z_axis), {0.f, 0.f, 1.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(nearQuat(c.m.quaternion(), c.q)) << c.m;
    }
    // Round trips through every branch of the conversion.
    const ZyQuaternion qs[] = {ZyQuaternion(0.7f, ZyVector3(1.f, 2.f, 3.f)),
                               ZyQuaternion(3.f, ZyVector3(1.f, 0.1f, 0.f)),
                               ZyQuaternion(3.f, ZyVector3(0.f, 1.f, 0.2f)),
                               ZyQuaternion(3.f, ZyVector3(0.2f, 0.f, 1.f))};
    for (const ZyQuaternion& q : qs)
    {
        ZyQuaternion back = ZyMatrix3(q).quaternion();
        if (back.mQ[3] * q.mQ[3] < 0.f)
        {
            back = -back;
        }
        EXPECT_TRUE(nearQuat(back, q)) << q;
        EXPECT_NEAR(back.length(), 1.f, 1e-6f);
    }
}

TEST(ZyMatrix3, OrthogonalizeGramSchmidt)
{
    ZyMatrix3 m;
    m.setRows(ZyVector3(2.f, 0.f, 0.f), ZyVector3(1.f, 3.f, 0.f), ZyVector3(5.f, 5.f, 5.f));
    m.orthogonalize();
    EXPECT_TRUE(nearVec(m.getFwdRow(), ZyVector3::x_axis));
    EXPECT_TRUE(nearVec(m.getLeftRow(), ZyVector3::y_axis));
    EXPECT_TRUE(nearVec(m.getUpRow(), ZyVector3::z_axis));

    ZyMatrix3 degenerate;
    degenerate.setRows(ZyVector3(1.f, 0.f, 0.f), ZyVector3(2.f, 0.f, 0.f), ZyVector3(0.f, 0.f, 1.f));
    degenerate.orthogonalize();
    EXPECT_EQ(degenerate.getLeftRow(), ZyVector3::zero);
    EXPECT_EQ(degenerate.getUpRow(), ZyVector3::zero);
}

TEST(ZyMatrix3, InequalityTreatsNaNAsDifferent)
{
    ZyMatrix3 a;
    ZyMatrix3 b;
    EXPECT_FALSE(a != b);
    b.mMatrix[1][2] = 0.5f;
    EXPECT_TRUE(a != b);
    a.mMatrix[0][0] = b.mMatrix[0][0] = std::numeric_limits<float>::quiet_NaN();
    b.mMatrix[1][2] = 0.f;
    EXPECT_TRUE(a != b);
}

TEST(ZyMatrix4, ConstructorsAndInitialisers)
{
    const ZyQuaternion q(0.8f, ZyVector3(0.f, 1.f, 1.f));
    const ZyMatrix4 fromQ(q);
    EXPECT_TRUE(nearMat(fromQ.getMat3(), q.getMatrix3()));
    EXPECT_EQ(fromQ.mMatrix[3][3], 1.f);
    EXPECT_EQ(fromQ.getTranslation(), ZyVector3::zero);

    const ZyMatrix4 rt(q, ZyVector4(1.f, 2.f, 3.f, 7.f));
    EXPECT_EQ(rt.getTranslation(), ZyVector3(1.f, 2.f, 3.f));
    EXPECT_EQ(rt.mMatrix[3][3], 1.f);

    ZyMatrix4 aa;
    aa.initRotTrans(0.8f, ZyVector3(0.f, 1.f, 1.f), ZyVector3(4.f, 5.f, 6.f));
    EXPECT_TRUE(nearMat(aa.getMat3(), q.getMatrix3()));
    EXPECT_EQ(aa.getTranslation(), ZyVector3(4.f, 5.f, 6.f));
    EXPECT_TRUE(nearMat(ZyMatrix4(0.8f, ZyVector4(0.f, 1.f, 1.f, 9.f)), fromQ));

    ZyMatrix4 rpy;
    rpy.initRotation(0.1f, 0.2f, 0.3f);
    EXPECT_TRUE(nearMat(rpy, ZyMatrix4(ZyMatrix3(0.1f, 0.2f, 0.3f))));

    ZyMatrix4 s;
    s.initScale(ZyVector3(2.f, 3.f, 4.f));
    EXPECT_EQ(ZyVector4(1.f, 1.f, 1.f, 1.f) * s, ZyVector4(2.f, 3.f, 4.f, 1.f));

    const float raw[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const ZyMatrix4 r(raw);
    EXPECT_EQ(r.mMatrix[1][2], 7.f);
    EXPECT_EQ(ZyMatrix4(ZyMatrix4a(r)), r);
}

TEST(ZyMatrix4, InitAllScalesRowsAndKeepsColumn3)
{
    ZyMatrix4 m;
    m.mMatrix[0][3] = 5.f;
    m.mMatrix[2][3] = -1.f;
    m.mMatrix[3][3] = 0.f;
    const ZyQuaternion q(F_PI_BY_TWO, ZyVector3::z_axis);
    m.initAll(ZyVector3(1.f, 2.f, 4.f), q, ZyVector3(10.f, 0.f, 0.f));
    EXPECT_EQ(m.mMatrix[0][3], 5.f);
    EXPECT_EQ(m.mMatrix[2][3], -1.f);
    EXPECT_EQ(m.mMatrix[3][3], 1.f);
    EXPECT_TRUE(nearVec(ZyVector3(m.mMatrix[1]), ZyVector3(-2.f, 0.f, 0.f)));
    EXPECT_TRUE(nearVec(ZyVector3(m.mMatrix[2]), ZyVector3(0.f, 0.f, 4.f)));
    EXPECT_EQ(m.getTranslation(), ZyVector3(10.f, 0.f, 0.f));
}

TEST(ZyMatrix4, RotateTranslateAndRows)
{
    ZyMatrix4 m;
    m.setTranslation(1.f, 0.f, 0.f);
    m.rotate(ZyQuaternion(F_PI_BY_TWO, ZyVector3::z_axis));
    // The rotation applies after the existing transform: the translation turns too.
    EXPECT_TRUE(nearVec(m.getTranslation(), ZyVector3(0.f, 1.f, 0.f)));
    m.translate(ZyVector3(1.f, 1.f, 1.f));
    EXPECT_TRUE(nearVec(m.getTranslation(), ZyVector3(1.f, 2.f, 1.f)));

    ZyMatrix4 r;
    r.mMatrix[0][3] = 7.f;
    r.setFwdRow(ZyVector3(1.f, 2.f, 3.f));
    r.setLeftCol(ZyVector3(4.f, 5.f, 6.f));
    EXPECT_EQ(r.mMatrix[0][3], 7.f);
    EXPECT_EQ(r.getFwdRow4(), ZyVector4(1.f, 4.f, 3.f, 7.f));
    EXPECT_EQ(r.getLeftRow4(), ZyVector4(0.f, 5.f, 0.f, 0.f));
    EXPECT_EQ(r.getUpRow4(), ZyVector4(0.f, 6.f, 1.f, 0.f));
    r.setUpRow(ZyVector3(9.f, 9.f, 9.f));
    r.setUpCol(ZyVector3(8.f, 8.f, 8.f));
    r.setFwdCol(ZyVector3(0.f, 0.f, 0.f));
    r.setLeftRow(ZyVector3(1.f, 1.f, 1.f));
    EXPECT_EQ(r.getUpRow4(), ZyVector4(0.f, 9.f, 8.f, 0.f));
    EXPECT_EQ(r.getLeftRow4(), ZyVector4(1.f, 1.f, 1.f, 0.f));
    EXPECT_TRUE(nearVec(rotate_vector(ZyVector3(1.f, 0.f, 0.f), m), ZyVector3(0.f, 1.f, 0.f)));
}

TEST(ZyMatrix4, RigidInverse)
{
    const ZyQuaternion q(1.1f, ZyVector3(1.f, -2.f, 0.5f));
    ZyMatrix4 m(q);
    m.setTranslation(3.f, -4.f, 5.f);
    ZyMatrix4 inv = m;
    inv.invert();
    EXPECT_TRUE(nearMat(inv * m, ZyMatrix4()));
    EXPECT_TRUE(nearMat(m * inv, ZyMatrix4()));
    const ZyVector4 p(1.f, 2.f, 3.f, 1.f);
    const ZyVector4 back = (p * m) * inv;
    EXPECT_TRUE(nearVec(vec4to3(back), vec4to3(p)));
}

TEST(ZyMatrix4, DeterminantTransposeCondition)
{
    ZyMatrix4 s;
    s.initScale(ZyVector3(2.f, 3.f, 4.f));
    s.setTranslation(9.f, 9.f, 9.f);
    EXPECT_FLOAT_EQ(s.determinant(), 24.f);
    const float raw[16] = {2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    EXPECT_FLOAT_EQ(ZyMatrix4(raw).determinant(), -1.f); // 2·1 − 1·3
    ZyMatrix4 t(raw);
    t.transpose();
    EXPECT_EQ(t.mMatrix[3][0], 1.f);
    EXPECT_EQ(t.mMatrix[0][3], 3.f);

    ZyMatrix4 c;
    c.mMatrix[0][1] = 1e-7f;
    c.mMatrix[1][0] = -1e-7f;
    c.mMatrix[2][1] = 1.2e-7f; // not below 2^-23
    c.mMatrix[3][0] = 1e-8f;   // the translation row is left alone
    c.mMatrix[0][3] = 1e-8f;
    c.condition();
    EXPECT_EQ(c.mMatrix[0][1], 0.f);
    EXPECT_EQ(c.mMatrix[1][0], 0.f);
    EXPECT_EQ(c.mMatrix[2][1], 1.2e-7f);
    EXPECT_EQ(c.mMatrix[3][0], 1e-8f);
    EXPECT_EQ(c.mMatrix[0][3], 1e-8f);
}

TEST(ZyMatrix4, LessThanIsLexicographic)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ZyMatrix4 a;
    ZyMatrix4 b;
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    b.mMatrix[2][1] = 1.f;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    a.mMatrix[0][1] = 1.f; // an earlier element decides
    EXPECT_FALSE(a < b);
    EXPECT_TRUE(b < a);
    ZyMatrix4 n;
    n.mMatrix[0][0] = nan;
    EXPECT_FALSE(n < b);
    EXPECT_FALSE(b < n);
}

TEST(ZyMatrix4, TextAndStructuredData)
{
    ZyMatrix4 m;
    m.setTranslation(1.5f, -2.f, 3.f);
    std::ostringstream s;
    s << m;
    EXPECT_EQ(s.str(), "{ 1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 1.5, -2, 3, 1 }");
    const ZySD v = m.getValue();
    ASSERT_EQ(v.size(), 16);
    EXPECT_EQ(v[12].asReal(), 1.5);
    ZyMatrix4 back;
    back.setZero();
    back.setValue(v);
    EXPECT_EQ(back, m);
}

TEST(ZyMatrix4a, BoundBoxOfRotatedBox)
{
    const float raw[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    const ZyMatrix4a m{ZyMatrix4(raw)};
    const ZyVector4a in[2] = {ZyVector4a(0.f, 0.f, 0.f), ZyVector4a(1.f, 2.f, 3.f)};
    ZyVector4a out[2];
    matMulBoundBox(m, in, out);
    EXPECT_TRUE(out[0].equals3(ZyVector4a(8.f, 0.f, 0.f), 1e-6f)) << out[0];
    EXPECT_TRUE(out[1].equals3(ZyVector4a(10.f, 1.f, 3.f), 1e-6f)) << out[1];
    ZyVector4a p;
    m.affineTransform(ZyVector4a(1.f, 0.f, 0.f, 99.f), p);
    EXPECT_TRUE(p.equals3(ZyVector4a(10.f, 1.f, 0.f)));
}
