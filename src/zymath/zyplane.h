// ZyPlane: the plane a·x + b·y + c·z + d = 0 as four aligned floats; a point with a positive
// value lies on the side the normal points to.
#pragma once

#include "zyvector3.h"
#include "zyvector4a.h"

class alignas(16) ZyPlane
{
public:
    float mV[4] = {0.f, 0.f, 0.f, 0.f};

    ZyPlane() = default;
    ZyPlane(float a, float b, float c, float d) : mV{a, b, c, d} {}
    /// The plane through the point with the given normal.
    ZyPlane(const ZyVector3& point, const ZyVector3& normal) { setVec(point, normal); }

    void set(float a, float b, float c, float d)
    {
        mV[0] = a;
        mV[1] = b;
        mV[2] = c;
        mV[3] = d;
    }
    void setVec(const ZyVector3& point, const ZyVector3& normal)
    {
        set(normal.mV[0], normal.mV[1], normal.mV[2], -dot(normal, point));
    }

    float operator[](int i) const { return mV[i]; }
    float& operator[](int i) { return mV[i]; }

    ZyVector3 getNormal() const { return ZyVector3(mV[0], mV[1], mV[2]); }
    /// a·x + b·y + c·z + d.
    float dist(const ZyVector3& p) const { return mV[0] * p.mV[0] + mV[1] * p.mV[1] + mV[2] * p.mV[2] + mV[3]; }
    /// As dist; the fourth lane of p is ignored.
    float dist(const ZyVector4a& p) const { return mV[0] * p[0] + mV[1] * p[1] + mV[2] * p[2] + mV[3]; }
    /// Octant of the normal: bit 0 when a ≥ 0, bit 1 when b ≥ 0, bit 2 when c ≥ 0.
    unsigned char calcPlaneMask() const
    {
        return static_cast<unsigned char>((mV[0] >= 0.f ? 1 : 0) | (mV[1] >= 0.f ? 2 : 0) |
                                          (mV[2] >= 0.f ? 4 : 0));
    }
};

inline bool operator==(const ZyPlane& a, const ZyPlane& b)
{
    return a.mV[0] == b.mV[0] && a.mV[1] == b.mV[1] && a.mV[2] == b.mV[2] && a.mV[3] == b.mV[3];
}
