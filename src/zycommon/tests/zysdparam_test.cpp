// Parameter blocks to and from structured data.
#include "zysdparam.h"

#include "zyerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ZyInitParam::name_stack_t;

namespace
{
struct Cell : ZyInitParam::Block<Cell>
{
    Optional<std::string> c{"c"};
    Optional<bool> d{"d"};
};

struct Sheet : ZyInitParam::Block<Sheet>
{
    Optional<int> a{"a"};
    Multiple<Cell> b{"b"};
    Optional<ZyInitParam::Flag> marker{"marker"};
    Optional<std::uint32_t> mask{"mask"};
    Optional<float> scale{"scale"};
    Optional<double> ratio{"ratio"};
    Optional<ZyUUID> id{"id"};
    Optional<ZySD> p{"p"};
    Multiple<std::string> tags{"tag"};
};

class SDParamTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mRecorder = ZyError::addGenericRecorder([this](ZyError::ELevel level, const std::string& line) {
            if (level == ZyError::LEVEL_WARN)
                mWarnings.push_back(line);
        });
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    std::vector<std::string> mWarnings;
    ZyError::RecorderPtr mRecorder;
};

ZySD cell(const char* c, const ZySD& d = ZySD())
{
    ZySD map = ZySD::emptyMap();
    map["c"] = c;
    if (!d.isUndefined())
        map["d"] = d;
    return map;
}
} // namespace

TEST_F(SDParamTest, ReadsMapsAndArraysOfMaps)
{
    ZySD sd;
    sd["a"] = 1;
    sd["b"].append(cell("x"));
    sd["b"].append(cell("y", true));
    Sheet sheet;
    ZyParamSDParser parser;
    parser.readSD(sd, sheet);
    EXPECT_EQ(sheet.a(), 1);
    ASSERT_EQ(sheet.b.size(), 2u);
    EXPECT_EQ(sheet.b[0].c(), "x");
    EXPECT_FALSE(sheet.b[0].d.isProvided());
    EXPECT_EQ(sheet.b[1].c(), "y");
    EXPECT_TRUE(sheet.b[1].d.isProvided());
    EXPECT_TRUE(sheet.b[1].d());
    EXPECT_TRUE(mWarnings.empty());
}

TEST_F(SDParamTest, UnknownKeysWarnUnlessSilent)
{
    ZySD sd;
    sd["zz"] = 3;
    sd["a"] = 2;
    Sheet sheet;
    ZyParamSDParser parser;
    parser.readSD(sd, sheet);
    ASSERT_EQ(mWarnings.size(), 1u);
    EXPECT_NE(mWarnings[0].find("Failed to parse parameter \"sd[zz]\""), std::string::npos) << mWarnings[0];
    EXPECT_EQ(sheet.a(), 2) << "reading goes on after a refused leaf";

    mWarnings.clear();
    parser.readSD(sd, sheet, true);
    EXPECT_TRUE(mWarnings.empty());

    ZySDParamAdapter<Sheet> adapted(sd);
    EXPECT_TRUE(mWarnings.empty()) << "the adapter reads silently";
    EXPECT_EQ(adapted.a(), 2);
}

