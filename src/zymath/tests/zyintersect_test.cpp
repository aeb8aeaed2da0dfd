// Tests of the line, ray and segment intersections with planes, triangles, spheres and
// tetrahedra.
#include "zyintersect.h"
#include "zymath.h"
#include "zymathtestutil.h"
#include "zyquaternion.h"
#include "zyvector3.h"

#include <gtest/gtest.h>

TEST(Intersect, LinePlane)
{
    const ZyVector3 untouched(9.f, 9.f, 9.f);
    struct Case
    {
        ZyVector3 point, direction;
        bool hit;
        ZyVector3 out;
    } cases[] = {
        {{1.f, 2.f, 5.f}, {0.f, 0.f, -2.f}, true, {1.f, 2.f, 0.f}},
        // The line extends both ways: pointing away still meets the plane.
        {{1.f, 2.f, 5.f}, {0.f, 0.f, 3.f}, true, {1.f, 2.f, 0.f}},
        {{0.f, 0.f, 5.f}, {1.f, 0.f, -1.f}, true, {5.f, 0.f, 0.f}},
        {{0.f, 0.f, 5.f}, {1.f, 1.f, 0.f}, false, untouched},
    };
    for (const Case& c : cases)
    {
        ZyVector3 out = untouched;
        EXPECT_EQ(line_plane(c.point, c.direction, ZyVector3::zero, ZyVector3::z_axis, out), c.hit)
            << c.point << " " << c.direction;
        EXPECT_TRUE(nearVec(out, c.out)) << c.point << " " << c.direction;
    }
}

TEST(Intersect, RayTriangle)
{
    const ZyVector3 p0(0.f, 0.f, 0.f), p1(1.f, 0.f, 0.f), p2(0.f, 1.f, 0.f);
    struct Case
    {
        ZyVector3 point, direction;
        bool hit;
        ZyVector3 out;
    } cases[] = {
        {{0.25f, 0.25f, 1.f}, {0.f, 0.f, -1.f}, true, {0.25f, 0.25f, 0.f}},
        {{0.25f, 0.25f, -1.f}, {0.f, 0.f, 1.f}, true, {0.25f, 0.25f, 0.f}}, // from behind
        {{0.5f, 0.f, 1.f}, {0.f, 0.f, -1.f}, true, {0.5f, 0.f, 0.f}},      // on an edge
        {{0.5f, 0.5f, 1.f}, {0.f, 0.f, -1.f}, true, {0.5f, 0.5f, 0.f}},    // on the long edge
        {{0.25f, 0.25f, 1.f}, {0.f, 0.f, 1.f}, false, {9.f, 9.f, 9.f}},   // pointing away
        {{2.f, 2.f, 1.f}, {0.f, 0.f, -1.f}, false, {2.f, 2.f, 0.f}},      // plane hit, outside
    };
    for (const Case& c : cases)
    {
        ZyVector3 out(9.f, 9.f, 9.f);
        ZyVector3 normal;
        EXPECT_EQ(ray_triangle(c.point, c.direction, p0, p1, p2, out, normal), c.hit) << c.point;
        EXPECT_TRUE(nearVec(out, c.out)) << c.point;
        EXPECT_TRUE(nearVec(normal, ZyVector3::z_axis)) << c.point;
    }
    ZyVector3 out, normal;
    EXPECT_FALSE(ray_triangle(ZyVector3(0.f, 0.f, 1.f), ZyVector3(0.f, 0.f, -1.f), p0, p1,
                              ZyVector3(2.f, 0.f, 0.f), out, normal)); // degenerate
    EXPECT_EQ(normal, ZyVector3::zero);
}

