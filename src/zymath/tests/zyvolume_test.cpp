// Tests of volume generation: face lists and kinds, caps and sides, triangle estimates, partial
// rebuilds, face records and sculpted shapes.
#include "zyerror.h"
#include "zypointer.h"
#include "zyvolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
ZyVolumeParams shape(std::uint8_t profile, std::uint8_t path, float beginS = 0.f, float hollow = 0.f)
{
    ZyVolumeParams p;
    EXPECT_TRUE(p.setType(profile, path));
    EXPECT_TRUE(p.setBeginAndEndS(beginS, 1.f));
    EXPECT_TRUE(p.setHollow(hollow));
    return p;
}

struct FaceShape
{
    std::uint32_t mask;
    std::int32_t vertices;
    std::int32_t indices;
};

void expectFaces(const ZyVolume& volume, const std::vector<FaceShape>& expected, const char* name)
{
    ASSERT_EQ(volume.getNumVolumeFaces(), static_cast<int>(expected.size())) << name;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const ZyVolumeFace& f = volume.getVolumeFace(static_cast<int>(i));
        EXPECT_EQ(f.mTypeMask, expected[i].mask) << name << " face " << i;
        EXPECT_EQ(f.mNumVertices, expected[i].vertices) << name << " face " << i;
        EXPECT_EQ(f.mNumIndices, expected[i].indices) << name << " face " << i;
        for (std::int32_t k = 0; k < f.mNumIndices; ++k)
        {
            ASSERT_LT(f.mIndices[k], f.mNumVertices) << name << " face " << i;
        }
    }
}
} // namespace

TEST(ZyVolume, BoxAndCylinderFaces)
{
    ZyPointer<ZyVolume> box = new ZyVolume(shape(0x01, 0x10), 1.f);
    expectFaces(*box, {{0x0202, 4, 6}, {0x0128, 4, 6}, {0x0128, 4, 6}, {0x0128, 4, 6}, {0x0128, 4, 6}, {0x0402, 4, 6}},
                "box");
    std::int32_t vertices = 0;
    EXPECT_EQ(box->getNumTriangles(&vertices), 12);
    EXPECT_EQ(vertices, 24);
    // The top cap faces up, the bottom one down, both at the box's ends.
    EXPECT_NEAR(box->getVolumeFace(0).mNormals[0][2], 1.f, 1e-3f);
    EXPECT_NEAR(box->getVolumeFace(0).mPositions[0][2], 0.5f, 1e-6f);
    EXPECT_NEAR(box->getVolumeFace(5).mNormals[0][2], -1.f, 1e-3f);
    EXPECT_NEAR(box->getVolumeFace(5).mPositions[0][2], -0.5f, 1e-6f);

    ZyPointer<ZyVolume> cylinder = new ZyVolume(shape(0x00, 0x10), 1.f);
    expectFaces(*cylinder, {{0x0202, 8, 18}, {0x0028, 14, 36}, {0x0402, 8, 18}}, "cylinder");
    EXPECT_EQ(cylinder->getNumTriangles(), 24);
}

TEST(ZyVolume, CutAndHollowBoxes)
{
    ZyPointer<ZyVolume> cut = new ZyVolume(shape(0x01, 0x10, 0.1f), 1.f);
    int ends = 0;
    for (int i = 0; i < cut->getNumVolumeFaces(); ++i)
    {
        const ZyVolumeFace& f = cut->getVolumeFace(i);
        EXPECT_TRUE(f.mTypeMask & ZyVolumeFace::OPEN_MASK);
        if (f.mTypeMask & ZyVolumeFace::END_MASK)
        {
            ++ends;
            EXPECT_EQ(f.mTypeMask, 0x0184u);
        }
        if (f.mTypeMask & ZyVolumeFace::CAP_MASK)
        {
            const std::int32_t p = static_cast<std::int32_t>(cut->getProfile().mProfile.size());
            EXPECT_EQ(f.mNumVertices, p);
            EXPECT_EQ(f.mNumIndices, 3 * p - 6);
        }
    }
    EXPECT_EQ(ends, 2);

    ZyPointer<ZyVolume> hollow = new ZyVolume(shape(0x01, 0x10, 0.f, 0.5f), 1.f);
    const ZyVolumeFace& top = hollow->getVolumeFace(0);
    ASSERT_TRUE(top.mTypeMask & ZyVolumeFace::CAP_MASK);
    EXPECT_EQ(top.mNumVertices, 10);
    EXPECT_EQ(top.mNumIndices, 24);
    for (std::int32_t k = 0; k < top.mNumIndices; ++k)
    {
        ASSERT_LT(top.mIndices[k], 10);
    }
}

TEST(ZyVolume, TriangleEstimatesOfTheBox)
{
    std::int32_t counts[4] = {0, 0, 0, 0};
    ZyVolume::getLoDTriangleCounts(ZyVolumeParams(), counts);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(counts[i], 18) << i;
    }
}

