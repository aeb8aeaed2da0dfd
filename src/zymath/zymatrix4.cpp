// ZyMatrix4: building transforms from rotations, scales and positions, rigid inversion and the
// text and structured-data forms.
#include "zymatrix4.h"

#include "zymath.h"
#include "zymatrix3.h"
#include "zymatrix4a.h"
#include "zyquaternion.h"
#include "zysd.h"
#include "zyvector3.h"
#include "zyvector4.h"

#include <cmath>
#include <cstring>
#include <ostream>

ZyMatrix4::ZyMatrix4(const float* m)
{
    std::memcpy(mMatrix, m, sizeof(mMatrix));
}

ZyMatrix4::ZyMatrix4(const ZyMatrix3& m)
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            mMatrix[i][j] = m.mMatrix[i][j];
        }
    }
}

ZyMatrix4::ZyMatrix4(const ZyQuaternion& q) : ZyMatrix4(q.getMatrix3()) {}

ZyMatrix4::ZyMatrix4(const ZyMatrix4a& m)
{
    for (int i = 0; i < 4; ++i)
    {
        m.getRow(i).store4(mMatrix[i]);
    }
}

ZyMatrix4::ZyMatrix4(const ZyQuaternion& q, const ZyVector4& position)
{
    initRotTrans(q, position);
}

ZyMatrix4::ZyMatrix4(float angle, const ZyVector4& axis) : ZyMatrix4(ZyQuaternion(angle, axis)) {}

const ZyMatrix4& ZyMatrix4::setIdentity()
{
    *this = ZyMatrix4();
    return *this;
}

const ZyMatrix4& ZyMatrix4::setZero()
{
    std::memset(mMatrix, 0, sizeof(mMatrix));
    return *this;
}

const ZyMatrix4& ZyMatrix4::initRotTrans(const ZyQuaternion& q, const ZyVector4& position)
{
    *this = ZyMatrix4(q);
    return setTranslation(position.mV[0], position.mV[1], position.mV[2]);
}

const ZyMatrix4& ZyMatrix4::initRotTrans(float angle, const ZyVector3& axis, const ZyVector3& position)
{
    *this = ZyMatrix4(ZyQuaternion(angle, axis));
    return setTranslation(position);
}

const ZyMatrix4& ZyMatrix4::initRotation(float roll, float pitch, float yaw)
{
    *this = ZyMatrix4(ZyMatrix3(roll, pitch, yaw));
    return *this;
}

const ZyMatrix4& ZyMatrix4::initScale(const ZyVector3& scale)
{
    setIdentity();
    for (int i = 0; i < 3; ++i)
    {
        mMatrix[i][i] = scale.mV[i];
    }
    return *this;
}

const ZyMatrix4& ZyMatrix4::initAll(const ZyVector3& scale, const ZyQuaternion& q, const ZyVector3& position)
{
    const ZyMatrix3 rot = q.getMatrix3();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            mMatrix[i][j] = rot.mMatrix[i][j] * scale.mV[i];
        }
    }
    setTranslation(position);
    mMatrix[3][3] = 1.f;
    return *this;
}

const ZyMatrix4& ZyMatrix4::rotate(const ZyQuaternion& q)
{
    *this = *this * ZyMatrix4(q);
    return *this;
}

const ZyMatrix4& ZyMatrix4::translate(const ZyVector3& v)
{
    for (int j = 0; j < 3; ++j)
    {
        mMatrix[3][j] += v.mV[j];
    }
    return *this;
}

const ZyMatrix4& ZyMatrix4::setTranslation(const ZyVector3& v)
{
    return setTranslation(v.mV[0], v.mV[1], v.mV[2]);
}

const ZyMatrix4& ZyMatrix4::setTranslation(float x, float y, float z)
{
    mMatrix[3][0] = x;
    mMatrix[3][1] = y;
    mMatrix[3][2] = z;
    return *this;
}

ZyVector3 ZyMatrix4::getTranslation() const
{
    return ZyVector3(mMatrix[3]);
}

namespace
{
void setRow3(float* row, const ZyVector3& v)
{
    row[0] = v.mV[0];
    row[1] = v.mV[1];
    row[2] = v.mV[2];
}

void setCol3(float (*m)[4], int col, const ZyVector3& v)
{
    for (int i = 0; i < 3; ++i)
    {
        m[i][col] = v.mV[i];
    }
}
} // namespace

const ZyMatrix4& ZyMatrix4::setFwdRow(const ZyVector3& v)
{
    setRow3(mMatrix[0], v);
    return *this;
}

const ZyMatrix4& ZyMatrix4::setLeftRow(const ZyVector3& v)
{
    setRow3(mMatrix[1], v);
    return *this;
}

const ZyMatrix4& ZyMatrix4::setUpRow(const ZyVector3& v)
{
    setRow3(mMatrix[2], v);
    return *this;
}

const ZyMatrix4& ZyMatrix4::setFwdCol(const ZyVector3& v)
{
    setCol3(mMatrix, 0, v);
    return *this;
}

