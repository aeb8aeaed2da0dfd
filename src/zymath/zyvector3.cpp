// ZyVector3: clamps, quantising, rotations, conversions and the text and structured-data forms.
#include "zyvector3.h"

#include "zymath.h"
#include "zymatrix3.h"
#include "zyquaternion.h"
#include "zysd.h"
#include "zyvector2.h"
#include "zyvector3d.h"
#include "zyvector4.h"
#include "zyvector4a.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>

const ZyVector3 ZyVector3::zero(0.f, 0.f, 0.f);
const ZyVector3 ZyVector3::x_axis(1.f, 0.f, 0.f);
const ZyVector3 ZyVector3::y_axis(0.f, 1.f, 0.f);
const ZyVector3 ZyVector3::z_axis(0.f, 0.f, 1.f);
const ZyVector3 ZyVector3::x_axis_neg(-1.f, 0.f, 0.f);
const ZyVector3 ZyVector3::y_axis_neg(0.f, -1.f, 0.f);
const ZyVector3 ZyVector3::z_axis_neg(0.f, 0.f, -1.f);
const ZyVector3 ZyVector3::all_one(1.f, 1.f, 1.f);

ZyVector3::ZyVector3(const ZyVector2& v) : mV{v.mV[0], v.mV[1], 0.f} {}

ZyVector3::ZyVector3(const ZyVector3d& v) { set(v); }

ZyVector3::ZyVector3(const ZyVector4& v) : mV{v.mV[0], v.mV[1], v.mV[2]} {}

ZyVector3::ZyVector3(const ZyVector4a& v) : mV{v[0], v[1], v[2]} {}

void ZyVector3::set(const ZyVector3d& v)
{
    set(static_cast<float>(v.mdV[0]), static_cast<float>(v.mdV[1]), static_cast<float>(v.mdV[2]));
}

void ZyVector3::setVec(const ZyVector4& v)
{
    set(v.mV[0], v.mV[1], v.mV[2]);
}

float ZyVector3::length() const
{
    return std::sqrt(lengthSquared());
}

float ZyVector3::normalize()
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

bool ZyVector3::isFinite() const
{
    return std::isfinite(mV[0]) && std::isfinite(mV[1]) && std::isfinite(mV[2]);
}

bool ZyVector3::clamp(float min, float max)
{
    bool changed = false;
    for (float& c : mV)
    {
        if (c < min)
        {
            c = min;
            changed = true;
        }
        if (c > max)
        {
            c = max;
            changed = true;
        }
    }
    return changed;
}

bool ZyVector3::clampLength(float limit)
{
    const float scale = std::max(limit, 0.f);
    const float len = length();
    if (std::isfinite(len))
    {
        if (len > limit)
        {
            normalize();
            *this *= scale;
            return true;
        }
        return false;
    }
    if (isFinite())
    {
        // The squares overflowed although every component is finite: bring the vector into range
        // before normalising. Reported as unchanged, as callers have always seen it.
        const float largest =
            std::max({std::fabs(mV[0]), std::fabs(mV[1]), std::fabs(mV[2])});
        *this /= largest;
        normalize();
        *this *= scale;
        return false;
    }
    clear();
    return true;
}

bool ZyVector3::abs()
{
    bool changed = false;
    for (float& c : mV)
    {
        if (c < 0.f)
        {
            c = -c;
            changed = true;
        }
    }
    return changed;
}

namespace
{
constexpr float OO_U16_MAX = 1.5259022e-5f; // 1 / 65535 in single precision

float quantize16Component(float value, float lo, float hi)
{
    const float range = hi - lo;
    const float clamped = std::min(std::max(value, lo), hi);
    float steps = std::floor((clamped - lo) / range * 65535.f);
    if (!(steps >= 0.f))
    {
        steps = 0.f; // NaN input or an empty range: the lowest step, never an undefined conversion
    }
    const auto q = static_cast<std::uint16_t>(std::min(steps, 65535.f));
    float out = static_cast<float>(q) * OO_U16_MAX * range + lo;
    if (std::fabs(out) < range * OO_U16_MAX)
    {
        out = 0.f; // keeps zero exact in a range symmetric around it
    }
    return out;
}
} // namespace

