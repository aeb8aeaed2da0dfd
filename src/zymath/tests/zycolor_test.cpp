// Tests of the colour types: byte conversions, HSL, the colour parsers and the named colours.
#include "zycolor3.h"
#include "zycolor4.h"
#include "zycolor4u.h"
#include "zyerror.h"
#include "zysd.h"
#include "zyvector4.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using ColorLogTest = ZyLogTest;

testing::AssertionResult nearColor(const ZyColor4& a, const ZyColor4& b, float tol = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
    {
        if (!(std::fabs(a.mV[i] - b.mV[i]) <= tol))
        {
            return testing::AssertionFailure() << a << " != " << b;
        }
    }
    return testing::AssertionSuccess();
}
} // namespace

TEST(ZyColor4, ByteConversions)
{
    struct Case
    {
        ZyColor4 in;
        ZyColor4U out;
    } cases[] = {
        {{1.f, 0.5f, 0.f, 2.f}, {255, 128, 0, 255}},
        {{-1.f, 0.001f, 0.998f, 0.5f}, {0, 0, 254, 128}},
        {{std::numeric_limits<float>::quiet_NaN(), 1e30f, 0.f, 1.f}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(static_cast<ZyColor4U>(c.in), c.out) << c.in;
    }
    const ZyColor4 back(ZyColor4U(255, 0, 51, 128));
    EXPECT_TRUE(nearColor(back, ZyColor4(1.f, 0.f, 0.2f, 0.50196f)));
}

TEST(ZyColor4, ScalingKeepsAlphaAndColor3Mixing)
{
    EXPECT_EQ(ZyColor4(0.2f, 0.4f, 0.6f, 0.5f) * 2.f, ZyColor4(0.4f, 0.8f, 1.2f, 0.5f));
    ZyColor4 c(0.f, 0.f, 0.f, 0.25f);
    c.setVec(ZyColor3(1.f, 0.5f, 0.f));
    EXPECT_EQ(c, ZyColor4(1.f, 0.5f, 0.f, 0.25f));
    c = ZyColor3(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(c, ZyColor4(0.1f, 0.2f, 0.3f, 1.f));
    EXPECT_EQ(ZyColor4(ZyColor3(1.f, 1.f, 1.f), 0.f), ZyColor4(1.f, 1.f, 1.f, 0.f));
    EXPECT_EQ(ZyColor3(ZyColor4(1.f, 2.f, 3.f, 4.f)), ZyColor3(1.f, 2.f, 3.f));
    EXPECT_EQ(ZyColor3(ZyVector4(1.f, 2.f, 3.f, 4.f)), ZyColor3(1.f, 2.f, 3.f));

    EXPECT_FALSE(ZyColor4(0.1f, 0.2f, 0.3f, 0.f) != ZyColor3(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(ZyColor4(0.1f, 0.2f, 0.4f, 1.f) != ZyColor3(0.1f, 0.2f, 0.3f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(ZyColor4(nan, 0.f, 0.f, 1.f) != ZyColor3(nan, 0.f, 0.f));
}

TEST(ZyColor4, HSLRoundTrip)
{
    struct Case
    {
        ZyColor3 rgb;
        float h, s, l;
    } cases[] = {
        {{1.f, 0.f, 0.f}, 0.f, 1.f, 0.5f},
        {{0.f, 1.f, 0.f}, 1.f / 3.f, 1.f, 0.5f},
        {{0.f, 0.f, 1.f}, 2.f / 3.f, 1.f, 0.5f},
        {{0.5f, 0.5f, 0.5f}, 0.f, 0.f, 0.5f},
        {{1.f, 0.5f, 0.f}, 1.f / 12.f, 1.f, 0.5f},
        {{0.2f, 0.4f, 0.6f}, 7.f / 12.f, 0.5f, 0.4f},
        {{0.6f, 0.2f, 0.4f}, 11.f / 12.f, 0.5f, 0.4f},
    };
    for (const Case& c : cases)
    {
        float h = -1.f, s = -1.f, l = -1.f;
        c.rgb.calcHSL(&h, &s, &l);
        EXPECT_NEAR(h, c.h, 1e-5f) << c.rgb;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.rgb;
        EXPECT_NEAR(l, c.l, 1e-5f) << c.rgb;

        ZyColor4 back(0.f, 0.f, 0.f, 0.3f);
        back.setHSL(h, s, l);
        EXPECT_TRUE(nearColor(back, ZyColor4(c.rgb, 0.3f))) << c.rgb;
        float h4 = -1.f;
        ZyColor4(c.rgb, 0.7f).calcHSL(&h4, nullptr, nullptr);
        EXPECT_EQ(h4, h);
    }
}

TEST_F(ColorLogTest, ParseColor)
{
    struct Case
    {
        const char* text;
        bool ok;
        ZyColor4 out;
        const char* warning;
    } cases[] = {
        {"255, 128, 0", true, {1.f, 0.50196f, 0.f, 1.f}, nullptr},
        {"255 255 255 255", true, {1.f, 1.f, 1.f, 255.f}, nullptr},
        {"0.5 0.5", true, {0.5f, 0.5f, 0.f, 1.f}, "ZyColor4::parseColor() malformed color 0.5 0.5"},
        {"0.1,0.2,0.3,0.4,0.9", true, {0.1f, 0.2f, 0.3f, 0.4f}, nullptr},
        {"0.1, x, 0.3", true, {0.1f, 0.f, 0.3f, 1.f}, nullptr},
        {"0.1 0.2 1e40", true, {0.1f, 0.2f, 0.f, 1.f}, nullptr},
        {"Red", true, {9.f, 9.f, 9.f, 9.f}, "invalid color Red"},
        {"red3", true, {1.f, 0.2f, 0.2f, 1.f}, nullptr},
        {" smoke ", true, {0.5f, 0.5f, 0.5f, 0.5f}, nullptr},
        {"clear", true, {0.f, 0.f, 0.f, 0.f}, nullptr},
        {" , ,", false, {9.f, 9.f, 9.f, 9.f}, nullptr},
        {"", false, {9.f, 9.f, 9.f, 9.f}, nullptr},
    };
    for (const Case& c : cases)
    {
        clearLog();
        ZyColor4 out(9.f, 9.f, 9.f, 9.f);
        EXPECT_EQ(ZyColor4::parseColor(c.text, &out), c.ok) << c.text;
        EXPECT_TRUE(nearColor(out, c.out)) << c.text;
        if (c.warning)
        {
            EXPECT_TRUE(logged(c.warning)) << c.text;
        }
        else
        {
            EXPECT_TRUE(lines().empty()) << c.text << ": " << (lines().empty() ? "" : lines()[0]);
        }
    }
    EXPECT_FALSE(ZyColor4::parseColor("red", nullptr));
}

TEST(ZyColor4, NamedColorConstants)
{
    EXPECT_EQ(ZyColor4::red, ZyColor4(1.f, 0.f, 0.f, 1.f));
    EXPECT_EQ(ZyColor4::orange5, ZyColor4(0.9f, 0.5f, 0.f, 1.f));
    EXPECT_EQ(ZyColor4::smoke, ZyColor4(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(ZyColor4::transparent, ZyColor4(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(ZyColor4U::black, ZyColor4U(0, 0, 0, 255));
    EXPECT_EQ(ZyColor3::white, ZyColor3(1.f, 1.f, 1.f));
    // Every name in the table reaches its own constant.
    const std::pair<const char*, const ZyColor4*> names[] = {
        {"purple6", &ZyColor4::purple6}, {"cyan5", &ZyColor4::cyan5},
        {"grey4", &ZyColor4::grey4},     {"green6", &ZyColor4::green6},
        {"yellow5", &ZyColor4::yellow5}, {"pink2", &ZyColor4::pink2},
    };
    for (const auto& [name, color] : names)
    {
        ZyColor4 out;
        EXPECT_TRUE(ZyColor4::parseColor(name, &out));
        EXPECT_EQ(out, *color) << name;
    }
}

TEST(ZyColor4, ParseColor4AndColor4U)
{
    struct Case4
    {
        const char* text;
        bool ok;
        ZyColor4 out;
    } cases4[] = {
        {"0.1, 0.2, 0.3, 0.4", true, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"1 2 3 400", true, {1.f, 2.f, 3.f, 400.f}},
        {"1, 2, 3", false, {9.f, 9.f, 9.f, 9.f}},
        {"1 2 3", false, {9.f, 9.f, 9.f, 9.f}},
        {"", false, {9.f, 9.f, 9.f, 9.f}},
    };
    for (const Case4& c : cases4)
    {
        ZyColor4 out(9.f, 9.f, 9.f, 9.f);
        EXPECT_EQ(ZyColor4::parseColor4(c.text, &out), c.ok) << c.text;
        EXPECT_TRUE(nearColor(out, c.out)) << c.text;
    }

    struct CaseU
    {
        const char* text;
        bool ok;
        ZyColor4U out;
    } casesU[] = {
        {"1, 2, 3, 4", true, {1, 2, 3, 4}},
        {"1 2 3 4", true, {1, 2, 3, 4}},
        {"1, 2, 3, 256", false, {9, 9, 9, 9}},
        {"1, 2, 3", false, {9, 9, 9, 9}},
        {"", false, {9, 9, 9, 9}},
    };
    for (const CaseU& c : casesU)
    {
        ZyColor4U out(9, 9, 9, 9);
        EXPECT_EQ(ZyColor4U::parseColor4U(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
    EXPECT_FALSE(ZyColor4U::parseColor4U("1 2 3 4", nullptr));
}

TEST(ZyColor4, TextAndStructuredData)
{
    std::ostringstream s;
    s << ZyColor4(1.f, 0.5f, 0.25f, 0.f);
    EXPECT_EQ(s.str(), "{ 1, 0.5, 0.25, 0 }");
    const ZyColor4 c(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(ZyColor4(c.getValue()), c);
    EXPECT_EQ(ZyColor3(ZyColor3(0.5f, 0.25f, 1.f).getValue()), ZyColor3(0.5f, 0.25f, 1.f));
}
