// Tests of ZyXform and ZyXformMatrix: world values through the parent chain, the scale of
// child offsets, the world box and the guards against non-finite values.
#include "zyerror.h"
#include "zymath.h"
#include "zymathtestutil.h"
#include "zyxform.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

using XformLogTest = ZyLogTest;
} // namespace

TEST(ZyXform, ChildWorldPositionFollowsParent)
{
    struct Case
    {
        bool scaleChildOffset;
        ZyVector3 expected;
    } cases[] = {{false, {10.f, 1.f, 0.f}}, {true, {10.f, 2.f, 0.f}}};
    for (const Case& c : cases)
    {
        ZyXformMatrix parent;
        parent.setPosition(10.f, 0.f, 0.f);
        parent.setRotation(ZyQuaternion(F_PI_BY_TWO, ZyVector3::z_axis));
        parent.setScale(ZyVector3(2.f, 2.f, 2.f));
        parent.setScaleChildOffset(c.scaleChildOffset);
        parent.update();

        ZyXformMatrix child;
        child.setParent(&parent);
        child.setPosition(1.f, 0.f, 0.f);
        child.setRotation(ZyQuaternion(F_PI_BY_TWO, ZyVector3::x_axis));
        child.update();
        EXPECT_TRUE(nearVec(child.getWorldPosition(), c.expected)) << c.scaleChildOffset;
        // The local rotation applies first, then the parent's.
        EXPECT_TRUE(nearQuat(child.getWorldRotation(), child.getRotation() * parent.getWorldRotation()));
        EXPECT_EQ(child.getRoot(), &parent);
        EXPECT_FALSE(child.isRoot());
        EXPECT_TRUE(parent.isRootEdit());
    }
}

TEST(ZyXform, SettersFlagChanges)
{
    ZyXform x;
    EXPECT_EQ(x.getChanged(), 0u);
    EXPECT_EQ(x.getScale(), ZyVector3(1.f, 1.f, 1.f));
    EXPECT_EQ(x.getRotation(), ZyQuaternion());
    x.setPosition(1.f, 2.f, 3.f);
    EXPECT_EQ(x.getChanged(), unsigned(ZyXform::TRANSLATED));
    x.setRotation(ZyQuaternion(0.f, 0.f, 1.f, 0.f));
    x.setScale(ZyVector3(2.f, 2.f, 2.f));
    EXPECT_EQ(x.getChanged(), unsigned(ZyXform::MOVED));
    x.clearChanged(ZyXform::ROTATED);
    EXPECT_FALSE(x.isChanged(ZyXform::ROTATED));
    EXPECT_EQ(x.getRoot(), &x);
}

TEST_F(XformLogTest, NonFiniteValuesAreReplacedAndReported)
{
    ZyXform x;
    x.setPosition(ZyVector3(5.f, 5.f, 5.f));
    x.setPosition(ZyVector3(1.f, NaN, 0.f));
    EXPECT_EQ(x.getPosition(), ZyVector3::zero);
    x.setRotation(ZyQuaternion(0.f, INF, 0.f, 1.f));
    EXPECT_EQ(x.getRotation(), ZyQuaternion());
    x.setScale(ZyVector3(NaN, 1.f, 1.f));
    EXPECT_EQ(x.getScale(), ZyVector3(1.f, 1.f, 1.f));
    EXPECT_TRUE(x.isChanged(ZyXform::MOVED));
    const char* expected[] = {"Non Finite in ZyXform::setPosition(ZyVector3)", "Non Finite in ZyXform::setRotation",
                              "Non Finite in ZyXform::setScale"};
    ASSERT_EQ(lines().size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE(lines()[i].find(expected[i]), std::string::npos) << lines()[i];
        EXPECT_NE(lines()[i].find("WARNING"), std::string::npos) << lines()[i];
    }
}

TEST(ZyXformMatrix, WorldMatrixAndBox)
{
    ZyXformMatrix x;
    x.setScale(ZyVector3(1.f, 2.f, 4.f));
    x.updateMatrix(true);
    ZyVector3 min, max;
    x.getMinMax(min, max);
    EXPECT_TRUE(nearVec(min, ZyVector3(-0.5f, -1.f, -2.f)));
    EXPECT_TRUE(nearVec(max, ZyVector3(0.5f, 1.f, 2.f)));

    // Rotated 90 degrees about z and moved: the box turns with the matrix.
    x.setRotation(ZyQuaternion(F_PI_BY_TWO, ZyVector3::z_axis));
    x.setPosition(10.f, 0.f, 0.f);
    x.updateMatrix(true);
    x.getMinMax(min, max);
    EXPECT_TRUE(nearVec(min, ZyVector3(9.f, -0.5f, -2.f)));
    EXPECT_TRUE(nearVec(max, ZyVector3(11.f, 0.5f, 2.f)));
    ZyMatrix4 expect;
    expect.initAll(ZyVector3(1.f, 2.f, 4.f), x.getRotation(), ZyVector3(10.f, 0.f, 0.f));
    EXPECT_TRUE(nearMat(x.getWorldMatrix(), expect));
    EXPECT_TRUE(x.isChanged(ZyXform::MOVED)); // not cleared by updateMatrix
}

TEST(ZyXformMatrix, UnmovedNodeKeepsItsBoxButRebuildsItsMatrix)
{
    ZyXformMatrix x;
    x.setPosition(1.f, 1.f, 1.f);
    x.updateMatrix(true);
    ZyVector3 min0, max0;
    x.getMinMax(min0, max0);

    x.setPosition(5.f, 5.f, 5.f);
    x.clearChanged(ZyXform::MOVED);
    x.setChanged(0x40); // a bit of the owner, not a move
    x.updateMatrix(true);
    ZyVector3 min, max;
    x.getMinMax(min, max);
    EXPECT_EQ(min, min0);
    EXPECT_EQ(max, max0);
    EXPECT_EQ(x.getWorldMatrix().getTranslation(), ZyVector3(5.f, 5.f, 5.f));

    x.setChanged(ZyXform::TRANSLATED);
    x.updateMatrix(false); // bounds not asked for
    x.getMinMax(min, max);
    EXPECT_EQ(min, min0);
}
