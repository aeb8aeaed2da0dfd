// ZyMatrix3: rotations from roll, pitch and yaw, inversion, orthogonalisation and the conversion
// to a quaternion.
#include "zymatrix3.h"

#include "zymath.h"
#include "zyquaternion.h"
#include "zyvector3.h"
#include "zyvector3d.h"

#include <cmath>
#include <ostream>

ZyMatrix3::ZyMatrix3(const ZyQuaternion& q)
{
    *this = q.getMatrix3();
}

ZyMatrix3::ZyMatrix3(float angle, const ZyVector3& axis)
{
    *this = ZyQuaternion(angle, axis).getMatrix3();
}

ZyMatrix3::ZyMatrix3(float angle, const ZyVector3d& axis)
{
    *this = ZyQuaternion(angle, ZyVector3(axis)).getMatrix3();
}

ZyMatrix3::ZyMatrix3(float roll, float pitch, float yaw)
{
    setRot(roll, pitch, yaw);
}

const ZyMatrix3& ZyMatrix3::setRot(float roll, float pitch, float yaw)
{
    const float cr = std::cos(roll), sr = std::sin(roll);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    mMatrix[0][0] = cp * cy;
    mMatrix[0][1] = sr * sp * cy + cr * sy;
    mMatrix[0][2] = -cr * sp * cy + sr * sy;
    mMatrix[1][0] = -cp * sy;
    mMatrix[1][1] = -sr * sp * sy + cr * cy;
    mMatrix[1][2] = cr * sp * sy + sr * cy;
    mMatrix[2][0] = sp;
    mMatrix[2][1] = -sr * cp;
    mMatrix[2][2] = cr * cp;
    return *this;
}

const ZyMatrix3& ZyMatrix3::setIdentity()
{
    *this = ZyMatrix3();
    return *this;
}

const ZyMatrix3& ZyMatrix3::setZero()
{
    for (auto& row : mMatrix)
    {
        for (float& e : row)
        {
            e = 0.f;
        }
    }
    return *this;
}

const ZyMatrix3& ZyMatrix3::transpose()
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = i + 1; j < 3; ++j)
        {
            std::swap(mMatrix[i][j], mMatrix[j][i]);
        }
    }
    return *this;
}

float ZyMatrix3::determinant() const
{
    const auto& m = mMatrix;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

const ZyMatrix3& ZyMatrix3::invert()
{
    const float det = determinant();
    if (!(std::fabs(det) > 0.000001f))
    {
        return *this; // singular or nearly so: left as it is
    }
    const auto& m = mMatrix;
    ZyMatrix3 adj;
    adj.mMatrix[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    adj.mMatrix[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    adj.mMatrix[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    adj.mMatrix[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    adj.mMatrix[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    adj.mMatrix[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    adj.mMatrix[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    adj.mMatrix[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    adj.mMatrix[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const float inv = 1.f / det;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            mMatrix[i][j] = adj.mMatrix[i][j] * inv;
        }
    }
    return *this;
}

ZyQuaternion ZyMatrix3::quaternion() const
{
    const auto& m = mMatrix;
    ZyQuaternion q;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.f)
    {
        const float s = std::sqrt(trace + 1.f);
        const float t = 0.5f / s;
        q.set((m[1][2] - m[2][1]) * t, (m[2][0] - m[0][2]) * t, (m[0][1] - m[1][0]) * t, s * 0.5f);
    }
    else
    {
        static const int next[3] = {1, 2, 0};
        int i = 0;
        if (m[1][1] > m[0][0])
        {
            i = 1;
        }
        if (m[2][2] > m[i][i])
        {
            i = 2;
        }
        const int j = next[i];
        const int k = next[j];
        float s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.f);
        q.mQ[i] = s * 0.5f;
        if (s != 0.f)
        {
            s = 0.5f / s;
        }
        q.mQ[3] = (m[j][k] - m[k][j]) * s;
        q.mQ[j] = (m[i][j] + m[j][i]) * s;
        q.mQ[k] = (m[i][k] + m[k][i]) * s;
    }
    q.normalize();
    return q;
}

const ZyMatrix3& ZyMatrix3::orthogonalize()
{
    ZyVector3 x = getFwdRow();
    ZyVector3 y = getLeftRow();
    x.normalize();
    y -= x * dot(x, y);
    y.normalize();
    return setRows(x, y, cross(x, y));
}

const ZyMatrix3& ZyMatrix3::setRows(const ZyVector3& fwd, const ZyVector3& left, const ZyVector3& up)
{
    for (int j = 0; j < 3; ++j)
    {
        mMatrix[0][j] = fwd.mV[j];
        mMatrix[1][j] = left.mV[j];
        mMatrix[2][j] = up.mV[j];
    }
    return *this;
}

ZyVector3 ZyMatrix3::getFwdRow() const
{
    return ZyVector3(mMatrix[0]);
}

ZyVector3 ZyMatrix3::getLeftRow() const
{
    return ZyVector3(mMatrix[1]);
}

ZyVector3 ZyMatrix3::getUpRow() const
{
    return ZyVector3(mMatrix[2]);
}

ZyMatrix3 operator*(const ZyMatrix3& a, const ZyMatrix3& b)
{
    ZyMatrix3 out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            out.mMatrix[i][j] = a.mMatrix[i][0] * b.mMatrix[0][j] + a.mMatrix[i][1] * b.mMatrix[1][j] +
                                a.mMatrix[i][2] * b.mMatrix[2][j];
        }
    }
    return out;
}

ZyMatrix3& operator*=(ZyMatrix3& a, const ZyMatrix3& b)
{
    a = a * b;
    return a;
}

ZyVector3 operator*(const ZyVector3& v, const ZyMatrix3& m)
{
    const auto& e = m.mMatrix;
    return ZyVector3(v.mV[0] * e[0][0] + v.mV[1] * e[1][0] + v.mV[2] * e[2][0],
                     v.mV[0] * e[0][1] + v.mV[1] * e[1][1] + v.mV[2] * e[2][1],
                     v.mV[0] * e[0][2] + v.mV[1] * e[1][2] + v.mV[2] * e[2][2]);
}

ZyVector3d operator*(const ZyVector3d& v, const ZyMatrix3& m)
{
    ZyVector3d out;
    for (int j = 0; j < 3; ++j)
    {
        out.mdV[j] = v.mdV[0] * static_cast<double>(m.mMatrix[0][j]) +
                     v.mdV[1] * static_cast<double>(m.mMatrix[1][j]) +
                     v.mdV[2] * static_cast<double>(m.mMatrix[2][j]);
    }
    return out;
}

bool operator!=(const ZyMatrix3& a, const ZyMatrix3& b)
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            if (!(a.mMatrix[i][j] == b.mMatrix[i][j]))
            {
                return true;
            }
        }
    }
    return false;
}

bool operator==(const ZyMatrix3& a, const ZyMatrix3& b)
{
    return !(a != b);
}

std::ostream& operator<<(std::ostream& s, const ZyMatrix3& m)
{
    s << "{ ";
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            s << m.mMatrix[i][j] << (j < 2 ? ", " : (i < 2 ? "; " : " }"));
        }
    }
    return s;
}
