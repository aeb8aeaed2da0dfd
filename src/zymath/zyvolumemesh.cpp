// Mesh volume faces: decoding a level-of-detail block of a mesh asset into faces, tangents, and
// the welding and vertex-cache ordering every decoded face goes through.
#include "zyerror.h"
#include "zysd.h"
#include "zytangentspace.h"
#include "zytriangleindices.h"
#include "zyuziphelper.h"
#include "zyvolume.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
std::uint16_t readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

float unitFromU16(std::uint16_t q) { return static_cast<float>(q) / 65535.f; }

/// The adapter that presents each triangle corner of a face to the tangent generator; its
/// arrays hold one entry per index.
class MikktData : public ZyTangentSpaceMesh
{
public:
    /// Throws std::bad_alloc when the arrays cannot be had.
    explicit MikktData(const ZyVolumeFace& face) : mFace(face)
    {
        const std::size_t count = static_cast<std::size_t>(face.mNumIndices);
        p.resize(count);
        n.resize(count);
        tc.resize(count);
        t.resize(count);
        if (face.mWeights)
        {
            w.resize(count);
        }
        const ZyVector3& scale = face.mNormalizedScale;
        const ZyVector3 invScale(1.f / scale.mV[0], 1.f / scale.mV[1], 1.f / scale.mV[2]);
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::uint16_t k = face.mIndices[i];
            const ZyVector4a& pos = face.mPositions[k];
            p[i].set(pos[0] * scale.mV[0], pos[1] * scale.mV[1], pos[2] * scale.mV[2]);
            const ZyVector4a& nrm = face.mNormals[k];
            ZyVector3 nn(nrm[0] * invScale.mV[0], nrm[1] * invScale.mV[1], nrm[2] * invScale.mV[2]);
            if (nn.length() > 0.0000001f)
            {
                nn.normalize();
            }
            else
            {
                nn.clear();
            }
            n[i] = nn;
            tc[i] = face.mTexCoords[k];
            if (face.mWeights)
            {
                face.mWeights[k].store4(w[i].data());
            }
        }
    }

    int getNumFaces() const override { return mFace.mNumIndices / 3; }
    void getPosition(float out[3], int face, int corner) const override { copy3(out, p[at(face, corner)]); }
    void getNormal(float out[3], int face, int corner) const override { copy3(out, n[at(face, corner)]); }
    void getTexCoord(float out[2], int face, int corner) const override
    {
        out[0] = tc[at(face, corner)].mV[0];
        out[1] = tc[at(face, corner)].mV[1];
    }
    void setTangent(const float tangent[3], float sign, int face, int corner) override
    {
        t[at(face, corner)] = {tangent[0], tangent[1], tangent[2], sign};
    }

    std::vector<ZyVector3> p;
    std::vector<ZyVector3> n;
    std::vector<ZyVector2> tc;
    std::vector<std::array<float, 4>> w;
    std::vector<std::array<float, 4>> t;

private:
    static std::size_t at(int face, int corner) { return static_cast<std::size_t>(face) * 3 + corner; }
    static void copy3(float* out, const ZyVector3& v)
    {
        out[0] = v.mV[0];
        out[1] = v.mV[1];
        out[2] = v.mV[2];
    }
    const ZyVolumeFace& mFace;
};
} // namespace