TEST_F(SDParamTest, FlagsEmptyArraysAndConversions)
{
    ZySD sd;
    sd["marker"] = ZySD();
    sd["b"] = ZySD::emptyArray();
    sd["tag"] = ZySD::emptyArray();
    sd["mask"] = -1;
    sd["scale"] = "2.5";
    sd["ratio"] = 3;
    sd["id"] = "6A0B9CDE-1F22-4A3B-8C4D-5E6F70819203";
    Sheet sheet;
    ZyParamSDParser parser;
    parser.readSD(sd, sheet);
    EXPECT_TRUE(sheet.marker.isProvided()) << "an undefined member sets a flag";
    EXPECT_TRUE(sheet.b.empty());
    EXPECT_FALSE(sheet.b.isProvided());
    EXPECT_EQ(sheet.mask(), 4294967295u);
    EXPECT_FLOAT_EQ(sheet.scale(), 2.5f);
    EXPECT_DOUBLE_EQ(sheet.ratio(), 3.0);
    EXPECT_EQ(sheet.id().asString(), "6a0b9cde-1f22-4a3b-8c4d-5e6f70819203");
    EXPECT_TRUE(mWarnings.empty());

    ZySD mismatched;
    mismatched["a"] = ZySD();
    sheet.a = 7;
    parser.readSD(mismatched, sheet);
    EXPECT_TRUE(mWarnings.empty()) << "type mismatches convert, they never fail";
    EXPECT_EQ(sheet.a(), 0);

    int calls = 0;
    name_stack_t stack;
    ZyParamSDParserUtilities::readSDValues([&](const ZySD&, name_stack_t&) { ++calls; }, ZySD::emptyArray(), stack);
    ZyParamSDParserUtilities::readSDValues([&](const ZySD&, name_stack_t&) { ++calls; }, ZySD::emptyMap(), stack);
    EXPECT_EQ(calls, 0);
}

TEST_F(SDParamTest, WalkGivesPathsAndNoValueMarker)
{
    ZySD sd;
    sd["k"].append(ZySD());
    sd["k"].append(5);
    std::vector<std::string> seen;
    name_stack_t stack;
    ZyParamSDParserUtilities::readSDValues(
        [&](const ZySD& leaf, name_stack_t& path) {
            std::string text;
            for (const auto& entry : path)
                text += "[" + entry.first + (entry.second ? "+" : "") + "]";
            text += &leaf == &ZyParamSDParserUtilities::noValueMarker() ? "=none" : "=" + leaf.asString();
            seen.push_back(text);
        },
        sd, stack);
    EXPECT_EQ(seen, (std::vector<std::string>{"[k+][+]=none", "[k+][+]=5"}));
    EXPECT_TRUE(stack.empty());
}

TEST_F(SDParamTest, WriteNodeFollowsEntryFlags)
{
    ZySD root;
    name_stack_t stack = {{"list", true}, {"", true}, {"x", true}};
    ZyInitParam::name_stack_range_t range(stack.begin(), stack.end());
    ZyParamSDParserUtilities::getSDWriteNode(root, range) = 1;
    for (const auto& entry : stack)
        EXPECT_FALSE(entry.second) << "flags are cleared as they are used";
    stack[2] = {"y", true};
    range = {stack.begin(), stack.end()};
    ZyParamSDParserUtilities::getSDWriteNode(root, range) = 2;
    stack[1].second = true;
    range = {stack.begin(), stack.end()};
    ZyParamSDParserUtilities::getSDWriteNode(root, range) = 3;

    ASSERT_TRUE(root["list"].isArray());
    ASSERT_EQ(root["list"].size(), 2);
    EXPECT_EQ(root["list"][0]["x"].asInteger(), 1);
    EXPECT_EQ(root["list"][0]["y"].asInteger(), 2);
    EXPECT_EQ(root["list"][1]["y"].asInteger(), 3);
}

TEST_F(SDParamTest, WritesProvidedParameters)
{
    Sheet sheet;
    Cell first;
    first.c = "x";
    Cell second;
    second.d = true;
    sheet.b.add(first);
    sheet.b.add(second);
    ZySD out;
    ZyParamSDParser parser;
    parser.writeSD(out, sheet);
    ASSERT_TRUE(out.isMap());
    EXPECT_EQ(out.size(), 1) << "only the provided list is written";
    ASSERT_TRUE(out["b"].isArray());
    ASSERT_EQ(out["b"].size(), 2);
    EXPECT_EQ(out["b"][0]["c"].asString(), "x");
    EXPECT_FALSE(out["b"][0].has("d"));
    EXPECT_TRUE(out["b"][1]["d"].asBoolean());

    Sheet flags;
    flags.marker = ZyInitParam::Flag();
    flags.tags.add("one");
    flags.tags.add("two");
    ZySD written;
    written["keep"] = "kept";
    parser.writeSD(written, flags);
    EXPECT_EQ(written["keep"].asString(), "kept") << "writing adds to what the value holds";
    EXPECT_TRUE(written.has("marker"));
    EXPECT_TRUE(written["marker"].isUndefined());
    ASSERT_EQ(written["tag"].size(), 2);
    EXPECT_EQ(written["tag"][1].asString(), "two");
}

