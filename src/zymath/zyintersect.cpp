// Ray and segment intersections against simple shapes used for picking without an octree.
#include "zyintersect.h"

#include "zymath.h"
#include "zyquaternion.h"
#include "zyvector3.h"

#include <cmath>

bool line_plane(const ZyVector3& linePoint, const ZyVector3& lineDirection, const ZyVector3& planePoint,
                ZyVector3 planeNormal, ZyVector3& intersection)
{
    const float n = dot(lineDirection, planeNormal);
    if (n == 0.f)
    {
        return false; // parallel
    }
    const float alpha = (dot(planeNormal, linePoint) - dot(planeNormal, planePoint)) / n;
    intersection = linePoint - alpha * lineDirection;
    return true;
}

namespace
{
/// The ray against the plane: false when parallel or when the plane lies behind the ray.
bool ray_plane(const ZyVector3& rayPoint, const ZyVector3& rayDirection, const ZyVector3& planePoint,
               const ZyVector3& planeNormal, ZyVector3& intersection)
{
    const float n = dot(rayDirection, planeNormal);
    if (n == 0.f)
    {
        return false;
    }
    const float alpha = -(dot(planeNormal, rayPoint) - dot(planeNormal, planePoint)) / n;
    if (alpha < 0.f)
    {
        return false;
    }
    intersection = rayPoint + alpha * rayDirection;
    return true;
}
} // namespace

bool ray_triangle(const ZyVector3& rayPoint, const ZyVector3& rayDirection, const ZyVector3& p0,
                  const ZyVector3& p1, const ZyVector3& p2, ZyVector3& intersection, ZyVector3& normal)
{
    normal = cross(p1 - p0, p2 - p1);
    normal.normalize();
    if (!ray_plane(rayPoint, rayDirection, p0, normal, intersection))
    {
        return false;
    }
    const ZyVector3* corners[3] = {&p0, &p1, &p2};
    for (int i = 0; i < 3; ++i)
    {
        const ZyVector3& base = *corners[i];
        const ZyVector3& next = *corners[(i + 1) % 3];
        if (dot(cross(next - base, intersection - base), normal) < 0.f)
        {
            return false;
        }
    }
    return true;
}

bool ray_sphere(const ZyVector3& rayPoint, const ZyVector3& rayDirection, const ZyVector3& center,
                float radius, ZyVector3& intersection, ZyVector3& normal)
{
    const ZyVector3 c = center - rayPoint;
    const float d = dot(c, rayDirection);
    const ZyVector3 closest = d * rayDirection - c; // from the centre to the ray's closest point
    const float s = closest.lengthSquared();
    const float r2 = radius * radius;
    if (s > r2)
    {
        return false;
    }
    const float h = std::sqrt(r2 - s);
    const ZyVector3 p = center + closest;
    intersection = p + h * rayDirection; // the far crossing
    if (dot(rayDirection, intersection - rayPoint) < 0.f)
    {
        return false; // the sphere lies behind the ray
    }
    const ZyVector3 nearCrossing = p - h * rayDirection;
    if (dot(rayDirection, nearCrossing - rayPoint) > 0.f)
    {
        intersection = nearCrossing; // the ray starts outside
    }
    normal = radius > 0.f ? (intersection - center) / radius : ZyVector3::zero;
    return true;
}

bool ray_tetrahedron(const ZyVector3& rayPoint, const ZyVector3& rayDirection, const ZyVector3& center,
                     const ZyVector3& scale, const ZyQuaternion& rotation, ZyVector3& intersection,
                     ZyVector3& normal)
{
    const float sx = scale.mV[0], sy = scale.mV[1], sz = scale.mV[2];
    ZyVector3 p[4] = {
        {0.f, 0.f, 0.75f * sz},
        {0.7071067f * sx, 0.f, -0.25f * sz},
        {-0.3535534f * sx, 0.6123724f * sy, -0.25f * sz},
        {-0.3535534f * sx, -0.6123724f * sy, -0.25f * sz},
    };
    for (ZyVector3& corner : p)
    {
        corner = corner * rotation + center;
    }
    static const int faces[4][3] = {{1, 2, 0}, {2, 3, 0}, {3, 1, 0}, {3, 2, 1}};
    float best = 1e12f;
    bool hit = false;
    for (const auto& f : faces)
    {
        const ZyVector3& a = p[f[0]];
        const ZyVector3& b = p[f[1]];
        const ZyVector3& c = p[f[2]];
        if (!(dot(cross(b - a, c - a), rayDirection) < 0.f))
        {
            continue; // back face
        }
        ZyVector3 point;
        ZyVector3 n;
        if (ray_triangle(rayPoint, rayDirection, a, b, c, point, n))
        {
            const float d2 = dist_vec_squared(rayPoint, point);
            if (!hit || d2 < best)
            {
                best = d2;
                intersection = point;
                normal = n;
                hit = true;
            }
        }
    }
    return hit;
}

namespace
{
/// Direction and length of a segment; a segment not longer than 1e-7 has none of either.
float segmentDirection(const ZyVector3& start, const ZyVector3& end, ZyVector3& direction)
{
    direction = end - start;
    float length = direction.length();
    if (length > FP_MAG_THRESHOLD)
    {
        direction /= length;
    }
    else
    {
        direction.clear();
        length = 0.f;
    }
    return length;
}
} // namespace

bool linesegment_sphere(const ZyVector3& start, const ZyVector3& end, const ZyVector3& center, float radius,
                        ZyVector3& intersection, ZyVector3& normal)
{
    ZyVector3 direction;
    const float length = segmentDirection(start, end, direction);
    return ray_sphere(start, direction, center, radius, intersection, normal) &&
           dist_vec(start, intersection) <= length;
}

bool linesegment_tetrahedron(const ZyVector3& start, const ZyVector3& end, const ZyVector3& center,
                             const ZyVector3& scale, const ZyQuaternion& rotation, ZyVector3& intersection,
                             ZyVector3& normal)
{
    ZyVector3 direction;
    const float length = segmentDirection(start, end, direction);
    return ray_tetrahedron(start, direction, center, scale, rotation, intersection, normal) &&
           dist_vec(start, intersection) <= length;
}
