// Tests of welding face vertices and of building faces vertex by vertex.
#include "zyerror.h"
#include "zyvolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
/// A face of two triangles whose second copy of vertex 0 differs as the case says.
void twoTriangles(ZyVolumeFace& face, const ZyVector4a& moved, const ZyVector4a& normal)
{
    const ZyVector4a up(0.f, 0.f, 1.f);
    face.pushVertex(ZyVector4a(0.f, 0.f, 0.f), up, ZyVector2(0.f, 0.f));
    face.pushVertex(ZyVector4a(1.f, 0.f, 0.f), up, ZyVector2(1.f, 0.f));
    face.pushVertex(ZyVector4a(0.f, 1.f, 0.f), up, ZyVector2(0.f, 1.f));
    face.pushVertex(moved, normal, ZyVector2(0.f, 0.f));
    face.pushVertex(ZyVector4a(1.f, 1.f, 0.f), up, ZyVector2(1.f, 1.f));
    face.resizeIndices(6);
    const std::uint16_t idx[6] = {0, 1, 2, 3, 4, 2};
    std::copy(idx, idx + 6, face.mIndices);
    face.mExtents[0].set(0.f, 0.f, 0.f);
    face.mExtents[1].set(1.f, 1.f, 0.f);
}
} // namespace

TEST(ZyVolumeFace, PushVertexGrowsTheBlock)
{
    ZyVolumeFace face;
    const std::int32_t expected[] = {2, 2, 6, 6, 6, 6, 14};
    for (int i = 0; i < 7; ++i)
    {
        face.pushVertex(ZyVector4a(float(i), 0.f, 0.f), ZyVector4a(0.f, 0.f, 1.f), ZyVector2(float(i), 0.f));
        EXPECT_EQ(face.mNumAllocatedVertices, expected[i]) << i;
    }
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(face.mPositions[i][0], float(i));
        EXPECT_EQ(face.mTexCoords[i].mV[0], float(i));
        EXPECT_EQ(face.mNormals[i][2], 1.f);
    }
}

TEST(ZyVolumeFace, OptimizeWeldsByCutoff)
{
    const float c10 = std::cos(10.f * 3.14159265f / 180.f);
    struct Case
    {
        const char* name;
        ZyVector4a moved, normal;
        float cutoff;
        std::int32_t vertices;
    } cases[] = {
        {"near position", ZyVector4a(0.000005f, 0.f, 0.f), ZyVector4a(0.f, 0.f, 1.f), 2.f, 4},
        {"normal off by 0.0001", ZyVector4a(0.f, 0.f, 0.f), ZyVector4a(0.f, 0.0001f, 1.f), 2.f, 5},
        {"ten degrees under 0.9", ZyVector4a(0.f, 0.f, 0.f), ZyVector4a(0.f, std::sin(10.f * 3.14159265f / 180.f), c10),
         0.9f, 4},
        {"far position", ZyVector4a(0.5f, 0.f, 0.f), ZyVector4a(0.f, 0.f, 1.f), 2.f, 5},
    };
    for (const Case& c : cases)
    {
        ZyVolumeFace face;
        twoTriangles(face, c.moved, c.normal);
        face.optimize(c.cutoff);
        EXPECT_EQ(face.mNumVertices, c.vertices) << c.name;
        ASSERT_EQ(face.mNumIndices, 6) << c.name;
        for (int i = 0; i < 6; ++i)
            ASSERT_LT(face.mIndices[i], face.mNumVertices) << c.name;
        EXPECT_EQ(face.mIndices[3] == face.mIndices[0], c.vertices == 4) << c.name;
    }
}

TEST(ZyVolumeFace, RemapWeldsExactDuplicatesAndLegacyFill)
{
    std::vector<ZyVolumeFace::VertexData> vertices(4);
    const float xs[4] = {0.f, 1.f, 0.f, 0.f};
    const float ys[4] = {0.f, 0.f, 1.f, 0.f};
    for (int i = 0; i < 4; ++i)
    {
        vertices[std::size_t(i)].setPosition(ZyVector4a(xs[i], ys[i], 0.f));
        vertices[std::size_t(i)].setNormal(ZyVector4a(0.f, 0.f, 1.f));
        vertices[std::size_t(i)].mTexCoord.set(xs[i], ys[i]);
    }
    ZyVolumeFace face;
    face.fillFromLegacyData(vertices, {0, 1, 2, 3, 1, 2});
    ASSERT_EQ(face.mNumVertices, 4);
    EXPECT_EQ(face.mPositions[1][0], 1.f);
    face.remap();
    EXPECT_EQ(face.mNumVertices, 3);
    EXPECT_EQ(face.mIndices[3], face.mIndices[0]);
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(face.mIndices[i], 3);
}

TEST(ZyVolumeFace, RemapAndCacheOptimizeRefuseBrokenIndexLists)
{
    // Such lists come from files and peers; the mesh library would assert on them.
    struct Case
    {
        const char* name;
        std::vector<std::uint16_t> indices;
        const char* warning;
    } cases[] = {
        {"corners not whole triangles", {0, 1, 2, 3, 4}, "not whole triangles"},
        {"index past the vertices", {0, 1, 2, 3, 4, 5}, "go beyond its 5 vertices"},
    };
    const ZyVector4a up(0.f, 0.f, 1.f);
    for (const Case& c : cases)
    {
        for (const bool cache : {false, true})
        {
            ZyVolumeFace face;
            twoTriangles(face, ZyVector4a(0.f, 0.f, 0.f), up);
            face.resizeIndices(std::int32_t(c.indices.size()));
            std::copy(c.indices.begin(), c.indices.end(), face.mIndices);
            std::vector<std::string> warnings;
            ZyError::addGenericRecorder([&](ZyError::ELevel level, const std::string& line) {
                if (level == ZyError::LEVEL_WARN)
                    warnings.push_back(line);
            });
            if (cache)
                EXPECT_FALSE(face.cacheOptimize(true)) << c.name;
            else
                face.remap();
            ZyError::resetConfiguration();
            EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                    [&](const std::string& l) { return l.find(c.warning) != std::string::npos; }))
                << c.name << (cache ? " (cacheOptimize)" : " (remap)");
            // The face is left as it was.
            EXPECT_EQ(face.mNumVertices, 5) << c.name;
            ASSERT_EQ(face.mNumIndices, std::int32_t(c.indices.size())) << c.name;
            EXPECT_TRUE(std::equal(c.indices.begin(), c.indices.end(), face.mIndices)) << c.name;
            EXPECT_EQ(face.mTangents, nullptr) << c.name;
        }
    }
}
