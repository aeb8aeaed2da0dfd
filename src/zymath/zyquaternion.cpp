// ZyQuaternion: construction from angles, axes and matrices, products, interpolation, packing
// and the text and structured-data forms.
#include "zyquaternion.h"

#include "zymath.h"
#include "zymatrix3.h"
#include "zymatrix4.h"
#include "zysd.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

const ZyQuaternion ZyQuaternion::DEFAULT;

namespace
{
constexpr float ONE_PART_IN_A_MILLION = 0.000001f;
constexpr float HALF_PI_F = 1.5707964f;
} // namespace

ZyQuaternion::ZyQuaternion(const ZyMatrix4& m)
{
    set(m);
}

ZyQuaternion::ZyQuaternion(const ZyMatrix3& m)
{
    *this = m.quaternion();
    normalize();
}

ZyQuaternion::ZyQuaternion(float angle, const ZyVector3& axis)
{
    setAngleAxis(angle, axis);
}

ZyQuaternion::ZyQuaternion(float angle, const ZyVector4& axis)
{
    setAngleAxis(angle, axis.mV[0], axis.mV[1], axis.mV[2]);
}

ZyQuaternion::ZyQuaternion(const ZyVector3& xAxis, const ZyVector3& yAxis, const ZyVector3& zAxis)
{
    ZyMatrix3 m;
    m.setRows(xAxis, yAxis, zAxis);
    *this = m.quaternion();
    normalize();
}

ZyQuaternion::ZyQuaternion(const ZySD& value)
{
    setValue(value);
}

void ZyQuaternion::set(const ZyMatrix4& m)
{
    *this = m.quaternion();
    normalize();
}

void ZyQuaternion::setAngleAxis(float angle, float x, float y, float z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len > FP_MAG_THRESHOLD)
    {
        const float s = std::sin(angle * 0.5f) / len;
        set(x * s, y * s, z * s, std::cos(angle * 0.5f));
    }
    else
    {
        loadIdentity();
    }
}

void ZyQuaternion::setAngleAxis(float angle, const ZyVector3& axis)
{
    setAngleAxis(angle, axis.mV[0], axis.mV[1], axis.mV[2]);
}

void ZyQuaternion::setQuat(float roll, float pitch, float yaw)
{
    const float cr = std::cos(roll * 0.5f);
    const float sr = std::sin(roll * 0.5f);
    const float cp = std::cos(pitch * 0.5f);
    const float sp = std::sin(pitch * 0.5f);
    const float cy = std::cos(yaw * 0.5f);
    const float sy = std::sin(yaw * 0.5f);
    set(sr * cp * cy + cr * sp * sy, cr * sp * cy - sr * cp * sy, cr * cp * sy + sr * sp * cy,
        cr * cp * cy - sr * sp * sy);
}

float ZyQuaternion::length() const
{
    return std::sqrt(mQ[0] * mQ[0] + mQ[1] * mQ[1] + mQ[2] * mQ[2] + mQ[3] * mQ[3]);
}

float ZyQuaternion::normalize()
{
    const float m = length();
    if (m > FP_MAG_THRESHOLD)
    {
        if (std::fabs(1.f - m) > ONE_PART_IN_A_MILLION)
        {
            const float inv = 1.f / m;
            for (float& c : mQ)
            {
                c *= inv;
            }
        }
    }
    else
    {
        loadIdentity();
    }
    return m;
}

ZyQuaternion& ZyQuaternion::conjugate()
{
    mQ[0] = -mQ[0];
    mQ[1] = -mQ[1];
    mQ[2] = -mQ[2];
    return *this;
}

bool ZyQuaternion::isIdentity() const
{
    return mQ[0] == 0.f && mQ[1] == 0.f && mQ[2] == 0.f && (mQ[3] == 1.f || mQ[3] == -1.f);
}

bool ZyQuaternion::isFinite() const
{
    return std::isfinite(mQ[0]) && std::isfinite(mQ[1]) && std::isfinite(mQ[2]) &&
           std::isfinite(mQ[3]);
}

