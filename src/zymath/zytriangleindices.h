// Checks an indexed triangle list before it goes to the mesh library, which asserts (and so ends
// the program) on a list that is not whole triangles or names a vertex the mesh does not have.
#pragma once

#include <cstddef>
#include <cstdint>

/// True when `indexCount` corners make whole triangles and every index is below `vertexCount`;
/// otherwise logs a warning (tag "ZyVOLUME") and returns false. Mesh data comes from files and peers,
/// so a bad list is refused, never passed on.
[[nodiscard]] bool zyTriangleIndicesUsable(const std::uint16_t* indices, std::size_t indexCount,
                                           std::size_t vertexCount);
