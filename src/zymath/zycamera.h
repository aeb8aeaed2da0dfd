// ZyCamera: a coordinate frame with a viewing frustum (view angle, aspect, near and far), its
// agent-space planes with an optional user clip plane, region-space copies, and the culling
// tests of boxes and spheres: 0 outside, 1 partly inside, 2 inside.
#pragma once

#include "zycoordframe.h"
#include "zyplane.h"
#include "zyvector4a.h"

#include <cstdint>

class ZyCamera : public ZyCoordFrame
{
public:
    enum
    {
        PLANE_LEFT = 0,
        PLANE_RIGHT = 1,
        PLANE_NEAR = 2,
        PLANE_BOTTOM = 3,
        PLANE_TOP = 4,
        PLANE_FAR = 5,
        PLANE_USER_CLIP = 6,
        AGENT_PLANE_NO_USER_CLIP_NUM = 6,
        AGENT_PLANE_USER_CLIP_NUM = 7,
        PLANE_MASK_NUM = 8,
    };
    static constexpr std::uint8_t PLANE_MASK_DISABLED = 0xff;

    enum
    {
        OUTSIDE = 0,
        PARTLY_INSIDE = 1,
        INSIDE = 2,
    };

    static constexpr float MIN_FIELD_OF_VIEW = 0.08726646f; // 5 degrees
    static constexpr float MAX_FIELD_OF_VIEW = 3.054326f;   // 175 degrees
    static constexpr float MIN_ASPECT_RATIO = 0.02f;
    static constexpr float MAX_ASPECT_RATIO = 50.f;
    static constexpr float MIN_NEAR_PLANE = 0.1f;
    static constexpr float MAX_NEAR_PLANE = 1023.9f;
    static constexpr float MIN_FAR_PLANE = 0.2f;
    static constexpr float MAX_FAR_PLANE = 100000.f;
    static constexpr float DEFAULT_FIELD_OF_VIEW = 1.0471976f; // 60 degrees
    static constexpr float DEFAULT_ASPECT_RATIO = 1.3333334f;
    static constexpr float DEFAULT_NEAR_PLANE = 0.25f;
    static constexpr float DEFAULT_FAR_PLANE = 64.f;

    ZyCamera();
    ~ZyCamera() override = default;

    /// Vertical view angle in radians, clamped to 5..175 degrees.
    virtual void setView(float viewAngle);
    void setAspect(float aspect);
    void setNear(float nearPlane);
    void setFar(float farPlane);
    void setViewHeightInPixels(std::int32_t height);

    float getView() const { return mView; }
    float getAspect() const { return mAspect; }
    float getNear() const { return mNearPlane; }
    float getFar() const { return mFarPlane; }
    std::int32_t getViewHeightInPixels() const { return mViewHeightInPixels; }
    /// The smallest vertical angle that keeps the horizontal one at least 5 degrees.
    float getMinView() const;
    /// The largest vertical angle that keeps the horizontal one at most 175 degrees.
    float getMaxView() const;

    const ZyVector3& getFrustumCenter() const { return mFrustumCenter; }
    float getFrustumRadiusSquared() const { return mFrustumRadiusSquared; }
    const ZyPlane& getAgentPlane(int i) const { return mAgentPlanes[i]; }
    const ZyPlane& getRegionPlane(int i) const { return mRegionPlanes[i]; }
    std::uint32_t getPlaneCount() const { return mPlaneCount; }
    const ZyVector3* getAgentFrustum() const { return mAgentFrustum; }
    float getFrustumCornerDist() const { return mFrustumCornerDist; }

    void setUserClipPlane(const ZyPlane& plane);
    void disableUserClipPlane();
    ZyPlane getUserClipPlane() const { return mAgentPlanes[PLANE_USER_CLIP]; }

    /// Planes from the eight corners: near plane bottom left, bottom right, top right, top left,
    /// then the far plane in the same order.
    void calcAgentFrustumPlanes(const ZyVector3* corners);
    /// Copies of the enabled planes moved by shift, the far plane at far clip from the origin.
    void calcRegionFrustumPlanes(const ZyVector3& shift, float farClip);
    /// The four window coordinates do not change the result: recomputes the frustum sphere.
    void calculateFrustumPlanesFromWindow(float x1, float y1, float x2, float y2);

    /// True when an enabled plane moved since the last call.
    bool isChanged();

    /// planes: the first of the planes to test, or null for the agent planes.
    std::int32_t AABBInFrustum(const ZyVector4a& center, const ZyVector4a& radius,
                               const ZyPlane* planes = nullptr) const;
    std::int32_t AABBInFrustumNoFarClip(const ZyVector4a& center, const ZyVector4a& radius,
                                        const ZyPlane* planes = nullptr) const;
    std::int32_t AABBInRegionFrustumNoFarClip(const ZyVector4a& center, const ZyVector4a& radius) const;
    /// Tests planes 0 to 5 only, whatever the plane count.
    std::int32_t sphereInFrustum(const ZyVector3& center, float radius) const;

protected:
    void calculateFrustumSphere();
    std::int32_t boxInPlanes(const ZyVector4a& center, const ZyVector4a& radius, const ZyPlane* planes,
                             bool skipFar) const;

    ZyPlane mAgentPlanes[AGENT_PLANE_USER_CLIP_NUM];
    ZyPlane mRegionPlanes[AGENT_PLANE_USER_CLIP_NUM];
    ZyPlane mLastAgentPlanes[AGENT_PLANE_USER_CLIP_NUM];
    std::uint8_t mPlaneMask[PLANE_MASK_NUM];
    float mView = DEFAULT_FIELD_OF_VIEW;
    float mAspect = DEFAULT_ASPECT_RATIO;
    std::int32_t mViewHeightInPixels = -1;
    float mNearPlane = DEFAULT_NEAR_PLANE;
    float mFarPlane = DEFAULT_FAR_PLANE;
    ZyVector3 mFrustumCenter;
    float mFrustumRadiusSquared = 0.f;
    std::uint32_t mPlaneCount = AGENT_PLANE_NO_USER_CLIP_NUM;
    ZyVector3 mAgentFrustum[8];
    float mFrustumCornerDist = 0.f;
};
