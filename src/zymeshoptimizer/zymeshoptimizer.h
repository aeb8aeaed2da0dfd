// Vertex welding for preview meshes: finds the vertices equal in position, normal and texture
// coordinate, and moves index and vertex buffers onto the shared vertices, over meshoptimizer.
//   std::vector<std::uint32_t> remap(count);
//   const std::size_t unique = ZyMeshOptimizer::generateRemapMultiU16(remap.data(), idx, n, pos, nrm, uv, count);
#pragma once

#include <cstddef>
#include <cstdint>

class ZyVector2;
class ZyVector4a;

class ZyMeshOptimizer
{
public:
    ZyMeshOptimizer() = delete;

    /// Fills `remap` (one entry per vertex: old vertex -> new vertex) so that vertices equal in
    /// position, normal and texture coordinate share an entry; returns the number of unique
    /// vertices. `indices` may be null, meaning every vertex in order. Vertices no index uses map
    /// to ~0u. A mesh that is not whole triangles, or whose indices name missing vertices, is
    /// refused with a warning: 0 is returned and `remap` is left alone.
    static std::size_t generateRemapMultiU16(std::uint32_t* remap, const std::uint16_t* indices,
                                             std::uint64_t indexCount, const ZyVector4a* positions,
                                             const ZyVector4a* normals, const ZyVector2* texCoords,
                                             std::uint64_t vertexCount);

    /// Writes every source index mapped through `remap` (source and destination may be the same).
    static void remapIndexBufferU16(std::uint16_t* dest, const std::uint16_t* source, std::uint64_t indexCount,
                                    const std::uint32_t* remap);

    /// Copy each source vertex to its new place in `dest` (which must not overlap `source`).
    static void remapPositionsBuffer(ZyVector4a* dest, const ZyVector4a* source, std::uint64_t vertexCount,
                                     const std::uint32_t* remap);
    static void remapNormalsBuffer(ZyVector4a* dest, const ZyVector4a* source, std::uint64_t vertexCount,
                                   const std::uint32_t* remap);
    static void remapUVBuffer(ZyVector2* dest, const ZyVector2* source, std::uint64_t vertexCount,
                              const std::uint32_t* remap);
};
