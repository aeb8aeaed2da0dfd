// Welding the vertices of a face and building faces vertex by vertex, as the model importers do.
#include "zyerror.h"
#include "zytriangleindices.h"
#include "zyvolume.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
std::size_t roundUp16(std::size_t bytes) { return (bytes + 15) / 16 * 16; }

/// A vertex block for `capacity` vertices: positions, normals, then texture coordinates.
ZyVector4a* allocVertexBlock(std::int32_t capacity)
{
    const std::size_t bytes = 32 * std::size_t(capacity) + roundUp16(8 * std::size_t(capacity));
    return static_cast<ZyVector4a*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
}

bool near3(const ZyVector4a& a, const ZyVector4a& b)
{
    return std::fabs(a[0] - b[0]) < 0.00001f && std::fabs(a[1] - b[1]) < 0.00001f &&
           std::fabs(a[2] - b[2]) < 0.00001f;
}
} // namespace

bool ZyVolumeFace::VertexMapData::operator==(const VertexData& rhs) const
{
    return near3(getPosition(), rhs.getPosition()) && mTexCoord.mV[0] == rhs.mTexCoord.mV[0] &&
           mTexCoord.mV[1] == rhs.mTexCoord.mV[1] && near3(getNormal(), rhs.getNormal());
}

bool ZyVolumeFace::VertexMapData::ComparePosition::operator()(const ZyVector3& a, const ZyVector3& b) const
{
    if (a.mV[0] != b.mV[0])
        return a.mV[0] < b.mV[0];
    if (a.mV[1] != b.mV[1])
        return a.mV[1] < b.mV[1];
    return a.mV[2] < b.mV[2];
}

void ZyVolumeFace::pushVertex(const ZyVector4a& pos, const ZyVector4a& norm, const ZyVector2& tc)
{
    if (mNumVertices >= mNumAllocatedVertices)
    {
        const std::int32_t capacity = 2 * mNumVertices + 2;
        ZyVector4a* block = allocVertexBlock(capacity);
        if (!block)
        {
            throw std::bad_alloc();
        }
        ZyVector4a* normals = block + capacity;
        ZyVector2* texCoords = reinterpret_cast<ZyVector2*>(block + 2 * std::size_t(capacity));
        if (mNumVertices > 0)
        {
            std::memcpy(static_cast<void*>(block), mPositions, std::size_t(mNumVertices) * sizeof(ZyVector4a));
            if (mNormals)
                std::memcpy(static_cast<void*>(normals), mNormals, std::size_t(mNumVertices) * sizeof(ZyVector4a));
            if (mTexCoords)
                std::memcpy(static_cast<void*>(texCoords), mTexCoords, std::size_t(mNumVertices) * sizeof(ZyVector2));
        }
        std::free(mTangents);
        mTangents = nullptr;
        std::free(mPositions);
        mPositions = block;
        mNormals = normals;
        mTexCoords = texCoords;
        mNumAllocatedVertices = capacity;
    }
    mPositions[mNumVertices] = pos;
    mNormals[mNumVertices] = norm;
    mTexCoords[mNumVertices] = tc;
    ++mNumVertices;
}

void ZyVolumeFace::fillFromLegacyData(const std::vector<VertexData>& vertices, const std::vector<std::uint16_t>& indices)
{
    resizeVertices(static_cast<std::int32_t>(vertices.size()));
    resizeIndices(static_cast<std::int32_t>(indices.size()));
    for (std::int32_t i = 0; i < mNumVertices; ++i)
    {
        mPositions[i] = vertices[std::size_t(i)].getPosition();
        mNormals[i] = vertices[std::size_t(i)].getNormal();
        mTexCoords[i] = vertices[std::size_t(i)].mTexCoord;
    }
    if (mIndices && !indices.empty())
    {
        std::memcpy(mIndices, indices.data(), std::size_t(mNumIndices) * sizeof(std::uint16_t));
    }
}

