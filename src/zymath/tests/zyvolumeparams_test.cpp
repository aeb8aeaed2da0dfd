// Tests of primitive shape parameters: the repairing setters, type checks, convexity, ordering and
// the structured-data form.
#include "zyerror.h"
#include "zysd.h"
#include "zyvolume.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
ZyVolumeParams typed(std::uint8_t profile, std::uint8_t path)
{
    ZyVolumeParams p;
    EXPECT_TRUE(p.setType(profile, path));
    return p;
}
} // namespace

TEST(ZyVolumeParams, SettersRepairAndReport)
{
    struct Case
    {
        const char* name;
        ZyVolumeParams params;
        std::function<bool(ZyVolumeParams&)> set;
        std::function<std::vector<float>(const ZyVolumeParams&)> read;
        std::vector<float> expected;
        bool valid;
    };
    auto profileBE = [](const ZyVolumeParams& p) {
        return std::vector<float>{p.getProfileParams().getBegin(), p.getProfileParams().getEnd()};
    };
    auto pathBE = [](const ZyVolumeParams& p) {
        return std::vector<float>{p.getPathParams().getBegin(), p.getPathParams().getEnd()};
    };
    auto hollow = [](const ZyVolumeParams& p) { return std::vector<float>{p.getProfileParams().getHollow()}; };
    auto ratio = [](const ZyVolumeParams& p) {
        return std::vector<float>{p.getPathParams().getScaleX(), p.getPathParams().getScaleY()};
    };
    auto revs = [](const ZyVolumeParams& p) { return std::vector<float>{p.getPathParams().getRevolutions()}; };
    auto skew = [](const ZyVolumeParams& p) { return std::vector<float>{p.getPathParams().getSkew()}; };
    auto radius = [](const ZyVolumeParams& p) { return std::vector<float>{p.getPathParams().getRadiusOffset()}; };

    const std::vector<Case> cases = {
        {"S begin past end", ZyVolumeParams(), [](ZyVolumeParams& p) { return p.setBeginAndEndS(0.9f, 0.5f); },
         profileBE, {0.48f, 0.5f}, false},
        {"S tiny end", ZyVolumeParams(), [](ZyVolumeParams& p) { return p.setBeginAndEndS(0.f, 0.015f); }, profileBE,
         {0.f, 0.02f}, true},
        {"T tiny end", ZyVolumeParams(), [](ZyVolumeParams& p) { return p.setBeginAndEndT(0.f, 0.015f); }, pathBE,
         {0.f, 0.02f}, false},
        {"S quantised", ZyVolumeParams(), [](ZyVolumeParams& p) { return p.setBeginAndEndS(0.123456789f, 1.f); },
         profileBE, {0.12345f, 1.f}, true},
        {"T not quantised", ZyVolumeParams(),
         [](ZyVolumeParams& p) { return p.setBeginAndEndT(0.123456789f, 1.f); }, pathBE, {0.123456789f, 1.f}, true},
        {"circle, square hole", typed(0x20, 0x10), [](ZyVolumeParams& p) { return p.setHollow(0.9f); }, hollow,
         {0.7f}, false},
        {"square, square hole", typed(0x21, 0x10), [](ZyVolumeParams& p) { return p.setHollow(0.9f); }, hollow,
         {0.9f}, true},
        {"ratio on circle path", typed(0x00, 0x20), [](ZyVolumeParams& p) { return p.setRatio(1.5f, 0.8f); }, ratio,
         {1.f, 0.5f}, false},
        {"ratio on half circle", typed(0x05, 0x20), [](ZyVolumeParams& p) { return p.setRatio(1.5f, 0.8f); }, ratio,
         {1.5f, 0.8f}, true},
        {"revolutions low", ZyVolumeParams(), [](ZyVolumeParams& p) { return p.setRevolutions(0.5f); }, revs, {1.f},
         false},
        {"revolutions within tolerance", ZyVolumeParams(), [](ZyVolumeParams& p) { return p.setRevolutions(0.9995f); },
         revs, {1.f}, true},
        {"radius offset on a line", ZyVolumeParams(), [](ZyVolumeParams& p) { return p.setRadiusOffset(0.7f); },
         radius, {0.f}, true},
        {"skew clamped silently", ZyVolumeParams(), [](ZyVolumeParams& p) { return p.setSkew(0.99f); }, skew,
         {0.95f}, true},
    };
    for (const Case& c : cases)
    {
        ZyVolumeParams p = c.params;
        EXPECT_EQ(c.set(p), c.valid) << c.name;
        const std::vector<float> got = c.read(p);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.name << " value " << i;
        }
    }
}

