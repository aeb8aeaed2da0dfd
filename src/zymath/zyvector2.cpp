// ZyVector2: lengths, angles and the structured-data form.
#include "zyvector2.h"

#include "zymath.h"
#include "zysd.h"

#include <cmath>
#include <ostream>

const ZyVector2 ZyVector2::zero(0.f, 0.f);

float ZyVector2::length() const
{
    return std::sqrt(lengthSquared());
}

float ZyVector2::normalize()
{
    const float len = length();
    if (len > FP_MAG_THRESHOLD)
    {
        *this *= 1.f / len;
    }
    else
    {
        clear();
    }
    return len;
}

bool ZyVector2::isFinite() const
{
    return std::isfinite(mV[0]) && std::isfinite(mV[1]);
}

void ZyVector2::setValue(const ZySD& value)
{
    mV[0] = static_cast<float>(value[0].asReal());
    mV[1] = static_cast<float>(value[1].asReal());
}

ZySD ZyVector2::getValue() const
{
    ZySD out = ZySD::emptyArray();
    out.append(mV[0]);
    out.append(mV[1]);
    return out;
}

float angle_between(const ZyVector2& a, const ZyVector2& b)
{
    ZyVector2 an = a;
    ZyVector2 bn = b;
    an.normalize();
    bn.normalize();
    const float c = dot(an, bn);
    if (c >= 1.f)
    {
        return 0.f;
    }
    if (c <= -1.f)
    {
        return F_PI;
    }
    return std::acos(c);
}

float dist_vec(const ZyVector2& a, const ZyVector2& b)
{
    return std::sqrt(dist_vec_squared(a, b));
}

float dist_vec_squared(const ZyVector2& a, const ZyVector2& b)
{
    const float dx = a.mV[0] - b.mV[0];
    const float dy = a.mV[1] - b.mV[1];
    return dx * dx + dy * dy;
}

ZyVector2 lerp(const ZyVector2& a, const ZyVector2& b, float u)
{
    return a + (b - a) * u;
}

std::ostream& operator<<(std::ostream& s, const ZyVector2& v)
{
    return s << "{ " << v.mV[0] << ", " << v.mV[1] << " }";
}
