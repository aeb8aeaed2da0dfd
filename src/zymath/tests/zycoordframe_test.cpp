// Tests of ZyCoordFrame: rotations keep the axes orthonormal, look-at construction, matrices and
// the reset of frames that would hold non-finite values.
#include "zycoordframe.h"
#include "zyerror.h"
#include "zymath.h"
#include "zymathtestutil.h"
#include "zymatrix3.h"
#include "zymatrix4.h"
#include "zyquaternion.h"
#include "zyvector4.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

using CoordFrameLogTest = ZyLogTest;

void expectOrthonormal(const ZyCoordFrame& f)
{
    EXPECT_NEAR(f.getXAxis().length(), 1.f, 1e-5f);
    EXPECT_NEAR(f.getYAxis().length(), 1.f, 1e-5f);
    EXPECT_NEAR(dot(f.getXAxis(), f.getYAxis()), 0.f, 1e-5f);
    EXPECT_TRUE(nearVec(f.getZAxis(), cross(f.getXAxis(), f.getYAxis())));
}

bool isReset(const ZyCoordFrame& f)
{
    return f.getOrigin() == ZyVector3::zero && f.getXAxis() == ZyVector3::x_axis &&
           f.getYAxis() == ZyVector3::y_axis && f.getZAxis() == ZyVector3::z_axis;
}
} // namespace

TEST(ZyCoordFrame, RotateReorthonormalises)
{
    ZyCoordFrame f;
    f.setAxes(ZyVector3(2.f, 0.f, 0.f), ZyVector3(0.5f, 1.f, 0.f), ZyVector3(0.f, 0.f, 7.f)); // skewed
    f.rotate(ZyMatrix3(0.3f, ZyVector3::z_axis));
    expectOrthonormal(f);
    EXPECT_TRUE(nearVec(f.getXAxis(), ZyVector3(std::cos(0.3f), std::sin(0.3f), 0.f)));

    // The angle-axis, quaternion and matrix forms agree.
    ZyCoordFrame a, b, c;
    a.rotate(0.7f, 1.f, 2.f, 3.f);
    b.rotate(0.7f, ZyVector3(1.f, 2.f, 3.f));
    c.rotate(ZyQuaternion(0.7f, ZyVector3(1.f, 2.f, 3.f)));
    EXPECT_TRUE(nearVec(a.getXAxis(), c.getXAxis()));
    EXPECT_TRUE(nearVec(b.getZAxis(), c.getZAxis()));
    EXPECT_TRUE(nearQuat(c.getQuaternion(), ZyQuaternion(0.7f, ZyVector3(1.f, 2.f, 3.f))));
}

TEST(ZyCoordFrame, PitchAndYawTurnAboutOwnAxes)
{
    ZyCoordFrame f;
    f.yaw(F_PI_BY_TWO);
    EXPECT_TRUE(nearVec(f.getXAxis(), ZyVector3::y_axis));
    // Pitch about the frame's y, which now points along -x: a positive pitch tips x downwards.
    f.pitch(F_PI_BY_TWO);
    EXPECT_TRUE(nearVec(f.getXAxis(), ZyVector3(0.f, 0.f, -1.f)));
    expectOrthonormal(f);
}

