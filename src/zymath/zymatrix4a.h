// ZyMatrix4a: a 4×4 matrix of four aligned rows for the vertex arithmetic of the geometry code.
// A point p transforms as p.x × row 0 + p.y × row 1 + p.z × row 2 + row 3.
#pragma once

#include "zyvector4a.h"

class ZyMatrix4;

class alignas(16) ZyMatrix4a
{
public:
    ZyVector4a mMatrix[4] = {ZyVector4a(1.f, 0.f, 0.f, 0.f), ZyVector4a(0.f, 1.f, 0.f, 0.f),
                             ZyVector4a(0.f, 0.f, 1.f, 0.f), ZyVector4a(0.f, 0.f, 0.f, 1.f)};

    ZyMatrix4a() = default;
    explicit ZyMatrix4a(const ZyMatrix4& m) { loadu(m); }

    /// Copies the sixteen reals of a plain matrix in storage order.
    void loadu(const ZyMatrix4& m);
    void loadu(const float* m);
    const ZyVector4a& getRow(int i) const { return mMatrix[i]; }
    void setRow(int i, const ZyVector4a& row) { mMatrix[i] = row; }
    float* getF32ptr() { return mMatrix[0].getF32ptr(); }
    const float* getF32ptr() const { return mMatrix[0].getF32ptr(); }

    /// p as a point: the fourth lane of p is ignored and row 3 is added.
    void affineTransform(const ZyVector4a& p, ZyVector4a& out) const;
    /// p as a direction: rows 0 to 2 only.
    void rotate(const ZyVector4a& v, ZyVector4a& out) const;
};

/// Transforms the eight corners of the box (in[0] minimum, in[1] maximum) as points and writes
/// their component-wise bounds to out.
void matMulBoundBox(const ZyMatrix4a& mat, const ZyVector4a* in, ZyVector4a* out);
