// ZyVector3: the three-component single-precision vector of region-local positions, directions
// and scales. Row vector: it transforms as v × M.
#pragma once

#include <iosfwd>
#include <string>

class ZySD;
class ZyVector2;
class ZyVector3d;
class ZyVector4;
class ZyVector4a;
class ZyMatrix3;
class ZyQuaternion;

enum
{
    VX = 0,
    VY = 1,
    VZ = 2,
    VW = 3,
};

class ZyVector3
{
public:
    float mV[3] = {0.f, 0.f, 0.f};

    static const ZyVector3 zero;
    static const ZyVector3 x_axis;
    static const ZyVector3 y_axis;
    static const ZyVector3 z_axis;
    static const ZyVector3 x_axis_neg;
    static const ZyVector3 y_axis_neg;
    static const ZyVector3 z_axis_neg;
    static const ZyVector3 all_one;

    ZyVector3() = default;
    ZyVector3(float x, float y, float z) : mV{x, y, z} {}
    explicit ZyVector3(const float* v) : mV{v[0], v[1], v[2]} {}
    explicit ZyVector3(const ZyVector2& v);
    explicit ZyVector3(const ZyVector3d& v);
    explicit ZyVector3(const ZyVector4& v);
    explicit ZyVector3(const ZyVector4a& v);
    explicit ZyVector3(const ZySD& value) { setValue(value); }

    void set(float x, float y, float z)
    {
        mV[0] = x;
        mV[1] = y;
        mV[2] = z;
    }
    void set(const ZyVector3d& v);
    void setVec(float x, float y, float z) { set(x, y, z); }
    void setVec(const ZyVector3d& v) { set(v); }
    void setVec(const ZyVector4& v);
    void clear() { set(0.f, 0.f, 0.f); }
    void setZero() { clear(); }

    float operator[](int i) const { return mV[i]; }
    float& operator[](int i) { return mV[i]; }

    float length() const;
    float lengthSquared() const { return mV[0] * mV[0] + mV[1] * mV[1] + mV[2] * mV[2]; }
    /// Scales to unit length and returns the old length; a vector not longer than 1e-7 becomes zero.
    float normalize();
    ZyVector3 normalized() const
    {
        ZyVector3 out(*this);
        out.normalize();
        return out;
    }
    bool isFinite() const;
    bool isExactlyZero() const { return mV[0] == 0.f && mV[1] == 0.f && mV[2] == 0.f; }

    /// Raises each component to min, then lowers it to max; true when any changed.
    bool clamp(float min, float max);
    /// Shortens the vector to the limit; see the source for how overflow and NaN are treated.
    bool clampLength(float limit);
    /// Makes every component non-negative; true when any was negative.
    bool abs();
    /// Rounds x and y to 16-bit steps of [lowerxy, upperxy] and z to steps of [lowerz, upperz].
    void quantize16(float lowerxy, float upperxy, float lowerz, float upperz);
    /// Rounds each component to the given number of decimal places.
    void snap(int digits);

    /// v ← v × M.
    const ZyVector3& rotVec(const ZyMatrix3& m);
    /// v ← v rotated by q.
    const ZyVector3& rotVec(const ZyQuaternion& q);
    const ZyVector3& rotVec(float angle, const ZyVector3& axis);
    const ZyVector3& rotVec(float angle, float x, float y, float z);
    ZyVector3& operator*=(const ZyQuaternion& q);

    const ZyVector3& scaleVec(const ZyVector3& o);
    ZyVector3 scaledVec(const ZyVector3& o) const;

    /// Reads elements 0 to 2 of an array as reals.
    void setValue(const ZySD& value);
    /// The array [x, y, z].
    ZySD getValue() const;

    /// Reads "%f %f %f"; sets out and returns true only when all three were read.
    [[nodiscard]] static bool parseVector3(const std::string& text, ZyVector3* out);

    ZyVector3& operator+=(const ZyVector3& o)
    {
        mV[0] += o.mV[0];
        mV[1] += o.mV[1];
        mV[2] += o.mV[2];
        return *this;
    }
    ZyVector3& operator-=(const ZyVector3& o)
    {
        mV[0] -= o.mV[0];
        mV[1] -= o.mV[1];
        mV[2] -= o.mV[2];
        return *this;
    }
    ZyVector3& operator*=(float s)
    {
        mV[0] *= s;
        mV[1] *= s;
        mV[2] *= s;
        return *this;
    }
    ZyVector3& operator/=(float s) { return *this *= 1.f / s; }
};

inline ZyVector3 operator+(ZyVector3 a, const ZyVector3& b) { return a += b; }
inline ZyVector3 operator-(ZyVector3 a, const ZyVector3& b) { return a -= b; }
inline ZyVector3 operator-(const ZyVector3& a) { return ZyVector3(-a.mV[0], -a.mV[1], -a.mV[2]); }
inline ZyVector3 operator*(ZyVector3 a, float s) { return a *= s; }
inline ZyVector3 operator*(float s, ZyVector3 a) { return a *= s; }
inline ZyVector3 operator/(ZyVector3 a, float s) { return a /= s; }
inline bool operator==(const ZyVector3& a, const ZyVector3& b)
{
    return a.mV[0] == b.mV[0] && a.mV[1] == b.mV[1] && a.mV[2] == b.mV[2];
}
inline bool operator!=(const ZyVector3& a, const ZyVector3& b) { return !(a == b); }

inline float dot(const ZyVector3& a, const ZyVector3& b)
{
    return a.mV[0] * b.mV[0] + a.mV[1] * b.mV[1] + a.mV[2] * b.mV[2];
}
inline ZyVector3 cross(const ZyVector3& a, const ZyVector3& b)
{
    return ZyVector3(a.mV[1] * b.mV[2] - a.mV[2] * b.mV[1], a.mV[2] * b.mV[0] - a.mV[0] * b.mV[2],
                     a.mV[0] * b.mV[1] - a.mV[1] * b.mV[0]);
}
float dist_vec(const ZyVector3& a, const ZyVector3& b);
float dist_vec_squared(const ZyVector3& a, const ZyVector3& b);
ZyVector3 lerp(const ZyVector3& a, const ZyVector3& b, float u);

/// The offset from the box (box[0] minimum, box[1] maximum) to the point; zero inside.
ZyVector3 point_to_box_offset(const ZyVector3& point, const ZyVector3* box);
/// True when both corners are finite and not all six values are 0.
bool box_valid_and_non_zero(const ZyVector3* box);

std::ostream& operator<<(std::ostream& s, const ZyVector3& v);
