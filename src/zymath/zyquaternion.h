// ZyQuaternion: the rotation type (x, y, z, w with w the scalar part). Vectors are rows: v * q is v
// rotated by q, and a * b rotates by a first, then by b.
#pragma once

#include <iosfwd>
#include <string>

class ZySD;
class ZyVector3;
class ZyVector3d;
class ZyVector4;
class ZyMatrix3;
class ZyMatrix4;

class ZyQuaternion
{
public:
    float mQ[4] = {0.f, 0.f, 0.f, 1.f};

    /// Axis orders of mayaQ: the first letter's rotation is applied first.
    enum Order
    {
        XYZ = 0,
        YZX = 1,
        ZXY = 2,
        XZY = 3,
        YXZ = 4,
        ZYX = 5,
    };

    static const ZyQuaternion DEFAULT;

    ZyQuaternion() = default;
    ZyQuaternion(float x, float y, float z, float w) : mQ{x, y, z, w} {}
    explicit ZyQuaternion(const ZyMatrix4& m);
    explicit ZyQuaternion(const ZyMatrix3& m);
    ZyQuaternion(float angle, const ZyVector3& axis);
    ZyQuaternion(float angle, const ZyVector4& axis);
    /// The rotation whose matrix has the three axes as rows, normalised.
    ZyQuaternion(const ZyVector3& xAxis, const ZyVector3& yAxis, const ZyVector3& zAxis);
    /// Elements 0 to 3 as x, y, z, w, taken as they are.
    explicit ZyQuaternion(const ZySD& value);

    void set(const ZyMatrix4& m);
    void set(float x, float y, float z, float w)
    {
        mQ[0] = x;
        mQ[1] = y;
        mQ[2] = z;
        mQ[3] = w;
    }
    void setAngleAxis(float angle, float x, float y, float z);
    void setAngleAxis(float angle, const ZyVector3& axis);
    void setQuat(float angle, float x, float y, float z) { setAngleAxis(angle, x, y, z); }
    void setQuat(float angle, const ZyVector3& axis) { setAngleAxis(angle, axis); }
    /// Yaw about z, then pitch about y, then roll about x, all about the fixed axes.
    void setQuat(float roll, float pitch, float yaw);
    void loadIdentity() { set(0.f, 0.f, 0.f, 1.f); }

    float operator[](int i) const { return mQ[i]; }
    float& operator[](int i) { return mQ[i]; }

    /// Unit length unless already within 1e-6 of it; a quaternion not longer than 1e-7 becomes the
    /// identity. Returns the old length.
    float normalize();
    ZyQuaternion& conjugate();
    bool isIdentity() const;
    bool isFinite() const;
    float length() const;

    ZyMatrix3 getMatrix3() const;
    ZyMatrix4 getMatrix4() const;
    /// Angle in [0, pi]; the axis flips instead of the angle exceeding pi.
    void getAngleAxis(float* angle, ZyVector3& axis) const;
    void getEulerAngles(float* roll, float* pitch, float* yaw) const;

    /// The rotation that turns direction a into direction b.
    const ZyQuaternion& shortestArc(const ZyVector3& a, const ZyVector3& b);
    /// Limits the rotation angle to the given radians.
    const ZyQuaternion& constrain(float radians);

    ZyVector3 packToVector3() const;
    void unpackFromVector3(const ZyVector3& v);

    ZySD getValue() const;
    void setValue(const ZySD& value);

    /// Reads "x y z w"; on success stores them normalised and returns true.
    [[nodiscard]] static bool parseQuat(const std::string& text, ZyQuaternion* value);
};

/// Rotates by a, then by b.
ZyQuaternion operator*(const ZyQuaternion& a, const ZyQuaternion& b);
ZyVector3 operator*(const ZyVector3& v, const ZyQuaternion& q);
ZyVector3d operator*(const ZyVector3d& v, const ZyQuaternion& q);
ZyQuaternion operator+(const ZyQuaternion& a, const ZyQuaternion& b);
ZyQuaternion operator-(const ZyQuaternion& a, const ZyQuaternion& b);
ZyQuaternion operator-(const ZyQuaternion& a);
ZyQuaternion operator*(float s, const ZyQuaternion& q);
ZyQuaternion operator*(const ZyQuaternion& q, float s);
/// The conjugate, the inverse of a unit quaternion.
ZyQuaternion operator~(const ZyQuaternion& q);
bool operator==(const ZyQuaternion& a, const ZyQuaternion& b);
bool operator!=(const ZyQuaternion& a, const ZyQuaternion& b);

float dot(const ZyQuaternion& a, const ZyQuaternion& b);
/// Linear blend, normalised.
ZyQuaternion lerp(float t, const ZyQuaternion& p, const ZyQuaternion& q);
/// Spherical blend along the shorter arc; not normalised.
ZyQuaternion slerp(float u, const ZyQuaternion& a, const ZyQuaternion& b);
ZyQuaternion nlerp(float t, const ZyQuaternion& a, const ZyQuaternion& b);
/// Rotations about x, y and z by angles in degrees, composed in the given order.
ZyQuaternion mayaQ(float xDegrees, float yDegrees, float zDegrees, ZyQuaternion::Order order);
ZyQuaternion::Order StringToOrder(const char* text);

std::ostream& operator<<(std::ostream& s, const ZyQuaternion& q);