void ZyCalculateTangentArray(std::uint32_t vertexCount, const ZyVector4a* vertex, const ZyVector4a* normal,
                             const ZyVector2* texcoord, std::uint32_t triangleCount, const std::uint16_t* indexArray,
                             ZyVector4a* tangent)
{
    std::vector<ZyVector4a> tan1(vertexCount, ZY_V4A_ZERO);
    std::vector<ZyVector4a> tan2(vertexCount, ZY_V4A_ZERO);
    for (std::uint32_t a = 0; a < triangleCount; ++a)
    {
        const std::uint16_t i1 = indexArray[3 * a];
        const std::uint16_t i2 = indexArray[3 * a + 1];
        const std::uint16_t i3 = indexArray[3 * a + 2];
        const ZyVector4a e1 = vertex[i2] - vertex[i1];
        const ZyVector4a e2 = vertex[i3] - vertex[i1];
        const float s1 = texcoord[i2].mV[0] - texcoord[i1].mV[0];
        const float s2 = texcoord[i3].mV[0] - texcoord[i1].mV[0];
        const float t1 = texcoord[i2].mV[1] - texcoord[i1].mV[1];
        const float t2 = texcoord[i3].mV[1] - texcoord[i1].mV[1];
        const float d = s1 * t2 - s2 * t1;
        const float r = d * d > 1.1920929e-7f ? 1.f / d : (d > 0.f ? 1024.f : -1024.f);
        const ZyVector4a sdir((t2 * e1[0] - t1 * e2[0]) * r, (t2 * e1[1] - t1 * e2[1]) * r,
                              (t2 * e1[2] - t1 * e2[2]) * r);
        const ZyVector4a tdir((s1 * e2[0] - s2 * e1[0]) * r, (s1 * e2[1] - s2 * e1[1]) * r,
                              (s1 * e2[2] - s2 * e1[2]) * r);
        for (std::uint16_t i : {i1, i2, i3})
        {
            tan1[i].add(sdir);
            tan2[i].add(tdir);
        }
    }
    for (std::uint32_t a = 0; a < vertexCount; ++a)
    {
        const ZyVector4a& n = normal[a];
        const ZyVector4a& t = tan1[a];
        ZyVector4a tp = t - n * n.dot3(t);
        if (tp.getLengthSquared3() > 0.00001f)
        {
            tp.normalize3();
            ZyVector4a nxt;
            nxt.setCross3(n, t);
            tp.set(tp[0], tp[1], tp[2], nxt.dot3(tan2[a]) < 0.f ? -1.f : 1.f);
            tangent[a] = tp;
        }
        else
        {
            tangent[a].set(0.f, 0.f, 1.f, 1.f);
        }
    }
}

void ZyVolumeFace::createTangents()
{
    if (mTangents || !mNormals || !mTexCoords || mNumVertices <= 0)
    {
        return;
    }
    allocateTangents(mNumVertices);
    if (!mTangents)
    {
        return;
    }
    for (std::int32_t i = 0; i < mNumVertices; ++i)
    {
        mTangents[i].clear();
    }
    ZyCalculateTangentArray(static_cast<std::uint32_t>(mNumVertices), mPositions, mNormals, mTexCoords,
                            static_cast<std::uint32_t>(mNumIndices / 3), mIndices, mTangents);
    for (std::int32_t i = 0; i < mNumVertices; ++i)
    {
        mNormals[i].normalize3();
    }
}

void ZyVolume::genTangents(std::int32_t face)
{
    if (face >= 0 && face < getNumVolumeFaces())
    {
        mVolumeFaces[face].createTangents();
    }
}

