// The triangle octree of a volume face: its triangle elements, the per-node bounds, the
// segment-box test, the nearest-hit traveller used for picking and the consistency check.
#pragma once

#include "zyoctree.h"
#include "zyrefcount.h"
#include "zyvector4a.h"

#include <cstdint>

class ZyVector2;
class ZyVolumeFace;

/// Whether the debugging checks of graphics data structures run (off unless a developer asks).
extern bool gDebugGL;

/// One triangle of a face, binned in the octree by the centre of its bounding box.
class ZyVolumeTriangle : public ZyRefCount
{
public:
    ZyVolumeTriangle() = default;
    ZyVolumeTriangle(const ZyVolumeTriangle& rhs);
    ZyVolumeTriangle& operator=(const ZyVolumeTriangle& rhs);
    ~ZyVolumeTriangle() override = default;

    virtual const ZyVector4a& getPositionGroup() const { return mPositionGroup; }
    virtual float getBinRadius() const { return mRadius; }
    std::int32_t getBinIndex() const { return mBinIndex; }
    void setBinIndex(std::int32_t idx) { mBinIndex = idx; }

    ZyVector4a mPositionGroup;
    const ZyVector4a* mV[3] = {nullptr, nullptr, nullptr};
    std::uint32_t mIndices[3] = {0, 0, 0};
    float mRadius = 0.f;
    std::int32_t mBinIndex = -1;
};

using ZyVolumeOctreeNode = ZyOctreeNode<ZyVolumeTriangle, ZyVolumeTriangle*>;

/// Keeps the tight box of one node's triangles and children; follows new children.
class ZyVolumeOctreeListener : public ZyOctreeListener<ZyVolumeTriangle, ZyVolumeTriangle*>
{
public:
    explicit ZyVolumeOctreeListener(ZyVolumeOctreeNode* node);
    void handleChildAddition(ZyVolumeOctreeNode* parent, ZyVolumeOctreeNode* child) override;

    ZyVector4a mBounds[2];  // centre, half-size
    ZyVector4a mExtents[2]; // minimum, maximum
};

/// The root of a face's triangle octree.
class ZyVolumeOctree : public ZyOctreeRoot<ZyVolumeTriangle, ZyVolumeTriangle*>, public ZyRefCount
{
public:
    ZyVolumeOctree(const ZyVector4a& center, const ZyVector4a& halfSize);
    ~ZyVolumeOctree() override = default;
};

/// Whether the segment from start to end meets the box centre ± size (separating axes).
bool ZyLineSegmentBoxIntersect(const ZyVector4a& start, const ZyVector4a& end, const ZyVector4a& center,
                               const ZyVector4a& size);

/// Recomputes every node's box from its triangles and children, children first.
class ZyVolumeOctreeRebound : public ZyOctreeTravelerDepthFirst<ZyVolumeTriangle, ZyVolumeTriangle*>
{
public:
    void visit(const ZyVolumeOctreeNode* node) override;
};

/// Checks each node's box against its children and triangles; an inconsistency is fatal.
class ZyVolumeOctreeValidate : public ZyOctreeTraveler<ZyVolumeTriangle, ZyVolumeTriangle*>
{
public:
    void visit(const ZyVolumeOctreeNode* node) override;
};

/// Finds the nearest triangle hit by a segment and blends the face's attributes there.
class ZyOctreeTriangleRayIntersect : public ZyOctreeTraveler<ZyVolumeTriangle, ZyVolumeTriangle*>
{
public:
    ZyOctreeTriangleRayIntersect(const ZyVector4a& start, const ZyVector4a& dir, const ZyVolumeFace* face,
                                 float* closestT, ZyVector4a* intersection = nullptr, ZyVector2* texCoord = nullptr,
                                 ZyVector4a* normal = nullptr, ZyVector4a* tangent = nullptr);

    void traverse(const ZyVolumeOctreeNode* node) override;
    void visit(const ZyVolumeOctreeNode* node) override;

    ZyVector4a mStart;
    ZyVector4a mDir;
    ZyVector4a mEnd;
    ZyVector4a* mIntersection;
    ZyVector2* mTexCoord;
    ZyVector4a* mNormal;
    ZyVector4a* mTangent;
    float* mClosestT;
    const ZyVolumeFace* mFace;
    bool mHitFace = false;
    const ZyVolumeTriangle* mHitTriangle = nullptr;
};
