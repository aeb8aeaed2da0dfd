// ZyColor3: conversions and the HSL arithmetic shared with ZyColor4.
#include "zycolor3.h"

#include "zycolor4.h"
#include "zysd.h"
#include "zyvector4.h"

#include <algorithm>
#include <ostream>

const ZyColor3 ZyColor3::white(1.f, 1.f, 1.f);
const ZyColor3 ZyColor3::black(0.f, 0.f, 0.f);

namespace
{
constexpr float ONE_THIRD = 0.33333334f;
constexpr float TWO_THIRDS = 0.6666667f;

float hueToRgb(float p, float q, float t)
{
    if (t < 0.f)
    {
        t += 1.f;
    }
    if (t > 1.f)
    {
        t -= 1.f;
    }
    if (6.f * t < 1.f)
    {
        return p + (q - p) * 6.f * t;
    }
    if (2.f * t < 1.f)
    {
        return q;
    }
    if (3.f * t < 2.f)
    {
        return p + (q - p) * (TWO_THIRDS - t) * 6.f;
    }
    return p;
}
} // namespace

void zy_calc_hsl(const float* rgb, float* hue, float* saturation, float* lightness)
{
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float l = (max + min) * 0.5f;
    float h = 0.f;
    float s = 0.f;
    if (max != min)
    {
        const float delta = max - min;
        s = l < 0.5f ? delta / (max + min) : delta / (2.f - max - min);
        const float dr = ((max - r) / 6.f + delta / 2.f) / delta;
        const float dg = ((max - g) / 6.f + delta / 2.f) / delta;
        const float db = ((max - b) / 6.f + delta / 2.f) / delta;
        if (r >= max)
        {
            h = db - dg;
        }
        else if (g >= max)
        {
            h = ONE_THIRD + dr - db;
        }
        else if (b >= max)
        {
            h = TWO_THIRDS + dg - dr;
        }
        if (h < 0.f)
        {
            h += 1.f;
        }
        if (h > 1.f)
        {
            h -= 1.f;
        }
    }
    if (hue)
    {
        *hue = h;
    }
    if (saturation)
    {
        *saturation = s;
    }
    if (lightness)
    {
        *lightness = l;
    }
}

void zy_set_hsl(float* rgb, float hue, float saturation, float lightness)
{
    if (saturation < 0.00001f)
    {
        rgb[0] = rgb[1] = rgb[2] = lightness;
        return;
    }
    const float q = lightness < 0.5f ? lightness * (1.f + saturation)
                                     : lightness + saturation - saturation * lightness;
    const float p = 2.f * lightness - q;
    rgb[0] = hueToRgb(p, q, hue + ONE_THIRD);
    rgb[1] = hueToRgb(p, q, hue);
    rgb[2] = hueToRgb(p, q, hue - ONE_THIRD);
}

ZyColor3::ZyColor3(const ZyColor4& c) : mV{c.mV[0], c.mV[1], c.mV[2]} {}

ZyColor3::ZyColor3(const ZyVector4& v) : mV{v.mV[0], v.mV[1], v.mV[2]} {}

ZyColor3& ZyColor3::operator=(const ZyColor4& c)
{
    set(c.mV[0], c.mV[1], c.mV[2]);
    return *this;
}

void ZyColor3::setValue(const ZySD& value)
{
    for (int i = 0; i < 3; ++i)
    {
        mV[i] = static_cast<float>(value[i].asReal());
    }
}

ZySD ZyColor3::getValue() const
{
    ZySD out = ZySD::emptyArray();
    for (float c : mV)
    {
        out.append(c);
    }
    return out;
}

void ZyColor3::calcHSL(float* hue, float* saturation, float* lightness) const
{
    zy_calc_hsl(mV, hue, saturation, lightness);
}

void ZyColor3::setHSL(float hue, float saturation, float lightness)
{
    zy_set_hsl(mV, hue, saturation, lightness);
}

std::ostream& operator<<(std::ostream& s, const ZyColor3& c)
{
    return s << "{ " << c.mV[0] << ", " << c.mV[1] << ", " << c.mV[2] << " }";
}