bool ZyVolumeFace::cacheOptimize(bool withTangents)
{
    mOptimized = true;
    // The tangent pass reads vertices through the indices and the mesh library asserts on a list
    // it cannot take: a bad face is left as it is.
    if (mNumIndices > 0 &&
        !zyTriangleIndicesUsable(mIndices, std::size_t(mNumIndices), std::size_t(std::max(mNumVertices, 0))))
    {
        return false;
    }
    bool ok = true;
    if (withTangents && mNormals && mTexCoords && mNumIndices > 0)
    {
        std::vector<unsigned int> remap;
        std::size_t unique = 0;
        std::unique_ptr<MikktData> data;
        try
        {
            data = std::make_unique<MikktData>(*this);
            if (!zyGenTangentSpace(*data))
            {
                throw std::bad_alloc();
            }
            remap.resize(static_cast<std::size_t>(mNumIndices));
            std::vector<meshopt_Stream> streams = {
                {data->p.data(), sizeof(ZyVector3), sizeof(ZyVector3)},
                {data->n.data(), sizeof(ZyVector3), sizeof(ZyVector3)},
                {data->t.data(), 4 * sizeof(float), 4 * sizeof(float)},
                {data->tc.data(), sizeof(ZyVector2), sizeof(ZyVector2)},
            };
            if (mWeights)
            {
                streams.push_back({data->w.data(), 4 * sizeof(float), 4 * sizeof(float)});
            }
            unique = meshopt_generateVertexRemapMulti(remap.data(), nullptr, static_cast<std::size_t>(mNumIndices),
                                                      static_cast<std::size_t>(mNumIndices), streams.data(),
                                                      streams.size());
        }
        catch (const std::bad_alloc&)
        {
            // Mesh data comes from the network: a face too large for memory is refused, not
            // allowed to end the program.
            ZY_WARNS("ZyVOLUME") << "Out of memory while preparing tangents for " << mNumIndices
                                 << " corners; the face keeps its vertices without tangents" << ZY_ENDL;
            ok = false;
            data.reset();
        }

        if (data && unique > 0 && unique <= 65534)
        {
            const std::int32_t numIndices = mNumIndices;
            std::vector<std::uint16_t> indices(mIndices, mIndices + numIndices);
            ZyVector4a* oldWeights = mWeights;
            mWeights = nullptr;
            resizeVertices(static_cast<std::int32_t>(unique));
            if (mNumVertices != static_cast<std::int32_t>(unique))
            {
                std::free(oldWeights);
                ZY_WARNS("ZyVOLUME") << "Failed to allocate " << unique << " vertices" << ZY_ENDL;
                resizeIndices(0);
                return false;
            }
            if (oldWeights)
            {
                mWeights = static_cast<ZyVector4a*>(
                    std::aligned_alloc(64, std::max<std::size_t>(64, unique * sizeof(ZyVector4a))));
                std::free(oldWeights);
            }
            allocateTangents(mNumVertices);
            for (std::int32_t i = 0; i < numIndices; ++i)
            {
                unsigned int d = remap[static_cast<std::size_t>(i)];
                if (d >= static_cast<unsigned int>(mNumVertices))
                {
                    ZY_DEBUGS_ONCE("ZyVOLUME") << "Invalid destination index, substituting" << ZY_ENDL;
                    d = static_cast<unsigned int>(mNumVertices - 1);
                }
                mIndices[i] = static_cast<std::uint16_t>(d);
                const std::size_t c = static_cast<std::size_t>(i);
                mPositions[d].set(data->p[c].mV[0], data->p[c].mV[1], data->p[c].mV[2], 0.f);
                mNormals[d].set(data->n[c].mV[0], data->n[c].mV[1], data->n[c].mV[2], 0.f);
                mTexCoords[d] = data->tc[c];
                if (mTangents)
                {
                    mTangents[d].load4(data->t[c].data());
                }
                if (mWeights)
                {
                    mWeights[d].load4(data->w[c].data());
                }
            }
            (void)indices;
            const ZyVector3& s = mNormalizedScale;
            for (std::int32_t v = 0; v < mNumVertices; ++v)
            {
                mPositions[v].set(mPositions[v][0] / s.mV[0], mPositions[v][1] / s.mV[1], mPositions[v][2] / s.mV[2],
                                  0.f);
                mNormals[v].set(mNormals[v][0] * s.mV[0], mNormals[v][1] * s.mV[1], mNormals[v][2] * s.mV[2], 0.f);
                mNormals[v].normalize3();
                if (mTangents)
                {
                    const float w = mTangents[v][3];
                    mTangents[v].set(mTangents[v][0] * s.mV[0], mTangents[v][1] * s.mV[1],
                                     mTangents[v][2] * s.mV[2], 0.f);
                    mTangents[v].normalize3();
                    mTangents[v][3] = w;
                }
            }
        }
        else if (data && unique == 0)
        {
            ZY_WARNS_ONCE("ZyVOLUME") << "meshopt_generateVertexRemapMulti failed to process a model or model was invalid"
                                      << ZY_ENDL;
        }
        if (ok && !mTangents)
        {
            createTangents();
        }
    }

    if (mNumIndices > 0)
    {
        std::vector<unsigned int> src(mIndices, mIndices + mNumIndices);
        std::vector<unsigned int> dst(src.size());
        meshopt_optimizeVertexCache(dst.data(), src.data(), src.size(), static_cast<std::size_t>(mNumVertices));
        const std::int32_t count = mNumIndices;
        std::uint16_t* old = mIndices;
        mIndices = nullptr;
        mIndexCapacity = 0;
        resizeIndices(count);
        if (mIndices)
        {
            for (std::size_t i = 0; i < dst.size(); ++i)
            {
                mIndices[i] = static_cast<std::uint16_t>(dst[i]);
            }
        }
        std::free(old);
    }
    return ok;
}

