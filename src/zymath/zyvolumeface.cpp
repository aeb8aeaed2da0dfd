// The volume face record: its aligned vertex block, indices, tangents, weights and extents, and
// the copy rules between faces.
#include "zyvolume.h"
#include "zyvolumeoctree.h"

#include <cstdlib>
#include <cstring>

namespace
{
std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

void* allocAligned(std::size_t alignment, std::size_t bytes)
{
    return std::aligned_alloc(alignment, roundUp(bytes ? bytes : alignment, alignment));
}

std::size_t vertexBlockBytes(std::int32_t n)
{
    return 32 * static_cast<std::size_t>(n) + roundUp(8 * static_cast<std::size_t>(n), 16);
}
} // namespace

ZyVolumeFace::VertexData::VertexData() : mData(static_cast<ZyVector4a*>(allocAligned(16, 32))) {}

ZyVolumeFace::VertexData::VertexData(const VertexData& rhs)
    : mTexCoord(rhs.mTexCoord), mData(static_cast<ZyVector4a*>(allocAligned(16, 32)))
{
    if (mData && rhs.mData)
    {
        std::memcpy(static_cast<void*>(mData), rhs.mData, 32);
    }
}

ZyVolumeFace::VertexData& ZyVolumeFace::VertexData::operator=(const VertexData& rhs)
{
    if (this != &rhs)
    {
        if (!mData)
        {
            mData = static_cast<ZyVector4a*>(allocAligned(16, 32));
        }
        if (mData && rhs.mData)
        {
            std::memcpy(static_cast<void*>(mData), rhs.mData, 32);
        }
        mTexCoord = rhs.mTexCoord;
    }
    return *this;
}

ZyVolumeFace::VertexData::~VertexData() { std::free(mData); }

