// ZyVector4a: lane-wise arithmetic and the aligned block copy.
#include "zyvector4a.h"

#include "zyerror.h"
#include "zymath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

const ZyVector4a ZY_V4A_ZERO(0.f, 0.f, 0.f, 0.f);
const ZyVector4a F_APPROXIMATELY_ZERO_4A = ZyVector4a::splat(F_APPROXIMATELY_ZERO);
const ZyVector4a ZY_V4A_EPSILON = F_APPROXIMATELY_ZERO_4A;

void ZyVector4a::setAdd(const ZyVector4a& a, const ZyVector4a& b)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] = a.mV[i] + b.mV[i];
    }
}

void ZyVector4a::setSub(const ZyVector4a& a, const ZyVector4a& b)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] = a.mV[i] - b.mV[i];
    }
}

void ZyVector4a::setMul(const ZyVector4a& a, const ZyVector4a& b)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] = a.mV[i] * b.mV[i];
    }
}

void ZyVector4a::setMin(const ZyVector4a& a, const ZyVector4a& b)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] = std::min(a.mV[i], b.mV[i]);
    }
}

void ZyVector4a::setMax(const ZyVector4a& a, const ZyVector4a& b)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] = std::max(a.mV[i], b.mV[i]);
    }
}

void ZyVector4a::setCross3(const ZyVector4a& a, const ZyVector4a& b)
{
    // Through temporaries: either argument may be this vector.
    const float x = a.mV[1] * b.mV[2] - a.mV[2] * b.mV[1];
    const float y = a.mV[2] * b.mV[0] - a.mV[0] * b.mV[2];
    const float z = a.mV[0] * b.mV[1] - a.mV[1] * b.mV[0];
    set(x, y, z, 0.f);
}

void ZyVector4a::mul(float s)
{
    for (float& c : mV)
    {
        c *= s;
    }
}

float ZyVector4a::getLength3() const
{
    return std::sqrt(getLengthSquared3());
}

void ZyVector4a::normalize3()
{
    const float len = getLength3();
    if (len > FP_MAG_THRESHOLD)
    {
        const float inv = 1.f / len;
        mV[0] *= inv;
        mV[1] *= inv;
        mV[2] *= inv;
    }
    else
    {
        mV[0] = mV[1] = mV[2] = 0.f;
    }
}

bool ZyVector4a::isFinite3() const
{
    return std::isfinite(mV[0]) && std::isfinite(mV[1]) && std::isfinite(mV[2]);
}

bool ZyVector4a::equals3(const ZyVector4a& b, float tolerance) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(mV[i] - b.mV[i]) <= tolerance))
        {
            return false;
        }
    }
    return true;
}

bool ZyVector4a::equals4(const ZyVector4a& b, float tolerance) const
{
    return equals3(b, tolerance) && std::fabs(mV[3] - b.mV[3]) <= tolerance;
}

void ZyVector4a::memcpyNonAliased16(float* dst, const float* src, std::size_t bytes)
{
    ZY_ASSERT(bytes % 16 == 0);
    ZY_ASSERT(reinterpret_cast<std::uintptr_t>(dst) % 16 == 0);
    ZY_ASSERT(reinterpret_cast<std::uintptr_t>(src) % 16 == 0);
    ZY_ASSERT(dst + bytes / sizeof(float) <= src || src + bytes / sizeof(float) <= dst);
    auto* d = reinterpret_cast<unsigned char*>(dst);
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    if (bytes > 64)
    {
        // Reach a cache-line boundary of the destination, then copy whole lines.
        while (reinterpret_cast<std::uintptr_t>(d) % 64 != 0)
        {
            std::memcpy(d, s, 16);
            d += 16;
            s += 16;
            bytes -= 16;
        }
        while (bytes > 64)
        {
            std::memcpy(d, s, 64);
            d += 64;
            s += 64;
            bytes -= 64;
        }
    }
    while (bytes > 0)
    {
        std::memcpy(d, s, 16);
        d += 16;
        s += 16;
        bytes -= 16;
    }
}

std::ostream& operator<<(std::ostream& s, const ZyVector4a& v)
{
    return s << "{ " << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << " }";
}
