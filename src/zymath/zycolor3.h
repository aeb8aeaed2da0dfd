// ZyColor3: an RGB colour of three floats, nominally 0 to 1.
#pragma once

#include <iosfwd>

class ZySD;
class ZyColor4;
class ZyVector4;

class ZyColor3
{
public:
    float mV[3] = {0.f, 0.f, 0.f};

    static const ZyColor3 white;
    static const ZyColor3 black;

    constexpr ZyColor3() = default;
    constexpr ZyColor3(float r, float g, float b) : mV{r, g, b} {}
    explicit ZyColor3(const ZyColor4& c);
    explicit ZyColor3(const ZyVector4& v);
    explicit ZyColor3(const ZySD& value) { setValue(value); }

    ZyColor3& operator=(const ZyColor4& c);

    void set(float r, float g, float b)
    {
        mV[0] = r;
        mV[1] = g;
        mV[2] = b;
    }
    void setValue(const ZySD& value);
    ZySD getValue() const;

    /// Hue, saturation and lightness in [0, 1]; any output may be null.
    void calcHSL(float* hue, float* saturation, float* lightness) const;
    void setHSL(float hue, float saturation, float lightness);

    ZyColor3& operator+=(const ZyColor3& o)
    {
        for (int i = 0; i < 3; ++i)
        {
            mV[i] += o.mV[i];
        }
        return *this;
    }
    ZyColor3& operator*=(float s)
    {
        for (float& c : mV)
        {
            c *= s;
        }
        return *this;
    }
};

inline ZyColor3 operator+(ZyColor3 a, const ZyColor3& b) { return a += b; }
inline ZyColor3 operator*(ZyColor3 a, float s) { return a *= s; }
inline bool operator==(const ZyColor3& a, const ZyColor3& b)
{
    return a.mV[0] == b.mV[0] && a.mV[1] == b.mV[1] && a.mV[2] == b.mV[2];
}
inline bool operator!=(const ZyColor3& a, const ZyColor3& b) { return !(a == b); }

/// The HSL conversions shared by the colour classes: rgb points at three floats.
void zy_calc_hsl(const float* rgb, float* hue, float* saturation, float* lightness);
void zy_set_hsl(float* rgb, float hue, float saturation, float lightness);

std::ostream& operator<<(std::ostream& s, const ZyColor3& c);
