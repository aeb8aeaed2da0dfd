// ZyVector4: conversions and the structured-data form.
#include "zyvector4.h"

#include "zysd.h"
#include "zyvector3.h"

#include <cmath>
#include <ostream>

ZyVector4::ZyVector4(const ZyVector3& v, float w) : mV{v.mV[0], v.mV[1], v.mV[2], w} {}

float ZyVector4::length() const
{
    return std::sqrt(mV[0] * mV[0] + mV[1] * mV[1] + mV[2] * mV[2]);
}

bool ZyVector4::isFinite() const
{
    return std::isfinite(mV[0]) && std::isfinite(mV[1]) && std::isfinite(mV[2]) &&
           std::isfinite(mV[3]);
}

const ZyVector4& ZyVector4::scaleVec(const ZyVector4& o)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] *= o.mV[i];
    }
    return *this;
}

void ZyVector4::setValue(const ZySD& value)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] = static_cast<float>(value[i].asReal());
    }
}

ZySD ZyVector4::getValue() const
{
    ZySD out = ZySD::emptyArray();
    for (float c : mV)
    {
        out.append(c);
    }
    return out;
}

ZyVector3 vec4to3(const ZyVector4& v)
{
    return ZyVector3(v.mV[0], v.mV[1], v.mV[2]);
}

std::ostream& operator<<(std::ostream& s, const ZyVector4& v)
{
    return s << "{ " << v.mV[0] << ", " << v.mV[1] << ", " << v.mV[2] << ", " << v.mV[3] << " }";
}