void ZyVector3::quantize16(float lowerxy, float upperxy, float lowerz, float upperz)
{
    mV[0] = quantize16Component(mV[0], lowerxy, upperxy);
    mV[1] = quantize16Component(mV[1], lowerxy, upperxy);
    mV[2] = quantize16Component(mV[2], lowerz, upperz);
}

void ZyVector3::snap(int digits)
{
    float p = 1.f;
    for (int i = 0; i < digits; ++i)
    {
        p *= 10.f;
    }
    for (float& c : mV)
    {
        const float shifted = c > 0.f ? c * p + 0.5f : c * p - 0.5f;
        if (!(std::fabs(shifted) < 9.2e18f))
        {
            continue; // NaN, infinite, or already coarser than any decimal place: kept as it is
        }
        c = static_cast<float>(static_cast<std::int64_t>(shifted)) / p;
    }
}

const ZyVector3& ZyVector3::rotVec(const ZyMatrix3& m)
{
    *this = *this * m;
    return *this;
}

const ZyVector3& ZyVector3::rotVec(const ZyQuaternion& q)
{
    *this = *this * q;
    return *this;
}

const ZyVector3& ZyVector3::rotVec(float angle, const ZyVector3& axis)
{
    if (angle != 0.f && !axis.isExactlyZero())
    {
        *this = *this * ZyQuaternion(angle, axis);
    }
    return *this;
}

const ZyVector3& ZyVector3::rotVec(float angle, float x, float y, float z)
{
    return rotVec(angle, ZyVector3(x, y, z));
}

ZyVector3& ZyVector3::operator*=(const ZyQuaternion& q)
{
    *this = *this * q;
    return *this;
}

const ZyVector3& ZyVector3::scaleVec(const ZyVector3& o)
{
    mV[0] *= o.mV[0];
    mV[1] *= o.mV[1];
    mV[2] *= o.mV[2];
    return *this;
}

ZyVector3 ZyVector3::scaledVec(const ZyVector3& o) const
{
    ZyVector3 out(*this);
    out.scaleVec(o);
    return out;
}

void ZyVector3::setValue(const ZySD& value)
{
    for (int i = 0; i < 3; ++i)
    {
        mV[i] = static_cast<float>(value[i].asReal());
    }
}

ZySD ZyVector3::getValue() const
{
    ZySD out = ZySD::emptyArray();
    for (float c : mV)
    {
        out.append(c);
    }
    return out;
}

bool ZyVector3::parseVector3(const std::string& text, ZyVector3* out)
{
    if (!out || text.empty())
    {
        return false;
    }
    ZyVector3 v;
    if (std::sscanf(text.c_str(), "%f %f %f", &v.mV[0], &v.mV[1], &v.mV[2]) != 3)
    {
        return false;
    }
    *out = v;
    return true;
}

float dist_vec(const ZyVector3& a, const ZyVector3& b)
{
    return (a - b).length();
}

float dist_vec_squared(const ZyVector3& a, const ZyVector3& b)
{
    return (a - b).lengthSquared();
}

ZyVector3 lerp(const ZyVector3& a, const ZyVector3& b, float u)
{
    return a + (b - a) * u;
}

ZyVector3 point_to_box_offset(const ZyVector3& point, const ZyVector3* box)
{
    ZyVector3 offset;
    for (int i = 0; i < 3; ++i)
    {
        if (point.mV[i] < box[0].mV[i])
        {
            offset.mV[i] = point.mV[i] - box[0].mV[i];
        }
        else if (point.mV[i] > box[1].mV[i])
        {
            offset.mV[i] = point.mV[i] - box[1].mV[i];
        }
    }
    return offset;
}

bool box_valid_and_non_zero(const ZyVector3* box)
{
    if (!box[0].isFinite() || !box[1].isFinite())
    {
        return false;
    }
    return !(box[0].isExactlyZero() && box[1].isExactlyZero());
}

std::ostream& operator<<(std::ostream& s, const ZyVector3& v)
{
    return s << "{ " << v.mV[0] << ", " << v.mV[1] << ", " << v.mV[2] << " }";
}
