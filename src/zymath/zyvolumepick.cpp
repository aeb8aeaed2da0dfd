// Queries over volume geometry: the ray-triangle test, the first face hit by a segment, and the
// outline edges of faces seen from a view point.
#include "zyerror.h"
#include "zymatrix3.h"
#include "zymatrix4.h"
#include "zyvolume.h"
#include "zyvolumeoctree.h"

#include <cmath>
#include <vector>

bool ZyTriangleRayIntersect(const ZyVector4a& v0, const ZyVector4a& v1, const ZyVector4a& v2,
                            const ZyVector4a& orig, const ZyVector4a& dir, float& a, float& b, float& t)
{
    const ZyVector4a e1 = v1 - v0;
    const ZyVector4a e2 = v2 - v0;
    ZyVector4a p;
    p.setCross3(dir, e2);
    const float det = e1.dot3(p);
    if (det < ZY_V4A_EPSILON[0])
    {
        return false;
    }
    const ZyVector4a s = orig - v0;
    const float u = s.dot3(p);
    if (u < 0.f || u > det)
    {
        return false;
    }
    ZyVector4a q;
    q.setCross3(s, e1);
    const float v = dir.dot3(q);
    if (v < 0.f || u + v > det)
    {
        return false;
    }
    a = u / det;
    b = v / det;
    t = e2.dot3(q) / det;
    return true;
}

std::int32_t ZyVolume::lineSegmentIntersect(const ZyVector4a& start, const ZyVector4a& end, std::int32_t face,
                                            ZyVector4a* intersection, ZyVector2* texCoord, ZyVector4a* normal,
                                            ZyVector4a* tangent) const
{
    const std::int32_t count = getNumVolumeFaces();
    std::int32_t first = 0;
    std::int32_t last = count - 1;
    if (face != -1)
    {
        first = face;
        last = std::min(face, count - 1);
    }
    const ZyVector4a dir = end - start;
    float closest = 2.f;
    std::int32_t hitFace = -1;

    for (std::int32_t i = first; i <= last; ++i)
    {
        ZyVolumeFace& vf = mVolumeFaces[i];
        ZyVector4a boxCenter = vf.mExtents[0] + vf.mExtents[1];
        boxCenter.mul(0.5f);
        const ZyVector4a boxSize = vf.mExtents[1] - vf.mExtents[0];
        if (!ZyLineSegmentBoxIntersect(start, end, boxCenter, boxSize))
        {
            continue;
        }
        if (tangent && !vf.mTangents)
        {
            vf.createTangents();
        }
        if (mUnique)
        {
            if (vf.mNumIndices < 3)
            {
                continue;
            }
            for (std::int32_t t = 0; t + 2 < vf.mNumIndices; t += 3)
            {
                const std::uint16_t* idx = vf.mIndices + t;
                float a = 0.f;
                float b = 0.f;
                float dist = 0.f;
                if (!ZyTriangleRayIntersect(vf.mPositions[idx[0]], vf.mPositions[idx[1]], vf.mPositions[idx[2]],
                                            start, dir, a, b, dist))
                {
                    continue;
                }
                if (dist < 0.f || dist > 1.f || !(dist < closest))
                {
                    continue;
                }
                closest = dist;
                hitFace = i;
                const float w0 = 1.f - a - b;
                if (intersection)
                {
                    *intersection = start + dir * dist;
                }
                if (texCoord && vf.mTexCoords)
                {
                    *texCoord = vf.mTexCoords[idx[0]] * w0 + vf.mTexCoords[idx[1]] * a + vf.mTexCoords[idx[2]] * b;
                }
                if (normal && vf.mNormals)
                {
                    *normal = vf.mNormals[idx[0]] * w0 + vf.mNormals[idx[1]] * a + vf.mNormals[idx[2]] * b;
                }
                if (tangent && vf.mTangents)
                {
                    *tangent = vf.mTangents[idx[0]] * w0 + vf.mTangents[idx[1]] * a + vf.mTangents[idx[2]] * b;
                }
            }
        }
        else
        {
            if (!vf.getOctree())
            {
                vf.createOctree();
            }
            ZyOctreeTriangleRayIntersect intersect(start, dir, &vf, &closest, intersection, texCoord, normal,
                                                   tangent);
            intersect.traverse(vf.getOctree());
            if (intersect.mHitFace)
            {
                hitFace = i;
            }
        }
    }
    return hitFace;
}

