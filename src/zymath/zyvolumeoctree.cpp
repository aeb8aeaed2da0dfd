// The triangle octree of a volume face: node bounds, the segment-box test, nearest-hit picking and
// the consistency check.
#include "zyvolumeoctree.h"

#include "zyerror.h"
#include "zyvector2.h"
#include "zyvolume.h"

#include <cmath>

bool gDebugGL = false;

ZyVolumeTriangle::ZyVolumeTriangle(const ZyVolumeTriangle& rhs) : ZyRefCount() { *this = rhs; }

ZyVolumeTriangle& ZyVolumeTriangle::operator=(const ZyVolumeTriangle& rhs)
{
    mPositionGroup = rhs.mPositionGroup;
    for (int i = 0; i < 3; ++i)
    {
        mV[i] = rhs.mV[i];
        mIndices[i] = rhs.mIndices[i];
    }
    mRadius = rhs.mRadius;
    mBinIndex = -1;
    return *this;
}

ZyVolumeOctreeListener::ZyVolumeOctreeListener(ZyVolumeOctreeNode* node)
{
    mBounds[0].clear();
    mBounds[1].clear();
    mExtents[0].clear();
    mExtents[1].clear();
    node->addListener(this);
}

void ZyVolumeOctreeListener::handleChildAddition(ZyVolumeOctreeNode*, ZyVolumeOctreeNode* child)
{
    new ZyVolumeOctreeListener(child);
}

ZyVolumeOctree::ZyVolumeOctree(const ZyVector4a& center, const ZyVector4a& halfSize)
    : ZyOctreeRoot<ZyVolumeTriangle, ZyVolumeTriangle*>(center, halfSize)
{
    new ZyVolumeOctreeListener(this);
}

bool ZyLineSegmentBoxIntersect(const ZyVector4a& start, const ZyVector4a& end, const ZyVector4a& center,
                               const ZyVector4a& size)
{
    float h[3];
    float d[3];
    float ah[3];
    for (int i = 0; i < 3; ++i)
    {
        h[i] = (end[i] - start[i]) * 0.5f;
        d[i] = (end[i] + start[i]) * 0.5f - center[i];
        ah[i] = std::fabs(h[i]);
        if (std::fabs(d[i]) > size[i] + ah[i])
        {
            return false;
        }
    }
    const float cx = h[1] * d[2] - h[2] * d[1];
    const float cy = h[2] * d[0] - h[0] * d[2];
    const float cz = h[0] * d[1] - h[1] * d[0];
    if (std::fabs(cx) > size[1] * ah[2] + size[2] * ah[1])
        return false;
    if (std::fabs(cy) > size[0] * ah[2] + size[2] * ah[0])
        return false;
    if (std::fabs(cz) > size[0] * ah[1] + size[1] * ah[0])
        return false;
    return true;
}

void ZyVolumeOctreeRebound::visit(const ZyVolumeOctreeNode* node)
{
    auto* listener = static_cast<ZyVolumeOctreeListener*>(node->getListener(0));
    if (!listener)
    {
        return;
    }
    bool any = false;
    ZyVector4a lo;
    ZyVector4a hi;
    auto grow = [&](const ZyVector4a& a, const ZyVector4a& b) {
        if (!any)
        {
            lo = a;
            hi = b;
            any = true;
        }
        else
        {
            lo.setMin(lo, a);
            hi.setMax(hi, b);
        }
    };
    for (const ZyVolumeTriangle* tri : node->getData())
    {
        for (const ZyVector4a* v : tri->mV)
        {
            grow(*v, *v);
        }
    }
    for (std::uint32_t i = 0; i < node->getChildCount(); ++i)
    {
        auto* child = static_cast<ZyVolumeOctreeListener*>(node->getChild(i)->getListener(0));
        if (child)
        {
            grow(child->mExtents[0], child->mExtents[1]);
        }
    }
    if (!any)
    {
        lo = node->getCenter();
        hi = node->getCenter();
    }
    listener->mExtents[0] = lo;
    listener->mExtents[1] = hi;
    ZyVector4a center = lo + hi;
    center.mul(0.5f);
    ZyVector4a size = hi - lo;
    size.mul(0.5f);
    listener->mBounds[0] = center;
    listener->mBounds[1] = size;
}

