// Refusal of triangle lists the mesh library cannot take.
#include "zytriangleindices.h"

#include "zyerror.h"

#include <algorithm>

bool zyTriangleIndicesUsable(const std::uint16_t* indices, std::size_t indexCount, std::size_t vertexCount)
{
    if (indexCount % 3 != 0)
    {
        ZY_WARNS("ZyVOLUME") << "Refusing a mesh of " << indexCount << " corners, not whole triangles" << ZY_ENDL;
        return false;
    }
    if (indexCount > 0 &&
        std::any_of(indices, indices + indexCount, [vertexCount](std::uint16_t i) { return i >= vertexCount; }))
    {
        ZY_WARNS("ZyVOLUME") << "Refusing a mesh whose indices go beyond its " << vertexCount << " vertices" << ZY_ENDL;
        return false;
    }
    return true;
}
