// ZyVector4: a four-component single-precision vector (homogeneous points, packed parameters).
#pragma once

#include <iosfwd>

class ZySD;
class ZyVector3;

class ZyVector4
{
public:
    float mV[4] = {0.f, 0.f, 0.f, 1.f};

    ZyVector4() = default;
    ZyVector4(float x, float y, float z, float w = 1.f) : mV{x, y, z, w} {}
    explicit ZyVector4(const float* v) : mV{v[0], v[1], v[2], v[3]} {}
    ZyVector4(const ZyVector3& v, float w);
    explicit ZyVector4(const ZySD& value) { setValue(value); }

    void set(float x, float y, float z, float w = 1.f)
    {
        mV[0] = x;
        mV[1] = y;
        mV[2] = z;
        mV[3] = w;
    }
    void clear() { set(0.f, 0.f, 0.f, 1.f); }

    float operator[](int i) const { return mV[i]; }
    float& operator[](int i) { return mV[i]; }

    /// Length of the first three components.
    float length() const;
    bool isFinite() const;
    /// Multiplies all four components in place.
    const ZyVector4& scaleVec(const ZyVector4& o);

    void setValue(const ZySD& value);
    ZySD getValue() const;
};

inline bool operator==(const ZyVector4& a, const ZyVector4& b)
{
    return a.mV[0] == b.mV[0] && a.mV[1] == b.mV[1] && a.mV[2] == b.mV[2] && a.mV[3] == b.mV[3];
}
inline bool operator!=(const ZyVector4& a, const ZyVector4& b) { return !(a == b); }

/// The first three components.
ZyVector3 vec4to3(const ZyVector4& v);

std::ostream& operator<<(std::ostream& s, const ZyVector4& v);
