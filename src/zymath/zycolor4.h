// ZyColor4: an RGBA colour of four floats, nominally 0 to 1, with the named colours of the
// interface and the parsers of colour texts.
#pragma once

#include "zycolor4u.h"

#include <iosfwd>
#include <string>

class ZySD;
class ZyColor3;
class ZyVector4;

enum
{
    VRED = 0,
    VGREEN = 1,
    VBLUE = 2,
    VALPHA = 3,
};

class ZyColor4
{
public:
    float mV[4] = {0.f, 0.f, 0.f, 1.f};

    static const ZyColor4 transparent;
    static const ZyColor4 red;
    static const ZyColor4 red1;
    static const ZyColor4 red2;
    static const ZyColor4 red3;
    static const ZyColor4 red4;
    static const ZyColor4 red5;
    static const ZyColor4 green;
    static const ZyColor4 green1;
    static const ZyColor4 green2;
    static const ZyColor4 green3;
    static const ZyColor4 green4;
    static const ZyColor4 green5;
    static const ZyColor4 green6;
    static const ZyColor4 blue;
    static const ZyColor4 blue1;
    static const ZyColor4 blue2;
    static const ZyColor4 blue3;
    static const ZyColor4 blue4;
    static const ZyColor4 blue5;
    static const ZyColor4 blue6;
    static const ZyColor4 black;
    static const ZyColor4 white;
    static const ZyColor4 yellow;
    static const ZyColor4 yellow1;
    static const ZyColor4 yellow2;
    static const ZyColor4 yellow3;
    static const ZyColor4 yellow4;
    static const ZyColor4 yellow5;
    static const ZyColor4 yellow6;
    static const ZyColor4 magenta;
    static const ZyColor4 magenta1;
    static const ZyColor4 magenta2;
    static const ZyColor4 magenta3;
    static const ZyColor4 magenta4;
    static const ZyColor4 purple;
    static const ZyColor4 purple1;
    static const ZyColor4 purple2;
    static const ZyColor4 purple3;
    static const ZyColor4 purple4;
    static const ZyColor4 purple5;
    static const ZyColor4 purple6;
    static const ZyColor4 pink;
    static const ZyColor4 pink1;
    static const ZyColor4 pink2;
    static const ZyColor4 cyan;
    static const ZyColor4 cyan1;
    static const ZyColor4 cyan2;
    static const ZyColor4 cyan3;
    static const ZyColor4 cyan4;
    static const ZyColor4 cyan5;
    static const ZyColor4 cyan6;
    static const ZyColor4 smoke;
    static const ZyColor4 grey;
    static const ZyColor4 grey1;
    static const ZyColor4 grey2;
    static const ZyColor4 grey3;
    static const ZyColor4 grey4;
    static const ZyColor4 orange;
    static const ZyColor4 orange1;
    static const ZyColor4 orange2;
    static const ZyColor4 orange3;
    static const ZyColor4 orange4;
    static const ZyColor4 orange5;
    static const ZyColor4 orange6;

    constexpr ZyColor4() = default;
    constexpr ZyColor4(float r, float g, float b, float a = 1.f) : mV{r, g, b, a} {}
    explicit ZyColor4(const ZyColor4U& c) { setVec(c); }
    ZyColor4(const ZyColor3& c, float alpha);
    explicit ZyColor4(const ZySD& value) { setValue(value); }

    ZyColor4& operator=(const ZyColor3& c);
    /// Each channel ⌊255·c + 0.5⌋ clamped to 0..255.
    explicit operator ZyColor4U() const;

    void set(float r, float g, float b, float a = 1.f)
    {
        mV[0] = r;
        mV[1] = g;
        mV[2] = b;
        mV[3] = a;
    }
    void setVec(const ZyColor4U& c);
    /// Red, green and blue from c; alpha kept.
    void setVec(const ZyColor3& c);
    void setAlpha(float a) { mV[3] = a; }

    void setValue(const ZySD& value);
    ZySD getValue() const;

    /// Hue, saturation and lightness in [0, 1]; any output may be null. Alpha is not used.
    void calcHSL(float* hue, float* saturation, float* lightness) const;
    void setHSL(float hue, float saturation, float lightness);

    /// A colour name of the table, or two to four numbers (0-1, or 0-255 when any exceeds 1).
    /// Reports true for any text with a token; bad input is only logged.
    [[nodiscard]] static bool parseColor(const std::string& text, ZyColor4* out);
    /// Four reals "%f, %f, %f, %f" (or separated by spaces), taken as they are.
    [[nodiscard]] static bool parseColor4(const std::string& text, ZyColor4* out);

    ZyColor4& operator+=(const ZyColor4& o)
    {
        for (int i = 0; i < 4; ++i)
        {
            mV[i] += o.mV[i];
        }
        return *this;
    }
    /// Scales red, green and blue; alpha is kept.
    ZyColor4& operator*=(float s)
    {
        for (int i = 0; i < 3; ++i)
        {
            mV[i] *= s;
        }
        return *this;
    }
};

inline ZyColor4 operator+(ZyColor4 a, const ZyColor4& b) { return a += b; }
inline ZyColor4 operator*(ZyColor4 a, float s) { return a *= s; }
inline bool operator==(const ZyColor4& a, const ZyColor4& b)
{
    return a.mV[0] == b.mV[0] && a.mV[1] == b.mV[1] && a.mV[2] == b.mV[2] && a.mV[3] == b.mV[3];
}
inline bool operator!=(const ZyColor4& a, const ZyColor4& b) { return !(a == b); }
/// Compares red, green and blue only; a NaN channel counts as different.
bool operator!=(const ZyColor4& a, const ZyColor3& b);

std::ostream& operator<<(std::ostream& s, const ZyColor4& c);
