// ZyVector3d: the three-component double-precision vector of global positions.
#pragma once

#include <iosfwd>
#include <string>

class ZySD;
class ZyVector3;
class ZyVector4;

class ZyVector3d
{
public:
    double mdV[3] = {0.0, 0.0, 0.0};

    static const ZyVector3d zero;
    static const ZyVector3d z_axis;
    static const ZyVector3d z_axis_neg;

    ZyVector3d() = default;
    ZyVector3d(double x, double y, double z) : mdV{x, y, z} {}
    explicit ZyVector3d(const double* v) : mdV{v[0], v[1], v[2]} {}
    explicit ZyVector3d(const ZyVector3& v);
    explicit ZyVector3d(const ZySD& value) { setValue(value); }

    ZyVector3d& operator=(const ZyVector4& v);

    void set(double x, double y, double z)
    {
        mdV[0] = x;
        mdV[1] = y;
        mdV[2] = z;
    }
    void clear() { set(0.0, 0.0, 0.0); }

    double operator[](int i) const { return mdV[i]; }
    double& operator[](int i) { return mdV[i]; }

    double length() const;
    double lengthSquared() const { return mdV[0] * mdV[0] + mdV[1] * mdV[1] + mdV[2] * mdV[2]; }
    /// Scales to unit length and returns the old length; a vector not longer than 1e-7 becomes zero.
    double normalize();
    bool isFinite() const;
    bool isExactlyZero() const { return mdV[0] == 0.0 && mdV[1] == 0.0 && mdV[2] == 0.0; }

    /// Makes every component non-negative; true when any was negative.
    bool abs();
    /// v ← v × the single-precision rotation matrix of angle and axis, computed in double.
    const ZyVector3d& rotVec(double angle, const ZyVector3d& axis);
    const ZyVector3d& rotVec(double angle, double x, double y, double z);

    void setValue(const ZySD& value);
    ZySD getValue() const;

    /// Reads "%lf %lf %lf"; sets out and returns true only when all three were read.
    [[nodiscard]] static bool parseVector3d(const std::string& text, ZyVector3d* out);

    ZyVector3d& operator+=(const ZyVector3d& o)
    {
        mdV[0] += o.mdV[0];
        mdV[1] += o.mdV[1];
        mdV[2] += o.mdV[2];
        return *this;
    }
    ZyVector3d& operator-=(const ZyVector3d& o)
    {
        mdV[0] -= o.mdV[0];
        mdV[1] -= o.mdV[1];
        mdV[2] -= o.mdV[2];
        return *this;
    }
    ZyVector3d& operator*=(double s)
    {
        mdV[0] *= s;
        mdV[1] *= s;
        mdV[2] *= s;
        return *this;
    }
    ZyVector3d& operator/=(double s) { return *this *= 1.0 / s; }
};

inline ZyVector3d operator+(ZyVector3d a, const ZyVector3d& b) { return a += b; }
inline ZyVector3d operator-(ZyVector3d a, const ZyVector3d& b) { return a -= b; }
inline ZyVector3d operator-(const ZyVector3d& a) { return ZyVector3d(-a.mdV[0], -a.mdV[1], -a.mdV[2]); }
inline ZyVector3d operator*(ZyVector3d a, double s) { return a *= s; }
inline ZyVector3d operator*(double s, ZyVector3d a) { return a *= s; }
inline ZyVector3d operator/(ZyVector3d a, double s) { return a /= s; }
inline bool operator==(const ZyVector3d& a, const ZyVector3d& b)
{
    return a.mdV[0] == b.mdV[0] && a.mdV[1] == b.mdV[1] && a.mdV[2] == b.mdV[2];
}
inline bool operator!=(const ZyVector3d& a, const ZyVector3d& b) { return !(a == b); }
inline double dot(const ZyVector3d& a, const ZyVector3d& b)
{
    return a.mdV[0] * b.mdV[0] + a.mdV[1] * b.mdV[1] + a.mdV[2] * b.mdV[2];
}
inline ZyVector3d cross(const ZyVector3d& a, const ZyVector3d& b)
{
    return ZyVector3d(a.mdV[1] * b.mdV[2] - a.mdV[2] * b.mdV[1],
                      a.mdV[2] * b.mdV[0] - a.mdV[0] * b.mdV[2],
                      a.mdV[0] * b.mdV[1] - a.mdV[1] * b.mdV[0]);
}
double dist_vec(const ZyVector3d& a, const ZyVector3d& b);
double dist_vec_squared(const ZyVector3d& a, const ZyVector3d& b);
ZyVector3d lerp(const ZyVector3d& a, const ZyVector3d& b, double u);

std::ostream& operator<<(std::ostream& s, const ZyVector3d& v);
