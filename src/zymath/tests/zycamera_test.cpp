// Tests of ZyCamera: limits of the frustum parameters, planes from frustum corners, region
// planes, change detection and the box and sphere culling tests.
#include "zycamera.h"
#include "zymath.h"
#include "zymathtestutil.h"

#include <gtest/gtest.h>

namespace
{
/// Lets a test place planes directly.
class TestCamera : public ZyCamera
{
public:
    void setPlane(int i, const ZyPlane& p)
    {
        mAgentPlanes[i] = p;
        mPlaneMask[i] = p.calcPlaneMask();
    }
    void setPlaneCount(std::uint32_t n) { mPlaneCount = n; }
    std::uint8_t mask(int i) const { return mPlaneMask[i]; }
};

/// The corners of an axis-aligned view box looking along +x from the origin: x from 1 to 10,
/// y (left) and z (up) from -1 to 1.
void boxCorners(ZyVector3* c)
{
    const float nearX = 1.f, farX = 10.f;
    // Seen through the camera: bottom left, bottom right, top right, top left. Left is +y.
    const float ys[4] = {1.f, -1.f, -1.f, 1.f};
    const float zs[4] = {-1.f, -1.f, 1.f, 1.f};
    for (int i = 0; i < 4; ++i)
    {
        c[i] = ZyVector3(nearX, ys[i], zs[i]);
        c[i + 4] = ZyVector3(farX, ys[i], zs[i]);
    }
}

const ZyVector4a HALF(0.5f, 0.5f, 0.5f);
} // namespace

TEST(ZyCamera, LimitsAndDefaults)
{
    ZyCamera cam;
    EXPECT_FLOAT_EQ(cam.getView(), 1.0471976f);
    EXPECT_FLOAT_EQ(cam.getAspect(), 1.3333334f);
    EXPECT_EQ(cam.getViewHeightInPixels(), -1);
    EXPECT_EQ(cam.getPlaneCount(), 6u);
    EXPECT_TRUE(nearVec(cam.getFrustumCenter(), ZyVector3(32.f, 0.f, 0.f)));
    EXPECT_FLOAT_EQ(cam.getFrustumRadiusSquared(), 1.05f * 32.f * 32.f);

    struct Case
    {
        void (ZyCamera::*set)(float);
        float (ZyCamera::*get)() const;
        float in;
        float out;
    } cases[] = {
        {&ZyCamera::setView, &ZyCamera::getView, 0.f, 0.08726646f},
        {&ZyCamera::setView, &ZyCamera::getView, 4.f, 3.054326f},
        {&ZyCamera::setView, &ZyCamera::getView, 1.f, 1.f},
        {&ZyCamera::setAspect, &ZyCamera::getAspect, 100.f, 50.f},
        {&ZyCamera::setAspect, &ZyCamera::getAspect, 0.f, 0.02f},
        {&ZyCamera::setNear, &ZyCamera::getNear, 0.f, 0.1f},
        {&ZyCamera::setNear, &ZyCamera::getNear, 2000.f, 1023.9f},
        {&ZyCamera::setFar, &ZyCamera::getFar, 1e9f, 100000.f},
        {&ZyCamera::setFar, &ZyCamera::getFar, 0.f, 0.2f},
    };
    for (const Case& c : cases)
    {
        (cam.*c.set)(c.in);
        EXPECT_FLOAT_EQ((cam.*c.get)(), c.out) << c.in;
    }

    cam.setFar(100.f);
    cam.setOrigin(1.f, 2.f, 3.f);
    cam.setViewHeightInPixels(768);
    EXPECT_TRUE(nearVec(cam.getFrustumCenter(), ZyVector3(51.f, 2.f, 3.f)));
    EXPECT_EQ(cam.getViewHeightInPixels(), 768);

    cam.setAspect(0.5f);
    EXPECT_FLOAT_EQ(cam.getMinView(), 0.17453292f);
    EXPECT_FLOAT_EQ(cam.getMaxView(), 3.054326f);
    cam.setAspect(2.f);
    EXPECT_FLOAT_EQ(cam.getMinView(), 0.08726646f);
    EXPECT_FLOAT_EQ(cam.getMaxView(), 1.527163f);
}