void ZyVolumeFace::optimize(float cutoff)
{
    if (mNumVertices <= 0)
    {
        return;
    }
    destroyOctree(); // it points into the vertex block about to be replaced
    ZyVolumeFace working;
    std::vector<std::uint16_t> newIndices;
    newIndices.reserve(std::size_t(mNumIndices));
    std::unordered_map<std::uint64_t, std::vector<VertexMapData>> points;
    const ZyVector4a lo = mExtents[0];
    const ZyVector4a range = mExtents[1] - mExtents[0];

    for (std::int32_t i = 0; i < mNumIndices; ++i)
    {
        std::uint16_t v = mIndices[i];
        if (v >= mNumVertices)
        {
            ZY_DEBUGS_ONCE("ZyVOLUME") << "Invalid index, substituting" << ZY_ENDL;
            v = static_cast<std::uint16_t>(mNumVertices - 1);
            mIndices[i] = v;
        }
        VertexMapData cv;
        cv.setPosition(mPositions[v]);
        cv.setNormal(mNormals ? mNormals[v] : ZyVector4a(0.f, 0.f, 0.f));
        cv.mTexCoord = mTexCoords ? mTexCoords[v] : ZyVector2(0.f, 0.f);

        std::uint64_t key = 0;
        for (int c = 0; c < 3; ++c)
        {
            const float p = range[c] != 0.f ? (cv.getPosition()[c] - lo[c]) / range[c] : 0.f;
            const std::uint64_t q = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p * 65535.f)) & 0xffff;
            key |= q << (16 * c);
        }
        std::vector<VertexMapData>& list = points[key];
        bool found = false;
        for (const VertexMapData& entry : list)
        {
            const ZyVector4a& a = entry.getPosition();
            const ZyVector4a& b = cv.getPosition();
            bool match = near3(a, b) && std::fabs(entry.mTexCoord.mV[0] - cv.mTexCoord.mV[0]) < 0.00001f &&
                         std::fabs(entry.mTexCoord.mV[1] - cv.mTexCoord.mV[1]) < 0.00001f;
            if (match)
            {
                match = cutoff > 1.f ? near3(entry.getNormal(), cv.getNormal())
                                     : entry.getNormal().dot3(cv.getNormal()) > cutoff;
            }
            if (match)
            {
                newIndices.push_back(entry.mIndex);
                found = true;
                break;
            }
        }
        if (!found)
        {
            working.pushVertex(cv.getPosition(), cv.getNormal(), cv.mTexCoord);
            cv.mIndex = static_cast<std::uint16_t>(working.mNumVertices - 1);
            newIndices.push_back(cv.mIndex);
            list.push_back(cv);
        }
    }

    if (working.mNumVertices > mNumVertices)
    {
        return;
    }
    working.resizeIndices(static_cast<std::int32_t>(newIndices.size()));
    if (!newIndices.empty() && working.mIndices)
    {
        std::memcpy(working.mIndices, newIndices.data(), newIndices.size() * sizeof(std::uint16_t));
    }
    const bool hadNormals = mNormals != nullptr;
    const bool hadTexCoords = mTexCoords != nullptr;
    std::swap(mPositions, working.mPositions);
    std::swap(mNormals, working.mNormals);
    std::swap(mTexCoords, working.mTexCoords);
    std::swap(mTangents, working.mTangents);
    std::swap(mIndices, working.mIndices);
    std::swap(mIndexCapacity, working.mIndexCapacity);
    std::swap(mNumVertices, working.mNumVertices);
    std::swap(mNumAllocatedVertices, working.mNumAllocatedVertices);
    std::swap(mNumIndices, working.mNumIndices);
    if (cutoff > 1.f && !hadNormals)
    {
        mNormals = nullptr;
    }
    if (!hadTexCoords)
    {
        mTexCoords = nullptr;
    }
}

void ZyVolumeFace::remap()
{
    if (mNumVertices <= 0 || mNumIndices <= 0 || !mNormals || !mTexCoords)
    {
        return;
    }
    if (!zyTriangleIndicesUsable(mIndices, std::size_t(mNumIndices), std::size_t(mNumVertices)))
    {
        return;
    }
    destroyOctree();
    std::vector<unsigned int> indices(mIndices, mIndices + mNumIndices);
    std::vector<unsigned int> table(std::size_t(std::max(mNumIndices, mNumVertices)), 0);
    const meshopt_Stream streams[] = {{mPositions, sizeof(ZyVector4a), sizeof(ZyVector4a)},
                                      {mNormals, sizeof(ZyVector4a), sizeof(ZyVector4a)},
                                      {mTexCoords, sizeof(ZyVector2), sizeof(ZyVector2)}};
    const std::size_t unique = meshopt_generateVertexRemapMulti(table.data(), indices.data(), indices.size(),
                                                                std::size_t(mNumVertices), streams, 3);
    ZyVector4a* block = allocVertexBlock(static_cast<std::int32_t>(unique));
    auto* newIndices = static_cast<std::uint16_t*>(std::aligned_alloc(16, roundUp16(2 * std::size_t(mNumIndices))));
    if (!block || !newIndices || unique == 0)
    {
        std::free(block);
        std::free(newIndices);
        return;
    }
    ZyVector4a* normals = block + unique;
    ZyVector2* texCoords = reinterpret_cast<ZyVector2*>(block + 2 * unique);
    for (std::int32_t i = 0; i < mNumIndices; ++i)
    {
        newIndices[i] = static_cast<std::uint16_t>(table[indices[std::size_t(i)]]);
    }
    for (std::int32_t v = 0; v < mNumVertices; ++v)
    {
        const unsigned int d = table[std::size_t(v)];
        if (d < unique)
        {
            block[d] = mPositions[v];
            normals[d] = mNormals[v];
            texCoords[d] = mTexCoords[v];
        }
    }
    const std::int32_t count = mNumIndices;
    std::free(mIndices);
    std::free(mPositions);
    std::free(mTangents);
    mTangents = nullptr;
    mIndices = newIndices;
    mIndexCapacity = static_cast<std::int32_t>(roundUp16(2 * std::size_t(count)) / 2);
    mNumIndices = count;
    mPositions = block;
    mNormals = normals;
    mTexCoords = texCoords;
    mNumVertices = mNumAllocatedVertices = static_cast<std::int32_t>(unique);
}