ZyMatrix3 ZyQuaternion::getMatrix3() const
{
    const float x = mQ[0], y = mQ[1], z = mQ[2], w = mQ[3];
    ZyMatrix3 m;
    m.mMatrix[0][0] = 1.f - 2.f * (y * y + z * z);
    m.mMatrix[0][1] = 2.f * (x * y + w * z);
    m.mMatrix[0][2] = 2.f * (x * z - w * y);
    m.mMatrix[1][0] = 2.f * (x * y - w * z);
    m.mMatrix[1][1] = 1.f - 2.f * (x * x + z * z);
    m.mMatrix[1][2] = 2.f * (y * z + w * x);
    m.mMatrix[2][0] = 2.f * (x * z + w * y);
    m.mMatrix[2][1] = 2.f * (y * z - w * x);
    m.mMatrix[2][2] = 1.f - 2.f * (x * x + y * y);
    return m;
}

ZyMatrix4 ZyQuaternion::getMatrix4() const
{
    return ZyMatrix4(*this);
}

void ZyQuaternion::getAngleAxis(float* angle, ZyVector3& axis) const
{
    const float len = std::sqrt(mQ[0] * mQ[0] + mQ[1] * mQ[1] + mQ[2] * mQ[2]);
    if (len > FP_MAG_THRESHOLD)
    {
        float s = 1.f / len;
        if (mQ[3] < 0.f)
        {
            s = -s;
        }
        axis.set(mQ[0] * s, mQ[1] * s, mQ[2] * s);
        *angle = 2.f * std::atan2(len, std::fabs(mQ[3]));
    }
    else
    {
        *angle = 0.f;
        axis.set(0.f, 0.f, 1.f);
    }
}

void ZyQuaternion::getEulerAngles(float* roll, float* pitch, float* yaw) const
{
    const float x = mQ[0], y = mQ[1], z = mQ[2], w = mQ[3];
    const float a = 2.f * (x * w - y * z);
    const float b = w * w - x * x - y * y + z * z;
    const float c = std::sqrt(a * a + b * b);
    const float p = 2.f * (y * w + x * z);
    if (c > 0.000436f)
    {
        *roll = std::atan2(a, b);
        *pitch = std::atan2(p, c);
        *yaw = std::atan2(2.f * (z * w - x * y), w * w + x * x - y * y - z * z);
    }
    else
    {
        // Pitch near +-90 degrees: roll and yaw turn about the same axis, so roll takes none.
        *roll = 0.f;
        if (p > 0.f)
        {
            *pitch = HALF_PI_F;
            *yaw = 2.f * std::atan2(z + x, w + y);
        }
        else
        {
            *pitch = -HALF_PI_F;
            *yaw = 2.f * std::atan2(z - x, w - y);
        }
    }
}

const ZyQuaternion& ZyQuaternion::shortestArc(const ZyVector3& a, const ZyVector3& b)
{
    const float d = dot(a, b);
    const ZyVector3 c = cross(a, b);
    const float k = c.lengthSquared();
    if (d * d + k != 0.f)
    {
        if (k > 0.f)
        {
            const float s = std::sqrt(d * d + k) + d;
            const float m = 1.f / std::sqrt(k + s * s);
            set(c.mV[0] * m, c.mV[1] * m, c.mV[2] * m, s * m);
            return *this;
        }
        if (d < 0.f)
        {
            // Opposite directions: any axis perpendicular to them will do.
            const ZyVector3 e = a - b;
            const float n = std::sqrt(e.mV[0] * e.mV[0] + e.mV[1] * e.mV[1]);
            if (n > FP_MAG_THRESHOLD)
            {
                set(-e.mV[1] / n, e.mV[0] / n, 0.f, 0.f);
            }
            else
            {
                set(1.f, 0.f, 0.f, 0.f);
            }
            return *this;
        }
    }
    loadIdentity();
    return *this;
}

const ZyQuaternion& ZyQuaternion::constrain(float radians)
{
    const float c = std::cos(radians * 0.5f);
    const float s = std::sin(radians * 0.5f);
    if (mQ[3] < 0.f)
    {
        for (float& v : mQ)
        {
            v = -v;
        }
    }
    if (c > mQ[3])
    {
        mQ[3] = c;
        const float len = std::sqrt(mQ[0] * mQ[0] + mQ[1] * mQ[1] + mQ[2] * mQ[2]);
        const float scale = len > 0.f ? s / len : 0.f;
        mQ[0] *= scale;
        mQ[1] *= scale;
        mQ[2] *= scale;
    }
    return *this;
}