bool ZyVolumeFace::VertexData::operator<(const VertexData& rhs) const
{
    const float* a = mData[0].getF32ptr();
    const float* b = rhs.mData[0].getF32ptr();
    for (int i = 0; i < 3; ++i)
    {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    a = mData[1].getF32ptr();
    b = rhs.mData[1].getF32ptr();
    for (int i = 0; i < 3; ++i)
    {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    if (mTexCoord.mV[0] != rhs.mTexCoord.mV[0])
        return mTexCoord.mV[0] < rhs.mTexCoord.mV[0];
    return mTexCoord.mV[1] < rhs.mTexCoord.mV[1];
}

ZyVolumeFace::ZyVolumeFace()
{
    mExtents = static_cast<ZyVector4a*>(allocAligned(16, 3 * sizeof(ZyVector4a)));
    if (!mExtents)
    {
        throw std::bad_alloc();
    }
    mExtents[0].splatSelf(-0.5f);
    mExtents[1].splatSelf(0.5f);
    mCenter = mExtents + 2;
}

ZyVolumeFace::ZyVolumeFace(const ZyVolumeFace& src)
{
    mExtents = static_cast<ZyVector4a*>(allocAligned(16, 3 * sizeof(ZyVector4a)));
    if (!mExtents)
    {
        throw std::bad_alloc();
    }
    mCenter = mExtents + 2;
    *this = src;
}

ZyVolumeFace& ZyVolumeFace::operator=(const ZyVolumeFace& src)
{
    if (&src == this)
    {
        return *this;
    }
    mID = src.mID;
    mTypeMask = src.mTypeMask;
    mBeginS = src.mBeginS;
    mBeginT = src.mBeginT;
    mNumS = src.mNumS;
    mNumT = src.mNumT;
    for (int i = 0; i < 3; ++i)
    {
        mExtents[i] = src.mExtents[i];
    }

    mNumVertices = 0;
    mNumIndices = 0;
    freeData();
    resizeVertices(src.mNumVertices);
    resizeIndices(src.mIndices ? src.mNumIndices : 0);

    if (mNumVertices)
    {
        const std::size_t vecBytes = static_cast<std::size_t>(mNumVertices) * sizeof(ZyVector4a);
        std::memcpy(static_cast<void*>(mPositions), src.mPositions, vecBytes);
        if (src.mNormals)
        {
            std::memcpy(static_cast<void*>(mNormals), src.mNormals, vecBytes);
        }
        if (src.mTexCoords)
        {
            std::memcpy(static_cast<void*>(mTexCoords), src.mTexCoords,
                        static_cast<std::size_t>(mNumVertices) * sizeof(ZyVector2));
        }
        if (src.mTangents)
        {
            allocateTangents(mNumVertices);
            if (mTangents)
            {
                std::memcpy(static_cast<void*>(mTangents), src.mTangents, vecBytes);
            }
        }
        if (src.mWeights)
        {
            mWeights = static_cast<ZyVector4a*>(allocAligned(64, vecBytes));
            if (mWeights)
            {
                std::memcpy(static_cast<void*>(mWeights), src.mWeights, vecBytes);
            }
            mWeightsScrubbed = mWeights ? src.mWeightsScrubbed : false;
        }
        else
        {
            mWeightsScrubbed = false;
        }
    }
    if (mNumIndices)
    {
        std::memcpy(mIndices, src.mIndices, static_cast<std::size_t>(mNumIndices) * sizeof(std::uint16_t));
    }
    mOptimized = src.mOptimized;
    mNormalizedScale = src.mNormalizedScale;
    return *this;
}

ZyVolumeFace::~ZyVolumeFace()
{
    std::free(mExtents);
    mExtents = nullptr;
    mCenter = nullptr;
    freeData();
}

void ZyVolumeFace::freeVertexBlock()
{
    std::free(mPositions);
    mPositions = nullptr;
    mNormals = nullptr;
    mTexCoords = nullptr;
}

void ZyVolumeFace::freeData()
{
    freeVertexBlock();
    mNumAllocatedVertices = 0;
    std::free(mIndices);
    mIndices = nullptr;
    mIndexCapacity = 0;
    std::free(mTangents);
    mTangents = nullptr;
    std::free(mWeights);
    mWeights = nullptr;
    destroyOctree();
}

void ZyVolumeFace::resizeVertices(std::int32_t numVerts)
{
    std::free(mTangents);
    mTangents = nullptr;
    mJointRiggingInfoTab.clear();
    // A block of the same size is reused: its contents are not kept either way, and a face that
    // is rebuilt at an unchanged size then does not touch the heap.
    if (numVerts <= 0 || numVerts != mNumAllocatedVertices || !mPositions)
    {
        freeVertexBlock();
        if (numVerts > 0)
        {
            mPositions = static_cast<ZyVector4a*>(allocAligned(64, vertexBlockBytes(numVerts)));
        }
    }
    if (mPositions)
    {
        mNormals = mPositions + numVerts;
        mTexCoords = reinterpret_cast<ZyVector2*>(mPositions + 2 * static_cast<std::size_t>(numVerts));
        mNumVertices = numVerts;
        mNumAllocatedVertices = numVerts;
    }
    else
    {
        mNormals = nullptr;
        mTexCoords = nullptr;
        mNumVertices = 0;
        mNumAllocatedVertices = 0;
    }
}

void ZyVolumeFace::resizeIndices(std::int32_t numIndices)
{
    const std::int32_t capacity =
        numIndices > 0 ? static_cast<std::int32_t>(roundUp(2 * static_cast<std::size_t>(numIndices), 16) / 2) : 0;
    if (capacity == 0 || capacity != mIndexCapacity || !mIndices)
    {
        std::free(mIndices);
        mIndices = nullptr;
        mIndexCapacity = 0;
        if (capacity > 0)
        {
            mIndices = static_cast<std::uint16_t*>(allocAligned(16, 2 * static_cast<std::size_t>(capacity)));
            mIndexCapacity = mIndices ? capacity : 0;
        }
    }
    mNumIndices = mIndices ? numIndices : 0;
}

void ZyVolumeFace::allocateTangents(std::int32_t numVerts)
{
    std::free(mTangents);
    mTangents = numVerts > 0
                    ? static_cast<ZyVector4a*>(allocAligned(64, static_cast<std::size_t>(numVerts) * sizeof(ZyVector4a)))
                    : nullptr;
}

void ZyVolumeFace::destroyOctree()
{
    delete mOctree;
    mOctree = nullptr;
    delete[] mOctreeTriangles;
    mOctreeTriangles = nullptr;
    mOctreeTriangleCount = 0;
}

void ZyVolumeFace::updateExtents()
{
    if (mNumVertices <= 0)
    {
        return;
    }
    ZyVector4a lo = mPositions[0];
    ZyVector4a hi = mPositions[0];
    for (std::int32_t i = 1; i < mNumVertices; ++i)
    {
        lo.setMin(lo, mPositions[i]);
        hi.setMax(hi, mPositions[i]);
    }
    mExtents[0] = lo;
    mExtents[1] = hi;
    mCenter->setAdd(lo, hi);
    mCenter->mul(0.5f);
}

void ZyVolumeFace::createOctree(float radiusFactor, const ZyVector4a& center, const ZyVector4a& halfSize)
{
    if (mOctree)
    {
        return;
    }
    mOctree = new ZyVolumeOctree(center, halfSize);
    const std::int32_t numTriangles = mNumIndices / 3;
    mOctreeTriangles = numTriangles > 0 ? new ZyVolumeTriangle[numTriangles] : nullptr;
    mOctreeTriangleCount = numTriangles;
    for (std::int32_t t = 0; t < numTriangles; ++t)
    {
        ZyVolumeTriangle& tri = mOctreeTriangles[t];
        const std::uint16_t* idx = mIndices + 3 * t;
        ZyVector4a lo = mPositions[idx[0]];
        ZyVector4a hi = lo;
        for (int k = 0; k < 3; ++k)
        {
            const ZyVector4a& p = mPositions[idx[k]];
            tri.mV[k] = &p;
            tri.mIndices[k] = idx[k];
            lo.setMin(lo, p);
            hi.setMax(hi, p);
        }
        ZyVector4a centre = lo + hi;
        centre.mul(0.5f);
        tri.mPositionGroup = centre;
        tri.mRadius = (hi - lo).getLength3() * radiusFactor;
        mOctree->insert(&tri);
    }
    while (!mOctree->balance())
    {
    }
    ZyVolumeOctreeRebound rebound;
    rebound.traverse(mOctree);
    if (gDebugGL)
    {
        ZyVolumeOctreeValidate validate;
        validate.traverse(mOctree);
    }
}
