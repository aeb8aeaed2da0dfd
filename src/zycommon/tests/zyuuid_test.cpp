#include "zyuuid.h"

#include "zyerror.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
class UUIDTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
    }
};

ZyUUID fromBytes(std::initializer_list<int> bytes)
{
    ZyUUID id;
    std::size_t i = 0;
    for (int b : bytes)
        id.mData[i++] = std::uint8_t(b);
    return id;
}

const char* const SAMPLE = "0123abcd-ef45-6789-abcd-ef0123456789";
} // namespace

TEST_F(UUIDTest, SetParsesOrFailsWithItsWarning)
{
    struct Case
    {
        std::string text;
        bool ok;
        std::string expected; // text form after the parse
        const char* warning;  // expected log text, or nullptr for none
    };
    const std::string nullText = "00000000-0000-0000-0000-000000000000";
    const std::vector<Case> cases = {
        {"", true, nullText, nullptr},
        {nullText, true, nullText, nullptr},
        {SAMPLE, true, SAMPLE, nullptr},
        {"0123ABCD-EF45-6789-ABCD-EF0123456789", true, SAMPLE, nullptr},
        {"0123abcd-ef45-6789-abcdef0123456789", true, SAMPLE, "Warning! Using broken UUID string format"},
        {"0123abcdxef45y6789zabcd!ef0123456789", true, SAMPLE, nullptr},
        {std::string(SAMPLE) + "0", false, nullText, "Bad UUID string: 0123abcd-ef45-6789-abcd-ef01234567890"},
        {std::string(" ") + SAMPLE, false, nullText, "Bad UUID string:  0123abcd"},
        {std::string(SAMPLE) + " ", false, nullText, "Bad UUID string: "},
        {"0123abcd-ef45-6789-abcd-ef012345678g", false, nullText, "Invalid UUID string character"},
        {"g123abcd-ef45-6789-abcd-ef0123456789", false, nullText, "Invalid UUID string character"},
    };
    for (const Case& c : cases)
    {
        clearLog();
        ZyUUID id = fromBytes({1, 2, 3});
        EXPECT_EQ(id.set(c.text, true), c.ok) << c.text;
        EXPECT_EQ(id.asString(), c.expected) << c.text;
        if (c.warning)
            EXPECT_TRUE(logged(c.warning)) << c.text;
        else
            EXPECT_TRUE(lines().empty()) << c.text;

        clearLog();
        ZyUUID quiet;
        EXPECT_EQ(quiet.set(c.text, false), c.ok) << c.text;
        EXPECT_EQ(quiet.asString(), c.expected) << c.text;
        EXPECT_TRUE(lines().empty()) << "emit false must stay silent: " << c.text;
    }
    EXPECT_FALSE(logged(SAMPLE)) << "the bad-character warning does not print the text";
}