TEST(Intersect, RaySphere)
{
    const ZyVector3 center(10.f, 0.f, 0.f);
    struct Case
    {
        ZyVector3 point, direction;
        float radius;
        bool hit;
        ZyVector3 out, normal;
    } cases[] = {
        {{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 2.f, true, {8.f, 0.f, 0.f}, {-1.f, 0.f, 0.f}},   // entry
        {{10.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 2.f, true, {12.f, 0.f, 0.f}, {1.f, 0.f, 0.f}},  // exit
        {{20.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 2.f, false, {}, {}},                            // behind
        {{0.f, 3.f, 0.f}, {1.f, 0.f, 0.f}, 2.f, false, {}, {}},                             // passes by
        {{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 0.f, true, {10.f, 0.f, 0.f}, {0.f, 0.f, 0.f}},   // point
    };
    for (const Case& c : cases)
    {
        ZyVector3 out, normal;
        ASSERT_EQ(ray_sphere(c.point, c.direction, center, c.radius, out, normal), c.hit) << c.point;
        if (c.hit)
        {
            EXPECT_TRUE(nearVec(out, c.out)) << c.point;
            EXPECT_TRUE(nearVec(normal, c.normal)) << c.point;
        }
    }
}

TEST(Intersect, LinesegmentSphere)
{
    const ZyVector3 center(10.f, 0.f, 0.f);
    struct Case
    {
        ZyVector3 end;
        bool hit;
    } cases[] = {
        {{20.f, 0.f, 0.f}, true},
        {{8.f, 0.f, 0.f}, true},  // a hit exactly at the end counts
        {{7.f, 0.f, 0.f}, false}, // the ray would hit, the segment stops short
        {{0.f, 0.f, 0.f}, false}, // zero length
    };
    for (const Case& c : cases)
    {
        ZyVector3 out, normal;
        EXPECT_EQ(linesegment_sphere(ZyVector3::zero, c.end, center, 2.f, out, normal), c.hit) << c.end;
    }
}

TEST(Intersect, TetrahedronHitsFrontFacesOnly)
{
    const ZyVector3 center(0.f, 0.f, 0.f);
    const ZyVector3 scale(1.f, 1.f, 1.f);
    const ZyQuaternion none;
    ZyVector3 out, normal;

    // Straight down onto the apex: a side face through the apex, never the base.
    ASSERT_TRUE(ray_tetrahedron(ZyVector3(0.f, 0.f, 5.f), ZyVector3(0.f, 0.f, -1.f), center, scale, none, out, normal));
    EXPECT_TRUE(nearVec(out, ZyVector3(0.f, 0.f, 0.75f)));
    EXPECT_GT(normal.mV[2], 0.f);

    // Straight up from below: the base, facing down.
    ASSERT_TRUE(ray_tetrahedron(ZyVector3(0.f, 0.f, -5.f), ZyVector3(0.f, 0.f, 1.f), center, scale, none, out, normal));
    EXPECT_TRUE(nearVec(out, ZyVector3(0.f, 0.f, -0.25f)));
    EXPECT_TRUE(nearVec(normal, ZyVector3(0.f, 0.f, -1.f)));

    // From inside every face is a back face.
    EXPECT_FALSE(ray_tetrahedron(ZyVector3(0.f, 0.f, 0.f), ZyVector3(0.f, 0.f, -1.f), center, scale, none, out, normal));

    // Turned upside down and moved: the base now faces up at z = 10.5.
    const ZyQuaternion flip(F_PI, ZyVector3::x_axis);
    ASSERT_TRUE(ray_tetrahedron(ZyVector3(0.f, 0.f, 20.f), ZyVector3(0.f, 0.f, -1.f), ZyVector3(0.f, 0.f, 10.f),
                                ZyVector3(1.f, 1.f, 2.f), flip, out, normal));
    EXPECT_TRUE(nearVec(out, ZyVector3(0.f, 0.f, 10.5f)));
    EXPECT_TRUE(nearVec(normal, ZyVector3::z_axis));

    // The segment form stops at its end.
    EXPECT_TRUE(linesegment_tetrahedron(ZyVector3(0.f, 0.f, 5.f), ZyVector3(0.f, 0.f, 0.75f), center, scale, none,
                                        out, normal));
    EXPECT_FALSE(linesegment_tetrahedron(ZyVector3(0.f, 0.f, 5.f), ZyVector3(0.f, 0.f, 1.f), center, scale, none,
                                         out, normal));
}
