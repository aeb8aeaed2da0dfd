// ZyVector2: a two-component single-precision vector (texture coordinates, screen points).
#pragma once

#include <iosfwd>

class ZySD;

class ZyVector2
{
public:
    float mV[2] = {0.f, 0.f};

    static const ZyVector2 zero;

    ZyVector2() = default;
    ZyVector2(float x, float y) : mV{x, y} {}
    explicit ZyVector2(const float* v) : mV{v[0], v[1]} {}
    explicit ZyVector2(const ZySD& value) { setValue(value); }

    void set(float x, float y)
    {
        mV[0] = x;
        mV[1] = y;
    }
    void clear() { set(0.f, 0.f); }

    float operator[](int i) const { return mV[i]; }
    float& operator[](int i) { return mV[i]; }

    float length() const;
    float lengthSquared() const { return mV[0] * mV[0] + mV[1] * mV[1]; }
    /// Scales to unit length and returns the old length; a vector not longer than 1e-7 becomes zero.
    float normalize();
    bool isFinite() const;

    /// Reads elements 0 and 1 of an array as reals.
    void setValue(const ZySD& value);
    /// The array [x, y].
    ZySD getValue() const;

    ZyVector2& operator+=(const ZyVector2& o)
    {
        mV[0] += o.mV[0];
        mV[1] += o.mV[1];
        return *this;
    }
    ZyVector2& operator-=(const ZyVector2& o)
    {
        mV[0] -= o.mV[0];
        mV[1] -= o.mV[1];
        return *this;
    }
    ZyVector2& operator*=(float s)
    {
        mV[0] *= s;
        mV[1] *= s;
        return *this;
    }
    ZyVector2& operator/=(float s) { return *this *= 1.f / s; }
};

inline ZyVector2 operator+(ZyVector2 a, const ZyVector2& b) { return a += b; }
inline ZyVector2 operator-(ZyVector2 a, const ZyVector2& b) { return a -= b; }
inline ZyVector2 operator-(const ZyVector2& a) { return ZyVector2(-a.mV[0], -a.mV[1]); }
inline ZyVector2 operator*(ZyVector2 a, float s) { return a *= s; }
inline ZyVector2 operator*(float s, ZyVector2 a) { return a *= s; }
inline ZyVector2 operator/(ZyVector2 a, float s) { return a /= s; }
inline bool operator==(const ZyVector2& a, const ZyVector2& b)
{
    return a.mV[0] == b.mV[0] && a.mV[1] == b.mV[1];
}
inline bool operator!=(const ZyVector2& a, const ZyVector2& b) { return !(a == b); }
inline float dot(const ZyVector2& a, const ZyVector2& b)
{
    return a.mV[0] * b.mV[0] + a.mV[1] * b.mV[1];
}

/// The angle between the directions of a and b in [0, pi]; pi/2 when either is zero.
float angle_between(const ZyVector2& a, const ZyVector2& b);
float dist_vec(const ZyVector2& a, const ZyVector2& b);
float dist_vec_squared(const ZyVector2& a, const ZyVector2& b);
ZyVector2 lerp(const ZyVector2& a, const ZyVector2& b, float u);

std::ostream& operator<<(std::ostream& s, const ZyVector2& v);
