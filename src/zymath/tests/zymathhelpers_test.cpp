// Tests of the small shared helpers: joint rigging tables, structured-data forms of the math
// types, rectangles and planes.
#include "zycolor4.h"
#include "zyjointrigginginfo.h"
#include "zyplane.h"
#include "zyquaternion.h"
#include "zyrect.h"
#include "zysd.h"
#include "zysdmath.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <gtest/gtest.h>

namespace
{
void rig(ZyJointRiggingInfo& info, const ZyVector4a& min, const ZyVector4a& max)
{
    info.setIsRiggedTo(true);
    info.getRiggedExtents()[0] = min;
    info.getRiggedExtents()[1] = max;
}

ZySD numbers(std::initializer_list<double> values)
{
    ZySD out = ZySD::emptyArray();
    for (double v : values)
    {
        out.append(v);
    }
    return out;
}
} // namespace

TEST(ZyJointRiggingInfoTab, ResizeNeverKeepsContents)
{
    ZyJointRiggingInfoTab tab;
    EXPECT_EQ(tab.size(), 0);
    EXPECT_TRUE(tab.needsUpdate());
    tab.resize(5);
    EXPECT_EQ(tab.size(), 5);
    EXPECT_FALSE(tab[4].isRiggedTo());
    EXPECT_TRUE(tab[4].getRiggedExtents()[1].equals4(ZY_V4A_ZERO));
    tab[2].setIsRiggedTo(true);
    tab.resize(5); // same size: kept
    EXPECT_TRUE(tab[2].isRiggedTo());
    tab.resize(6); // new entries
    EXPECT_EQ(tab.size(), 6);
    EXPECT_FALSE(tab[2].isRiggedTo());
    tab.resize(0);
    EXPECT_EQ(tab.size(), 0);
    EXPECT_EQ(tab.getRigInfoPtr(), nullptr);
    EXPECT_TRUE(tab.needsUpdate());
}

TEST(ZyJointRiggingInfoTab, MergeExtendsAndAdopts)
{
    ZyJointRiggingInfoTab dst;
    dst.resize(3);
    rig(dst[0], ZyVector4a(0.f, 0.f, 0.f), ZyVector4a(1.f, 1.f, 1.f));
    rig(dst[2], ZyVector4a(5.f, 5.f, 5.f), ZyVector4a(6.f, 6.f, 6.f));
    ZyJointRiggingInfoTab src;
    src.resize(2);
    rig(src[0], ZyVector4a(-1.f, 0.5f, 0.f), ZyVector4a(0.5f, 2.f, 0.5f));
    rig(src[1], ZyVector4a(2.f, 2.f, 2.f), ZyVector4a(3.f, 3.f, 3.f));

    dst.merge(src);
    EXPECT_TRUE(dst[0].getRiggedExtents()[0].equals3(ZyVector4a(-1.f, 0.f, 0.f)));
    EXPECT_TRUE(dst[0].getRiggedExtents()[1].equals3(ZyVector4a(1.f, 2.f, 1.f)));
    EXPECT_TRUE(dst[1].isRiggedTo());
    EXPECT_TRUE(dst[1].getRiggedExtents()[0].equals3(ZyVector4a(2.f, 2.f, 2.f)));
    // Beyond the source's size nothing changes.
    EXPECT_TRUE(dst[2].getRiggedExtents()[0].equals3(ZyVector4a(5.f, 5.f, 5.f)));

    // A larger source first clears the destination: only its own rigged entries come back.
    ZyJointRiggingInfoTab small;
    small.resize(2);
    rig(small[1], ZyVector4a(9.f, 9.f, 9.f), ZyVector4a(9.f, 9.f, 9.f));
    ZyJointRiggingInfoTab big;
    big.resize(3);
    rig(big[2], ZyVector4a(1.f, 1.f, 1.f), ZyVector4a(2.f, 2.f, 2.f));
    small.merge(big);
    EXPECT_EQ(small.size(), 3);
    EXPECT_FALSE(small[1].isRiggedTo());
    EXPECT_TRUE(small[2].isRiggedTo());
    EXPECT_FALSE(small[0].isRiggedTo());
}

