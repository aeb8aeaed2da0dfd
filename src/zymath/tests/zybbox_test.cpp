// Tests of ZyBBox and ZyBBoxLocal: growing by points and boxes, frame conversions, the
// axis-aligned enclosure and containment.
#include "zybbox.h"
#include "zybboxlocal.h"
#include "zymath.h"
#include "zymathtestutil.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ZyBBox, AddPointLocal)
{
    ZyBBox box(ZyVector3(5.f, 5.f, 5.f), ZyQuaternion(), ZyVector3(-9.f, -9.f, -9.f), ZyVector3(9.f, 9.f, 9.f));
    EXPECT_TRUE(box.isEmpty());
    box.addPointLocal(ZyVector3(1.f, 2.f, 3.f));
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(box.getMinLocal(), ZyVector3(1.f, 2.f, 3.f));
    EXPECT_EQ(box.getMaxLocal(), ZyVector3(1.f, 2.f, 3.f));
    box.addPointLocal(ZyVector3(0.f, 5.f, 3.f));
    EXPECT_EQ(box.getMinLocal(), ZyVector3(0.f, 2.f, 3.f));
    EXPECT_EQ(box.getMaxLocal(), ZyVector3(1.f, 5.f, 3.f));
}

TEST(ZyBBox, EmptyBoxAdoptsTheAddedBox)
{
    const ZyQuaternion rot(0.7f, ZyVector3(1.f, 2.f, 3.f));
    ZyBBox other(ZyVector3(1.f, 2.f, 3.f), rot, ZyVector3(-1.f, -2.f, -3.f), ZyVector3(1.f, 2.f, 3.f));
    other.addPointLocal(ZyVector3(-1.f, -2.f, -3.f));
    other.addPointLocal(ZyVector3(1.f, 2.f, 3.f));
    ZyBBox box;
    box.addBBoxAgent(other);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(box.getPositionAgent(), other.getPositionAgent());
    EXPECT_EQ(box.getRotation(), rot);
    EXPECT_TRUE(nearVec(box.getMinLocal(), other.getMinLocal(), 1e-5f));
    EXPECT_TRUE(nearVec(box.getMaxLocal(), other.getMaxLocal(), 1e-5f));
}

TEST(ZyBBox, AxisAlignedEnclosure)
{
    ZyBBox rotated(ZyVector3::zero, ZyQuaternion(F_PI / 4.f, ZyVector3::z_axis), ZyVector3(), ZyVector3());
    rotated.addPointLocal(ZyVector3(-1.f, -1.f, -1.f));
    rotated.addPointLocal(ZyVector3(1.f, 1.f, 1.f));
    const ZyBBox aligned = rotated.getAxisAligned();
    EXPECT_EQ(aligned.getRotation(), ZyQuaternion());
    EXPECT_TRUE(nearVec(aligned.getMinLocal(), ZyVector3(-F_SQRT2, -F_SQRT2, -1.f)));
    EXPECT_TRUE(nearVec(aligned.getMaxLocal(), ZyVector3(F_SQRT2, F_SQRT2, 1.f)));

    // The enclosure includes the box's own position.
    ZyBBox offset(ZyVector3(10.f, 0.f, 0.f), ZyQuaternion(), ZyVector3(), ZyVector3());
    offset.addPointLocal(ZyVector3(1.f, 1.f, 1.f));
    offset.addPointLocal(ZyVector3(2.f, 2.f, 2.f));
    const ZyBBox a2 = offset.getAxisAligned();
    EXPECT_TRUE(nearVec(a2.getMinLocal(), ZyVector3(0.f, 0.f, 0.f)));
    EXPECT_TRUE(nearVec(a2.getMaxLocal(), ZyVector3(2.f, 2.f, 2.f)));
    EXPECT_EQ(a2.getPositionAgent(), ZyVector3(10.f, 0.f, 0.f));
}

TEST(ZyBBox, ConversionsAndContainment)
{
    ZyBBox box(ZyVector3(10.f, 0.f, 0.f), ZyQuaternion(F_PI_BY_TWO, ZyVector3::z_axis), ZyVector3(), ZyVector3());
    box.addPointLocal(ZyVector3(0.f, 0.f, 0.f));
    box.addPointLocal(ZyVector3(2.f, 1.f, 1.f));

    EXPECT_TRUE(nearVec(box.localToAgent(ZyVector3(1.f, 0.f, 0.f)), ZyVector3(10.f, 1.f, 0.f)));
    EXPECT_TRUE(nearVec(box.agentToLocal(ZyVector3(10.f, 1.f, 0.f)), ZyVector3(1.f, 0.f, 0.f)));
    EXPECT_TRUE(nearVec(box.localToAgentBasis(ZyVector3(1.f, 0.f, 0.f)), ZyVector3(0.f, 1.f, 0.f)));
    EXPECT_TRUE(nearVec(box.agentToLocalBasis(ZyVector3(0.f, 1.f, 0.f)), ZyVector3(1.f, 0.f, 0.f)));
    // The minimum corner converted, not the smallest agent coordinates.
    EXPECT_TRUE(nearVec(box.getMinAgent(), ZyVector3(10.f, 0.f, 0.f)));
    EXPECT_TRUE(nearVec(box.getMaxAgent(), ZyVector3(9.f, 2.f, 1.f)));

    struct Case
    {
        ZyVector3 agent;
        bool inside;
    } cases[] = {
        {{9.5f, 1.f, 0.5f}, true},
        {{10.f, 0.f, 0.f}, true},  // a corner
        {{9.f, 2.f, 1.f}, true},   // the opposite corner
        {{9.5f, 2.001f, 0.5f}, false},
        {{10.001f, 1.f, 0.5f}, false},
        {{9.5f, 1.f, -0.001f}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(box.containsPointAgent(c.agent), c.inside) << c.agent;
    }

    ZyBBox axis(ZyVector3::zero, ZyQuaternion(), ZyVector3(), ZyVector3());
    axis.addPointLocal(ZyVector3(0.f, 0.f, 0.f));
    axis.addPointLocal(ZyVector3(1.f, 1.f, 1.f));
    EXPECT_TRUE(axis.containsPointAgent(ZyVector3(1.f, 0.5f, 0.5f)));
    EXPECT_FALSE(axis.containsPointAgent(ZyVector3(std::nextafter(1.f, 2.f), 0.5f, 0.5f)));
}

TEST(ZyBBoxLocal, AddPoint)
{
    ZyBBoxLocal box(ZyVector3(0.f, 0.f, 0.f), ZyVector3(1.f, 1.f, 1.f));
    box.addPoint(ZyVector3(-1.f, 0.5f, 3.f));
    EXPECT_EQ(box.getMin(), ZyVector3(-1.f, 0.f, 0.f));
    EXPECT_EQ(box.getMax(), ZyVector3(1.f, 1.f, 3.f));
}
