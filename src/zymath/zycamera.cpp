// ZyCamera: frustum limits, planes from corners, region planes and the culling tests.
#include "zycamera.h"

#include "zymath.h"

#include <algorithm>
#include <cmath>

namespace
{
/// Row m of the corner table: the sign of each normal component selected by the mask.
ZyVector4a cornerRow(std::uint8_t mask)
{
    return ZyVector4a(mask & 1 ? 1.f : -1.f, mask & 2 ? 1.f : -1.f, mask & 4 ? 1.f : -1.f, 0.f);
}

ZyPlane planeFrom(const ZyVector3& p0, const ZyVector3& p1, const ZyVector3& p2)
{
    const ZyVector3 n = cross(p1 - p0, p2 - p0).normalized();
    return ZyPlane(n.mV[0], n.mV[1], n.mV[2], -dot(n, p0));
}
} // namespace

ZyCamera::ZyCamera()
{
    std::fill(std::begin(mPlaneMask), std::end(mPlaneMask), PLANE_MASK_DISABLED);
    calculateFrustumSphere();
}

void ZyCamera::calculateFrustumSphere()
{
    const float half = mFarPlane * 0.5f;
    mFrustumCenter = transformToAbsolute(ZyVector3(half, 0.f, 0.f));
    mFrustumRadiusSquared = 1.05f * half * half;
}

void ZyCamera::setView(float viewAngle)
{
    mView = std::clamp(viewAngle, MIN_FIELD_OF_VIEW, MAX_FIELD_OF_VIEW);
    calculateFrustumSphere();
}

void ZyCamera::setAspect(float aspect)
{
    mAspect = std::clamp(aspect, MIN_ASPECT_RATIO, MAX_ASPECT_RATIO);
    calculateFrustumSphere();
}

void ZyCamera::setNear(float nearPlane)
{
    mNearPlane = std::clamp(nearPlane, MIN_NEAR_PLANE, MAX_NEAR_PLANE);
    calculateFrustumSphere();
}

void ZyCamera::setFar(float farPlane)
{
    mFarPlane = std::clamp(farPlane, MIN_FAR_PLANE, MAX_FAR_PLANE);
    calculateFrustumSphere();
}

void ZyCamera::setViewHeightInPixels(std::int32_t height)
{
    mViewHeightInPixels = height;
    calculateFrustumSphere();
}

float ZyCamera::getMinView() const
{
    return mAspect > 1.f ? MIN_FIELD_OF_VIEW : MIN_FIELD_OF_VIEW / mAspect;
}

float ZyCamera::getMaxView() const
{
    return mAspect > 1.f ? MAX_FIELD_OF_VIEW / mAspect : MAX_FIELD_OF_VIEW;
}

void ZyCamera::setUserClipPlane(const ZyPlane& plane)
{
    mPlaneCount = AGENT_PLANE_USER_CLIP_NUM;
    mAgentPlanes[PLANE_USER_CLIP] = plane;
    mPlaneMask[PLANE_USER_CLIP] = plane.calcPlaneMask();
}

void ZyCamera::disableUserClipPlane()
{
    mPlaneCount = AGENT_PLANE_NO_USER_CLIP_NUM;
}

void ZyCamera::calcAgentFrustumPlanes(const ZyVector3* c)
{
    for (int i = 0; i < 8; ++i)
    {
        mAgentFrustum[i] = c[i];
    }
    mFrustumCornerDist = (c[5] - mOrigin).length();

    mAgentPlanes[PLANE_NEAR] = planeFrom(c[0], c[1], c[2]);
    mAgentPlanes[PLANE_FAR] = planeFrom(c[5], c[4], c[6]);
    mAgentPlanes[PLANE_LEFT] = planeFrom(c[4], c[0], c[7]);
    mAgentPlanes[PLANE_RIGHT] = planeFrom(c[1], c[5], c[6]);
    mAgentPlanes[PLANE_TOP] = planeFrom(c[3], c[2], c[6]);
    mAgentPlanes[PLANE_BOTTOM] = planeFrom(c[1], c[0], c[4]);

    for (std::uint32_t i = 0; i < mPlaneCount; ++i)
    {
        mPlaneMask[i] = mAgentPlanes[i].calcPlaneMask();
    }
}

