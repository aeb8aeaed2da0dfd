// ZyMatrix4a: loading, point and direction transforms, and boxes transformed by a matrix.
#include "zymatrix4a.h"

#include "zymatrix4.h"

void ZyMatrix4a::loadu(const ZyMatrix4& m)
{
    loadu(m.getF32ptr());
}

void ZyMatrix4a::loadu(const float* m)
{
    for (int i = 0; i < 4; ++i)
    {
        mMatrix[i].load4(m + 4 * i);
    }
}

void ZyMatrix4a::affineTransform(const ZyVector4a& p, ZyVector4a& out) const
{
    ZyVector4a r = mMatrix[0] * p[0];
    r.add(mMatrix[1] * p[1]);
    r.add(mMatrix[2] * p[2]);
    r.add(mMatrix[3]);
    out = r;
}

void ZyMatrix4a::rotate(const ZyVector4a& v, ZyVector4a& out) const
{
    ZyVector4a r = mMatrix[0] * v[0];
    r.add(mMatrix[1] * v[1]);
    r.add(mMatrix[2] * v[2]);
    out = r;
}

void matMulBoundBox(const ZyMatrix4a& mat, const ZyVector4a* in, ZyVector4a* out)
{
    ZyVector4a lo;
    ZyVector4a hi;
    for (int corner = 0; corner < 8; ++corner)
    {
        const ZyVector4a p((corner & 1 ? in[1] : in[0])[0], (corner & 2 ? in[1] : in[0])[1],
                           (corner & 4 ? in[1] : in[0])[2], 0.f);
        ZyVector4a t;
        mat.affineTransform(p, t);
        if (corner == 0)
        {
            lo = t;
            hi = t;
        }
        else
        {
            lo.setMin(lo, t);
            hi.setMax(hi, t);
        }
    }
    // Written last: out may be the same array as in.
    out[0] = lo;
    out[1] = hi;
}