void ZyVolumeFace::generateSilhouetteEdge(const ZyVolume* volume, std::vector<std::int32_t>& edge) const
{
    if (volume->isMeshAssetLoaded())
    {
        return;
    }
    const ZyVolumeParams& params = volume->getParams();
    if (mTypeMask & CAP_MASK)
    {
        if ((mTypeMask & (HOLLOW_MASK | OPEN_MASK)) || params.getPathParams().getBegin() != 0.f ||
            params.getPathParams().getEnd() != 1.f ||
            params.getProfileParams().getCurveType() != ZY_PCODE_PROFILE_SQUARE ||
            params.getPathParams().getCurveType() != ZY_PCODE_PATH_LINE)
        {
            return;
        }
        edge.resize(static_cast<std::size_t>(mNumIndices), 0);
        const std::int32_t c = static_cast<std::int32_t>(volume->getProfile().mProfile.size()) - 1;
        if (c < 4)
        {
            return;
        }
        const std::int32_t n = c / 4;
        const bool top = (mTypeMask & TOP_MASK) != 0;
        std::size_t at = 0;
        for (std::int32_t b = 0; b < n; ++b)
        {
            for (std::int32_t a = 0; a < n; ++a)
            {
                const std::int32_t w = 2 * b + 2 * n * a;
                std::int32_t e[6];
                if (top)
                {
                    e[0] = b > 0 ? w : -1;
                    e[1] = a < n - 1 ? w : -1;
                    e[2] = w;
                    e[3] = b < n - 1 ? w : -1;
                    e[4] = a > 0 ? w : -1;
                    e[5] = w;
                }
                else
                {
                    e[0] = a > 0 ? w : -1;
                    e[1] = b < n - 1 ? w : -1;
                    e[2] = w;
                    e[3] = a < n - 1 ? w : -1;
                    e[4] = b > 0 ? w : -1;
                    e[5] = w;
                }
                for (int k = 0; k < 6 && at < edge.size(); ++k)
                {
                    edge[at++] = e[k];
                }
            }
        }
        return;
    }
    if (mTypeMask & (END_MASK | SIDE_MASK))
    {
        edge.resize(static_cast<std::size_t>(mNumIndices), 0);
        const std::int32_t numS = mNumS;
        const std::int32_t numT = mNumT;
        if (numT < 2)
        {
            return;
        }
        const bool pathOpen = volume->getPath().isOpen();
        const bool noColumnWrap = (mTypeMask & FLAT_MASK) || volume->getProfile().isOpen();
        auto base = [numS](std::int32_t t) { return 2 * (numS - 1) * t; };
        std::size_t at = 0;
        for (std::int32_t t = 0; t < numT - 1; ++t)
        {
            for (std::int32_t s = 0; numS > 1 && s < numS - 1; ++s)
            {
                std::int32_t e[6];
                e[0] = base(t) + 2 * s + 1;
                e[1] = t < numT - 2 ? base(t + 1) + 2 * s + 1 : ((numT <= 3 || pathOpen) ? -1 : 2 * s + 1);
                e[2] = s > 0 ? base(t) + 2 * s - 1 : (noColumnWrap ? -1 : base(t) + 2 * (numS - 2) + 1);
                e[3] = t > 0 ? base(t - 1) + 2 * s : ((numT <= 3 || pathOpen) ? -1 : base(numT - 2) + 2 * s);
                e[4] = s < numS - 2 ? base(t) + 2 * s + 2 : (noColumnWrap ? -1 : base(t));
                e[5] = base(t) + 2 * s;
                for (int k = 0; k < 6 && at < edge.size(); ++k)
                {
                    edge[at++] = e[k];
                }
            }
        }
        return;
    }
    ZY_ERRS() << "Unknown/uninitialized face type!" << ZY_ENDL;
}