const ZyMatrix4& ZyMatrix4::setLeftCol(const ZyVector3& v)
{
    setCol3(mMatrix, 1, v);
    return *this;
}

const ZyMatrix4& ZyMatrix4::setUpCol(const ZyVector3& v)
{
    setCol3(mMatrix, 2, v);
    return *this;
}

ZyVector4 ZyMatrix4::getFwdRow4() const
{
    return ZyVector4(mMatrix[0]);
}

ZyVector4 ZyMatrix4::getLeftRow4() const
{
    return ZyVector4(mMatrix[1]);
}

ZyVector4 ZyMatrix4::getUpRow4() const
{
    return ZyVector4(mMatrix[2]);
}

ZyMatrix3 ZyMatrix4::getMat3() const
{
    ZyMatrix3 out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            out.mMatrix[i][j] = mMatrix[i][j];
        }
    }
    return out;
}

const ZyMatrix4& ZyMatrix4::transpose()
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = i + 1; j < 4; ++j)
        {
            std::swap(mMatrix[i][j], mMatrix[j][i]);
        }
    }
    return *this;
}

float ZyMatrix4::determinant() const
{
    const auto& m = mMatrix;
    // Laplace expansion along row 0 with 2×2 minors of rows 2 and 3.
    const float s0 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
    const float s1 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    const float s2 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    const float s3 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    const float s4 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    const float s5 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
    const float c0 = m[1][1] * s0 - m[1][2] * s1 + m[1][3] * s2;
    const float c1 = m[1][0] * s0 - m[1][2] * s3 + m[1][3] * s4;
    const float c2 = m[1][0] * s1 - m[1][1] * s3 + m[1][3] * s5;
    const float c3 = m[1][0] * s2 - m[1][1] * s4 + m[1][2] * s5;
    return m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3;
}

const ZyMatrix4& ZyMatrix4::invert()
{
    ZyMatrix3 r = getMat3();
    r.transpose();
    const ZyVector3 t = -(getTranslation() * r);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            mMatrix[i][j] = r.mMatrix[i][j];
        }
        mMatrix[i][3] = 0.f;
    }
    return setTranslation(t);
}

const ZyMatrix4& ZyMatrix4::condition()
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            if (mMatrix[i][j] > -F_ALMOST_ZERO && mMatrix[i][j] < F_ALMOST_ZERO)
            {
                mMatrix[i][j] = 0.f;
            }
        }
    }
    return *this;
}

ZyQuaternion ZyMatrix4::quaternion() const
{
    return getMat3().quaternion();
}

ZySD ZyMatrix4::getValue() const
{
    ZySD out = ZySD::emptyArray();
    for (const auto& row : mMatrix)
    {
        for (float e : row)
        {
            out.append(e);
        }
    }
    return out;
}

void ZyMatrix4::setValue(const ZySD& value)
{
    for (int i = 0; i < 16; ++i)
    {
        mMatrix[i / 4][i % 4] = static_cast<float>(value[i].asReal());
    }
}

ZyMatrix4 operator*(const ZyMatrix4& a, const ZyMatrix4& b)
{
    ZyMatrix4 out;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            float sum = 0.f;
            for (int k = 0; k < 4; ++k)
            {
                sum += a.mMatrix[i][k] * b.mMatrix[k][j];
            }
            out.mMatrix[i][j] = sum;
        }
    }
    return out;
}

ZyMatrix4& operator*=(ZyMatrix4& a, const ZyMatrix4& b)
{
    a = a * b;
    return a;
}

ZyVector4 operator*(const ZyVector4& v, const ZyMatrix4& m)
{
    ZyVector4 out;
    for (int j = 0; j < 4; ++j)
    {
        out.mV[j] = v.mV[0] * m.mMatrix[0][j] + v.mV[1] * m.mMatrix[1][j] + v.mV[2] * m.mMatrix[2][j] +
                    v.mV[3] * m.mMatrix[3][j];
    }
    return out;
}

ZyVector3 rotate_vector(const ZyVector3& v, const ZyMatrix4& m)
{
    return v * m.getMat3();
}

bool operator==(const ZyMatrix4& a, const ZyMatrix4& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (!(a.getF32ptr()[i] == b.getF32ptr()[i]))
        {
            return false;
        }
    }
    return true;
}

bool operator!=(const ZyMatrix4& a, const ZyMatrix4& b)
{
    return !(a == b);
}

bool operator<(const ZyMatrix4& a, const ZyMatrix4& b)
{
    for (int i = 0; i < 16; ++i)
    {
        const float x = a.getF32ptr()[i];
        const float y = b.getF32ptr()[i];
        if (x != y)
        {
            return x < y; // false when either is NaN
        }
    }
    return false;
}

std::ostream& operator<<(std::ostream& s, const ZyMatrix4& m)
{
    s << "{ ";
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            s << m.mMatrix[i][j] << (j < 3 ? ", " : (i < 3 ? "; " : " }"));
        }
    }
    return s;
}