ZyVector3 ZyQuaternion::packToVector3() const
{
    float m = length();
    if (!(m > FP_MAG_THRESHOLD))
    {
        m = 1.f;
    }
    ZyVector3 out(mQ[0] / m, mQ[1] / m, mQ[2] / m);
    if (mQ[3] < 0.f)
    {
        out = -out;
    }
    return out;
}

void ZyQuaternion::unpackFromVector3(const ZyVector3& v)
{
    mQ[0] = v.mV[0];
    mQ[1] = v.mV[1];
    mQ[2] = v.mV[2];
    const float t = 1.f - v.lengthSquared();
    mQ[3] = t > 0.f ? std::sqrt(t) : 0.f;
}

ZySD ZyQuaternion::getValue() const
{
    ZySD out = ZySD::emptyArray();
    for (float c : mQ)
    {
        out.append(c);
    }
    return out;
}

void ZyQuaternion::setValue(const ZySD& value)
{
    for (int i = 0; i < 4; ++i)
    {
        mQ[i] = static_cast<float>(value[i].asReal());
    }
}

bool ZyQuaternion::parseQuat(const std::string& text, ZyQuaternion* value)
{
    if (!value || text.empty())
    {
        return false;
    }
    ZyQuaternion q;
    if (std::sscanf(text.c_str(), "%f %f %f %f", &q.mQ[0], &q.mQ[1], &q.mQ[2], &q.mQ[3]) != 4)
    {
        return false;
    }
    q.normalize();
    *value = q;
    return true;
}

ZyQuaternion operator*(const ZyQuaternion& a, const ZyQuaternion& b)
{
    const float ax = a.mQ[0], ay = a.mQ[1], az = a.mQ[2], aw = a.mQ[3];
    const float bx = b.mQ[0], by = b.mQ[1], bz = b.mQ[2], bw = b.mQ[3];
    return ZyQuaternion(bw * ax + aw * bx + az * by - ay * bz, bw * ay + aw * by + ax * bz - az * bx,
                        bw * az + aw * bz + ay * bx - ax * by, bw * aw - ax * bx - ay * by - az * bz);
}

namespace
{
template <typename V, typename T>
void rotateComponents(const T* v, const ZyQuaternion& quat, T* out)
{
    const T qx = quat.mQ[0], qy = quat.mQ[1], qz = quat.mQ[2], qw = quat.mQ[3];
    const T rw = -(qx * v[0] + qy * v[1] + qz * v[2]);
    const T rx = qw * v[0] + qy * v[2] - qz * v[1];
    const T ry = qw * v[1] + qz * v[0] - qx * v[2];
    const T rz = qw * v[2] + qx * v[1] - qy * v[0];
    out[0] = -rw * qx + rx * qw - ry * qz + rz * qy;
    out[1] = -rw * qy + ry * qw - rz * qx + rx * qz;
    out[2] = -rw * qz + rz * qw - rx * qy + ry * qx;
}
} // namespace

ZyVector3 operator*(const ZyVector3& v, const ZyQuaternion& q)
{
    ZyVector3 out;
    rotateComponents<ZyVector3, float>(v.mV, q, out.mV);
    return out;
}

ZyVector3d operator*(const ZyVector3d& v, const ZyQuaternion& q)
{
    ZyVector3d out;
    rotateComponents<ZyVector3d, double>(v.mdV, q, out.mdV);
    return out;
}

ZyQuaternion operator+(const ZyQuaternion& a, const ZyQuaternion& b)
{
    return ZyQuaternion(a.mQ[0] + b.mQ[0], a.mQ[1] + b.mQ[1], a.mQ[2] + b.mQ[2], a.mQ[3] + b.mQ[3]);
}

ZyQuaternion operator-(const ZyQuaternion& a, const ZyQuaternion& b)
{
    return ZyQuaternion(a.mQ[0] - b.mQ[0], a.mQ[1] - b.mQ[1], a.mQ[2] - b.mQ[2], a.mQ[3] - b.mQ[3]);
}

ZyQuaternion operator-(const ZyQuaternion& a)
{
    return ZyQuaternion(-a.mQ[0], -a.mQ[1], -a.mQ[2], -a.mQ[3]);
}

ZyQuaternion operator*(float s, const ZyQuaternion& q)
{
    return ZyQuaternion(s * q.mQ[0], s * q.mQ[1], s * q.mQ[2], s * q.mQ[3]);
}

ZyQuaternion operator*(const ZyQuaternion& q, float s)
{
    return s * q;
}