void ZyVolume::generateSilhouetteVertices(std::vector<ZyVector3>& vertices, std::vector<ZyVector3>& normals,
                                          const ZyVector3& view, const ZyMatrix4& mat, const ZyMatrix3& normMat,
                                          std::int32_t faceMask)
{
    vertices.clear();
    normals.clear();
    if ((mParams.getSculptType() & ZY_SCULPT_TYPE_MASK) == ZY_SCULPT_TYPE_MESH)
    {
        return;
    }
    const ZyVector4a viewPt(view.mV[0], view.mV[1], view.mV[2], 0.f);
    std::vector<std::int32_t> edge;
    std::vector<std::uint8_t> facing;
    for (std::int32_t i = 0; i < getNumVolumeFaces(); ++i)
    {
        const ZyVolumeFace& face = mVolumeFaces[i];
        if (!(faceMask & (1 << (i % 32))) || face.mNumIndices <= 0)
        {
            continue;
        }
        edge.clear();
        face.generateSilhouetteEdge(this, edge);
        if (edge.empty())
        {
            continue;
        }
        auto emitEdge = [&](std::int32_t j, std::int32_t k) {
            const std::int32_t corners[2] = {face.mIndices[3 * j + k], face.mIndices[3 * j + (k + 1) % 3]};
            for (std::int32_t v : corners)
            {
                const ZyVector4a& p = face.mPositions[v];
                ZyVector3 pos;
                for (int c = 0; c < 3; ++c)
                {
                    pos.mV[c] = p[0] * mat.mMatrix[0][c] + p[1] * mat.mMatrix[1][c] + p[2] * mat.mMatrix[2][c] +
                                mat.mMatrix[3][c];
                }
                vertices.push_back(pos);
                const ZyVector4a& n = face.mNormals[v];
                ZyVector3 norm;
                for (int c = 0; c < 3; ++c)
                {
                    norm.mV[c] = n[0] * normMat.mMatrix[0][c] + n[1] * normMat.mMatrix[1][c] + n[2] * normMat.mMatrix[2][c];
                }
                norm.normalize();
                normals.push_back(norm);
            }
        };
        const std::int32_t numTriangles = face.mNumIndices / 3;
        if (face.mTypeMask & ZyVolumeFace::CAP_MASK)
        {
            for (std::int32_t j = 0; j < numTriangles; ++j)
            {
                for (std::int32_t k = 0; k < 3; ++k)
                {
                    if (edge[3 * j + k] == -1)
                    {
                        emitEdge(j, k);
                    }
                }
            }
            continue;
        }
        if (face.mNumIndices < 3)
        {
            continue;
        }
        facing.assign(static_cast<std::size_t>(numTriangles), 0);
        for (std::int32_t j = 0; j < numTriangles; ++j)
        {
            const ZyVector4a& p0 = face.mPositions[face.mIndices[3 * j]];
            const ZyVector4a& p1 = face.mPositions[face.mIndices[3 * j + 1]];
            const ZyVector4a& p2 = face.mPositions[face.mIndices[3 * j + 2]];
            ZyVector4a n;
            n.setCross3(p0 - p1, p1 - p2);
            if (n.getLengthSquared3() < 0.00000001f)
            {
                facing[j] = 3;
            }
            else
            {
                facing[j] = (viewPt - p0).dot3(n) > 0.f ? 1 : 2;
            }
        }
        for (std::int32_t j = 0; j < numTriangles; ++j)
        {
            if (facing[j] == 3)
            {
                for (std::int32_t k = 0; k < 3; ++k)
                {
                    const std::int32_t m = edge[3 * j + k];
                    if (m >= 0 && m < numTriangles)
                    {
                        facing[j] = facing[m];
                        break;
                    }
                }
                continue;
            }
            for (std::int32_t k = 0; k < 3; ++k)
            {
                const std::int32_t m = edge[3 * j + k];
                if (m >= 0 && m < numTriangles && facing[m] == 3)
                {
                    facing[m] = facing[j];
                    continue;
                }
                if (m < 0 || m >= numTriangles || (facing[j] & facing[m]) == 0)
                {
                    emitEdge(j, k);
                }
            }
        }
    }
}