TEST(ZyVolume, SingleFaceVolumeHasNoFacesAndRebuildKeepsIndices)
{
    ZyPointer<ZyVolume> single = new ZyVolume(ZyVolumeParams(), 1.f, true);
    EXPECT_EQ(single->getNumVolumeFaces(), 0);

    ZyPointer<ZyVolume> cylinder = new ZyVolume(shape(0x00, 0x10), 2.5f);
    const std::uint16_t* sideIndices = cylinder->getVolumeFace(1).mIndices;
    const ZyVector4a* sidePositions = cylinder->getVolumeFace(1).mPositions;
    cylinder->createVolumeFaces();
    EXPECT_EQ(cylinder->getVolumeFace(1).mIndices, sideIndices);
    EXPECT_EQ(cylinder->getVolumeFace(1).mPositions, sidePositions);
    expectFaces(*cylinder,
                {{0x0202, cylinder->getVolumeFace(0).mNumVertices, cylinder->getVolumeFace(0).mNumIndices},
                 {0x0028, cylinder->getVolumeFace(1).mNumVertices, cylinder->getVolumeFace(1).mNumIndices},
                 {0x0402, cylinder->getVolumeFace(2).mNumVertices, cylinder->getVolumeFace(2).mNumIndices}},
                "rebuilt cylinder");
}

TEST(ZyVolume, CopiedFacesResetSculptLevel)
{
    ZyPointer<ZyVolume> box = new ZyVolume(ZyVolumeParams(), 1.f);
    ZyPointer<ZyVolume> other = new ZyVolume(shape(0x00, 0x10), 1.f);
    other->setSculptLevel(3);
    std::vector<ZyVolumeFace> faces;
    box->copyFacesTo(faces);
    other->copyFacesFrom(faces);
    EXPECT_EQ(other->getSculptLevel(), 0);
    EXPECT_EQ(other->getNumVolumeFaces(), 6);
    EXPECT_NE(other->getVolumeFace(1).mPositions, box->getVolumeFace(1).mPositions);
}

TEST(ZyVolumeFace, RecordCopiesAndSizes)
{
    ZyVolumeFace face;
    EXPECT_EQ(face.mExtents[0][2], -0.5f);
    EXPECT_EQ(face.mExtents[1][3], 0.5f);
    EXPECT_EQ(face.mNormalizedScale, ZyVector3(1.f, 1.f, 1.f));

    face.resizeVertices(3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(face.mPositions) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<char*>(face.mTexCoords) - reinterpret_cast<char*>(face.mPositions), 96);
    for (int i = 0; i < 4; ++i) // room for a fourth, spare texture coordinate
        face.mTexCoords[i].set(float(i), 0.f);
    face.resizeIndices(4);
    EXPECT_EQ(face.mNumIndices, 4);
    for (int i = 0; i < 8; ++i) // 16 bytes: room for eight indices
        face.mIndices[i] = 0;
    face.mWeights = static_cast<ZyVector4a*>(std::aligned_alloc(64, 64));
    face.mWeights[2].set(3.5f, 0.f, 0.f, 0.f);
    face.mWeightsScrubbed = true;
    face.mTexCoordExtents[1].set(9.f, 9.f);
    face.mJointRiggingInfoTab.resize(2);
    face.mJointRiggingInfoTab[1].setIsRiggedTo(true);

    ZyVolumeFace copy(face);
    EXPECT_EQ(copy.mJointRiggingInfoTab.size(), 0) << "the rigging table is not copied";
    EXPECT_EQ(copy.mNumVertices, 3);
    EXPECT_EQ(copy.mTangents, nullptr);
    ASSERT_NE(copy.mWeights, nullptr);
    EXPECT_NE(copy.mWeights, face.mWeights);
    EXPECT_EQ(copy.mWeights[2][0], 3.5f);
    EXPECT_TRUE(copy.mWeightsScrubbed);
    EXPECT_EQ(copy.mTexCoordExtents[1].mV[0], 0.f);

    copy = copy;
    EXPECT_EQ(copy.mNumVertices, 3);

    EXPECT_EQ(face.mJointRiggingInfoTab.size(), 2);
    face.resizeVertices(0);
    EXPECT_EQ(face.mJointRiggingInfoTab.size(), 0) << "new vertices make the rigged extents stale";
    EXPECT_EQ(face.mPositions, nullptr);
    EXPECT_EQ(face.mNormals, nullptr);
    EXPECT_EQ(face.mTexCoords, nullptr);
    EXPECT_EQ(face.mNumAllocatedVertices, 0);
    face.resizeIndices(0);
    EXPECT_EQ(face.mIndices, nullptr);
}

