// Tests of the ray and segment queries over volume faces, the triangle octree and the silhouette
// edges.
#include "zyerror.h"
#include "zymatrix3.h"
#include "zymatrix4.h"
#include "zypointer.h"
#include "zyvector2.h"
#include "zyvolume.h"
#include "zyvolumeoctree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const ZyVector4a C0(0.f, 0.f, 0.f);
const ZyVector4a C1(1.f, 0.f, 0.f);
const ZyVector4a C2(0.f, 1.f, 0.f);

struct GDebugGLOn
{
    GDebugGLOn() { gDebugGL = true; }
    ~GDebugGLOn() { gDebugGL = false; }
};
} // namespace

TEST(ZyTriangleRayIntersect, HitsFromTheFrontOnly)
{
    struct Case
    {
        const char* name;
        ZyVector4a origin, dir;
        bool hit;
        float a, b, t;
    } cases[] = {
        {"front", ZyVector4a(0.25f, 0.25f, 1.f), ZyVector4a(0.f, 0.f, -1.f), true, 0.25f, 0.25f, 1.f},
        {"through c1", ZyVector4a(1.f, 0.f, 2.f), ZyVector4a(0.f, 0.f, -1.f), true, 1.f, 0.f, 2.f},
        {"back side", ZyVector4a(0.25f, 0.25f, -1.f), ZyVector4a(0.f, 0.f, 1.f), false, 0, 0, 0},
        {"parallel", ZyVector4a(0.25f, 0.25f, 1.f), ZyVector4a(1.f, 0.f, 0.f), false, 0, 0, 0},
        {"beside", ZyVector4a(0.75f, 0.75f, 1.f), ZyVector4a(0.f, 0.f, -1.f), false, 0, 0, 0},
        {"behind origin", ZyVector4a(0.25f, 0.25f, 1.f), ZyVector4a(0.f, 0.f, 0.5f), false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        float a = -7.f, b = -7.f, t = -7.f;
        ASSERT_EQ(ZyTriangleRayIntersect(C0, C1, C2, c.origin, c.dir, a, b, t), c.hit) << c.name;
        if (c.hit)
        {
            EXPECT_NEAR(a, c.a, 1e-6f) << c.name;
            EXPECT_NEAR(b, c.b, 1e-6f) << c.name;
            EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
        }
        else
        {
            EXPECT_EQ(a, -7.f) << c.name << ": outputs untouched";
        }
    }
}

TEST(ZyLineSegmentBoxIntersect, SeparatingAxes)
{
    const ZyVector4a centre(0.f, 0.f, 0.f);
    const ZyVector4a half(1.f, 1.f, 1.f);
    struct Case
    {
        const char* name;
        ZyVector4a start, end;
        bool meets;
    } cases[] = {
        {"inside", ZyVector4a(-0.5f, 0.f, 0.f), ZyVector4a(0.5f, 0.2f, 0.1f), true},
        {"through", ZyVector4a(-5.f, 0.f, 0.f), ZyVector4a(5.f, 0.f, 0.f), true},
        {"beside", ZyVector4a(-5.f, 2.f, 0.f), ZyVector4a(5.f, 2.f, 0.f), false},
        {"touching a face", ZyVector4a(-5.f, 1.f, 0.f), ZyVector4a(5.f, 1.f, 0.f), true},
        {"stops short", ZyVector4a(-5.f, 0.f, 0.f), ZyVector4a(-1.5f, 0.f, 0.f), false},
        {"diagonal past a corner", ZyVector4a(1.5f, -1.f, 0.f), ZyVector4a(3.f, 0.5f, 0.f), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ZyLineSegmentBoxIntersect(c.start, c.end, centre, half), c.meets) << c.name;
    }
}

TEST(ZyVolume, SegmentHitsNearestFaceWithOctreeAndTriangleByTriangle)
{
    GDebugGLOn debug; // the octree's consistency check runs and would end the test on a fault
    for (bool unique : {false, true})
    {
        ZyPointer<ZyVolume> box = new ZyVolume(ZyVolumeParams(), 1.f, false, unique);
        ZyVector4a hit;
        ZyVector2 tc;
        ZyVector4a normal;
        ZyVector4a tangent;
        // Straight down through the top cap (face 0) and on into the bottom cap (face 5).
        const std::int32_t face =
            box->lineSegmentIntersect(ZyVector4a(0.1f, 0.2f, 2.f), ZyVector4a(0.1f, 0.2f, -2.f), -1, &hit, &tc,
                                      &normal, &tangent);
        EXPECT_EQ(face, 0) << unique;
        EXPECT_NEAR(hit[2], 0.5f, 1e-5f);
        EXPECT_NEAR(hit[0], 0.1f, 1e-5f);
        EXPECT_NEAR(normal[2], 1.f, 1e-3f);
        EXPECT_NEAR(tc.mV[0], 0.6f, 1e-5f);
        EXPECT_NEAR(tc.mV[1], 0.7f, 1e-5f); // a top cap maps y to v + 0.5
        EXPECT_NE(box->getVolumeFace(0).mTangents, nullptr) << "a tangent request gives the face tangents";
        EXPECT_NEAR(std::fabs(tangent[0]) + std::fabs(tangent[1]), 1.f, 1e-3f);
        EXPECT_EQ(box->getVolumeFace(0).getOctree() != nullptr, !unique);

        // From below, the bottom cap is met first.
        EXPECT_EQ(box->lineSegmentIntersect(ZyVector4a(0.f, 0.1f, -2.f), ZyVector4a(0.f, 0.1f, 2.f)), 5);
        // A segment ending before the box hits nothing; so does a face number past the end.
        EXPECT_EQ(box->lineSegmentIntersect(ZyVector4a(0.f, 0.f, 2.f), ZyVector4a(0.f, 0.f, 0.6f)), -1);
        ZyVector4a untouched(9.f, 9.f, 9.f);
        EXPECT_EQ(box->lineSegmentIntersect(ZyVector4a(0.f, 0.f, 2.f), ZyVector4a(0.f, 0.f, -2.f), 6, &untouched),
                  -1);
        EXPECT_EQ(untouched[0], 9.f);
    }
}

TEST(ZyVolume, SegmentPicksInsideARoundShape)
{
    GDebugGLOn debug;
    ZyVolumeParams params;
    ASSERT_TRUE(params.setType(0x05, 0x20)); // a sphere
    ZyPointer<ZyVolume> sphere = new ZyVolume(params, 4.f);
    ZyVector4a hit;
    // Along x through the centre: the first surface met is at x = -0.5 on the near side.
    const std::int32_t face = sphere->lineSegmentIntersect(ZyVector4a(-2.f, 0.01f, 0.02f),
                                                           ZyVector4a(2.f, 0.01f, 0.02f), -1, &hit);
    ASSERT_GE(face, 0);
    EXPECT_NEAR(hit[0], -0.5f, 0.02f);
}

TEST(ZyOctreeTriangleRayIntersect, PresetDistanceAndTies)
{
    ZyVolumeFace face;
    face.resizeVertices(6);
    const ZyVector4a pts[6] = {ZyVector4a(0.f, 0.f, 0.f), ZyVector4a(0.2f, 0.f, 0.f), ZyVector4a(0.f, 0.2f, 0.f),
                               ZyVector4a(0.f, 0.f, 0.f), ZyVector4a(0.2f, 0.f, 0.f), ZyVector4a(0.f, 0.2f, 0.f)};
    for (int i = 0; i < 6; ++i)
    {
        face.mPositions[i] = pts[i];
        face.mNormals[i].set(0.f, 0.f, 1.f);
        face.mTexCoords[i].set(float(i), 0.f);
    }
    face.resizeIndices(6);
    const std::uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
    std::copy(idx, idx + 6, face.mIndices);
    face.createOctree();
    ASSERT_NE(face.getOctree(), nullptr);

    const ZyVector4a start(0.05f, 0.05f, 0.35f);
    const ZyVector4a dir(0.f, 0.f, -0.5f); // hits at t = 0.7
    float closest = 0.5f;
    ZyVector4a out(9.f, 9.f, 9.f);
    ZyOctreeTriangleRayIntersect preset(start, dir, &face, &closest, &out);
    preset.traverse(face.getOctree());
    EXPECT_FALSE(preset.mHitFace);
    EXPECT_EQ(out[0], 9.f);

    closest = 2.f;
    ZyVector2 tc(-1.f, -1.f);
    ZyOctreeTriangleRayIntersect tie(start, dir, &face, &closest, &out, &tc);
    tie.traverse(face.getOctree());
    ASSERT_TRUE(tie.mHitFace);
    EXPECT_NEAR(closest, 0.7f, 1e-6f);
    // Both triangles are met at the same distance: the first one stored wins.
    EXPECT_EQ(tie.mHitTriangle->mIndices[0], 0u);
    EXPECT_NEAR(tc.mV[0], 0.25f + 2.f * 0.25f, 1e-5f);
}

TEST(ZyOctree, ManyTrianglesSplitIntoChildrenWithTightBounds)
{
    GDebugGLOn debug;
    ZyVolumeParams params;
    ASSERT_TRUE(params.setType(0x00, 0x20)); // a torus: many small triangles
    ZyPointer<ZyVolume> torus = new ZyVolume(params, 4.f);
    ZyVolumeFace& side = torus->getVolumeFace(0);
    side.createOctree();
    const ZyVolumeOctree* root = side.getOctree();
    ASSERT_NE(root, nullptr);
    EXPECT_GT(root->getChildCount(), 0u);
    std::uint32_t total = 0;
    std::vector<const ZyVolumeOctreeNode*> stack = {root};
    while (!stack.empty())
    {
        const ZyVolumeOctreeNode* node = stack.back();
        stack.pop_back();
        total += node->getElementCount();
        EXPECT_FALSE(node->isLeaf() && node->isEmpty()) << "balance drops empty leaves";
        for (std::uint32_t i = 0; i < node->getChildCount(); ++i)
            stack.push_back(node->getChild(i));
    }
    EXPECT_EQ(total, static_cast<std::uint32_t>(side.mNumIndices / 3));
    side.destroyOctree();
    EXPECT_EQ(side.getOctree(), nullptr);
}

TEST(ZyVolumeOctreeValidateDeathTest, ProtrudingTriangleIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyVolumeFace face;
            face.resizeVertices(3);
            face.mPositions[0] = C0;
            face.mPositions[1] = C1;
            face.mPositions[2] = C2;
            face.resizeIndices(3);
            face.mIndices[0] = 0;
            face.mIndices[1] = 1;
            face.mIndices[2] = 2;
            face.createOctree();
            face.mPositions[1].set(5.f, 0.f, 0.f); // moved after the bounds were computed
            ZyVolumeOctreeValidate validate;
            validate.traverse(face.getOctree());
        },
        "Triangle protrudes from node.");
}

