// Intersections of lines, rays and line segments with a plane, a triangle, a sphere and a scaled,
// rotated regular tetrahedron, in single precision. Out values are meaningful only when the
// result is true.
#pragma once

class ZyVector3;
class ZyQuaternion;

/// The infinite line (both ways) against the plane; false when parallel (intersection untouched).
bool line_plane(const ZyVector3& linePoint, const ZyVector3& lineDirection, const ZyVector3& planePoint,
                ZyVector3 planeNormal, ZyVector3& intersection);

/// Edges count as inside; the normal (corner order 0, 1, 2) is written in every case.
bool ray_triangle(const ZyVector3& rayPoint, const ZyVector3& rayDirection, const ZyVector3& p0,
                  const ZyVector3& p1, const ZyVector3& p2, ZyVector3& intersection, ZyVector3& normal);

/// The direction must be unit length. From outside the entry point, from inside the exit point.
bool ray_sphere(const ZyVector3& rayPoint, const ZyVector3& rayDirection, const ZyVector3& center,
                float radius, ZyVector3& intersection, ZyVector3& normal);

/// A regular tetrahedron of unit height centred on its centroid, stretched by scale and turned by
/// rotation; only front faces are hit, the nearest one wins.
bool ray_tetrahedron(const ZyVector3& rayPoint, const ZyVector3& rayDirection, const ZyVector3& center,
                     const ZyVector3& scale, const ZyQuaternion& rotation, ZyVector3& intersection,
                     ZyVector3& normal);

/// As ray_sphere from start towards end; a hit beyond the end is no hit.
bool linesegment_sphere(const ZyVector3& start, const ZyVector3& end, const ZyVector3& center, float radius,
                        ZyVector3& intersection, ZyVector3& normal);

bool linesegment_tetrahedron(const ZyVector3& start, const ZyVector3& end, const ZyVector3& center,
                             const ZyVector3& scale, const ZyQuaternion& rotation, ZyVector3& intersection,
                             ZyVector3& normal);