ZyQuaternion operator~(const ZyQuaternion& q)
{
    return ZyQuaternion(-q.mQ[0], -q.mQ[1], -q.mQ[2], q.mQ[3]);
}

bool operator==(const ZyQuaternion& a, const ZyQuaternion& b)
{
    return a.mQ[0] == b.mQ[0] && a.mQ[1] == b.mQ[1] && a.mQ[2] == b.mQ[2] && a.mQ[3] == b.mQ[3];
}

bool operator!=(const ZyQuaternion& a, const ZyQuaternion& b)
{
    return !(a == b);
}

float dot(const ZyQuaternion& a, const ZyQuaternion& b)
{
    return a.mQ[0] * b.mQ[0] + a.mQ[1] * b.mQ[1] + a.mQ[2] * b.mQ[2] + a.mQ[3] * b.mQ[3];
}

ZyQuaternion lerp(float t, const ZyQuaternion& p, const ZyQuaternion& q)
{
    ZyQuaternion r = p * (1.f - t) + q * t;
    r.normalize();
    return r;
}

ZyQuaternion slerp(float u, const ZyQuaternion& a, const ZyQuaternion& b)
{
    const float c = dot(a, b);
    const float absC = std::fabs(c);
    float wa;
    float wb;
    if (1.f - absC < 0.00001f)
    {
        wa = 1.f - u;
        wb = u;
    }
    else
    {
        const float theta = std::acos(absC);
        const float st = std::sin(theta);
        wa = std::sin(theta - u * theta) / st;
        wb = std::sin(u * theta) / st;
    }
    if (c < 0.f)
    {
        wa = -wa; // run from -a, the same rotation, along the shorter arc
    }
    return a * wa + b * wb;
}

ZyQuaternion nlerp(float t, const ZyQuaternion& a, const ZyQuaternion& b)
{
    const float c = dot(a, b);
    if (c >= 0.f)
    {
        return lerp(t, a, b);
    }
    float wa;
    float wb;
    if (1.f + c < 0.00001f)
    {
        wa = 1.f - t;
        wb = t;
    }
    else
    {
        const float theta = std::acos(-c);
        const float st = std::sin(theta);
        wa = std::sin(theta - t * theta) / st;
        wb = std::sin(t * theta) / st;
    }
    return b * wb - a * wa;
}

ZyQuaternion mayaQ(float xDegrees, float yDegrees, float zDegrees, ZyQuaternion::Order order)
{
    const ZyQuaternion xq(xDegrees * DEG_TO_RAD, ZyVector3::x_axis);
    const ZyQuaternion yq(yDegrees * DEG_TO_RAD, ZyVector3::y_axis);
    const ZyQuaternion zq(zDegrees * DEG_TO_RAD, ZyVector3::z_axis);
    switch (order)
    {
    case ZyQuaternion::XYZ:
        return xq * yq * zq;
    case ZyQuaternion::YZX:
        return yq * zq * xq;
    case ZyQuaternion::ZXY:
        return zq * xq * yq;
    case ZyQuaternion::XZY:
        return xq * zq * yq;
    case ZyQuaternion::YXZ:
        return yq * xq * zq;
    case ZyQuaternion::ZYX:
        return zq * yq * xq;
    }
    return ZyQuaternion();
}

ZyQuaternion::Order StringToOrder(const char* text)
{
    struct Name
    {
        const char* upper;
        const char* lower;
        ZyQuaternion::Order order;
    };
    static const Name names[] = {
        {"XYZ", "xyz", ZyQuaternion::XYZ}, {"YZX", "yzx", ZyQuaternion::YZX},
        {"ZXY", "zxy", ZyQuaternion::ZXY}, {"XZY", "xzy", ZyQuaternion::XZY},
        {"YXZ", "yxz", ZyQuaternion::YXZ}, {"ZYX", "zyx", ZyQuaternion::ZYX},
    };
    if (!text)
    {
        return ZyQuaternion::XYZ;
    }
    for (const Name& n : names)
    {
        if (std::strncmp(text, n.upper, 3) == 0 || std::strncmp(text, n.lower, 3) == 0)
        {
            return n.order;
        }
    }
    return ZyQuaternion::XYZ;
}

std::ostream& operator<<(std::ostream& s, const ZyQuaternion& q)
{
    return s << "{ " << q.mQ[0] << ", " << q.mQ[1] << ", " << q.mQ[2] << ", " << q.mQ[3] << " }";
}