TEST(ZyVolumeFace, SilhouetteNeighbourTables)
{
    ZyVolumeParams detailed;
    ZyPointer<ZyVolume> box = new ZyVolume(detailed, 4.f); // split 2: a 3 x 3 cap grid
    const ZyVolumeFace& top = box->getVolumeFace(0);
    std::vector<std::int32_t> edge;
    top.generateSilhouetteEdge(box.get(), edge);
    ASSERT_EQ(edge.size(), static_cast<std::size_t>(top.mNumIndices));
    const std::int32_t n = 3;
    for (std::int32_t b = 0; b < n; ++b)
    {
        for (std::int32_t a = 0; a < n; ++a)
        {
            const std::int32_t* e = &edge[static_cast<std::size_t>(6 * (b * n + a))];
            EXPECT_EQ(e[0] == -1, b == 0);
            EXPECT_EQ(e[3] == -1, b == n - 1);
            EXPECT_EQ(e[1] == -1, a == n - 1);
            EXPECT_EQ(e[4] == -1, a == 0);
        }
    }

    // A cylinder's side: closed profile, open straight path with two rows.
    ZyVolumeParams cyl;
    ASSERT_TRUE(cyl.setType(0x00, 0x10));
    ZyPointer<ZyVolume> cylinder = new ZyVolume(cyl, 1.f);
    const ZyVolumeFace& side = cylinder->getVolumeFace(1);
    edge.clear();
    side.generateSilhouetteEdge(cylinder.get(), edge);
    const std::int32_t s = side.mNumS;
    ASSERT_EQ(side.mNumT, 2);
    for (std::int32_t q = 0; q < s - 1; ++q)
    {
        const std::int32_t* e = &edge[static_cast<std::size_t>(6 * q)];
        EXPECT_EQ(e[1], -1);
        EXPECT_EQ(e[3], -1);
        EXPECT_EQ(e[2], q > 0 ? 2 * q - 1 : 2 * (s - 2) + 1) << "the column wraps on a closed profile";
        EXPECT_EQ(e[4], q < s - 2 ? 2 * q + 2 : 0);
    }
}

