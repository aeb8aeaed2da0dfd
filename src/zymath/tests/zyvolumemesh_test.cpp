// Tests of mesh volume faces: decoding level-of-detail blocks, refusing unsound faces, weights,
// mirror and invert, tangents and the cache optimiser.
#include "zyerror.h"
#include "zypointer.h"
#include "zysd.h"
#include "zytangentspace.h"
#include "zyuziphelper.h"
#include "zyvolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
ZySD::Binary u16s(std::initializer_list<unsigned> values)
{
    ZySD::Binary out;
    for (unsigned v : values)
    {
        out.push_back(static_cast<std::uint8_t>(v & 0xff));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

ZySD domain(std::initializer_list<double> lo, std::initializer_list<double> hi)
{
    ZySD d;
    for (double v : lo)
        d["Min"].append(ZySD(v));
    for (double v : hi)
        d["Max"].append(ZySD(v));
    return d;
}

/// A face of three vertices: (0,0,0), (1,0,0) and (0,1,0) in the domain -1..1.
ZySD triangleFace()
{
    ZySD f;
    f["Position"] = u16s({32767, 32767, 32767, 65535, 32767, 32767, 32767, 65535, 32767});
    f["PositionDomain"] = domain({-1, -1, -1}, {1, 1, 1});
    f["Normal"] = u16s({32767, 32767, 65535, 32767, 32767, 65535, 32767, 32767, 65535});
    f["TexCoord0"] = u16s({0, 0, 65535, 0, 0, 65535});
    f["TexCoord0Domain"] = domain({0, 0}, {1, 1});
    f["TriangleList"] = u16s({0, 1, 2});
    return f;
}

std::vector<std::string> gWarnings;

struct Capture
{
    Capture()
    {
        gWarnings.clear();
        ZyError::addGenericRecorder([](ZyError::ELevel level, const std::string& line) {
            if (level == ZyError::LEVEL_WARN)
                gWarnings.push_back(line);
        });
    }
    ~Capture() { ZyError::resetConfiguration(); }
    bool saw(const std::string& text) const
    {
        return std::any_of(gWarnings.begin(), gWarnings.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

bool unpack(ZyVolume& volume, const ZySD& faces)
{
    const std::string block = zip_zysd(faces);
    return volume.unpackVolumeFaces(reinterpret_cast<const std::uint8_t*>(block.data()),
                                    static_cast<std::int32_t>(block.size()));
}

ZyVolumeParams meshParams(std::uint8_t flags = 0)
{
    ZyVolumeParams p;
    EXPECT_TRUE(p.setSculptID(ZyUUID("6c4c9f4e-7f6a-4a36-9a0b-0c1d2e3f4a5b"),
                              static_cast<std::uint8_t>(ZY_SCULPT_TYPE_MESH | flags)));
    return p;
}
} // namespace

TEST(ZyVolumeMesh, DecodesFacesAndPlaceholders)
{
    Capture capture;
    ZyPointer<ZyVolume> volume = new ZyVolume(meshParams(), 1.f);
    ZySD faces;
    faces.append(triangleFace());
    ZySD none;
    none["NoGeometry"] = true;
    faces.append(none);
    ZySD empty = triangleFace();
    empty["TriangleList"] = ZySD::Binary();
    faces.append(empty);
    ZySD incomplete = triangleFace();
    incomplete["TriangleList"] = u16s({0, 1, 2, 1});
    faces.append(incomplete);

    ASSERT_TRUE(unpack(*volume, faces));
    ASSERT_EQ(volume->getNumVolumeFaces(), 4);
    EXPECT_EQ(volume->getSculptLevel(), 0);

    const ZyVolumeFace& f = volume->getVolumeFace(0);
    ASSERT_EQ(f.mNumIndices, 3);
    std::vector<ZyVector3> positions;
    for (int k = 0; k < f.mNumVertices; ++k)
        positions.emplace_back(f.mPositions[k][0], f.mPositions[k][1], f.mPositions[k][2]);
    ASSERT_EQ(f.mNumVertices, 3);
    EXPECT_NEAR(f.mExtents[1][0], 1.f, 1e-6f);
    EXPECT_NEAR(f.mExtents[0][0], -0.0000153f, 1e-6f) << "32767 decodes just below the middle";
    ASSERT_NE(f.mTangents, nullptr) << "decoded faces get tangents";
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(f.mTangents[k][0], 1.f, 1e-4f);
        EXPECT_EQ(f.mTangents[k][3], 1.f);
    }
    EXPECT_TRUE(f.mOptimized);

    const ZyVolumeFace& placeholder = volume->getVolumeFace(1);
    EXPECT_EQ(placeholder.mNumVertices, 1);
    EXPECT_EQ(placeholder.mNumIndices, 3);
    EXPECT_EQ(placeholder.mPositions[0].getLength3(), 0.f);

    EXPECT_EQ(volume->getVolumeFace(2).mNumIndices, 0);
    EXPECT_TRUE(capture.saw("Empty face present! Face index: 2 Total: 4"));
    EXPECT_EQ(volume->getVolumeFace(3).mNumIndices, 3);
    EXPECT_TRUE(capture.saw("Incomplete triangle discarded from face! Indices count 4 was not divisible by 3. "
                            "face index: 3 Total: 4"));

    ZySD fewer;
    fewer.append(triangleFace());
    ASSERT_TRUE(unpack(*volume, fewer));
    EXPECT_EQ(volume->getNumVolumeFaces(), 1);
}

TEST(ZyVolumeMesh, RefusesBadBlocksAndUnsoundFaces)
{
    Capture capture;
    ZyPointer<ZyVolume> volume = new ZyVolume(meshParams(), 1.f);
    const std::uint8_t garbage[5] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(volume->unpackVolumeFaces(garbage, 5));
    EXPECT_FALSE(unpack(*volume, ZySD::emptyArray()));
    EXPECT_TRUE(capture.saw("found no faces!"));

    struct Case
    {
        const char* name;
        const char* key;
        ZySD::Binary value;
    } cases[] = {
        {"index past the vertices", "TriangleList", u16s({0, 1, 3})},
        {"short normals", "Normal", u16s({1, 2, 3})},
        {"short texture coordinates", "TexCoord0", u16s({1, 2, 3, 4})},
    };
    for (const Case& c : cases)
    {
        ZySD faces;
        ZySD bad = triangleFace();
        bad[c.key] = c.value;
        faces.append(bad);
        faces.append(triangleFace());
        ASSERT_TRUE(unpack(*volume, faces)) << c.name;
        EXPECT_EQ(volume->getVolumeFace(0).mNumIndices, 0) << c.name;
        EXPECT_EQ(volume->getVolumeFace(0).mNumVertices, 0) << c.name;
        EXPECT_EQ(volume->getVolumeFace(1).mNumIndices, 3) << c.name << ": the next face still decodes";
    }
    EXPECT_TRUE(capture.saw("Refusing face index: 0 Total: 2"));
}

TEST(ZyVolumeMesh, WeightStreams)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        float first[4];
        bool warns;
    } cases[] = {
        {{0x03, 0xff, 0xff, 0xff, 0xff, 0xff}, {3.999f, 0.f, 0.f, 0.f}, false},
        {{0xff, 0xff, 0xff}, {0.999f, 0.f, 0.f, 0.f}, false},
        {{1, 0, 0x80, 2, 0, 0x80, 3, 0, 0x80, 4, 0, 0x80, 0xff, 0xff},
         {1.50001f, 2.50001f, 3.50001f, 4.50001f},
         false},
        {{0x03, 0xff, 0xff}, {3.999f, 0.f, 0.f, 0.f}, true},
    };
    for (const Case& c : cases)
    {
        Capture capture;
        ZyPointer<ZyVolume> volume = new ZyVolume(meshParams(), 1.f);
        ZySD faces;
        ZySD f = triangleFace();
        f["Weights"] = ZySD::Binary(c.bytes);
        faces.append(f);
        ASSERT_TRUE(unpack(*volume, faces));
        const ZyVolumeFace& face = volume->getVolumeFace(0);
        ASSERT_NE(face.mWeights, nullptr);
        // The optimiser may reorder vertices: find the one at the origin.
        int origin = -1;
        for (int k = 0; k < face.mNumVertices; ++k)
            if (face.mPositions[k].getLength3() < 1e-3f)
                origin = k;
        ASSERT_GE(origin, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(face.mWeights[origin][i], c.first[i], 1e-4f) << i;
        EXPECT_EQ(capture.saw("Vertex weight count does not match vertex count!"), c.warns);
    }
}

TEST(ZyVolumeMesh, MirrorAndInvert)
{
    struct Case
    {
        std::uint8_t flags;
        float positionSign, normalSign;
        bool reversed;
    } cases[] = {{0, 1.f, 1.f, false},
                 {ZY_SCULPT_FLAG_MIRROR, -1.f, -1.f, true},
                 {ZY_SCULPT_FLAG_INVERT, 1.f, -1.f, true},
                 {ZY_SCULPT_FLAG_MIRROR | ZY_SCULPT_FLAG_INVERT, -1.f, 1.f, false}};
    for (const Case& c : cases)
    {
        ZyPointer<ZyVolume> volume = new ZyVolume(meshParams(c.flags), 1.f);
        ZySD faces;
        faces.append(triangleFace());
        ASSERT_TRUE(unpack(*volume, faces));
        const ZyVolumeFace& f = volume->getVolumeFace(0);
        float maxX = 0.f;
        for (int k = 0; k < f.mNumVertices; ++k)
        {
            if (std::fabs(f.mPositions[k][0]) > std::fabs(maxX))
                maxX = f.mPositions[k][0];
            EXPECT_NEAR(f.mNormals[k][2], c.normalSign, 1e-3f) << int(c.flags);
        }
        EXPECT_NEAR(maxX, c.positionSign, 1e-4f) << int(c.flags);
        // Negating every position keeps the winding's normal; only the index swap turns it.
        ZyVector4a n;
        n.setCross3(f.mPositions[f.mIndices[1]] - f.mPositions[f.mIndices[0]],
                    f.mPositions[f.mIndices[2]] - f.mPositions[f.mIndices[0]]);
        EXPECT_EQ(n[2] < 0.f, c.reversed) << int(c.flags);
    }
}

TEST(ZyVolumeMesh, TwoVertexFaceGetsTinyExtents)
{
    ZyPointer<ZyVolume> volume = new ZyVolume(meshParams(), 1.f);
    ZySD f = triangleFace();
    f["Position"] = u16s({0, 0, 0, 65535, 65535, 65535});
    f["Normal"] = ZySD::Binary();
    f["TexCoord0"] = ZySD::Binary();
    f["TriangleList"] = u16s({0, 1, 1});
    ZySD faces;
    faces.append(f);
    ASSERT_TRUE(unpack(*volume, faces));
    EXPECT_EQ(volume->getVolumeFace(0).mExtents[0][0], -0.005f);
    EXPECT_EQ(volume->getVolumeFace(0).mExtents[1][3], 0.005f);
}

namespace
{
/// A flat grid of quads in the xy plane with texture coordinates u = su * x, v = y.
class Grid : public ZyTangentSpaceMesh
{
public:
    explicit Grid(float su) : mSu(su) {}
    int getNumFaces() const override { return 2; }
    void getPosition(float out[3], int face, int corner) const override
    {
        static const float P[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
        out[0] = P[face][corner][0];
        out[1] = P[face][corner][1];
        out[2] = 0.f;
    }
    void getNormal(float out[3], int, int) const override
    {
        out[0] = 0.f;
        out[1] = 0.f;
        out[2] = 1.f;
    }
    void getTexCoord(float out[2], int face, int corner) const override
    {
        float p[3];
        getPosition(p, face, corner);
        out[0] = mSu * p[0];
        out[1] = p[1];
    }
    void setTangent(const float t[3], float sign, int face, int corner) override
    {
        for (int i = 0; i < 3; ++i)
            tangents[face * 3 + corner][i] = t[i];
        tangents[face * 3 + corner][3] = sign;
    }
    float tangents[6][4] = {};

private:
    float mSu;
};
} // namespace

TEST(ZyTangentSpace, KnownPlanarTangents)
{
    struct Case
    {
        float su;
        float tx, sign;
    } cases[] = {{1.f, 1.f, 1.f}, {-1.f, -1.f, -1.f}, {3.f, 1.f, 1.f}};
    for (const Case& c : cases)
    {
        Grid grid(c.su);
        ASSERT_TRUE(zyGenTangentSpace(grid));
        for (const auto& t : grid.tangents)
        {
            EXPECT_NEAR(t[0], c.tx, 1e-5f) << c.su;
            EXPECT_NEAR(t[1], 0.f, 1e-5f) << c.su;
            EXPECT_NEAR(t[2], 0.f, 1e-5f) << c.su;
            EXPECT_EQ(t[3], c.sign) << c.su;
        }
    }
}

TEST(ZyCalculateTangentArray, DegenerateTextureAndParallelTangent)
{
    const ZyVector4a pos[3] = {ZyVector4a(0, 0, 0), ZyVector4a(1, 0, 0), ZyVector4a(0, 1, 0)};
    const ZyVector4a flat[3] = {ZyVector4a(0, 0, 1), ZyVector4a(0, 0, 1), ZyVector4a(0, 0, 1)};
    const ZyVector4a along[3] = {ZyVector4a(1, 0, 0), ZyVector4a(1, 0, 0), ZyVector4a(1, 0, 0)};
    const ZyVector2 sameUv[3] = {ZyVector2(0.5f, 0.5f), ZyVector2(0.5f, 0.5f), ZyVector2(0.5f, 0.5f)};
    const ZyVector2 uv[3] = {ZyVector2(0, 0), ZyVector2(1, 0), ZyVector2(0, 1)};
    const std::uint16_t idx[3] = {0, 1, 2};
    ZyVector4a out[3];
    ZyCalculateTangentArray(3, pos, flat, sameUv, 1, idx, out);
    for (const ZyVector4a& t : out)
        EXPECT_TRUE(t.isFinite3());
    ZyCalculateTangentArray(3, pos, along, uv, 1, idx, out);
    for (const ZyVector4a& t : out)
        EXPECT_TRUE(t.equals4(ZyVector4a(0.f, 0.f, 1.f, 1.f)));
    ZyCalculateTangentArray(3, pos, flat, uv, 1, idx, out);
    EXPECT_TRUE(out[0].equals4(ZyVector4a(1.f, 0.f, 0.f, 1.f), 1e-6f));
}

TEST(ZyVolumeFace, CacheOptimizeWithoutTangentsOnlyReorders)
{
    ZyPointer<ZyVolume> sphere;
    ZyVolumeParams p;
    ASSERT_TRUE(p.setType(0x05, 0x20));
    sphere = new ZyVolume(p, 4.f);
    ZyVolumeFace& face = sphere->getVolumeFace(0);
    std::vector<std::uint16_t> before(face.mIndices, face.mIndices + face.mNumIndices);
    const std::int32_t vertices = face.mNumVertices;
    EXPECT_TRUE(face.cacheOptimize(false));
    EXPECT_EQ(face.mTangents, nullptr);
    EXPECT_EQ(face.mNumVertices, vertices);
    std::vector<std::uint16_t> after(face.mIndices, face.mIndices + face.mNumIndices);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}
