// Tests of the ZySD helpers: packing, printing, shape checks, equality, paths, copies, builders.
#include "zysdutil.h"

#include "zyerror.h"
#include "zysdserialize.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
ZySD::Binary bytes(std::initializer_list<std::uint8_t> list)
{
    return ZySD::Binary(list);
}

// Parses notation written in a test table.
ZySD sd(const std::string& text)
{
    std::istringstream in(text);
    ZySD value;
    EXPECT_GT(ZySDSerialize::fromNotation(value, in, ZySDSerialize::NO_BYTE_LIMIT), 0) << text;
    return value;
}

std::string notation(const ZySD& value)
{
    return zy_stream_notation_sd(value);
}

TEST(ZySDUtilTest, PackedIntegers)
{
    EXPECT_EQ(zy_sd_from_U32(0x01020304).asBinary(), bytes({1, 2, 3, 4}));
    EXPECT_EQ(zy_sd_from_U64(0x0102030405060708ULL).asBinary(), bytes({1, 2, 3, 4, 5, 6, 7, 8}));

    struct Case
    {
        const char* label;
        ZySD value;
        std::uint32_t u32;
        std::uint64_t u64;
    } cases[] = {
        {"3 bytes", ZySD(bytes({1, 2, 3})), 0, 0},
        {"5 bytes", ZySD(bytes({1, 2, 3, 4, 5})), 0x01020304, 0},
        {"9 bytes", ZySD(bytes({0xff, 2, 3, 4, 5, 6, 7, 8, 9})), 0xff020304, 0xff02030405060708ULL},
        {"not binary", ZySD("12345678"), 0, 0},
        {"undefined", ZySD(), 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(zy_U32_from_sd(c.value), c.u32);
        EXPECT_EQ(zy_U64_from_sd(c.value), c.u64);
    }
    for (std::uint64_t value : {0ULL, 1ULL, 0xfedcba9876543210ULL, ~0ULL})
        EXPECT_EQ(zy_U64_from_sd(zy_sd_from_U64(value)), value);

    // An address in network order keeps its dotted order in the bytes.
    const std::uint32_t address = inet_addr("10.1.2.3");
    const ZySD packed = zy_sd_from_ipaddr(address);
    EXPECT_EQ(packed.asBinary(), bytes({10, 1, 2, 3}));
    EXPECT_EQ(zy_ipaddr_from_sd(packed), address);
    EXPECT_EQ(zy_ipaddr_from_sd(ZySD(bytes({1, 2}))), 0u);
}

TEST(ZySDUtilTest, PrintForLogs)
{
    EXPECT_EQ(zy_stream_notation_sd(sd("{'a':[i1,r1.5],'b':b16\"0aff\"}")), "{'a':[i1,r1.5],'b':b16\"0AFF\"}");

    const std::string compact = zy_print_sd(sd("{'a':i1}"));
    EXPECT_NE(compact.find("<key>a</key>"), std::string::npos) << compact;
    EXPECT_NE(compact.find("<integer>1</integer>"), std::string::npos) << compact;
    EXPECT_EQ(compact.find('\n'), compact.size() - 1) << "one line";
    const std::string pretty = zy_pretty_print_sd(sd("{'a':i1}"));
    EXPECT_GT(std::count(pretty.begin(), pretty.end(), '\n'), 2) << pretty;

    // Longer texts are cut at the buffer's end.
    ZySD big;
    for (int i = 0; i < 2000; ++i)
        big.append(i);
    std::ostringstream full;
    full << ZySDOStreamer<ZySDXMLFormatter>(big, ZySDFormatter::FMT_HEX_BINARY);
    ASSERT_GT(full.str().size(), 10239u);
    const char* printed = zy_print_sd(big);
    EXPECT_EQ(std::strlen(printed), 10239u);
    EXPECT_EQ(std::string(printed), full.str().substr(0, 10239));
}

TEST(ZySDUtilTest, ShapeCheckMessages)
{
    const ZyUUID id("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    struct Case
    {
        const char* label;
        ZySD prototype;
        ZySD data;
        std::string prefix;
        std::string message;
    } cases[] = {
        {"undefined prototype", ZySD(), sd("{'x':i1}"), "", ""},
        {"empty array prototype", ZySD::emptyArray(), sd("[i1,i2]"), "", ""},
        {"empty map prototype", ZySD::emptyMap(), sd("{'x':i1}"), "", ""},
        {"integer against map", ZySD(1), ZySD::emptyMap(), "params",
         "params: Integer (or Boolean, Real, String) required instead of Map"},
        {"uuid against integer", sd("{'id':u0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"), sd("{'id':i1}"), "",
         "['id']: UUID (or String) required instead of Integer"},
        {"binary against string", ZySD(bytes({})), ZySD("x"), "", "Binary required instead of String"},
        {"binary against binary", ZySD(bytes({})), ZySD(bytes({1})), "", ""},
        {"string accepts uuid", ZySD("s"), ZySD(id), "", ""},
        {"string accepts date", ZySD("s"), ZySD(ZyDate(1.0)), "", ""},
        {"string accepts uri", ZySD("s"), ZySD(ZyURI("http://h")), "", ""},
        {"string refuses binary", ZySD("s"), ZySD(bytes({})), "",
         "String (or Boolean, Integer, Real, UUID, Date, URI) required instead of Binary"},
        {"uuid accepts string", ZySD(id), ZySD("t"), "", ""},
        {"date refuses integer", ZySD(ZyDate(1.0)), ZySD(5), "", "Date (or String) required instead of Integer"},
        {"real accepts boolean", ZySD(1.5), ZySD(true), "", ""},
        {"boolean refuses undefined", ZySD(true), ZySD(), "",
         "Boolean (or Integer, Real, String) required instead of Undefined"},
        {"missing keys in key order", sd("{'b':i1,'a':i1}"), ZySD::emptyMap(), "", "Map missing keys: a, b"},
        {"map against array", ZySD::emptyMap(), ZySD::emptyArray(), "top", "top: Map required instead of Array"},
        {"array against map", ZySD::emptyArray(), ZySD::emptyMap(), "", "Array required instead of Map"},
        {"short array", sd("[i1,i2,i3]"), sd("[i1]"), "list", "list: Array size 3 required instead of Array size 1"},
        {"nested index", sd("[i1,i1,'s']"), sd("[i1,i1,{}]"), "outer",
         "[2]: String (or Boolean, Integer, Real, UUID, Date, URI) required instead of Map"},
        {"nested key", sd("{'a':{'name':'x'}}"), sd("{'a':{'name':[]}}"), "outer",
         "['name']: String (or Boolean, Integer, Real, UUID, Date, URI) required instead of Array"},
        {"extra data ignored", sd("{'a':i1}"), sd("{'a':r2,'b':i3}"), "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(zysd_matches(c.prototype, c.data, c.prefix), c.message);
    }
}

TEST(ZySDUtilTest, DeepEquality)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* label;
        ZySD left;
        ZySD right;
        int bits;
        bool equal;
    } cases[] = {
        {"within 9 bits", ZySD(1.0), ZySD(1.0 + std::ldexp(1.0, -10)), 9, true},
        {"not within 11 bits", ZySD(1.0), ZySD(1.0 + std::ldexp(1.0, -10)), 11, false},
        {"exact reals", ZySD(0.1), ZySD(0.1), -1, true},
        {"nearly equal reals exact", ZySD(1.0), ZySD(1.0 + 1e-15), -1, false},
        {"two NaN", ZySD(nan), ZySD(nan), -1, false},
        {"NaN with bits", ZySD(nan), ZySD(nan), 5, false},
        {"huge difference with bits", ZySD(1e300), ZySD(-1e300), 3, false},
        {"difference of one with bits 0", ZySD(1.0), ZySD(2.0), 0, false},
        {"integer and real", ZySD(1), ZySD(1.0), -1, false},
        {"undefined", ZySD(), ZySD(), -1, true},
        {"booleans", ZySD(true), ZySD(false), -1, false},
        {"strings", ZySD("a"), ZySD("a"), -1, true},
        {"strings with NUL", ZySD(std::string("a\0b", 3)), ZySD(std::string("a\0c", 3)), -1, false},
        {"uuids", ZySD(ZyUUID("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")), ZySD(ZyUUID()), -1, false},
        {"dates", ZySD(ZyDate(5.0)), ZySD(ZyDate(5.0)), -1, true},
        {"uris", ZySD(ZyURI("http://a")), ZySD(ZyURI("http://b")), -1, false},
        {"binaries", ZySD(bytes({1, 2})), ZySD(bytes({1, 2})), -1, true},
        {"binaries of other length", ZySD(bytes({1, 2})), ZySD(bytes({1})), -1, false},
        {"maps", sd("{'a':[i1,r0.5],'b':!}"), sd("{'b':!,'a':[i1,r0.5]}"), -1, true},
        {"maps with other keys", sd("{'a':i1}"), sd("{'b':i1}"), -1, false},
        {"maps with more keys", sd("{'a':i1}"), sd("{'a':i1,'b':i1}"), -1, false},
        {"maps with close reals", sd("{'a':r1.0}"), sd("{'a':r1.0001}"), 8, true},
        {"arrays of other size", sd("[i1]"), sd("[i1,i1]"), -1, false},
        {"arrays with a different element", sd("[i1,i2]"), sd("[i1,i3]"), -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(zysd_equals(c.left, c.right, c.bits), c.equal);
        EXPECT_EQ(zysd_equals(c.right, c.left, c.bits), c.equal);
    }
}

TEST(ZySDUtilTest, DrillWalksAndCreates)
{
    ZySD blob;
    ZySD& place = zysd::drill_ref(blob, zysd::array("a", 2));
    EXPECT_TRUE(blob.isMap());
    ASSERT_TRUE(blob["a"].isArray());
    EXPECT_EQ(blob["a"].size(), 3);
    EXPECT_EQ(&place, &blob["a"][2]);
    place = "set";
    EXPECT_EQ(zysd::drill(blob, zysd::array("a", 2)).asString(), "set");

    EXPECT_EQ(&zysd::drill_ref(blob, ZySD()), &blob);
    EXPECT_EQ(&zysd::drill_ref(blob, "a"), &blob["a"]);
    EXPECT_EQ(&zysd::drill_ref(blob, zysd::array("a", -4)), &blob["a"][0]);

    const ZySD before = zysd_clone(blob);
    struct Case
    {
        const char* label;
        ZySD path;
        std::string result;
    } cases[] = {
        {"key then index", zysd::array("a", 2), "'set'"},
        {"whole blob", ZySD(), "{'a':[!,!,'set']}"},
        {"missing key", zysd::array("b", "c"), "!"},
        {"key on an array", zysd::array("a", "x"), "!"},
        {"index on a map", ZySD(0), "!"},
        {"negative index", zysd::array("a", -1), "!"},
        {"index past the end", zysd::array("a", 3), "!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(notation(zysd::drill(blob, c.path)), c.result);
    }
    EXPECT_TRUE(zysd_equals(blob, before)) << "reading never changes the blob";
}

TEST(ZySDUtilTest, DrillRefusesABadPathElement)
{
    ZySD blob = sd("{'a':{'b':i1}}");
    const ZySD before = zysd_clone(blob);
    std::vector<std::string> lines;
    ZyError::resetConfiguration();
    ZyError::addGenericRecorder([&](ZyError::ELevel level, const std::string& line) {
        if (level == ZyError::LEVEL_WARN)
            lines.push_back(line);
    });

    const ZySD badPath = zysd::array("a", 1.5, "b");
    EXPECT_TRUE(zysd::drill(blob, badPath).isUndefined());
    ZySD& scratch = zysd::drill_ref(blob, badPath);
    scratch = "must go nowhere";
    EXPECT_NE(&scratch, &blob);
    EXPECT_TRUE(zysd_equals(blob, before)) << notation(blob);
    EXPECT_TRUE(zysd::drill_ref(blob, zysd::array(true)).isUndefined()) << "the scratch value starts empty";
    ZyError::resetConfiguration();

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("#zysdutil#"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("drill({'a':{'b':i1}}, ['a',r1.5,'b']): path[1] bad type Real"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[2].find("path[0] bad type Boolean"), std::string::npos) << lines[2];
}

TEST(ZySDUtilTest, FilteredCopies)
{
    const ZySD value = sd("{'k':i1,'m':{'k':i2,'n':[{'k':i3,'p':i4}]},'bin':b16\"01\"}");
    struct Case
    {
        const char* label;
        ZySD filter;
        std::string clone;
        std::string shallow;
    } cases[] = {
        {"no filter", ZySD(), notation(value), notation(value)},
        {"star true, k false", sd("{'*':1,'k':0}"), "{'bin':b16\"01\",'m':{'n':[{'p':i4}]}}",
         "{'bin':b16\"01\",'m':{'k':i2,'n':[{'k':i3,'p':i4}]}}"},
        {"only named keys", sd("{'m':1,'n':1,'p':1}"), "{'m':{'n':[{'p':i4}]}}",
         "{'m':{'k':i2,'n':[{'k':i3,'p':i4}]}}"},
        {"empty filter map", ZySD::emptyMap(), "{}", "{}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(notation(zysd_clone(value, c.filter)), c.clone);
        EXPECT_EQ(notation(zysd_shallow(value, c.filter)), c.shallow);
    }

    // A clone shares nothing that is a container or a binary.
    ZySD clone = zysd_clone(value);
    EXPECT_NE(clone["m"].impl(), value["m"].impl());
    EXPECT_NE(clone["bin"].impl(), value["bin"].impl());
    EXPECT_EQ(clone["k"].impl(), value["k"].impl()) << "scalars are shared";

    // A shallow copy shares its members; changes to it never reach the original.
    ZySD shallow = zysd_shallow(value);
    EXPECT_EQ(shallow["m"].impl(), value["m"].impl());
    shallow["m"]["k"] = 99;
    shallow["k"] = 100;
    EXPECT_EQ(value["m"]["k"].asInteger(), 2);
    EXPECT_EQ(value["k"].asInteger(), 1);

    const ZySD array = sd("[i1,{'k':i2}]");
    EXPECT_EQ(notation(zysd_clone(array, sd("{'k':0,'*':1}"))), "[i1,{}]");
    EXPECT_EQ(notation(zysd_shallow(array, sd("{'k':0}"))), "[i1,{'k':i2}]");
    EXPECT_EQ(notation(zysd_clone(ZySD(5))), "i5");
}

TEST(ZySDUtilTest, Builders)
{
    EXPECT_EQ(notation(zysd::map("b", 1, std::string("a"), "x", "b", 2.5)), "{'a':'x','b':r2.5}");
    EXPECT_EQ(notation(zysd::array(1, "two", ZySD(), zysd::array(true))), "[i1,'two',!,[1]]");
    EXPECT_EQ(notation(ZySDMap("timeout", true)("n", 3)("timeout", false)), "{'n':i3,'timeout':0}");
    const ZySD fromBuilder = ZySDMap("k", std::size_t(7));
    EXPECT_EQ(fromBuilder["k"].asInteger(), 7);

    const ZySDParam<std::string> param(ZySD(42));
    EXPECT_EQ(static_cast<std::string>(param), "42");
}

} // namespace