TEST_F(UUIDTest, ConstructorsAndNullPointers)
{
    EXPECT_TRUE(ZyUUID(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(ZyUUID("").isNull());
    EXPECT_TRUE(ZyUUID(std::string()).isNull());
    EXPECT_EQ(ZyUUID(SAMPLE).asString(), SAMPLE);
    ZyUUID id(SAMPLE);
    EXPECT_TRUE(id.set(static_cast<const char*>(nullptr), true));
    EXPECT_TRUE(id.isNull());
    EXPECT_TRUE(ZyUUID::null.isNull());
    EXPECT_TRUE(ZyTransactionID::tnull.isNull());
}

TEST_F(UUIDTest, ValidateAndParseUUID)
{
    struct Case
    {
        std::string text;
        bool valid;
        bool parses; // by parseUUID, which trims blanks first
    };
    const std::vector<Case> cases = {
        {SAMPLE, true, true},
        {"0123abcd-ef45-6789-abcdef0123456789", true, true},
        {"0123abcdxef45y6789zabcd!ef0123456789", true, true},
        {std::string("  ") + SAMPLE + "\t\n", false, true},
        {"0123abcd-ef45-6789-abcd-ef012345678g", false, false},
        {"", false, false},
        {"0123abcd", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZyUUID::validate(c.text), c.valid) << c.text;
    EXPECT_TRUE(lines().empty()) << "validate logs nothing";
    for (const Case& c : cases)
    {
        ZyUUID out = fromBytes({9, 9});
        const ZyUUID before = out;
        EXPECT_EQ(ZyUUID::parseUUID(c.text, &out), c.parses) << c.text;
        if (c.parses)
            EXPECT_EQ(out, ZyUUID(SAMPLE)) << c.text;
        else
            EXPECT_EQ(out, before) << "output must stay unchanged: " << c.text;
    }
    EXPECT_FALSE(ZyUUID::parseUUID(SAMPLE, nullptr));
}

TEST_F(UUIDTest, OrderingIsByUnsignedBytes)
{
    const ZyUUID low = fromBytes({0x7f});
    const ZyUUID high = fromBytes({0x80});
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_FALSE(low < low);
    const ZyUUID lastByte = fromBytes({0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_TRUE(low < lastByte);
    EXPECT_NE(low, lastByte);
    std::set<ZyUUID> ordered = {high, lastByte, low};
    EXPECT_EQ(*ordered.begin(), low);
    EXPECT_EQ(*ordered.rbegin(), high);
}

TEST_F(UUIDTest, ChecksumsAndHashes)
{
    EXPECT_EQ(fromBytes({1}).getCRC32(), 1u);
    ZyUUID ones;
    for (auto& b : ones.mData)
        b = 0xFF;
    EXPECT_EQ(ones.getCRC32(), 0xFFFFFFFCu);
    EXPECT_EQ(fromBytes({0, 1}).getCRC32(), 0x100u) << "words are little-endian";
    EXPECT_EQ(fromBytes({0, 0, 0, 0, 2}).getCRC32(), 2u);

    // Hash: the two little-endian 64-bit halves exclusive-or'ed.
    EXPECT_EQ(fromBytes({1, 0, 0, 0, 0, 0, 0, 0, 3}).hash(), std::size_t(2));
    EXPECT_EQ(fromBytes({0, 0, 0, 0, 0, 0, 0, 0x80}).hash(), std::size_t(0x8000000000000000ull));
    EXPECT_EQ(std::hash<ZyUUID>()(ZyUUID(SAMPLE)), ZyUUID(SAMPLE).hash());
    std::unordered_set<ZyUUID> set = {ZyUUID(SAMPLE), ZyUUID(SAMPLE), ZyUUID::null};
    EXPECT_EQ(set.size(), 2u);
}

TEST_F(UUIDTest, XorAndNull)
{
    const ZyUUID a(SAMPLE);
    EXPECT_TRUE((a ^ a).isNull());
    EXPECT_EQ(a ^ ZyUUID::null, a);
    EXPECT_EQ((fromBytes({0x0F, 0xF0}) ^ fromBytes({0xFF, 0xFF})), fromBytes({0xF0, 0x0F}));
    ZyUUID b = a;
    EXPECT_TRUE(b.notNull());
    b.setNull();
    EXPECT_TRUE(b.isNull());
}

TEST_F(UUIDTest, StreamsWriteAndRead)
{
    std::ostringstream out;
    out << ZyUUID("0123ABCD-EF45-6789-ABCD-EF0123456789");
    EXPECT_EQ(out.str(), SAMPLE);

    struct Case
    {
        std::string input;
        std::string expected;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {std::string(SAMPLE) + "tail", SAMPLE, "tail"},
        {std::string("  ") + SAMPLE, SAMPLE, ""},
        // White space inside is skipped character by character, so 36 non-blanks are taken.
        {"0123abcd-ef45-6789- abcd-ef0123456789", SAMPLE, ""},
        {"0123abcd", "00000000-0000-0000-0000-000000000000", ""},
    };
    for (const Case& c : cases)
    {
        std::istringstream in(c.input);
        ZyUUID id = fromBytes({5});
        in >> id;
        EXPECT_EQ(id.asString(), c.expected) << c.input;
        std::string rest;
        in.clear();
        std::getline(in, rest);
        EXPECT_EQ(rest, c.rest) << c.input;
    }
}