void ZyVolumeOctreeValidate::visit(const ZyVolumeOctreeNode* node)
{
    auto* listener = static_cast<ZyVolumeOctreeListener*>(node->getListener(0));
    if (!listener)
    {
        return;
    }
    const ZyVector4a& center = listener->mBounds[0];
    const ZyVector4a& size = listener->mBounds[1];
    const ZyVector4a& lo = listener->mExtents[0];
    const ZyVector4a& hi = listener->mExtents[1];
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(center[i] - size[i] - lo[i]) >= 0.001f || std::fabs(center[i] + size[i] - hi[i]) >= 0.001f)
        {
            ZY_ERRS() << "Bad bounding box data found." << ZY_ENDL;
        }
    }
    const float slack = 0.001f;
    auto outside = [&](const ZyVector4a& a, const ZyVector4a& b) {
        for (int i = 0; i < 3; ++i)
        {
            if (a[i] < center[i] - size[i] - slack || b[i] > center[i] + size[i] + slack)
            {
                return true;
            }
        }
        return false;
    };
    for (std::uint32_t i = 0; i < node->getChildCount(); ++i)
    {
        auto* child = static_cast<ZyVolumeOctreeListener*>(node->getChild(i)->getListener(0));
        if (child && outside(child->mExtents[0], child->mExtents[1]))
        {
            ZY_ERRS() << "Child protrudes from bounding box." << ZY_ENDL;
        }
    }
    for (const ZyVolumeTriangle* tri : node->getData())
    {
        for (const ZyVector4a* v : tri->mV)
        {
            if (outside(*v, *v))
            {
                ZY_ERRS() << "Triangle protrudes from node." << ZY_ENDL;
            }
        }
    }
}

ZyOctreeTriangleRayIntersect::ZyOctreeTriangleRayIntersect(const ZyVector4a& start, const ZyVector4a& dir,
                                                           const ZyVolumeFace* face, float* closestT,
                                                           ZyVector4a* intersection, ZyVector2* texCoord,
                                                           ZyVector4a* normal, ZyVector4a* tangent)
    : mStart(start), mDir(dir), mEnd(start + dir), mIntersection(intersection), mTexCoord(texCoord),
      mNormal(normal), mTangent(tangent), mClosestT(closestT), mFace(face)
{
}

void ZyOctreeTriangleRayIntersect::traverse(const ZyVolumeOctreeNode* node)
{
    auto* listener = static_cast<ZyVolumeOctreeListener*>(node->getListener(0));
    if (!listener || !ZyLineSegmentBoxIntersect(mStart, mEnd, listener->mBounds[0], listener->mBounds[1]))
    {
        return;
    }
    visit(node);
    for (std::uint32_t i = 0; i < node->getChildCount(); ++i)
    {
        traverse(node->getChild(i));
    }
}

void ZyOctreeTriangleRayIntersect::visit(const ZyVolumeOctreeNode* node)
{
    for (const ZyVolumeTriangle* tri : node->getData())
    {
        float a = 0.f;
        float b = 0.f;
        float t = 0.f;
        if (!ZyTriangleRayIntersect(*tri->mV[0], *tri->mV[1], *tri->mV[2], mStart, mDir, a, b, t))
        {
            continue;
        }
        if (t < 0.f || t > 1.f || !(t < *mClosestT))
        {
            continue;
        }
        *mClosestT = t;
        mHitFace = true;
        mHitTriangle = tri;
        const float w0 = 1.f - a - b;
        if (mIntersection)
        {
            *mIntersection = mStart + mDir * t;
        }
        const std::uint32_t* idx = tri->mIndices;
        if (mTexCoord && mFace->mTexCoords)
        {
            const ZyVector2* tc = mFace->mTexCoords;
            *mTexCoord = tc[idx[0]] * w0 + tc[idx[1]] * a + tc[idx[2]] * b;
        }
        if (mNormal && mFace->mNormals)
        {
            const ZyVector4a* n = mFace->mNormals;
            *mNormal = n[idx[0]] * w0 + n[idx[1]] * a + n[idx[2]] * b;
        }
        if (mTangent && mFace->mTangents)
        {
            const ZyVector4a* tg = mFace->mTangents;
            *mTangent = tg[idx[0]] * w0 + tg[idx[1]] * a + tg[idx[2]] * b;
        }
    }
}
