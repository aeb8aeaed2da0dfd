// ZyCoordFrame: an origin with three axes, x forward, y left and z up; the base of cameras and
// of agent frames. A change that leaves any value non-finite resets the frame and is reported.
#pragma once

#include "zyerror.h"
#include "zyvector3.h"

class ZyMatrix3;
class ZyMatrix4;
class ZyQuaternion;

class ZyCoordFrame
{
public:
    ZY_LOG_CLASS(ZyCoordFrame);

    ZyCoordFrame() = default;
    virtual ~ZyCoordFrame() = default;

    /// Origin (0, 0, 0) and the identity axes.
    void reset();
    /// The identity axes; the origin stays.
    void resetAxes();

    void setOrigin(float x, float y, float z);
    void setOrigin(const ZyVector3& origin);
    void setOrigin(const ZyCoordFrame& frame);
    void setAxes(const ZyVector3& xAxis, const ZyVector3& yAxis, const ZyVector3& zAxis);
    void setAxes(const ZyCoordFrame& frame);

    void rotate(float angle, float x, float y, float z);
    void rotate(float angle, const ZyVector3& axis);
    void rotate(const ZyQuaternion& q);
    /// x and y become x × M and y × M, re-orthonormalised; z = x × y.
    void rotate(const ZyMatrix3& m);
    /// About the frame's own y axis.
    void pitch(float angle);
    /// About the frame's own z axis.
    void yaw(float angle);

    const ZyVector3& getOrigin() const { return mOrigin; }
    const ZyVector3& getXAxis() const { return mXAxis; }
    const ZyVector3& getYAxis() const { return mYAxis; }
    const ZyVector3& getZAxis() const { return mZAxis; }
    const ZyVector3& getAtAxis() const { return mXAxis; }
    const ZyVector3& getLeftAxis() const { return mYAxis; }
    const ZyVector3& getUpAxis() const { return mZAxis; }

    /// The rotation whose matrix has the three axes as rows.
    ZyQuaternion getQuaternion() const;
    /// Columns 0-2 of rows 0-2 become the axes, row 3 the origin's local coordinates negated.
    void getMatrixToLocal(ZyMatrix4& mat) const;
    /// Rows 0-2 become −y, z and −x.
    void getRotMatrixToParent(ZyMatrix4& mat) const;
    /// Column-major 4×4 whose rows are the axes.
    void getOpenGLRotation(float* mat) const;
    /// As getOpenGLRotation, with the translation to local coordinates.
    void getOpenGLTransform(float* mat) const;

    ZyVector3 rotateToLocal(const ZyVector3& v) const;
    ZyVector3 rotateToAbsolute(const ZyVector3& v) const;
    ZyVector3 transformToAbsolute(const ZyVector3& v) const;

    /// x becomes at (as given: callers pass a unit vector), y = up × at normalised, z = at × y.
    void lookDir(const ZyVector3& at, const ZyVector3& up = ZyVector3::z_axis);
    void lookAt(const ZyVector3& origin, const ZyVector3& pointOfInterest,
                const ZyVector3& up = ZyVector3::z_axis);

    bool isFinite() const;

protected:
    ZyVector3 mOrigin;
    ZyVector3 mXAxis = ZyVector3::x_axis;
    ZyVector3 mYAxis = ZyVector3::y_axis;
    ZyVector3 mZAxis = ZyVector3::z_axis;

private:
    /// Resets and reports when any value is not finite.
    void checkFinite(const char* operation);
};