TEST(ZyVolumeFace, VertexRecordOrdering)
{
    ZyVolumeFace::VertexData a;
    a.setPosition(ZyVector4a(1.f, 2.f, 3.f));
    a.setNormal(ZyVector4a(0.f, 0.f, 1.f));
    ZyVolumeFace::VertexData b(a);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    b.setNormal(ZyVector4a(0.f, 0.5f, 1.f));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(ZyVolume, SculptGridSizes)
{
    ZyVolumeParams params = shape(0x00, 0x20);
    EXPECT_TRUE(params.setSculptID(ZyUUID("6c4c9f4e-7f6a-4a36-9a0b-0c1d2e3f4a5b"), ZY_SCULPT_TYPE_SPHERE));
    struct Case
    {
        std::uint16_t width, height;
        float detail;
        std::int32_t rows, cols;
    } cases[] = {{64, 64, 4.f, 33, 33}, {64, 32, 4.f, 17, 33}, {64, 64, 1.f, 7, 7}, {1, 1, 4.f, 33, 33}};
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> image(static_cast<std::size_t>(c.width) * c.height * 3);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>((i * 37) % 256);
        ZyPointer<ZyVolume> volume = new ZyVolume(params, c.detail);
        EXPECT_EQ(volume->getNumVolumeFaces(), 0);
        volume->sculpt(c.width, c.height, 3, image.data(), 2, false);
        EXPECT_EQ(volume->getPath().getPathLength(), c.rows) << c.width << "x" << c.height << " at " << c.detail;
        EXPECT_EQ(static_cast<std::int32_t>(volume->getProfile().mProfile.size()), c.cols);
        EXPECT_EQ(volume->getSculptLevel(), 2);
        EXPECT_GT(volume->getNumVolumeFaces(), 0);
    }
}

TEST(ZyVolume, SculptMissingAndFlatImages)
{
    ZyVolumeParams params = shape(0x00, 0x20);
    EXPECT_TRUE(params.setSculptID(ZyUUID("6c4c9f4e-7f6a-4a36-9a0b-0c1d2e3f4a5b"), ZY_SCULPT_TYPE_SPHERE));

    ZyPointer<ZyVolume> placeholder = new ZyVolume(params, 4.f);
    placeholder->sculpt(64, 64, 3, nullptr, 3, true);
    EXPECT_EQ(placeholder->getSculptLevel(), -1);
    for (std::uint32_t i = 0; i < placeholder->getMesh().size(); ++i)
    {
        ASSERT_NEAR(placeholder->getMesh()[static_cast<int>(i)].getLength3(), 0.3f, 1e-5f);
    }

    ZyPointer<ZyVolume> collapsed = new ZyVolume(params, 4.f);
    collapsed->sculpt(64, 64, 3, nullptr, 3, false);
    EXPECT_EQ(collapsed->getMesh()[5].getLength3(), 0.f);

    std::vector<std::uint8_t> white(16 * 16 * 3, 255);
    ZyPointer<ZyVolume> flat = new ZyVolume(params, 4.f);
    flat->sculpt(16, 16, 3, white.data(), 1, false);
    EXPECT_EQ(flat->getSurfaceArea(), 0.f);
    EXPECT_NEAR(flat->getMesh()[0].getLength3(), 0.3f, 1e-5f) << "the placeholder replaces a flat sculpt";

    ZyPointer<ZyVolume> low = new ZyVolume(params, 1.f);
    low->sculpt(16, 16, 3, white.data(), 1, false);
    EXPECT_NEAR(low->getMesh()[0][0], 0.5f, 1e-6f);
}

TEST(ZyVolume, SculptMirrorAndInvert)
{
    // A 2 x 1 image whose left pixel's red is 0 and right pixel's red is 255.
    const std::uint8_t image[6] = {0, 128, 128, 255, 128, 128};
    struct Case
    {
        std::uint8_t flags;
        float firstX;
    } cases[] = {{0, -0.5f}, {ZY_SCULPT_FLAG_INVERT, 0.5f}, {ZY_SCULPT_FLAG_MIRROR, -0.5f},
                 {ZY_SCULPT_FLAG_INVERT | ZY_SCULPT_FLAG_MIRROR, 0.5f}};
    for (const Case& c : cases)
    {
        ZyVolumeParams params = shape(0x00, 0x20);
        EXPECT_TRUE(params.setSculptID(ZyUUID("6c4c9f4e-7f6a-4a36-9a0b-0c1d2e3f4a5b"),
                                       static_cast<std::uint8_t>(ZY_SCULPT_TYPE_PLANE | c.flags)));
        ZyPointer<ZyVolume> volume = new ZyVolume(params, 1.f);
        volume->sculpt(2, 1, 3, image, 1, false);
        EXPECT_NEAR(volume->getMesh()[0][0], c.firstX, 1e-6f) << int(c.flags);
    }
}