bool ZyVolume::unpackVolumeFaces(std::istream& is, std::int32_t size)
{
    ZySD mdl;
    const auto result = ZyUZipHelper::unzip_zysd(mdl, is, size > 0 ? static_cast<std::size_t>(size) : 0);
    if (result != ZyUZipHelper::UNZIP_OK)
    {
        ZY_DEBUGS("MeshStreaming") << "Failed to unzip ZySD blob for LoD with code " << int(result)
                                   << " , will probably fetch from sim again." << ZY_ENDL;
        return false;
    }
    return unpackVolumeFacesInternal(mdl);
}

bool ZyVolume::unpackVolumeFaces(const std::uint8_t* in, std::int32_t size)
{
    ZySD mdl;
    const auto result = ZyUZipHelper::unzip_zysd(mdl, in, size > 0 ? static_cast<std::size_t>(size) : 0);
    if (result != ZyUZipHelper::UNZIP_OK)
    {
        ZY_DEBUGS("MeshStreaming") << "Failed to unzip ZySD blob for LoD with code " << int(result)
                                   << " , will probably fetch from sim again." << ZY_ENDL;
        return false;
    }
    return unpackVolumeFacesInternal(mdl);
}

namespace
{
/// Decodes a face's weight stream into v entries; false when the counts do not match.
bool decodeWeights(const std::vector<std::uint8_t>& stream, ZyVector4a* weights, std::int32_t v)
{
    std::size_t at = 0;
    std::int32_t written = 0;
    while (at < stream.size() && written < v)
    {
        float joint[4] = {0.f, 0.f, 0.f, 0.f};
        float weight[4] = {0.f, 0.f, 0.f, 0.f};
        int count = 0;
        while (count < 4 && at < stream.size())
        {
            const std::uint8_t j = stream[at++];
            if (j == 0xff || at >= stream.size())
            {
                break;
            }
            if (at + 2 > stream.size())
            {
                // A joint without its weight: the stream is cut short.
                at = stream.size() + 1;
                break;
            }
            const float w = std::clamp(unitFromU16(readU16(&stream[at])), 0.001f, 0.999f);
            at += 2;
            joint[count] = j;
            weight[count] = w;
            ++count;
        }
        if (!(weight[0] + weight[1] + weight[2] + weight[3] > 0.f))
        {
            weight[0] = 0.999f;
        }
        weights[written++].set(joint[0] + weight[0], joint[1] + weight[1], joint[2] + weight[2],
                               joint[3] + weight[3]);
    }
    // Vertices the stream does not reach are bound fully to joint 0.
    for (std::int32_t i = written; i < v; ++i)
    {
        weights[i].set(0.999f, 0.f, 0.f, 0.f);
    }
    return written == v && at == stream.size();
}
} // namespace

