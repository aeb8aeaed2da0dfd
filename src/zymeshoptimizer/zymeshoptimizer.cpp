// Vertex welding for preview meshes over meshoptimizer.
#include "zymeshoptimizer.h"

#include "zyerror.h"
#include "zyvector2.h"
#include "zyvector4a.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <type_traits>

// The library's remap tables are unsigned int; ours are the same type on every platform we build.
static_assert(std::is_same_v<unsigned int, std::uint32_t>);

std::size_t ZyMeshOptimizer::generateRemapMultiU16(std::uint32_t* remap, const std::uint16_t* indices,
                                                   std::uint64_t indexCount, const ZyVector4a* positions,
                                                   const ZyVector4a* normals, const ZyVector2* texCoords,
                                                   std::uint64_t vertexCount)
{
    const meshopt_Stream streams[] = {{positions, sizeof(ZyVector4a), sizeof(ZyVector4a)},
                                      {normals, sizeof(ZyVector4a), sizeof(ZyVector4a)},
                                      {texCoords, sizeof(ZyVector2), sizeof(ZyVector2)}};
    // Without indices every vertex is used once, in order.
    const std::size_t count = indices ? std::size_t(indexCount) : std::size_t(vertexCount);
    // Mesh data comes from files and peers; the library asserts on what it cannot take, so
    // such a mesh is refused here.
    if (count % 3 != 0)
    {
        ZY_WARNS("ZyMeshOptimizer") << "Refusing a mesh of " << count << " corners, not whole triangles" << ZY_ENDL;
        return 0;
    }
    if (indices && std::any_of(indices, indices + count, [vertexCount](std::uint16_t i) { return i >= vertexCount; }))
    {
        ZY_WARNS("ZyMeshOptimizer") << "Refusing a mesh whose indices go beyond its " << vertexCount << " vertices"
                                    << ZY_ENDL;
        return 0;
    }
    
    return meshopt_generateVertexRemapMulti(remap, indices, count,
                                            std::size_t(vertexCount), streams, 3);
}

void ZyMeshOptimizer::remapIndexBufferU16(std::uint16_t* dest, const std::uint16_t* source, std::uint64_t indexCount,
                                          const std::uint32_t* remap)
{
    meshopt_remapIndexBuffer(dest, source, std::size_t(indexCount), remap);
}

void ZyMeshOptimizer::remapPositionsBuffer(ZyVector4a* dest, const ZyVector4a* source, std::uint64_t vertexCount,
                                           const std::uint32_t* remap)
{
    meshopt_remapVertexBuffer(dest, source, std::size_t(vertexCount), sizeof(ZyVector4a),
                              remap);
}

void ZyMeshOptimizer::remapNormalsBuffer(ZyVector4a* dest, const ZyVector4a* source, std::uint64_t vertexCount,
                                         const std::uint32_t* remap)
{
    meshopt_remapVertexBuffer(dest, source, std::size_t(vertexCount), sizeof(ZyVector4a),
                              remap);
}

void ZyMeshOptimizer::remapUVBuffer(ZyVector2* dest, const ZyVector2* source, std::uint64_t vertexCount,
                                    const std::uint32_t* remap)
{
    meshopt_remapVertexBuffer(dest, source, std::size_t(vertexCount), sizeof(ZyVector2),
                              remap);
}