TEST(ZyVolume, SilhouetteOfABoxSeenFromAbove)
{
    ZyPointer<ZyVolume> box = new ZyVolume(ZyVolumeParams(), 1.f);
    std::vector<ZyVector3> vertices;
    std::vector<ZyVector3> normals;
    // Only the top cap: its four border edges.
    box->generateSilhouetteVertices(vertices, normals, ZyVector3(0.f, 0.f, 5.f), ZyMatrix4(), ZyMatrix3(), 1);
    EXPECT_EQ(vertices.size(), 8u);
    EXPECT_EQ(normals.size(), 8u);
    for (const ZyVector3& v : vertices)
        EXPECT_NEAR(v.mV[2], 0.5f, 1e-6f);

    ZyVolumeParams meshParams;
    ASSERT_TRUE(meshParams.setSculptID(ZyUUID("6c4c9f4e-7f6a-4a36-9a0b-0c1d2e3f4a5b"), ZY_SCULPT_TYPE_MESH));
    ZyPointer<ZyVolume> mesh = new ZyVolume(meshParams, 1.f);
    vertices.push_back(ZyVector3());
    mesh->generateSilhouetteVertices(vertices, normals, ZyVector3(0.f, 0.f, 5.f), ZyMatrix4(), ZyMatrix3(), -1);
    EXPECT_TRUE(vertices.empty());
}