bool ZyVolume::unpackVolumeFacesInternal(const ZySD& mdl)
{
    const std::size_t numFaces = mdl.size();
    if (numFaces == 0)
    {
        ZY_WARNS() << "found no faces!" << ZY_ENDL;
        return false;
    }
    mVolumeFaces.resize(numFaces);
    const std::uint8_t sculptType = mParams.getSculptType();
    const bool mirror = (sculptType & ZY_SCULPT_FLAG_MIRROR) != 0;
    const bool invert = (sculptType & ZY_SCULPT_FLAG_INVERT) != 0;

    for (std::size_t i = 0; i < numFaces; ++i)
    {
        ZyVolumeFace& face = mVolumeFaces[i];
        const ZySD& m = mdl[static_cast<int>(i)];
        face.destroyOctree();
        if (m.has("NoGeometry"))
        {
            face.resizeIndices(3);
            if (face.mIndices)
            {
                face.mIndices[0] = face.mIndices[1] = face.mIndices[2] = 0;
            }
            face.resizeVertices(1);
            if (face.mPositions)
            {
                face.mPositions[0].clear();
                face.mNormals[0].clear();
                face.mTexCoords[0].set(0.f, 0.f);
            }
            continue;
        }

        const std::vector<std::uint8_t> idx = m["TriangleList"].asBinary();
        const std::int32_t count = static_cast<std::int32_t>(idx.size() / 2);
        const std::int32_t count3 = count / 3 * 3;
        if (count != count3)
        {
            ZY_WARNS() << "Incomplete triangle discarded from face! Indices count " << count
                       << " was not divisible by 3. face index: " << i << " Total: " << numFaces << ZY_ENDL;
        }
        face.resizeIndices(count3);
        if (count3 > 0 && !face.mIndices)
        {
            ZY_WARNS() << "Failed to allocate " << count3 << " indices for face index: " << i << " Total: " << numFaces
                       << ZY_ENDL;
            continue;
        }
        if (count3 == 0)
        {
            ZY_WARNS() << "Empty face present! Face index: " << i << " Total: " << numFaces << ZY_ENDL;
            continue;
        }
        for (std::int32_t k = 0; k < count3; ++k)
        {
            face.mIndices[k] = readU16(&idx[2 * static_cast<std::size_t>(k)]);
        }

        const std::vector<std::uint8_t> pos = m["Position"].asBinary();
        const std::vector<std::uint8_t> norm = m["Normal"].asBinary();
        const std::vector<std::uint8_t> tc = m["TexCoord0"].asBinary();
        const std::int32_t numVerts = static_cast<std::int32_t>(pos.size() / 6);

        // Mesh data comes from the network: every index must name a vertex and every attribute
        // given must cover every vertex, or the face is refused.
        bool sound = numVerts <= 65536;
        for (std::int32_t k = 0; sound && k < count3; ++k)
        {
            sound = face.mIndices[k] < numVerts;
        }
        const std::size_t needed = static_cast<std::size_t>(numVerts) * 6;
        if (sound && ((!norm.empty() && norm.size() < needed) ||
                      (!tc.empty() && tc.size() < static_cast<std::size_t>(numVerts) * 4)))
        {
            sound = false;
        }
        if (!sound)
        {
            ZY_WARNS() << "Refusing face index: " << i << " Total: " << numFaces
                       << ": its indices or attributes do not match its " << numVerts << " vertices" << ZY_ENDL;
            face.resizeIndices(0);
            face.resizeVertices(0);
            std::free(face.mWeights);
            face.mWeights = nullptr;
            continue;
        }

        face.resizeVertices(numVerts);
        if (numVerts > 0 && !face.mPositions)
        {
            ZY_WARNS() << "Failed to allocate " << numVerts << " vertices for face index: " << i
                       << " Total: " << numFaces << ZY_ENDL;
            face.resizeIndices(0);
            continue;
        }

        ZyVector3 minPos(m["PositionDomain"]["Min"]);
        ZyVector3 maxPos(m["PositionDomain"]["Max"]);
        ZyVector2 minTc(m["TexCoord0Domain"]["Min"]);
        ZyVector2 maxTc(m["TexCoord0Domain"]["Max"]);
        face.mNormalizedScale =
            m.has("NormalizedScale") ? ZyVector3(m["NormalizedScale"]) : ZyVector3(1.f, 1.f, 1.f);

        const ZyVector3 posRange = maxPos - minPos;
        const ZyVector2 tcRange = maxTc - minTc;
        for (std::int32_t k = 0; k < numVerts; ++k)
        {
            const std::uint8_t* q = &pos[6 * static_cast<std::size_t>(k)];
            face.mPositions[k].set(minPos.mV[0] + unitFromU16(readU16(q)) * posRange.mV[0],
                                   minPos.mV[1] + unitFromU16(readU16(q + 2)) * posRange.mV[1],
                                   minPos.mV[2] + unitFromU16(readU16(q + 4)) * posRange.mV[2], 0.f);
            if (!norm.empty())
            {
                const std::uint8_t* nq = &norm[6 * static_cast<std::size_t>(k)];
                face.mNormals[k].set(unitFromU16(readU16(nq)) * 2.f - 1.f, unitFromU16(readU16(nq + 2)) * 2.f - 1.f,
                                     unitFromU16(readU16(nq + 4)) * 2.f - 1.f, 0.f);
            }
            else
            {
                face.mNormals[k].clear();
            }
            if (!tc.empty())
            {
                const std::uint8_t* tq = &tc[4 * static_cast<std::size_t>(k)];
                face.mTexCoords[k].set(minTc.mV[0] + unitFromU16(readU16(tq)) * tcRange.mV[0],
                                       minTc.mV[1] + unitFromU16(readU16(tq + 2)) * tcRange.mV[1]);
            }
            else
            {
                face.mTexCoords[k].set(0.f, 0.f);
            }
        }

        std::free(face.mWeights);
        face.mWeights = nullptr;
        if (m.has("Weights"))
        {
            face.mWeights = static_cast<ZyVector4a*>(
                std::aligned_alloc(64, std::max<std::size_t>(64, static_cast<std::size_t>(numVerts) * 16)));
            if (!face.mWeights)
            {
                ZY_WARNS() << "Failed to allocate " << numVerts << " weights for face index: " << i
                           << " Total: " << numFaces << ZY_ENDL;
                face.resizeIndices(0);
                face.resizeVertices(0);
                continue;
            }
            if (!decodeWeights(m["Weights"].asBinary(), face.mWeights, numVerts))
            {
                ZY_WARNS() << "Vertex weight count does not match vertex count!" << ZY_ENDL;
            }
        }

        if (mirror)
        {
            for (std::int32_t k = 0; k < numVerts; ++k)
            {
                face.mPositions[k].mul(-1.f);
                face.mNormals[k].mul(-1.f);
            }
        }
        if (invert)
        {
            for (std::int32_t k = 0; k < numVerts; ++k)
            {
                face.mNormals[k].mul(-1.f);
            }
        }
        if (mirror != invert)
        {
            for (std::int32_t k = 0; k + 2 < count3; k += 3)
            {
                std::swap(face.mIndices[k + 1], face.mIndices[k + 2]);
            }
        }

        if (numVerts > 2)
        {
            face.mExtents[0] = face.mPositions[0];
            face.mExtents[1] = face.mPositions[0];
            face.mTexCoordExtents[0] = face.mTexCoords[0];
            face.mTexCoordExtents[1] = face.mTexCoords[0];
            for (std::int32_t k = 1; k < numVerts; ++k)
            {
                face.mExtents[0].setMin(face.mExtents[0], face.mPositions[k]);
                face.mExtents[1].setMax(face.mExtents[1], face.mPositions[k]);
                for (int c = 0; c < 2; ++c)
                {
                    face.mTexCoordExtents[0].mV[c] = std::min(face.mTexCoordExtents[0].mV[c], face.mTexCoords[k].mV[c]);
                    face.mTexCoordExtents[1].mV[c] = std::max(face.mTexCoordExtents[1].mV[c], face.mTexCoords[k].mV[c]);
                }
            }
        }
        else
        {
            face.mExtents[0].splatSelf(-0.005f);
            face.mExtents[1].splatSelf(0.005f);
        }
        face.mCenter->setAdd(face.mExtents[0], face.mExtents[1]);
        face.mCenter->mul(0.5f);
    }

    for (ZyVolumeFace& face : mVolumeFaces)
    {
        (void)face.cacheOptimize(true);
    }
    mSculptLevel = 0;
    return true;
}