TEST(ZyCamera, PlanesFromCornersPointOutwards)
{
    ZyCamera cam;
    ZyVector3 c[8];
    boxCorners(c);
    cam.calcAgentFrustumPlanes(c);
    EXPECT_FLOAT_EQ(cam.getFrustumCornerDist(), ZyVector3(10.f, -1.f, -1.f).length());
    struct Case
    {
        int plane;
        ZyVector3 outside;
        ZyVector3 normal;
    } cases[] = {
        {ZyCamera::PLANE_LEFT, {5.f, 2.f, 0.f}, {0.f, 1.f, 0.f}},
        {ZyCamera::PLANE_RIGHT, {5.f, -2.f, 0.f}, {0.f, -1.f, 0.f}},
        {ZyCamera::PLANE_NEAR, {0.5f, 0.f, 0.f}, {-1.f, 0.f, 0.f}},
        {ZyCamera::PLANE_BOTTOM, {5.f, 0.f, -2.f}, {0.f, 0.f, -1.f}},
        {ZyCamera::PLANE_TOP, {5.f, 0.f, 2.f}, {0.f, 0.f, 1.f}},
        {ZyCamera::PLANE_FAR, {11.f, 0.f, 0.f}, {1.f, 0.f, 0.f}},
    };
    for (const Case& k : cases)
    {
        const ZyPlane& p = cam.getAgentPlane(k.plane);
        EXPECT_TRUE(nearVec(p.getNormal(), k.normal)) << k.plane;
        EXPECT_GT(p.dist(k.outside), 0.f) << k.plane;
        EXPECT_LT(p.dist(ZyVector3(5.f, 0.f, 0.f)), 0.f) << k.plane;
    }
    EXPECT_EQ(cam.sphereInFrustum(ZyVector3(5.f, 0.f, 0.f), 0.5f), ZyCamera::INSIDE);
    EXPECT_EQ(cam.sphereInFrustum(ZyVector3(5.f, 1.f, 0.f), 0.5f), ZyCamera::PARTLY_INSIDE);
    EXPECT_EQ(cam.sphereInFrustum(ZyVector3(5.f, 3.f, 0.f), 0.5f), ZyCamera::OUTSIDE);
    EXPECT_EQ(cam.AABBInFrustum(ZyVector4a(5.f, 0.f, 0.f), HALF), ZyCamera::INSIDE);
    EXPECT_EQ(cam.AABBInFrustum(ZyVector4a(0.f, 0.f, 0.f), HALF), ZyCamera::OUTSIDE);
}

TEST(ZyCamera, BoxAgainstOnePlane)
{
    TestCamera cam;
    cam.setPlane(0, ZyPlane(1.f, 0.f, 0.f, -1.f)); // x − 1 = 0, outside beyond x = 1
    struct Case
    {
        float x;
        std::int32_t result;
    } cases[] = {{0.f, 2}, {0.6f, 1}, {1.f, 1}, {3.f, 0}, {-100.f, 2}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(cam.AABBInFrustum(ZyVector4a(c.x, 0.f, 0.f), HALF), c.result) << c.x;
        EXPECT_EQ(cam.sphereInFrustum(ZyVector3(c.x, 0.f, 0.f), 0.5f), c.result) << c.x;
    }
    // Planes passed in replace the agent planes (with the camera's masks).
    const ZyPlane moved[7] = {ZyPlane(1.f, 0.f, 0.f, -10.f)};
    EXPECT_EQ(cam.AABBInFrustum(ZyVector4a(3.f, 0.f, 0.f), HALF, moved), ZyCamera::INSIDE);
}

