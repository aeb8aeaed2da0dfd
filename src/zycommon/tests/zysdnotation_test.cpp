// Tests of the notation form: reading, writing, budgets and depth limits.
#include "zysdserialize.h"

#include "zyerror.h"
#include "zysdutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
int parseNotation(const std::string& text, ZySD& out, std::int64_t maxBytes = ZySDSerialize::NO_BYTE_LIMIT,
                  int maxDepth = -1)
{
    std::istringstream in(text);
    ZyPointer<ZySDParser> parser = new ZySDNotationParser;
    return parser->parse(in, out, maxBytes, maxDepth);
}

std::string toNotation(const ZySD& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

ZySD::Binary bytes(std::initializer_list<std::uint8_t> list)
{
    return ZySD::Binary(list);
}

// Collects the log lines written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        ZyError::resetConfiguration();
        ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
    }
    ~LogCapture() { ZyError::resetConfiguration(); }
    bool contains(const std::string& text) const
    {
        for (const std::string& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    std::vector<std::string> mLines;
};

TEST(ZySDNotationTest, ReadsScalars)
{
    struct Case
    {
        std::string text;
        int count;
        ZySD expected;
    } cases[] = {
        {"!", 1, ZySD()},
        {"0", 1, ZySD(false)},
        {"1", 1, ZySD(true)},
        {"false", 1, ZySD(false)},
        {"FALSE", 1, ZySD(false)},
        {"f", 1, ZySD(false)},
        {"F", 1, ZySD(false)},
        {"f,", 1, ZySD(false)},
        {"true", 1, ZySD(true)},
        {"TrUe", 1, ZySD(true)},
        {"t", 1, ZySD(true)},
        {"i42", 1, ZySD(42)},
        {"i-2147483648", 1, ZySD(INT32_MIN)},
        {"i 7", 1, ZySD(7)},
        {"  \n\ti3", 1, ZySD(3)},
        {"r1.5", 1, ZySD(1.5)},
        {"r-2e3", 1, ZySD(-2000.0)},
        {"r.25", 1, ZySD(0.25)},
        {"r-inf", 1, ZySD(-std::numeric_limits<double>::infinity())},
        {"'abc'", 1, ZySD("abc")},
        {"\"abc\"", 1, ZySD("abc")},
        {"'a\\x41\\n'", 1, ZySD("aA\n")},
        {"'\\q\\'\\\\'", 1, ZySD("q'\\")},
        {"'\\xc3'", 1, ZySD("\xc3")},
        {"'\\a\\b\\f\\r\\t\\v'", 1, ZySD("\a\b\f\r\t\v")},
        {"s(3)'abc'", 1, ZySD("abc")},
        {"s(0x3)\"abc\"", 1, ZySD("abc")},
        {"s(0)''", 1, ZySD("")},
        {std::string("s(2)'\"\0'", 8), 1, ZySD(std::string("\"\0", 2))},
        {"u0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 1, ZySD(ZyUUID("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"))},
        {"d\"2024-03-01T12:00:00Z\"", 1, ZySD(ZyDate(1709294400.0))},
        {"d'2024-03-01T12:00:00.25Z'", 1, ZySD(ZyDate(1709294400.25))},
        {"l\"http://h1/a?b\"", 1, ZySD(ZyURI("http://h1/a?b"))},
        {"b16\"0A0b\"", 1, ZySD(bytes({0x0A, 0x0B}))},
        {"b16\"ABC\"", 1, ZySD(bytes({0xAB, 0xC0}))},
        {"b16\"\"", 1, ZySD(bytes({}))},
        {"b(3)\"a\"b\"", 1, ZySD(bytes({'a', '"', 'b'}))},
        {"b(0x2)\"\x01\x02\"", 1, ZySD(bytes({1, 2}))},
        {"b64\"SGk=\"", 1, ZySD(bytes({'H', 'i'}))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ZySD value("sentinel");
        EXPECT_EQ(parseNotation(c.text, value), c.count);
        EXPECT_EQ(value.type(), c.expected.type());
        EXPECT_EQ(toNotation(value), toNotation(c.expected));
    }
}

TEST(ZySDNotationTest, ReadsContainers)
{
    struct Case
    {
        std::string text;
        int count;
        std::string written; // the value written back in compact notation
    } cases[] = {
        {"{'a'i1,'b':i2}", 3, "{'a':i1,'b':i2}"},
        {"{'a':}", 1, "{}"},
        {"{'a'}", 1, "{}"},
        {"{}", 1, "{}"},
        {"{ 'b' : i2 , 'a' : { } }", 3, "{'a':{},'b':i2}"},
        {"{'k':i1,'k':i2}", 3, "{'k':i1}"}, // a repeated key keeps its first value
        {"{s(1)'k':\"v\"}", 2, "{'k':'v'}"},
        {"{xx'k':i1}", 2, "{'k':i1}"}, // anything before a key is skipped
        {"[i1 i2,,i3]", 4, "[i1,i2,i3]"},
        {"[]", 1, "[]"},
        {"[[],[!]]", 4, "[[],[!]]"},
        {"[{'a':[i1]}]", 4, "[{'a':[i1]}]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ZySD value;
        EXPECT_EQ(parseNotation(c.text, value), c.count);
        EXPECT_EQ(toNotation(value), c.written);
    }
}

TEST(ZySDNotationTest, EmptyInputReadsNothing)
{
    for (const char* text : {"", "   ", "\n\t "})
    {
        SCOPED_TRACE(text);
        ZySD value(1);
        EXPECT_EQ(parseNotation(text, value), 0);
    }
}

TEST(ZySDNotationTest, MalformedInputFailsAndClearsTheValue)
{
    struct Case
    {
        std::string text;
        const char* logged; // an expected log text, or null
    } cases[] = {
        {"x", "Unrecognized character while parsing: int(120)"},
        {"{'a':x}", "Unrecognized character while parsing: int(120)"},
        {"fals", "STREAM FAILURE reading boolean."},
        {"fals ", nullptr},
        {"tru!", nullptr},
        {"i", "STREAM FAILURE reading integer."},
        {"i2147483648", "STREAM FAILURE reading integer."},
        {"i-", "STREAM FAILURE reading integer."},
        {"r", "STREAM FAILURE reading real."},
        {"r1e", "STREAM FAILURE reading real."},
        {"rx", "STREAM FAILURE reading real."},
        {"'abc", "STREAM FAILURE reading string."},
        {"'a\\x4", "STREAM FAILURE reading string."},
        {"s(-1)''", nullptr},
        {"s(3)'ab", nullptr},
        {"s(3)xabc'", nullptr},
        {"s(3)'abcx", nullptr},
        {"s3'abc'", nullptr},
        {"u0f1e2d3c", "STREAM FAILURE reading uuid."},
        {"d\"2024", "STREAM FAILURE reading date."},
        {"l'http", "STREAM FAILURE reading link."},
        {"b(4)\"ab", nullptr},
        {"b(-1)\"\"", nullptr},
        {"bx\"00\"", nullptr},
        {"b16\"0A", "STREAM FAILURE reading data."},
        {"b64\"SGk", "STREAM FAILURE reading data."},
        {"b(1", "STREAM FAILURE reading data."},
        {"{'a':i1", "STREAM FAILURE reading map."},
        {"{'a':i1,'b'", nullptr},
        {"{'a", nullptr},
        {"[i1,", "STREAM FAILURE reading array."},
        {"[i1,x]", nullptr},
        {"[", "STREAM FAILURE reading array."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogCapture log;
        ZySD value("sentinel");
        EXPECT_EQ(parseNotation(c.text, value), ZySDParser::PARSE_ERROR);
        EXPECT_TRUE(value.isUndefined());
        if (c.logged)
        {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

TEST(ZySDNotationTest, SizedReadsStayWithinTheBudgetAndTheInput)
{
    struct Case
    {
        std::string text;
        std::int64_t budget;
        int count;
    } cases[] = {
        {"s(20)'abcdefghijklmnopqrst'", 10, ZySDParser::PARSE_ERROR},
        {"s(3)'abc'", 9, 1},
        {"s(3)'abc'", 8, ZySDParser::PARSE_ERROR},
        {"{'a':s(3)'abc'}", 13, ZySDParser::PARSE_ERROR},
        {"{'a':s(3)'abc'}", 15, 2},
        {"b(20)\"abc\"", 10, ZySDParser::PARSE_ERROR},
        {"b(3)\"abc\"", 9, 1},
        {"b(3)\"abc\"", 6, ZySDParser::PARSE_ERROR},
        // Without a budget the declared length must still be present in the input.
        {"s(1000000000)'abc'", ZySDSerialize::NO_BYTE_LIMIT, ZySDParser::PARSE_ERROR},
        {"b(0x7fffffffffff)\"abc\"", ZySDSerialize::NO_BYTE_LIMIT, ZySDParser::PARSE_ERROR},
        {"{s(99999999)'k':i1}", ZySDSerialize::NO_BYTE_LIMIT, ZySDParser::PARSE_ERROR},
        // Declared lengths at the top of the integer range are refused, not wrapped around.
        {"s(0x7fffffffffffffff)'abc'", 100, ZySDParser::PARSE_ERROR},
        {"s(99999999999999999999)'abc'", 100, ZySDParser::PARSE_ERROR},
        {"b(9223372036854775807)\"abc\"", 100, ZySDParser::PARSE_ERROR},
        {"b(0x7fffffffffffffff)\"abc\"", ZySDSerialize::NO_BYTE_LIMIT, ZySDParser::PARSE_ERROR},
        // Sized keys and nested binary values count against the same budget.
        {"{s(1)'k':b(3)\"abc\"}", 17, ZySDParser::PARSE_ERROR},
        {"{s(1)'k':b(3)\"abc\"}", 18, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + " budget " + std::to_string(c.budget));
        ZySD value;
        EXPECT_EQ(parseNotation(c.text, value, c.budget), c.count);
    }
}

TEST(ZySDNotationTest, SizedStringReaderReportsItsCount)
{
    struct Case
    {
        std::string text;
        std::int64_t maxBytes;
        int count;
        std::string value;
    } cases[] = {
        {"(3)'abc'", -1, 8, "abc"},
        {"(0x3)\"abc\"", -1, 10, "abc"},
        {"(3)'abc'", 8, 8, "abc"},
        {"(3)'abc'", 7, -1, ""},
        {"(3)'ab", -1, -1, ""},
        {"(-1)''", -1, -1, ""},
        {"(0x7fffffffffffffff)'abc'", 50, -1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        std::string value;
        EXPECT_EQ(deserialize_string_raw(in, value, c.maxBytes), c.count);
        if (c.count > 0)
        {
            EXPECT_EQ(value, c.value);
        }
    }

    std::istringstream in("a\\'b'rest");
    std::string value;
    EXPECT_EQ(deserialize_string_delim(in, value, '\''), 5);
    EXPECT_EQ(value, "a'b");
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");
}

TEST(ZySDNotationTest, RealsReadAsTheCLibraryConvertsThem)
{
    // Every real must come out as the nearest double, bit for bit what strtod gives, whether it
    // ends inside the buffered bytes (in an array) or at the end of the input.
    std::vector<std::string> texts = {
        "0.1", "0.3", "4.35", "-0", "0.000", "1e22", "1e23", "1.5e-22", "1e-23", "7e+0",
        "9007199254740992", "9007199254740993", "123456789012345678", "1234567890123456789012",
        "0.000000000000000000001", "2.2250738585072014e-308", "1.7976931348623157e308", "5e-324",
        "1.", ".5", "00000000000000000000001.5",
    };
    std::uint64_t seed = 88172645463325252ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 3000; ++i)
    {
        const double value = std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 140) - 110);
        char buffer[64];
        for (const char* format : {"%.6g", "%.15g", "%.17g"})
        {
            std::snprintf(buffer, sizeof(buffer), format, value);
            texts.push_back(buffer);
        }
    }
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        const double expected = std::strtod(text.c_str(), nullptr);
        ZySD inArray;
        ASSERT_EQ(parseNotation("[r" + text + "]", inArray), 2);
        ZySD atEnd;
        ASSERT_EQ(parseNotation("r" + text, atEnd), 1);
        for (const double read : {inArray[0].asReal(), atEnd.asReal()})
        {
            EXPECT_EQ(read, expected);
            EXPECT_EQ(std::signbit(read), std::signbit(expected));
        }
    }
}

TEST(ZySDNotationTest, DepthLimit)
{
    struct Case
    {
        std::string text;
        int depth;
        int count;
    } cases[] = {
        {"i1", 1, 1},
        {"[]", 1, 1},
        {"{}", 1, 1},
        {"[i1]", 1, ZySDParser::PARSE_ERROR},
        {"{'a':i1}", 1, ZySDParser::PARSE_ERROR},
        {"[i1]", 2, 2},
        {"[[i1]]", 2, ZySDParser::PARSE_ERROR},
        {"[[i1]]", 3, 3},
        {"i1", 0, ZySDParser::PARSE_ERROR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + " depth " + std::to_string(c.depth));
        ZySD value;
        EXPECT_EQ(parseNotation(c.text, value, ZySDSerialize::NO_BYTE_LIMIT, c.depth), c.count);
    }

    // Without a limit, nesting still stops before it can exhaust the stack.
    const int deep = ZySDParser::MAX_NESTING + 1;
    ZySD value;
    EXPECT_EQ(parseNotation(std::string(deep, '[') + std::string(deep, ']'), value), ZySDParser::PARSE_ERROR);
    EXPECT_EQ(parseNotation(std::string(deep - 1, '[') + std::string(deep - 1, ']'), value), deep - 1);
    EXPECT_EQ(parseNotation(std::string(100000, '{'), value), ZySDParser::PARSE_ERROR);
}

TEST(ZySDNotationTest, WritesCompactNotation)
{
    ZySD map;
    map["b"] = 1;
    map["a"] = ZySD::emptyArray();
    map["a"].append(true);
    map["a"].append(ZySD());
    map["it's"] = "x\xe9\x01\"";
    struct Case
    {
        const char* label;
        ZySD value;
        std::string text;
    } cases[] = {
        {"undefined", ZySD(), "!"},
        {"true", ZySD(true), "1"},
        {"false", ZySD(false), "0"},
        {"integer", ZySD(-5), "i-5"},
        {"real", ZySD(1.0 / 3), "r0.333333"},
        {"real whole", ZySD(2.0), "r2"},
        {"string", ZySD("a'b\\c\n"), "'a\\'b\\\\c\\n'"},
        {"string bytes", ZySD("\xc3\xa9\x7f\x1f"), "'\\xc3\\xa9\\x7f\\x1f'"},
        {"uuid", ZySD(ZyUUID("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")), "u0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
        {"date", ZySD(ZyDate(1709294400.25)), "d\"2024-03-01T12:00:00.25Z\""},
        {"uri", ZySD(ZyURI("http://h/a'b")), "l\"http://h/a\\'b\""},
        {"binary", ZySD(bytes({0x0a, 0xbc, 0x00})), "b16\"0ABC00\""},
        {"empty array", ZySD::emptyArray(), "[]"},
        {"empty map", ZySD::emptyMap(), "{}"},
        {"map", map, "{'a':[1,!],'b':i1,'it\\'s':'x\\xe9\\x01\"'}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(toNotation(c.value), c.text);
    }

    // The stream's own state is left as it was.
    std::ostringstream out;
    out << std::setw(0) << 15 << ZySD(bytes({0xff})) << 15;
    EXPECT_EQ(out.str(), "15b16\"FF\"15");

    // Integers and sizes are decimal whatever base the stream is in.
    std::ostringstream hex;
    hex << std::hex;
    ZyPointer<ZySDFormatter> raw = new ZySDNotationFormatter(false, "", ZySDFormatter::FMT_PLAIN);
    raw->format(zysd::array(255, ZySD::Binary(16, 'x')), hex);
    EXPECT_EQ(hex.str(), "[i255,b(16)\"xxxxxxxxxxxxxxxx\"]");
}

TEST(ZySDNotationTest, WriterOptions)
{
    struct Case
    {
        const char* label;
        ZySD value;
        bool boolWords;
        std::string realFormat;
        ZySDFormatter::e_formatter_options_type options;
        bool boolalphaStream;
        std::string text;
    } cases[] = {
        {"bool words", ZySD(true), true, "", ZySDFormatter::FMT_PLAIN, false, "true"},
        {"boolalpha stream", ZySD(false), false, "", ZySDFormatter::FMT_PLAIN, true, "false"},
        {"real format", ZySD(1.0 / 3), false, "%.2f", ZySDFormatter::FMT_PLAIN, false, "r0.33"},
        {"raw binary", ZySD(bytes({'a', 0, 'b'})), false, "", ZySDFormatter::FMT_PLAIN, false,
         std::string("b(3)\"a\0b\"", 9)},
        {"hex binary", ZySD(bytes({'a'})), false, "", ZySDFormatter::FMT_HEX_BINARY, false, "b16\"61\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ZyPointer<ZySDFormatter> formatter = new ZySDNotationFormatter(c.boolWords, c.realFormat, c.options);
        std::ostringstream out;
        if (c.boolalphaStream)
            out << std::boolalpha;
        EXPECT_EQ(formatter->format(c.value, out), 1);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(ZySDNotationTest, PrettyNotation)
{
    ZySD nested;
    nested["a"]["b"] = 1;
    std::ostringstream out;
    EXPECT_EQ(ZySDSerialize::toPrettyNotation(nested, out), 3);
    EXPECT_EQ(out.str(), "{\n    'a':\n        {\n            'b':i1\n        }\n}");

    ZySD list;
    list.append(1);
    list.append(ZySD::emptyArray());
    list[1].append(ZySD::Binary{'x'});
    std::ostringstream listOut;
    EXPECT_EQ(ZySDSerialize::toPrettyNotation(list, listOut), 4);
    EXPECT_EQ(listOut.str(), "\n[i1,\n    [b(1)\"x\"]]");
}

TEST(ZySDNotationTest, RoundTripsEveryType)
{
    ZySD value;
    value["undef"] = ZySD();
    value["bool"] = true;
    value["int"] = -123456;
    value["real"] = 0.5;
    value["nan"] = std::numeric_limits<double>::quiet_NaN();
    static const char text[] = "quote' dquote\" back\\ nul\0 high\xff";
    value["text"] = std::string(text, sizeof(text) - 1);
    value["id"] = ZyUUID("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    value["date"] = ZyDate(1709294400.5);
    value["uri"] = ZyURI("http://h1/a b?c='d'");
    value["bin"] = bytes({0, 1, 0xfe, 0xff, '"'});
    value["list"].append(ZySD::emptyMap());
    value["list"].append(ZySD::emptyArray());
    value["\xc3\xa9 key"] = 1;

    ZyPointer<ZySDFormatter> formatters[] = {
        new ZySDNotationFormatter(false, "", ZySDFormatter::FMT_HEX_BINARY),
        new ZySDNotationFormatter(true, "", ZySDFormatter::FMT_PLAIN),
        new ZySDNotationFormatter(false, "", ZySDFormatter::FMT_PRETTY),
    };
    for (auto& formatter : formatters)
    {
        std::ostringstream out;
        const int written = formatter->format(value, out);
        SCOPED_TRACE(out.str());
        ZySD back;
        EXPECT_EQ(parseNotation(out.str(), back), written);
        EXPECT_EQ(back.size(), value.size());
        EXPECT_EQ(back["text"].asString(), value["text"].asString());
        EXPECT_EQ(back["bin"].asBinary(), value["bin"].asBinary());
        EXPECT_EQ(back["date"].asReal(), 1709294400.5);
        EXPECT_TRUE(std::isnan(back["nan"].asReal()));
        EXPECT_EQ(back["uri"].asString(), value["uri"].asString());
        EXPECT_EQ(back["\xc3\xa9 key"].asInteger(), 1);
        std::ostringstream again;
        formatter->format(back, again);
        EXPECT_EQ(again.str(), out.str());
    }
}

TEST(ZySDNotationTest, FromNotationEntryPoints)
{
    std::istringstream in("{'a':i1} [i2]");
    ZySD value;
    EXPECT_EQ(ZySDSerialize::fromNotation(value, in, ZySDSerialize::NO_BYTE_LIMIT), 2);
    EXPECT_EQ(value["a"].asInteger(), 1);
    const ZySD next = ZySDSerialize::fromNotation(in, ZySDSerialize::NO_BYTE_LIMIT);
    EXPECT_EQ(next[0].asInteger(), 2);
    std::istringstream bad("{'a':");
    EXPECT_TRUE(ZySDSerialize::fromNotation(bad, ZySDSerialize::NO_BYTE_LIMIT).isUndefined());
}

} // namespace