TEST(ZyCoordFrame, LookDirAndLookAt)
{
    struct Case
    {
        ZyVector3 at, up, x, y, z;
    } cases[] = {
        {{0.f, 0.f, 1.f}, {0.f, 0.f, 1.f}, {0.f, 0.f, 1.f}, {0.f, 1.f, 0.f}, {-1.f, 0.f, 0.f}},
        {{2.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {2.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 2.f}},
        {{0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, {0.f, 1.f, 0.f}, {-1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}},
    };
    for (const Case& c : cases)
    {
        ZyCoordFrame f;
        f.lookDir(c.at, c.up);
        EXPECT_TRUE(nearVec(f.getXAxis(), c.x)) << c.at;
        EXPECT_TRUE(nearVec(f.getYAxis(), c.y)) << c.at;
        EXPECT_TRUE(nearVec(f.getZAxis(), c.z)) << c.at;
    }
    ZyCoordFrame g;
    g.lookAt(ZyVector3(1.f, 1.f, 1.f), ZyVector3(1.f, 5.f, 1.f));
    EXPECT_EQ(g.getOrigin(), ZyVector3(1.f, 1.f, 1.f));
    EXPECT_TRUE(nearVec(g.getXAxis(), ZyVector3::y_axis));
    EXPECT_TRUE(nearVec(g.getZAxis(), ZyVector3::z_axis));
    // A non-finite direction leaves the frame as it was.
    ZyCoordFrame h;
    h.lookDir(ZyVector3(NaN, 0.f, 0.f), ZyVector3::z_axis);
    EXPECT_TRUE(isReset(h));
}

TEST(ZyCoordFrame, TransformsAndMatrices)
{
    ZyCoordFrame f;
    f.setOrigin(10.f, 0.f, 0.f);
    f.lookDir(ZyVector3::y_axis); // x = y axis, y = -x axis, z = z axis
    const ZyVector3 v(1.f, 2.f, 3.f);
    EXPECT_TRUE(nearVec(f.rotateToLocal(v), ZyVector3(2.f, -1.f, 3.f)));
    EXPECT_TRUE(nearVec(f.rotateToAbsolute(f.rotateToLocal(v)), v));
    EXPECT_TRUE(nearVec(f.transformToAbsolute(ZyVector3(1.f, 0.f, 0.f)), ZyVector3(10.f, 1.f, 0.f)));

    ZyMatrix4 toLocal;
    toLocal.mMatrix[0][3] = 42.f; // untouched
    f.getMatrixToLocal(toLocal);
    const ZyVector4 p = ZyVector4(f.transformToAbsolute(v), 1.f) * toLocal;
    EXPECT_TRUE(nearVec(vec4to3(p), v));
    EXPECT_EQ(toLocal.mMatrix[0][3], 42.f);

    float gl[16];
    f.getOpenGLTransform(gl);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(gl[4 * i], f.getXAxis().mV[i]);
        EXPECT_EQ(gl[4 * i + 1], f.getYAxis().mV[i]);
        EXPECT_EQ(gl[4 * i + 2], f.getZAxis().mV[i]);
        EXPECT_EQ(gl[4 * i + 3], 0.f);
        EXPECT_FLOAT_EQ(gl[12 + i], toLocal.mMatrix[3][i]);
    }
    EXPECT_EQ(gl[15], 1.f);
    f.getOpenGLRotation(gl);
    EXPECT_EQ(gl[12], 0.f);

    ZyMatrix4 toParent;
    toParent.setTranslation(5.f, 5.f, 5.f);
    f.getRotMatrixToParent(toParent);
    EXPECT_TRUE(nearVec(ZyVector3(toParent.mMatrix[0]), -f.getYAxis()));
    EXPECT_TRUE(nearVec(ZyVector3(toParent.mMatrix[1]), f.getZAxis()));
    EXPECT_TRUE(nearVec(ZyVector3(toParent.mMatrix[2]), -f.getXAxis()));
    EXPECT_EQ(toParent.getTranslation(), ZyVector3(5.f, 5.f, 5.f));
}

TEST_F(CoordFrameLogTest, NonFiniteValuesResetTheWholeFrame)
{
    ZyCoordFrame f;
    f.rotate(0.5f, ZyVector3::z_axis);
    f.setOrigin(INF, 0.f, 0.f);
    EXPECT_TRUE(isReset(f));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("Non Finite mOrigin"), std::string::npos) << lines()[0];

    clearLog();
    f.setOrigin(1.f, 2.f, 3.f);
    f.setAxes(ZyVector3(NaN, 0.f, 0.f), ZyVector3::y_axis, ZyVector3::z_axis);
    EXPECT_TRUE(isReset(f));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("Non Finite in ZyCoordFrame "), std::string::npos) << lines()[0];

    clearLog();
    ZyMatrix3 bad;
    bad.mMatrix[0][0] = INF;
    f.setOrigin(1.f, 2.f, 3.f);
    f.rotate(bad);
    EXPECT_TRUE(isReset(f));
    EXPECT_EQ(lines().size(), 1u);

    clearLog();
    f.setOrigin(1.f, 2.f, 3.f);
    f.rotate(ZyMatrix3(0.2f, ZyVector3::x_axis));
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(f.getOrigin(), ZyVector3(1.f, 2.f, 3.f));
}
