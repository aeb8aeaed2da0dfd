// ZyVector3d: rotations, conversions and the text and structured-data forms.
#include "zyvector3d.h"

#include "zymath.h"
#include "zymatrix3.h"
#include "zysd.h"
#include "zyvector3.h"
#include "zyvector4.h"

#include <cmath>
#include <cstdio>
#include <ostream>

const ZyVector3d ZyVector3d::zero(0.0, 0.0, 0.0);
const ZyVector3d ZyVector3d::z_axis(0.0, 0.0, 1.0);
const ZyVector3d ZyVector3d::z_axis_neg(0.0, 0.0, -1.0);

ZyVector3d::ZyVector3d(const ZyVector3& v) : mdV{v.mV[0], v.mV[1], v.mV[2]} {}

ZyVector3d& ZyVector3d::operator=(const ZyVector4& v)
{
    set(v.mV[0], v.mV[1], v.mV[2]);
    return *this;
}

double ZyVector3d::length() const
{
    return std::sqrt(lengthSquared());
}

double ZyVector3d::normalize()
{
    const double len = length();
    if (len > FP_MAG_THRESHOLD)
    {
        *this *= 1.0 / len;
    }
    else
    {
        clear();
    }
    return len;
}

bool ZyVector3d::isFinite() const
{
    return std::isfinite(mdV[0]) && std::isfinite(mdV[1]) && std::isfinite(mdV[2]);
}

bool ZyVector3d::abs()
{
    bool changed = false;
    for (double& c : mdV)
    {
        if (c < 0.0)
        {
            c = -c;
            changed = true;
        }
    }
    return changed;
}

const ZyVector3d& ZyVector3d::rotVec(double angle, const ZyVector3d& axis)
{
    if (angle != 0.0 && !axis.isExactlyZero())
    {
        *this = *this * ZyMatrix3(static_cast<float>(angle), axis);
    }
    return *this;
}

const ZyVector3d& ZyVector3d::rotVec(double angle, double x, double y, double z)
{
    return rotVec(angle, ZyVector3d(x, y, z));
}

void ZyVector3d::setValue(const ZySD& value)
{
    for (int i = 0; i < 3; ++i)
    {
        mdV[i] = value[i].asReal();
    }
}

ZySD ZyVector3d::getValue() const
{
    ZySD out = ZySD::emptyArray();
    for (double c : mdV)
    {
        out.append(c);
    }
    return out;
}

bool ZyVector3d::parseVector3d(const std::string& text, ZyVector3d* out)
{
    if (!out || text.empty())
    {
        return false;
    }
    ZyVector3d v;
    if (std::sscanf(text.c_str(), "%lf %lf %lf", &v.mdV[0], &v.mdV[1], &v.mdV[2]) != 3)
    {
        return false;
    }
    *out = v;
    return true;
}

double dist_vec(const ZyVector3d& a, const ZyVector3d& b)
{
    return (a - b).length();
}

double dist_vec_squared(const ZyVector3d& a, const ZyVector3d& b)
{
    return (a - b).lengthSquared();
}

ZyVector3d lerp(const ZyVector3d& a, const ZyVector3d& b, double u)
{
    return a + (b - a) * u;
}

std::ostream& operator<<(std::ostream& s, const ZyVector3d& v)
{
    return s << "{ " << v.mdV[0] << ", " << v.mdV[1] << ", " << v.mdV[2] << " }";
}