TEST_F(SDParamTest, UnsignedRoundTripsThroughNegativeInteger)
{
    ZySDParamAdapter<Sheet> sheet;
    sheet.mask = 4294967295u;
    const ZySD sd = sheet;
    ASSERT_TRUE(sd["mask"].isInteger());
    EXPECT_EQ(sd["mask"].asInteger(), -1);
    const ZySDParamAdapter<Sheet> back(sd);
    EXPECT_EQ(back.mask(), 4294967295u);
}

TEST_F(SDParamTest, StructuredDataParameter)
{
    ZyParamSDParser parser;
    struct Case
    {
        ZySD input;
        ZySD expected;
    };
    ZySD nested;
    nested["p"]["k"] = 5;
    ZySD nestedExpected;
    nestedExpected["k"] = "5";
    ZySD direct;
    direct["p"] = 5;
    ZySD deep;
    deep["p"]["list"].append(1.5);
    deep["p"]["list"].append(true);
    ZySD deepExpected;
    deepExpected["list"].append("1.5");
    deepExpected["list"].append("true");
    const Case cases[] = {
        {nested, nestedExpected},
        {direct, ZySD(5)},
        {deep, deepExpected},
    };
    for (const Case& c : cases)
    {
        Sheet sheet;
        parser.readSD(c.input, sheet);
        EXPECT_TRUE(sheet.p.isProvided());
        const ZySD& held = sheet.p();
        ASSERT_EQ(held.type(), c.expected.type());
        if (held.isMap())
        {
            for (auto it = c.expected.beginMap(); it != c.expected.endMap(); ++it)
            {
                const ZySD& got = held[it->first];
                ASSERT_EQ(got.type(), it->second.type()) << it->first;
                if (got.isArray())
                {
                    ASSERT_EQ(got.size(), it->second.size());
                    for (int i = 0; i < got.size(); ++i)
                    {
                        EXPECT_TRUE(got[i].isString());
                        EXPECT_EQ(got[i].asString(), it->second[i].asString());
                    }
                }
                else
                {
                    EXPECT_EQ(got.asString(), it->second.asString());
                }
            }
        }
        else
        {
            EXPECT_EQ(held.asInteger(), c.expected.asInteger());
        }
    }
    EXPECT_TRUE(mWarnings.empty());

    Sheet sheet;
    parser.readSD(nested, sheet);
    ZySD out;
    parser.writeSD(out, sheet);
    EXPECT_EQ(out["p"]["k"].asString(), "5") << "the held value is written whole";

    Sheet merged;
    ASSERT_TRUE(merged.mergeBlock(Sheet::getBlockDescriptor(), sheet, true));
    EXPECT_EQ(merged.p()["k"].asString(), "5") << "a structured-data parameter merges its value";
}

TEST_F(SDParamTest, ElementNames)
{
    struct Probe : ZyParamSDParser
    {
        using ZyParamSDParser::getCurrentElementName;
    };
    Probe probe;
    EXPECT_EQ(probe.getCurrentElementName(), "sd");

    ZySD sd;
    ZySD item = ZySD::emptyMap();
    item["label"] = "x";
    sd["items"].append(item);
    Sheet sheet;
    probe.readSD(sd, sheet);
    ASSERT_EQ(mWarnings.size(), 1u);
    EXPECT_NE(mWarnings[0].find("sd[items][][label]"), std::string::npos) << mWarnings[0];
}

TEST_F(SDParamTest, WritingWithoutRootWritesNothing)
{
    struct Probe : ZyParamSDParser
    {
        bool write(int value)
        {
            name_stack_t stack = {{"a", true}};
            return writeTyped(value, stack);
        }
    };
    Probe probe;
    EXPECT_FALSE(probe.write(1));
}
