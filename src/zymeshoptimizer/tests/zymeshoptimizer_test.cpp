// Vertex welding: which vertices share an entry, and how index and vertex buffers follow.
#include "zymeshoptimizer.h"

#include "zyvector2.h"
#include "zyvector4a.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct Vertex
{
    float px, py, pz;
    float nz;
    float u;
};

struct WeldCase
{
    std::string what;
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices; // empty: no index buffer
    std::vector<std::uint32_t> expectedRemap;
    std::size_t expectedUnique;
};

void split(const std::vector<Vertex>& vertices, std::vector<ZyVector4a>& pos, std::vector<ZyVector4a>& nrm,
           std::vector<ZyVector2>& uv)
{
    for (const Vertex& v : vertices)
    {
        pos.emplace_back(v.px, v.py, v.pz, 1.f);
        nrm.emplace_back(0.f, 0.f, v.nz, 0.f);
        uv.emplace_back(v.u, 0.5f);
    }
}
} // namespace

TEST(ZyMeshOptimizer, VerticesShareAnEntryOnlyWhenPositionNormalAndTexCoordAllMatch)
{
    const std::uint32_t unused = ~0u;
    const WeldCase cases[] = {
        {"all distinct", {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}}, {0, 1, 2}, {0, 1, 2}, 3},
        {"exact duplicate", {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 0, 0, 1, 0}}, {0, 1, 2}, {0, 1, 0}, 2},
        {"same position, other normal", {{0, 0, 0, 1, 0}, {0, 0, 0, -1, 0}, {1, 1, 1, 1, 0}}, {0, 1, 2}, {0, 1, 2}, 3},
        {"same position and normal, other uv", {{0, 0, 0, 1, 0}, {0, 0, 0, 1, 0.25f}, {1, 1, 1, 1, 0}}, {0, 1, 2},
         {0, 1, 2}, 3},
        {"no index buffer", {{2, 2, 2, 1, 1}, {2, 2, 2, 1, 1}, {3, 3, 3, 1, 1}}, {}, {0, 0, 1}, 2},
        {"unused vertex", {{0, 0, 0, 1, 0}, {5, 5, 5, 1, 0}, {1, 1, 1, 1, 0}}, {2, 0, 2}, {1, unused, 0}, 2},
        // Refused: the table keeps what it held.
        {"not whole triangles", {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}}, {0, 1}, {12345u, 12345u}, 0},
        {"index beyond the vertices", {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}}, {0, 1, 3},
         {12345u, 12345u, 12345u}, 0},
    };
    for (const WeldCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<ZyVector4a> pos, nrm;
        std::vector<ZyVector2> uv;
        split(c.vertices, pos, nrm, uv);
        std::vector<std::uint32_t> remap(c.vertices.size(), 12345u);
        const std::size_t unique = ZyMeshOptimizer::generateRemapMultiU16(
            remap.data(), c.indices.empty() ? nullptr : c.indices.data(), c.indices.size(), pos.data(), nrm.data(),
            uv.data(), c.vertices.size());
        EXPECT_EQ(c.expectedUnique, unique);
        EXPECT_EQ(c.expectedRemap, remap);
    }
}

TEST(ZyMeshOptimizer, BuffersFollowTheRemapTable)
{
    // A quad drawn as two triangles with its shared corners stored twice.
    const std::vector<Vertex> vertices = {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 1}, {1, 1, 0, 1, 2},
                                          {0, 0, 0, 1, 0}, {1, 1, 0, 1, 2}, {0, 1, 0, 1, 3}};
    const std::vector<std::uint16_t> indices = {0, 1, 2, 3, 4, 5};
    std::vector<ZyVector4a> pos, nrm;
    std::vector<ZyVector2> uv;
    split(vertices, pos, nrm, uv);

    std::vector<std::uint32_t> remap(vertices.size());
    const std::size_t unique = ZyMeshOptimizer::generateRemapMultiU16(
        remap.data(), indices.data(), indices.size(), pos.data(), nrm.data(), uv.data(), vertices.size());
    ASSERT_EQ(4u, unique);

    std::vector<std::uint16_t> newIndices(indices.size());
    ZyMeshOptimizer::remapIndexBufferU16(newIndices.data(), indices.data(), indices.size(), remap.data());
    EXPECT_EQ((std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}), newIndices);

    std::vector<ZyVector4a> newPos(unique), newNrm(unique);
    std::vector<ZyVector2> newUV(unique);
    ZyMeshOptimizer::remapPositionsBuffer(newPos.data(), pos.data(), vertices.size(), remap.data());
    ZyMeshOptimizer::remapNormalsBuffer(newNrm.data(), nrm.data(), vertices.size(), remap.data());
    ZyMeshOptimizer::remapUVBuffer(newUV.data(), uv.data(), vertices.size(), remap.data());
    // Every triangle corner reads the same vertex through the new buffers as through the old.
    for (std::size_t i = 0; i < indices.size(); ++i)
    {
        SCOPED_TRACE(i);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(pos[indices[i]][k], newPos[newIndices[i]][k]);
            EXPECT_EQ(nrm[indices[i]][k], newNrm[newIndices[i]][k]);
        }
        EXPECT_EQ(uv[indices[i]][0], newUV[newIndices[i]][0]);
        EXPECT_EQ(uv[indices[i]][1], newUV[newIndices[i]][1]);
    }

    // In place: the index buffer may be its own destination.
    std::vector<std::uint16_t> inPlace = indices;
    ZyMeshOptimizer::remapIndexBufferU16(inPlace.data(), inPlace.data(), inPlace.size(), remap.data());
    EXPECT_EQ(newIndices, inPlace);
}
