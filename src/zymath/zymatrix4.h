// ZyMatrix4: a 4×4 single-precision transform stored row by row, for row vectors (p × M) with the
// translation in row 3. A × B applies A first.
#pragma once

#include <iosfwd>

class ZySD;
class ZyVector3;
class ZyVector4;
class ZyMatrix3;
class ZyMatrix4a;
class ZyQuaternion;

class ZyMatrix4
{
public:
    float mMatrix[4][4] = {{1.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}, {0.f, 0.f, 0.f, 1.f}};

    ZyMatrix4() = default;
    /// Sixteen reals in row order.
    explicit ZyMatrix4(const float* m);
    explicit ZyMatrix4(const ZyMatrix3& m);
    explicit ZyMatrix4(const ZyQuaternion& q);
    explicit ZyMatrix4(const ZyMatrix4a& m);
    ZyMatrix4(const ZyQuaternion& q, const ZyVector4& position);
    ZyMatrix4(float angle, const ZyVector4& axis);

    const ZyMatrix4& setIdentity();
    const ZyMatrix4& setZero();

    const ZyMatrix4& initRotTrans(const ZyQuaternion& q, const ZyVector4& position);
    const ZyMatrix4& initRotTrans(float angle, const ZyVector3& axis, const ZyVector3& position);
    const ZyMatrix4& initRotation(float roll, float pitch, float yaw);
    const ZyMatrix4& initScale(const ZyVector3& scale);
    /// Rows 0-2 = the rotation's rows times the scale's components, translation = position.
    /// Column 3 of rows 0-2 is left as it was.
    const ZyMatrix4& initAll(const ZyVector3& scale, const ZyQuaternion& q, const ZyVector3& position);

    /// M ← M × R: the rotation applies after the existing transform (translation turns too).
    const ZyMatrix4& rotate(const ZyQuaternion& q);
    const ZyMatrix4& translate(const ZyVector3& v);
    const ZyMatrix4& setTranslation(const ZyVector3& v);
    const ZyMatrix4& setTranslation(float x, float y, float z);
    ZyVector3 getTranslation() const;

    const ZyMatrix4& setFwdRow(const ZyVector3& v);
    const ZyMatrix4& setLeftRow(const ZyVector3& v);
    const ZyMatrix4& setUpRow(const ZyVector3& v);
    const ZyMatrix4& setFwdCol(const ZyVector3& v);
    const ZyMatrix4& setLeftCol(const ZyVector3& v);
    const ZyMatrix4& setUpCol(const ZyVector3& v);
    ZyVector4 getFwdRow4() const;
    ZyVector4 getLeftRow4() const;
    ZyVector4 getUpRow4() const;
    ZyMatrix3 getMat3() const;

    const ZyMatrix4& transpose();
    float determinant() const;
    /// The fast inverse of a rigid transform: assumes the 3×3 block is a pure rotation.
    const ZyMatrix4& invert();
    /// Zeroes elements of the 3×3 block closer to 0 than 2^-23.
    const ZyMatrix4& condition();
    /// The rotation of the 3×3 block as a quaternion, normalised.
    ZyQuaternion quaternion() const;

    /// The sixteen reals in storage order.
    ZySD getValue() const;
    void setValue(const ZySD& value);

    float* getF32ptr() { return &mMatrix[0][0]; }
    const float* getF32ptr() const { return &mMatrix[0][0]; }
};

ZyMatrix4 operator*(const ZyMatrix4& a, const ZyMatrix4& b);
ZyMatrix4& operator*=(ZyMatrix4& a, const ZyMatrix4& b);
ZyVector4 operator*(const ZyVector4& v, const ZyMatrix4& m);
/// v × the 3×3 block; the translation is ignored.
ZyVector3 rotate_vector(const ZyVector3& v, const ZyMatrix4& m);
bool operator==(const ZyMatrix4& a, const ZyMatrix4& b);
bool operator!=(const ZyMatrix4& a, const ZyMatrix4& b);
/// Lexicographic over the sixteen elements; a NaN ends the comparison with false.
bool operator<(const ZyMatrix4& a, const ZyMatrix4& b);

std::ostream& operator<<(std::ostream& s, const ZyMatrix4& m);
