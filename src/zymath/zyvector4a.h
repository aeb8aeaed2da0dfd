// ZyVector4a: four floats in 16-byte-aligned storage for the vertex and box arithmetic of the
// geometry code. Lane-wise operations; the "3" operations ignore the fourth lane.
#pragma once

#include <cstddef>
#include <iosfwd>

class alignas(16) ZyVector4a
{
public:
    ZyVector4a() = default;
    ZyVector4a(float x, float y, float z, float w = 0.f) : mV{x, y, z, w} {}

    static ZyVector4a splat(float v) { return ZyVector4a(v, v, v, v); }

    float operator[](int i) const { return mV[i]; }
    float& operator[](int i) { return mV[i]; }
    float* getF32ptr() { return mV; }
    const float* getF32ptr() const { return mV; }

    void set(float x, float y, float z, float w = 0.f)
    {
        mV[0] = x;
        mV[1] = y;
        mV[2] = z;
        mV[3] = w;
    }
    void clear() { set(0.f, 0.f, 0.f, 0.f); }
    void splatSelf(float v) { set(v, v, v, v); }
    /// x, y, z from src; w becomes 0.
    void load3(const float* src) { set(src[0], src[1], src[2], 0.f); }
    void load4(const float* src) { set(src[0], src[1], src[2], src[3]); }
    void store4(float* dst) const
    {
        for (int i = 0; i < 4; ++i)
        {
            dst[i] = mV[i];
        }
    }

    void setAdd(const ZyVector4a& a, const ZyVector4a& b);
    void setSub(const ZyVector4a& a, const ZyVector4a& b);
    void setMul(const ZyVector4a& a, const ZyVector4a& b);
    void setMin(const ZyVector4a& a, const ZyVector4a& b);
    void setMax(const ZyVector4a& a, const ZyVector4a& b);
    /// Three-component cross product; the fourth lane becomes 0.
    void setCross3(const ZyVector4a& a, const ZyVector4a& b);
    void add(const ZyVector4a& b) { setAdd(*this, b); }
    void sub(const ZyVector4a& b) { setSub(*this, b); }
    void mul(const ZyVector4a& b) { setMul(*this, b); }
    void mul(float s);

    float dot3(const ZyVector4a& b) const { return mV[0] * b.mV[0] + mV[1] * b.mV[1] + mV[2] * b.mV[2]; }
    float dot4(const ZyVector4a& b) const { return dot3(b) + mV[3] * b.mV[3]; }
    float getLength3() const;
    float getLengthSquared3() const { return dot3(*this); }
    /// Unit length in x, y, z (w kept); a vector not longer than 1e-7 becomes zero.
    void normalize3();
    bool isFinite3() const;
    bool equals3(const ZyVector4a& b, float tolerance = 0.f) const;
    bool equals4(const ZyVector4a& b, float tolerance = 0.f) const;

    /// Copies bytes (a multiple of 16) between non-overlapping 16-byte-aligned blocks.
    static void memcpyNonAliased16(float* dst, const float* src, std::size_t bytes);

private:
    float mV[4] = {0.f, 0.f, 0.f, 0.f};
};

inline ZyVector4a operator+(const ZyVector4a& a, const ZyVector4a& b)
{
    ZyVector4a out;
    out.setAdd(a, b);
    return out;
}
inline ZyVector4a operator-(const ZyVector4a& a, const ZyVector4a& b)
{
    ZyVector4a out;
    out.setSub(a, b);
    return out;
}
inline ZyVector4a operator*(const ZyVector4a& a, const ZyVector4a& b)
{
    ZyVector4a out;
    out.setMul(a, b);
    return out;
}
inline ZyVector4a operator*(ZyVector4a a, float s)
{
    a.mul(s);
    return a;
}

extern const ZyVector4a ZY_V4A_ZERO;
/// 0.00001 in every lane: the threshold of the triangle tests.
extern const ZyVector4a F_APPROXIMATELY_ZERO_4A;
extern const ZyVector4a ZY_V4A_EPSILON;

std::ostream& operator<<(std::ostream& s, const ZyVector4a& v);
