// Tests of the ZySD <-> JSON conversion: the type mapping both ways and what cannot convert.
#include "zysdjson.h"

#include "zyerror.h"
#include "zysd_forms_test_util.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using zysd_forms_test::describe;
using zysd_forms_test::same;

namespace
{
ZySD array(std::initializer_list<ZySD> items)
{
    ZySD out = ZySD::emptyArray();
    for (const ZySD& item : items)
        out.append(item);
    return out;
}
} // namespace

TEST(ZysdFromJson, MapsEveryJsonKind)
{
    ZySD inner = ZySD::emptyMap();
    inner["k"] = ZySD::emptyArray();
    struct Case
    {
        const char* json;
        ZySD expected;
    };
    const Case cases[] = {
        {"null", ZySD()},
        {"true", ZySD(true)},
        {"false", ZySD(false)},
        {"-7", ZySD(-7)},
        {"4294967297", ZySD(1)},
        {"-4294967295", ZySD(1)},
        {"2147483648", ZySD(-2147483647 - 1)},
        {"9223372036854775807", ZySD(-1)},
        {"1.5", ZySD(1.5)},
        {"1e3", ZySD(1000.0)},
        {"\"x\\u00e9\"", ZySD("x\xc3\xa9")},
        {"[]", ZySD::emptyArray()},
        {"{}", ZySD::emptyMap()},
        {"[1, 1.5, \"x\", null, true, {\"k\": []}]", array({1, 1.5, "x", ZySD(), true, inner})},
        {"{\"a\": 1, \"a\": 2}", ZySD::emptyMap().with("a", 2)},
        // Members out of key order, containers nested in both directions.
        {"{\"b\": 1, \"a\": {\"d\": 2, \"c\": [3]}, \"\": [[], [null, {}]]}",
         ZySD::emptyMap()
             .with("b", 1)
             .with("a", ZySD::emptyMap().with("d", 2).with("c", array({3})))
             .with("", array({ZySD::emptyArray(), array({ZySD(), ZySD::emptyMap()})}))},
    };
    for (const Case& c : cases)
    {
        const ZySD got = ZysdFromJson(boost::json::parse(c.json));
        EXPECT_TRUE(same(got, c.expected)) << c.json << " gave " << describe(got);
    }
}

TEST(ZysdFromJson, UnsignedBeyondSigned64BitsThrowsTheLibraryError)
{
    for (const char* text : {"18446744073709551615", "9223372036854775808"})
        EXPECT_THROW((void)ZysdFromJson(boost::json::parse(text)), boost::system::system_error) << text;
    // An unsigned number in the signed range converts like a signed one.
    EXPECT_EQ(ZysdFromJson(boost::json::value(std::uint64_t{4294967297u})).asInteger(), 1);
    EXPECT_EQ(ZysdFromJson(boost::json::value(std::uint64_t{9223372036854775807u})).asInteger(), -1);
}

TEST(ZysdToJson, MapsEveryConvertibleType)
{
    const ZyUUID id("01234567-89ab-cdef-0123-456789abcdef");
    ZySD map = ZySD::emptyMap();
    map["z"] = 1;
    map["a"] = array({ZySD(), false});
    struct Case
    {
        ZySD value;
        const char* json;
    };
    const Case cases[] = {
        {ZySD(), "null"},
        {ZySD(true), "true"},
        {ZySD(-5), "-5"},
        {ZySD(0.25), "2.5E-1"},
        {ZySD("q\""), "\"q\\\"\""},
        {ZySD(id), "\"01234567-89ab-cdef-0123-456789abcdef\""},
        {ZySD(ZyDate(0.0)), "\"1970-01-01T00:00:00Z\""},
        {ZySD(ZyURI("http://x/y")), "\"http://x/y\""},
        {ZySD::emptyArray(), "[]"},
        {ZySD::emptyMap(), "{}"},
        {map, "{\"a\":[null,false],\"z\":1}"},
    };
    for (const Case& c : cases)
    {
        boost::json::value out;
        EXPECT_TRUE(ZysdToJson(c.value, out)) << c.json;
        EXPECT_EQ(boost::json::serialize(out), c.json);
        EXPECT_EQ(boost::json::serialize(ZysdToJson(c.value)), c.json);
    }
    // Integers are held as signed 64-bit numbers.
    EXPECT_TRUE(ZysdToJson(ZySD(-5)).is_int64());
}

TEST(ZysdToJson, BinaryIsRefusedWithAWarningNotAnEnd)
{
    ZyError::resetConfiguration();
    std::vector<std::string> lines;
    ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string& line) { lines.push_back(line); });

    ZySD doc = ZySD::emptyMap();
    doc["bin"] = ZySD::Binary{1, 2, 3};
    doc["n"] = 4;
    boost::json::value out;
    EXPECT_FALSE(ZysdToJson(doc, out));
    EXPECT_EQ(boost::json::serialize(out), "{\"bin\":null,\"n\":4}");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("WARNING #ZysdToJson# "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Unsupported conversion to JSON from ZySD type (8)."), std::string::npos) << lines[0];

    EXPECT_TRUE(ZysdToJson(ZySD::Binary{}).is_null());
    ZyError::resetConfiguration();
}

TEST(ZysdJson, RoundTripKeepsJsonNativeTypes)
{
    ZySD doc = ZySD::emptyMap();
    doc["list"] = array({1, -2, 3.75, "s", true, ZySD(), ZySD::emptyMap()});
    doc["nested"] = ZySD::emptyMap().with("deeper", array({array({})}));
    const ZySD back = ZysdFromJson(boost::json::parse(boost::json::serialize(ZysdToJson(doc))));
    EXPECT_TRUE(same(back, doc)) << describe(back);
}
