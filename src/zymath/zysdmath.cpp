// Structured-data array forms of vectors, quaternions and colours.
#include "zysdmath.h"

#include "zycolor4.h"
#include "zyquaternion.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

namespace
{
ZySD arrayOf(const float* values, int count)
{
    ZySD out = ZySD::emptyArray();
    for (int i = 0; i < count; ++i)
    {
        out.append(values[i]);
    }
    return out;
}

void readFloats(const ZySD& sd, int start, float* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        out[i] = static_cast<float>(sd[start + i].asReal());
    }
}
} // namespace

ZySD zy_sd_from_vector3(const ZyVector3& v)
{
    return arrayOf(v.mV, 3);
}

ZyVector3 zy_vector3_from_sd(const ZySD& sd, int start)
{
    ZyVector3 v;
    readFloats(sd, start, v.mV, 3);
    return v;
}

ZySD zy_sd_from_vector4(const ZyVector4& v)
{
    return arrayOf(v.mV, 4);
}

ZyVector4 zy_vector4_from_sd(const ZySD& sd, int start)
{
    ZyVector4 v;
    readFloats(sd, start, v.mV, 4);
    return v;
}

ZySD zy_sd_from_vector3d(const ZyVector3d& v)
{
    ZySD out = ZySD::emptyArray();
    for (double c : v.mdV)
    {
        out.append(c);
    }
    return out;
}

ZyVector3d zy_vector3d_from_sd(const ZySD& sd, int start)
{
    ZyVector3d v;
    for (int i = 0; i < 3; ++i)
    {
        v.mdV[i] = sd[start + i].asReal();
    }
    return v;
}

ZySD zy_sd_from_quaternion(const ZyQuaternion& q)
{
    return arrayOf(q.mQ, 4);
}

ZyQuaternion zy_quaternion_from_sd(const ZySD& sd)
{
    ZyQuaternion q;
    readFloats(sd, 0, q.mQ, 4);
    return q;
}

ZySD zy_sd_from_color4(const ZyColor4& c)
{
    return arrayOf(c.mV, 4);
}