void ZyCamera::calcRegionFrustumPlanes(const ZyVector3& shift, float farClip)
{
    for (int i = 0; i < AGENT_PLANE_USER_CLIP_NUM; ++i)
    {
        if (mPlaneMask[i] == PLANE_MASK_DISABLED)
        {
            continue;
        }
        const ZyPlane& agent = mAgentPlanes[i];
        const ZyVector3 n = agent.getNormal();
        float d = agent.mV[3];
        if (i == PLANE_FAR)
        {
            // The far plane moves to the requested clip distance on its own side of the origin.
            const float k = dot(n, mOrigin);
            d = (k + d < 0.f) ? -farClip - k : farClip - k;
        }
        mRegionPlanes[i] = ZyPlane(n.mV[0], n.mV[1], n.mV[2], d + dot(n, shift));
    }
}

void ZyCamera::calculateFrustumPlanesFromWindow(float, float, float, float)
{
    calculateFrustumSphere();
}

bool ZyCamera::isChanged()
{
    bool changed = false;
    for (std::uint32_t i = 0; i < mPlaneCount; ++i)
    {
        if (!changed && mPlaneMask[i] != PLANE_MASK_DISABLED)
        {
            for (int k = 0; k < 4; ++k)
            {
                if (std::fabs(mAgentPlanes[i].mV[k] - mLastAgentPlanes[i].mV[k]) >= 0.00001f)
                {
                    changed = true;
                    break;
                }
            }
        }
        mLastAgentPlanes[i] = mAgentPlanes[i];
    }
    return changed;
}

std::int32_t ZyCamera::boxInPlanes(const ZyVector4a& center, const ZyVector4a& radius, const ZyPlane* planes,
                                   bool skipFar) const
{
    const std::uint32_t count = std::min<std::uint32_t>(mPlaneCount, AGENT_PLANE_USER_CLIP_NUM);
    if (count == 0)
    {
        return INSIDE;
    }
    bool crossing = false;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (skipFar && i == PLANE_FAR)
        {
            continue;
        }
        const std::uint8_t mask = mPlaneMask[i];
        if (mask > 7)
        {
            continue;
        }
        const ZyVector4a r = radius * cornerRow(mask);
        if (planes[i].dist(center - r) > 0.f)
        {
            return OUTSIDE;
        }
        if (!crossing && planes[i].dist(center + r) > 0.f)
        {
            crossing = true;
        }
    }
    return crossing ? PARTLY_INSIDE : INSIDE;
}

std::int32_t ZyCamera::AABBInFrustum(const ZyVector4a& center, const ZyVector4a& radius, const ZyPlane* planes) const
{
    return boxInPlanes(center, radius, planes ? planes : mAgentPlanes, false);
}

std::int32_t ZyCamera::AABBInFrustumNoFarClip(const ZyVector4a& center, const ZyVector4a& radius,
                                              const ZyPlane* planes) const
{
    return boxInPlanes(center, radius, planes ? planes : mAgentPlanes, true);
}

std::int32_t ZyCamera::AABBInRegionFrustumNoFarClip(const ZyVector4a& center, const ZyVector4a& radius) const
{
    return boxInPlanes(center, radius, mRegionPlanes, true);
}

std::int32_t ZyCamera::sphereInFrustum(const ZyVector3& center, float radius) const
{
    bool crossing = false;
    for (int i = 0; i < AGENT_PLANE_NO_USER_CLIP_NUM; ++i)
    {
        if (mPlaneMask[i] == PLANE_MASK_DISABLED)
        {
            continue;
        }
        const float v = mAgentPlanes[i].dist(center);
        if (v > radius)
        {
            return OUTSIDE;
        }
        if (v > -radius)
        {
            crossing = true;
        }
    }
    return crossing ? PARTLY_INSIDE : INSIDE;
}