TEST(ZySDMath, ArrayForms)
{
    const ZySD four = numbers({1, 2, 3, 4});
    EXPECT_EQ(zy_vector3_from_sd(four, 1), ZyVector3(2.f, 3.f, 4.f));
    EXPECT_EQ(zy_vector3_from_sd(four, 2), ZyVector3(3.f, 4.f, 0.f)); // past the end reads 0
    EXPECT_EQ(zy_vector4_from_sd(numbers({0, 1, 2, 3, 4}), 1), ZyVector4(1.f, 2.f, 3.f, 4.f));
    EXPECT_EQ(zy_vector3d_from_sd(numbers({0.1, 0.2, 0.3})), ZyVector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(zy_quaternion_from_sd(numbers({0, 0, 3, 4})), ZyQuaternion(0.f, 0.f, 3.f, 4.f));

    EXPECT_EQ(zy_vector3_from_sd(zy_sd_from_vector3(ZyVector3(1.5f, -2.f, 0.25f))), ZyVector3(1.5f, -2.f, 0.25f));
    EXPECT_EQ(zy_vector4_from_sd(zy_sd_from_vector4(ZyVector4(1.f, 2.f, 3.f, 0.f))), ZyVector4(1.f, 2.f, 3.f, 0.f));
    const ZySD d = zy_sd_from_vector3d(ZyVector3d(1e10 + 0.5, 0.0, -1.0));
    EXPECT_EQ(d[0].asReal(), 1e10 + 0.5); // doubles kept exactly
    const ZySD q = zy_sd_from_quaternion(ZyQuaternion(0.1f, 0.2f, 0.3f, 0.4f));
    ASSERT_EQ(q.size(), 4);
    EXPECT_FLOAT_EQ(static_cast<float>(q[3].asReal()), 0.4f);
    const ZySD c = zy_sd_from_color4(ZyColor4(0.f, 0.5f, 1.f, 0.25f));
    EXPECT_EQ(c[3].asReal(), 0.25);
}

TEST(ZyRect, StructuredDataAndNull)
{
    const ZyRect r(1, 20, 30, 4);
    const ZySD v = r.getValue();
    ASSERT_EQ(v.size(), 4);
    EXPECT_TRUE(v[0].isInteger());
    EXPECT_EQ(v[0].asInteger(), 1);
    EXPECT_EQ(v[1].asInteger(), 20);
    EXPECT_EQ(v[2].asInteger(), 30);
    EXPECT_EQ(v[3].asInteger(), 4);
    EXPECT_EQ(ZyRect(v), r);
    EXPECT_EQ(r.getWidth(), 29);
    EXPECT_EQ(r.getHeight(), 16);
    EXPECT_EQ(ZyRect::null, ZyRect(0, 0, 0, 0));
    EXPECT_TRUE(ZyRect::null.isEmpty());
    const ZyRectf f(0.5f, 2.f, 1.5f, 0.f);
    EXPECT_EQ(ZyRectf(f.getValue()), f);
}

TEST(ZyPlane, DistanceAndMask)
{
    const ZyPlane p(ZyVector3(0.f, 0.f, 2.f), ZyVector3(0.f, 0.f, 1.f));
    EXPECT_FLOAT_EQ(p.dist(ZyVector3(5.f, 5.f, 5.f)), 3.f);
    EXPECT_FLOAT_EQ(p.dist(ZyVector4a(0.f, 0.f, 0.f, 100.f)), -2.f);
    struct Case
    {
        ZyPlane plane;
        unsigned mask;
    } cases[] = {{{1.f, 1.f, 1.f, 0.f}, 7}, {{-1.f, -1.f, -1.f, 0.f}, 0}, {{0.f, -1.f, 0.f, 0.f}, 5},
                 {{-1.f, 0.5f, -0.f, 0.f}, 6}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.plane.calcPlaneMask(), c.mask);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&p) % 16, 0u);
}
