// ZyCoordFrame: rotations that keep the axes orthonormal, conversions to matrices and
// look-at construction, guarded against non-finite values.
#include "zycoordframe.h"

#include "zymath.h"
#include "zymatrix3.h"
#include "zymatrix4.h"
#include "zyquaternion.h"

void ZyCoordFrame::reset()
{
    mOrigin = ZyVector3::zero;
    resetAxes();
}

void ZyCoordFrame::resetAxes()
{
    mXAxis = ZyVector3::x_axis;
    mYAxis = ZyVector3::y_axis;
    mZAxis = ZyVector3::z_axis;
}

bool ZyCoordFrame::isFinite() const
{
    return mOrigin.isFinite() && mXAxis.isFinite() && mYAxis.isFinite() && mZAxis.isFinite();
}

void ZyCoordFrame::checkFinite(const char* operation)
{
    if (!isFinite())
    {
        reset();
        ZY_WARNS() << "Non Finite in ZyCoordFrame " << operation << ZY_ENDL;
    }
}

void ZyCoordFrame::setOrigin(float x, float y, float z)
{
    setOrigin(ZyVector3(x, y, z));
}

void ZyCoordFrame::setOrigin(const ZyVector3& origin)
{
    mOrigin = origin;
    if (!mOrigin.isFinite())
    {
        reset();
        ZY_WARNS() << "Non Finite " << "mOrigin" << ZY_ENDL;
    }
}

void ZyCoordFrame::setOrigin(const ZyCoordFrame& frame)
{
    setOrigin(frame.mOrigin);
}

void ZyCoordFrame::setAxes(const ZyVector3& xAxis, const ZyVector3& yAxis, const ZyVector3& zAxis)
{
    mXAxis = xAxis;
    mYAxis = yAxis;
    mZAxis = zAxis;
    checkFinite("setAxes");
}

void ZyCoordFrame::setAxes(const ZyCoordFrame& frame)
{
    setAxes(frame.mXAxis, frame.mYAxis, frame.mZAxis);
}

void ZyCoordFrame::rotate(float angle, float x, float y, float z)
{
    rotate(ZyQuaternion(angle, ZyVector3(x, y, z)));
}

void ZyCoordFrame::rotate(float angle, const ZyVector3& axis)
{
    rotate(ZyQuaternion(angle, axis));
}

void ZyCoordFrame::rotate(const ZyQuaternion& q)
{
    rotate(q.getMatrix3());
    checkFinite("rotate(quaternion)");
}

void ZyCoordFrame::rotate(const ZyMatrix3& m)
{
    mXAxis.rotVec(m);
    mYAxis.rotVec(m);
    // Re-orthonormalise: rounding of repeated rotations must not skew the frame.
    mXAxis.normalize();
    mYAxis -= mXAxis * dot(mXAxis, mYAxis);
    mYAxis.normalize();
    mZAxis = cross(mXAxis, mYAxis);
    checkFinite("rotate(matrix)");
}

void ZyCoordFrame::pitch(float angle)
{
    rotate(angle, mYAxis);
}

void ZyCoordFrame::yaw(float angle)
{
    rotate(angle, mZAxis);
}

ZyQuaternion ZyCoordFrame::getQuaternion() const
{
    return ZyQuaternion(mXAxis, mYAxis, mZAxis);
}

void ZyCoordFrame::getMatrixToLocal(ZyMatrix4& mat) const
{
    mat.setFwdCol(mXAxis);
    mat.setLeftCol(mYAxis);
    mat.setUpCol(mZAxis);
    mat.mMatrix[3][0] = -dot(mOrigin, mXAxis);
    mat.mMatrix[3][1] = -dot(mOrigin, mYAxis);
    mat.mMatrix[3][2] = -dot(mOrigin, mZAxis);
}

void ZyCoordFrame::getRotMatrixToParent(ZyMatrix4& mat) const
{
    mat.setFwdRow(-mYAxis);
    mat.setLeftRow(mZAxis);
    mat.setUpRow(-mXAxis);
}

void ZyCoordFrame::getOpenGLRotation(float* mat) const
{
    for (int i = 0; i < 3; ++i)
    {
        mat[4 * i + 0] = mXAxis.mV[i];
        mat[4 * i + 1] = mYAxis.mV[i];
        mat[4 * i + 2] = mZAxis.mV[i];
        mat[4 * i + 3] = 0.f;
    }
    mat[12] = mat[13] = mat[14] = 0.f;
    mat[15] = 1.f;
}

void ZyCoordFrame::getOpenGLTransform(float* mat) const
{
    getOpenGLRotation(mat);
    mat[12] = -dot(mOrigin, mXAxis);
    mat[13] = -dot(mOrigin, mYAxis);
    mat[14] = -dot(mOrigin, mZAxis);
}

ZyVector3 ZyCoordFrame::rotateToLocal(const ZyVector3& v) const
{
    return ZyVector3(dot(v, mXAxis), dot(v, mYAxis), dot(v, mZAxis));
}

ZyVector3 ZyCoordFrame::rotateToAbsolute(const ZyVector3& v) const
{
    return v.mV[0] * mXAxis + v.mV[1] * mYAxis + v.mV[2] * mZAxis;
}

ZyVector3 ZyCoordFrame::transformToAbsolute(const ZyVector3& v) const
{
    return mOrigin + rotateToAbsolute(v);
}

void ZyCoordFrame::lookDir(const ZyVector3& at, const ZyVector3& up)
{
    ZyVector3 left = cross(up, at);
    if (left.lengthSquared() < F_APPROXIMATELY_ZERO)
    {
        // Looking along up: nudge the direction to get a usable left axis.
        ZyVector3 nudged(at.mV[0] + 0.01f, at.mV[1], at.mV[2]);
        nudged.normalize();
        left = cross(up, nudged);
    }
    left.normalize();
    const ZyVector3 newUp = cross(at, left);
    if (at.isFinite() && left.isFinite() && newUp.isFinite())
    {
        setAxes(at, left, newUp);
    }
}

void ZyCoordFrame::lookAt(const ZyVector3& origin, const ZyVector3& pointOfInterest, const ZyVector3& up)
{
    setOrigin(origin);
    lookDir((pointOfInterest - origin).normalized(), up);
}
