// Tests of typed XML node values: the integer, real, boolean and string readers and writers.
#include "zyxmlnode.h"

#include "zyformat.h"

#include "zyfolderlogtest.h"

#include <cmath>

namespace {

using XmlValuesTest = ZyFolderLogTest;

ZyXMLNodePtr valueNode(const std::string& value, ZyXMLNode::ValueType type = ZyXMLNode::TYPE_UNKNOWN,
                       ZyXMLNode::Encoding encoding = ZyXMLNode::ENCODING_DEFAULT)
{
    ZyXMLNodePtr node = new ZyXMLNode("v", false);
    node->mValue = value;
    node->mType = type;
    node->mEncoding = encoding;
    return node;
}

TEST_F(XmlValuesTest, IntegerReaders)
{
    const struct
    {
        const char* text;
        ZyXMLNode::Encoding encoding;
        std::uint32_t count;
        std::vector<std::int32_t> values;
        const char* warning;
    } cases[] = {
        {"12 -7 +3", ZyXMLNode::ENCODING_DEFAULT, 3, {12, -7, 3}, nullptr},
        {"1.9", ZyXMLNode::ENCODING_DEFAULT, 1, {1, 99, 99}, nullptr},
        {"+-5", ZyXMLNode::ENCODING_DEFAULT, 1, {-5, 99, 99}, nullptr},
        {"- 5", ZyXMLNode::ENCODING_DEFAULT, 1, {-5, 99, 99}, nullptr},
        {"2147483647 -2147483647", ZyXMLNode::ENCODING_DECIMAL, 2, {2147483647, -2147483647, 99}, nullptr},
        {"2147483648", ZyXMLNode::ENCODING_DEFAULT, 0, {99, 99, 99}, "getIntValue: Value outside of valid range."},
        {"-2147483648", ZyXMLNode::ENCODING_DEFAULT, 0, {99, 99, 99}, "getIntValue: Value outside of valid range."},
        {"abc", ZyXMLNode::ENCODING_DEFAULT, 3, {0, 0, 0}, nullptr},
        {"5 abc", ZyXMLNode::ENCODING_DEFAULT, 3, {5, 0, 0}, nullptr},
        {"7FFFFFFF", ZyXMLNode::ENCODING_HEX, 1, {2147483647, 99, 99}, nullptr},
        {"FFFFFFFF", ZyXMLNode::ENCODING_HEX, 0, {99, 99, 99}, "getIntValue: Value outside of valid range."},
        {"0000000G", ZyXMLNode::ENCODING_HEX, 0, {99, 99, 99}, nullptr},
        {"", ZyXMLNode::ENCODING_DEFAULT, 0, {99, 99, 99}, nullptr},
        // 2^64 + 1 would wrap to 1 and pass the range check.
        {"18446744073709551617", ZyXMLNode::ENCODING_DEFAULT, 0, {99, 99, 99},
         "parseInteger: number beyond 64 bits refused"},
        {"4 18446744073709551616", ZyXMLNode::ENCODING_DECIMAL, 1, {4, 99, 99},
         "parseInteger: number beyond 64 bits refused"},
    };
    for (const auto& c : cases)
    {
        clearLog();
        std::vector<std::int32_t> out(3, 99);
        const std::uint32_t n = static_cast<std::uint32_t>(c.values.size());
        EXPECT_EQ(valueNode(c.text)->getIntValue(n, out.data(), c.encoding), c.count) << c.text;
        EXPECT_EQ(out, c.values) << c.text;
        if (c.warning)
            EXPECT_TRUE(logged(c.warning)) << c.text;
    }

    std::uint32_t u = 0;
    EXPECT_EQ(valueNode("DE AD BE EF", ZyXMLNode::TYPE_INTEGER, ZyXMLNode::ENCODING_HEX)->getUnsignedValue(1, &u), 1u);
    EXPECT_EQ(u, 3735928559u);
    EXPECT_EQ(valueNode("4294967295")->getUnsignedValue(1, &u), 1u);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(valueNode("-1")->getUnsignedValue(1, &u), 0u);
    EXPECT_TRUE(logged("getUnsignedValue: Value outside of valid range."));

    std::uint8_t b = 0;
    EXPECT_EQ(valueNode("255")->getByteValue(1, &b), 1u);
    EXPECT_EQ(b, 255);
    for (const char* refused : {"256", "-0"})
    {
        clearLog();
        EXPECT_EQ(valueNode(refused)->getByteValue(1, &b), 0u) << refused;
        EXPECT_TRUE(logged("getByteValue: Value outside of valid range.")) << refused;
    }
    EXPECT_EQ(valueNode("A5", ZyXMLNode::TYPE_INTEGER, ZyXMLNode::ENCODING_HEX)->getByteValue(1, &b), 1u);
    EXPECT_EQ(b, 0xA5);
}

TEST_F(XmlValuesTest, ReadersCheckTypeAndLength)
{
    std::int32_t i = 5;
    float f = 5;
    bool flag = false;
    std::string s;
    EXPECT_EQ(valueNode("1", ZyXMLNode::TYPE_FLOAT)->getIntValue(1, &i), 0u);
    EXPECT_EQ(valueNode("1", ZyXMLNode::TYPE_CONTAINER)->getIntValue(1, &i), 0u);
    EXPECT_EQ(valueNode("1", ZyXMLNode::TYPE_INTEGER)->getFloatValue(1, &f), 0u);
    EXPECT_EQ(valueNode("true", ZyXMLNode::TYPE_INTEGER)->getBoolValue(1, &flag), 0u);
    EXPECT_EQ(valueNode("x", ZyXMLNode::TYPE_UUID)->getStringValue(1, &s), 1u);
    EXPECT_TRUE(lines().empty()) << "a wrong type is refused silently";

    ZyXMLNodePtr three = valueNode("1 2 3");
    three->mLength = 3;
    std::int32_t two[2] = {0, 0};
    EXPECT_EQ(three->getIntValue(2, two), 0u);
    EXPECT_TRUE(logged("XMLNode::getIntValue asked for 2 elements, while node has 3"));
    three->mLength = 0;
    std::int32_t five[5] = {};
    EXPECT_EQ(three->getIntValue(5, five), 3u);
}

TEST_F(XmlValuesTest, ParseFloat)
{
    const struct
    {
        const char* text;
        bool parsed;
        double value;
        int consumed;
    } cases[] = {
        {"1.5e3", true, 1500, 5},
        {"2.5e-1", true, 0.25, 6},
        {".5", true, 0.5, 2},
        {"5.", true, 5, 2},
        {"-.5", true, -0.5, 3},
        {"1E3", true, 1, 1},
        {"1e", false, 0, 0},
        {"+inf", false, 0, 0},
        {"nan", false, 0, 0},
        {"infinity", true, INFINITY, 3},
        {"-1.#INF", true, -INFINITY, 7},
        {"0.1", true, 0.1, 3},
        {"3.141592653589793238462643383279", true, 3.141592653589793, 32},
        {"  42", true, 42, 4},
        {"", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        double value = -123;
        const char* end = ZyXMLNode::parseFloat(c.text, &value, 64, ZyXMLNode::ENCODING_DEFAULT);
        EXPECT_EQ(end != nullptr, c.parsed) << c.text;
        if (!c.parsed)
        {
            EXPECT_EQ(value, -123) << c.text;
            continue;
        }
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    double value = 0;
    EXPECT_NE(ZyXMLNode::parseFloat("3FF8000000000000", &value, 64, ZyXMLNode::ENCODING_HEX), nullptr);
    EXPECT_EQ(value, 1.5);
    EXPECT_NE(ZyXMLNode::parseFloat("3FC00000", &value, 32, ZyXMLNode::ENCODING_HEX), nullptr);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(ZyXMLNode::parseFloat("3FC0", &value, 16, ZyXMLNode::ENCODING_HEX), nullptr);
    EXPECT_EQ(ZyXMLNode::parseFloat("1", &value, 64, static_cast<ZyXMLNode::Encoding>(3)), nullptr);
}

TEST_F(XmlValuesTest, BooleansAndStrings)
{
    bool flags[3] = {false, true, false};
    EXPECT_EQ(valueNode("TRUE False maybe true")->getBoolValue(3, flags), 2u);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);

    std::string strings[2];
    EXPECT_EQ(valueNode("  a \t b  c ")->getStringValue(2, strings), 2u);
    EXPECT_EQ(strings[0], "a");
    EXPECT_EQ(strings[1], "b  c ");

    ZyXMLNodePtr node = valueNode("");
    const std::string in[] = {"one two", "three"};
    node->setStringValue(2, in);
    EXPECT_EQ(node->mType, ZyXMLNode::TYPE_STRING);
    EXPECT_EQ(node->mLength, 2u);
    node->mLength = 0;
    std::string out[3];
    EXPECT_EQ(node->getStringValue(3, out), 3u);
    EXPECT_EQ(out[1], "two");
}

TEST_F(XmlValuesTest, WritersSetTextAndFields)
{
    ZyXMLNodePtr node = valueNode("");
    std::vector<std::int32_t> seventeen(17);
    for (int i = 0; i < 17; ++i)
        seventeen[static_cast<std::size_t>(i)] = i;
    node->setIntValue(17, seventeen.data(), ZyXMLNode::ENCODING_HEX);
    EXPECT_EQ(node->mValue.size(), 16u * 8 + 1 + 8);
    EXPECT_EQ(node->mValue.substr(0, 16), "0000000000000001");
    EXPECT_EQ(node->mValue.substr(128), " 00000010");
    EXPECT_EQ(node->mType, ZyXMLNode::TYPE_INTEGER);
    EXPECT_EQ(node->mPrecision, 32u);
    EXPECT_EQ(node->mEncoding, ZyXMLNode::ENCODING_HEX);
    EXPECT_EQ(node->mLength, 17u);

    const std::int32_t ints[] = {-1, 2};
    node->setIntValue(2, ints);
    EXPECT_EQ(node->mValue, "-1 2");
    node->setIntValue(2, ints, ZyXMLNode::ENCODING_HEX);
    EXPECT_EQ(node->mValue, "FFFFFFFF00000002");
    node->mLength = 0;
    std::int32_t back[2] = {0, 0};
    EXPECT_EQ(node->getIntValue(2, back), 0u) << "a negative written in hex does not read back";

    const std::uint64_t longs[] = {0x0123456789ABCDEFULL, 1};
    node->setLongValue(2, longs, ZyXMLNode::ENCODING_HEX);
    EXPECT_EQ(node->mValue, "0123456789ABCDEF0000000000000001");
    EXPECT_EQ(node->mPrecision, 64u);
    node->setLongValue(2, longs);
    EXPECT_EQ(node->mValue, "81985529216486895 1");

    const float floats[] = {1.0f / 3.0f, 2.5f};
    node->setFloatValue(2, floats);
    EXPECT_EQ(node->mValue, "0.333333 2.5");
    node->setFloatValue(1, floats, ZyXMLNode::ENCODING_DECIMAL, 30);
    EXPECT_EQ(node->mValue, zyformat("%.25g", static_cast<double>(floats[0])));
    node->setFloatValue(1, floats, ZyXMLNode::ENCODING_DECIMAL, 3);
    EXPECT_EQ(node->mValue, "0.333");
    EXPECT_EQ(node->mPrecision, 32u);
    node->setFloatValue(2, floats, ZyXMLNode::ENCODING_HEX);
    EXPECT_EQ(node->mValue, "3EAAAAAB40200000");
    node->mLength = 0;
    float fback[2] = {0, 0};
    EXPECT_EQ(node->getFloatValue(2, fback), 2u);
    EXPECT_EQ(fback[0], floats[0]);
    EXPECT_EQ(fback[1], 2.5f);

    const double doubles[] = {0.1};
    node->setDoubleValue(1, doubles, ZyXMLNode::ENCODING_HEX);
    EXPECT_EQ(node->mValue, "3FB999999999999A");
    node->mLength = 0;
    double dback = 0;
    EXPECT_EQ(node->getDoubleValue(1, &dback), 1u);
    EXPECT_EQ(dback, 0.1);

    const bool bools[] = {true, false};
    node->setBoolValue(2, bools);
    EXPECT_EQ(node->mValue, "true false");
    EXPECT_EQ(node->mType, ZyXMLNode::TYPE_BOOLEAN);
    EXPECT_EQ(node->mEncoding, ZyXMLNode::ENCODING_DEFAULT);

    node->setIntValue(1, ints, static_cast<ZyXMLNode::Encoding>(7));
    EXPECT_EQ(node->mValue, "");
    node->setValue("kept");
    node->setIntValue(0, ints);
    EXPECT_EQ(node->mValue, "kept");
}

TEST_F(XmlValuesTest, AttributeHelpersUseTheMirror)
{
    const std::string defaults_text = "<r><e scale=\"2.5\"/></r>";
    ZyXMLNodePtr defaults;
    ASSERT_TRUE(ZyXMLNode::parseBuffer(defaults_text.data(), defaults_text.size(), defaults, nullptr));
    const std::string text = "<r><e visible=\"TRUE\" count=\"-3\" bad=\"x\"/></r>";
    ZyXMLNodePtr root;
    ASSERT_TRUE(ZyXMLNode::parseBuffer(text.data(), text.size(), root, defaults.get()));
    ZyXMLNodePtr e = root->getFirstChild();
    bool visible = false;
    std::int32_t count = 0;
    float scale = 0;
    EXPECT_TRUE(e->getAttributeBOOL("visible", visible));
    EXPECT_TRUE(visible);
    EXPECT_TRUE(e->getAttributeS32("count", count));
    EXPECT_EQ(count, -3);
    EXPECT_TRUE(e->getAttributeF32("scale", scale));
    EXPECT_EQ(scale, 2.5f);
    EXPECT_FALSE(e->getAttributeBOOL("bad", visible));
    EXPECT_FALSE(e->getAttributeS32("absent", count));
}

} // namespace
