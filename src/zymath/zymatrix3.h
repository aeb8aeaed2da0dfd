// ZyMatrix3: a 3×3 single-precision matrix stored row by row, for row vectors (v × M). Rows 0, 1
// and 2 of a rotation are the forward, left and up axes; A × B applies A first.
#pragma once

#include <iosfwd>

class ZyVector3;
class ZyVector3d;
class ZyQuaternion;

class ZyMatrix3
{
public:
    float mMatrix[3][3] = {{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}};

    ZyMatrix3() = default;
    explicit ZyMatrix3(const ZyQuaternion& q);
    ZyMatrix3(float angle, const ZyVector3& axis);
    ZyMatrix3(float angle, const ZyVector3d& axis);
    ZyMatrix3(float roll, float pitch, float yaw);

    /// Rz(yaw) × Ry(pitch) × Rx(roll): yaw about z first, then pitch about y, then roll about x.
    const ZyMatrix3& setRot(float roll, float pitch, float yaw);
    const ZyMatrix3& setIdentity();
    const ZyMatrix3& setZero();
    const ZyMatrix3& transpose();
    /// Replaces the matrix by its inverse unless |determinant| is not above 1e-6.
    const ZyMatrix3& invert();
    float determinant() const;
    /// The rotation of the matrix as a quaternion, normalised.
    ZyQuaternion quaternion() const;
    /// Gram-Schmidt over the rows: row 2 becomes row 0 × row 1.
    const ZyMatrix3& orthogonalize();

    const ZyMatrix3& setRows(const ZyVector3& fwd, const ZyVector3& left, const ZyVector3& up);
    ZyVector3 getFwdRow() const;
    ZyVector3 getLeftRow() const;
    ZyVector3 getUpRow() const;
};

ZyMatrix3 operator*(const ZyMatrix3& a, const ZyMatrix3& b);
ZyMatrix3& operator*=(ZyMatrix3& a, const ZyMatrix3& b);
ZyVector3 operator*(const ZyVector3& v, const ZyMatrix3& m);
ZyVector3d operator*(const ZyVector3d& v, const ZyMatrix3& m);
/// True when any element differs; a NaN element always differs.
bool operator!=(const ZyMatrix3& a, const ZyMatrix3& b);
bool operator==(const ZyMatrix3& a, const ZyMatrix3& b);

std::ostream& operator<<(std::ostream& s, const ZyMatrix3& m);