TEST(ZyCamera, FarAndUserClipPlanes)
{
    TestCamera cam;
    cam.setPlane(ZyCamera::PLANE_FAR, ZyPlane(1.f, 0.f, 0.f, -10.f));
    const ZyVector4a beyondFar(20.f, 0.f, 0.f);
    EXPECT_EQ(cam.AABBInFrustum(beyondFar, HALF), ZyCamera::OUTSIDE);
    EXPECT_EQ(cam.AABBInFrustumNoFarClip(beyondFar, HALF), ZyCamera::INSIDE);

    const ZyVector4a below(0.f, 0.f, -5.f);
    cam.setPlane(ZyCamera::PLANE_USER_CLIP, ZyPlane(0.f, 0.f, -1.f, 0.f)); // outside below z = 0
    EXPECT_EQ(cam.AABBInFrustum(below, HALF), ZyCamera::INSIDE); // plane count still 6
    cam.setUserClipPlane(ZyPlane(0.f, 0.f, -1.f, 0.f));
    EXPECT_EQ(cam.getPlaneCount(), 7u);
    EXPECT_EQ(cam.mask(ZyCamera::PLANE_USER_CLIP), 3);
    EXPECT_EQ(cam.AABBInFrustum(below, HALF), ZyCamera::OUTSIDE);
    EXPECT_EQ(cam.sphereInFrustum(ZyVector3(0.f, 0.f, -5.f), 0.5f), ZyCamera::INSIDE); // never plane 6
    cam.disableUserClipPlane();
    EXPECT_EQ(cam.AABBInFrustum(below, HALF), ZyCamera::INSIDE);
    EXPECT_EQ(cam.getUserClipPlane(), ZyPlane(0.f, 0.f, -1.f, 0.f));

    cam.setPlaneCount(0);
    EXPECT_EQ(cam.AABBInFrustum(beyondFar, HALF), ZyCamera::INSIDE);
    EXPECT_EQ(cam.sphereInFrustum(ZyVector3(20.f, 0.f, 0.f), 0.5f), ZyCamera::OUTSIDE);
}

TEST(ZyCamera, RegionPlanes)
{
    TestCamera cam;
    cam.setOrigin(5.f, 0.f, 0.f);
    cam.setPlane(ZyCamera::PLANE_LEFT, ZyPlane(0.f, 1.f, 0.f, -1.f));
    cam.setPlane(ZyCamera::PLANE_FAR, ZyPlane(1.f, 0.f, 0.f, -20.f));
    cam.calcRegionFrustumPlanes(ZyVector3(100.f, 200.f, 0.f), 50.f);
    EXPECT_EQ(cam.getRegionPlane(ZyCamera::PLANE_LEFT), ZyPlane(0.f, 1.f, 0.f, 199.f));
    // Far: k = 5, k + d < 0, so d = −50 − 5, then moved by the shift.
    EXPECT_EQ(cam.getRegionPlane(ZyCamera::PLANE_FAR), ZyPlane(1.f, 0.f, 0.f, -55.f + 100.f));
    // A disabled plane keeps its old region value.
    EXPECT_EQ(cam.getRegionPlane(ZyCamera::PLANE_TOP), ZyPlane());
    // Region culling uses the region planes.
    EXPECT_EQ(cam.AABBInRegionFrustumNoFarClip(ZyVector4a(0.f, -250.f, 0.f), HALF), ZyCamera::INSIDE);
    EXPECT_EQ(cam.AABBInRegionFrustumNoFarClip(ZyVector4a(0.f, -199.f, 0.f), HALF), ZyCamera::PARTLY_INSIDE);
    EXPECT_EQ(cam.AABBInRegionFrustumNoFarClip(ZyVector4a(0.f, -150.f, 0.f), HALF), ZyCamera::OUTSIDE);
    EXPECT_EQ(cam.AABBInFrustum(ZyVector4a(0.f, -150.f, 0.f), HALF), ZyCamera::INSIDE);
}

TEST(ZyCamera, IsChangedComparesWithTheLastCopy)
{
    TestCamera cam;
    EXPECT_FALSE(cam.isChanged()); // every plane disabled
    ZyVector3 c[8];
    boxCorners(c);
    cam.calcAgentFrustumPlanes(c);
    EXPECT_TRUE(cam.isChanged());
    EXPECT_FALSE(cam.isChanged());
    cam.setPlane(3, ZyPlane(0.f, 0.f, -1.f, -1.000005f)); // below the threshold
    EXPECT_FALSE(cam.isChanged());
    cam.setPlane(3, ZyPlane(0.f, 0.f, -1.f, -1.1f));
    EXPECT_TRUE(cam.isChanged());
    EXPECT_FALSE(cam.isChanged());
}