TEST(ZyVolumeParams, RadiusOffsetOnAFullHeightHoleStaysFinite)
{
    ZyVolumeParams p = typed(0x00, 0x20);
    p.getPathParams().setScale(1.f, 1.f); // as read from structured data, no setter applied
    EXPECT_FALSE(p.setRadiusOffset(0.5f));
    EXPECT_EQ(p.getPathParams().getRadiusOffset(), 0.f);
}

TEST(ZyVolumeParams, SetTypeRepairsBadCodesWithOneWarning)
{
    struct Case
    {
        std::uint8_t profile, path, storedProfile, storedPath;
        bool valid;
    };
    const Case cases[] = {
        {0x07, 0x10, 0x01, 0x10, false}, {0x45, 0x10, 0x05, 0x10, false}, {0x01, 0x90, 0x01, 0x10, false},
        {0x01, 0x05, 0x01, 0x10, false}, {0x32, 0x8f, 0x32, 0x8f, true},
    };
    for (const Case& c : cases)
    {
        int warnings = 0;
        ZyError::addGenericRecorder([&](ZyError::ELevel level, const std::string& line) {
            if (level == ZyError::LEVEL_WARN && line.find("ZyVolumeParams::setType changing bad") != std::string::npos)
                ++warnings;
        });
        ZyVolumeParams p;
        EXPECT_EQ(p.setType(c.profile, c.path), c.valid);
        EXPECT_EQ(p.getProfileParams().getCurveType(), c.storedProfile);
        EXPECT_EQ(p.getPathParams().getCurveType(), c.storedPath);
        EXPECT_EQ(warnings, c.valid ? 0 : 1) << int(c.profile) << " " << int(c.path);
        ZyError::resetConfiguration();
    }
}

TEST(ZyVolumeParams, Convexity)
{
    ZyVolumeParams sculpted;
    EXPECT_TRUE(sculpted.setSculptID(ZyUUID("6c4c9f4e-7f6a-4a36-9a0b-0c1d2e3f4a5b"), ZY_SCULPT_TYPE_SPHERE));
    ZyVolumeParams twisted;
    EXPECT_TRUE(twisted.setTwistEnd(0.5f));
    ZyVolumeParams cutCircle = typed(0x00, 0x20);
    EXPECT_TRUE(cutCircle.setBeginAndEndT(0.f, 0.7f));
    struct Case
    {
        const char* name;
        ZyVolumeParams params;
        bool convex;
    } cases[] = {
        {"default box", ZyVolumeParams(), true},
        {"half circle on circle path", typed(0x05, 0x20), true},
        {"circle on circle path", typed(0x00, 0x20), false},
        {"sculpt", sculpted, false},
        {"twisted", twisted, false},
        {"circle path cut to 0.7", cutCircle, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.params.isConvex(), c.convex) << c.name;
    }
}

TEST(ZyVolumeParams, EqualityIgnoresSpareWordsAndOrderingIsStrict)
{
    ZyVolumeParams a;
    ZyVolumeParams b;
    b.mProfileParams.mCRC = 7;
    b.mPathParams.mCRC = 9;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);

    ZyVolumeParams c;
    EXPECT_TRUE(c.setTwistEnd(0.25f));
    EXPECT_FALSE(a == c);
    EXPECT_NE(a < c, c < a);
    ZyVolumeParams d;
    EXPECT_TRUE(d.setHollow(0.5f));
    EXPECT_TRUE(a < d);
    EXPECT_FALSE(d < a);
}

TEST(ZyVolumeParams, StructuredDataRoundTrip)
{
    ZyVolumeParams p = typed(0x21, 0x20);
    EXPECT_TRUE(p.setBeginAndEndS(0.1f, 0.9f));
    EXPECT_TRUE(p.setHollow(0.33333f));
    EXPECT_TRUE(p.setTwistBegin(-0.5f));
    EXPECT_TRUE(p.setTwistEnd(0.25f));
    EXPECT_TRUE(p.setTaperX(0.2f));
    EXPECT_TRUE(p.setRevolutions(2.f));
    EXPECT_TRUE(p.setSculptID(ZyUUID("6c4c9f4e-7f6a-4a36-9a0b-0c1d2e3f4a5b"), 0x41));
    p.mPathParams.mCRC = 5;

    ZySD sd = p.asZySD();
    EXPECT_EQ(sd["path"]["twist"].asReal(), 0.25);
    EXPECT_EQ(sd["sculpt"]["type"].asInteger(), 0x41);
    ZyVolumeParams back;
    EXPECT_TRUE(back.fromZySD(sd));
    EXPECT_TRUE(back == p);
    EXPECT_EQ(back.mPathParams.mCRC, 0u);

    ZyVolumeParams empty;
    EXPECT_TRUE(empty.fromZySD(ZySD::emptyMap()));
    EXPECT_EQ(empty.getProfileParams().getEnd(), 1.f);
    EXPECT_EQ(empty.getPathParams().getEnd(), 0.f);
}
