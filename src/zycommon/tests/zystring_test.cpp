// Tests of the string toolbox: comparison, conversions, replacement, tokenizers, quoting,
// XML entities, environment and file helpers.
#include "zystring.h"

#include "zyerror.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
typedef ZyStringUtilBase<char> SU;
typedef std::vector<std::string> Tokens;

int sign(int v)
{
    return (v > 0) - (v < 0);
}

using StringLogTest = ZyLogTest;
} // namespace

TEST(StringUtil, TrimBothInstances)
{
    std::string narrow = " \t\r\n abc d \v\f";
    SU::trimHead(narrow);
    EXPECT_EQ(narrow, "abc d \v\f");
    SU::trimTail(narrow);
    EXPECT_EQ(narrow, "abc d");
    std::string blank = "   ";
    SU::trimHead(blank);
    EXPECT_EQ(blank, "");

    std::wstring wide = L"\t\u2003 x\u3000y \u3000\u2028";
    ZyStringUtilBase<wchar_t>::trimHead(wide);
    ZyStringUtilBase<wchar_t>::trimTail(wide);
    EXPECT_EQ(wide, L"x\u3000y");
    std::wstring nbsp = L"\u00A0x\u00A0"; // a no-break space is content, not blank
    ZyStringUtilBase<wchar_t>::trimHead(nbsp);
    ZyStringUtilBase<wchar_t>::trimTail(nbsp);
    EXPECT_EQ(nbsp, L"\u00A0x\u00A0");
}

TEST(StringUtil, CompareDictOrdersLikeADictionary)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected; // sign of the result
    } cases[] = {
        {"a2", "a10", -1},     {"a10", "a2", 1},        {"Apple", "apple", -1}, {"apple", "Apple", 1},
        {"apple", "Banana", -1}, {"Banana", "apple", 1}, {"a", "ab", -1},       {"ab", "a", 1},
        {"same", "same", 0},   {"007", "10", 1},        {"x19", "x20", -1},     {"x20", "x19", 1},
        {"file9b", "file9a", 1}, {"aB", "Ab", 1},       {"", "", 0},            {"", "a", -1},
        {"a1b2", "a1b10", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(SU::compareDict(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST(StringUtil, PrecedesDictAndInsensitiveCompare)
{
    EXPECT_TRUE(SU::precedesDict("", "x"));
    EXPECT_FALSE(SU::precedesDict("x", ""));
    EXPECT_FALSE(SU::precedesDict("", ""));
    EXPECT_TRUE(SU::precedesDict("a2", "a10"));
    EXPECT_FALSE(SU::precedesDict("a10", "a2"));

    const char* x = "x";
    EXPECT_EQ(SU::compareInsensitive(static_cast<const char*>(nullptr), "x"), 1);
    EXPECT_EQ(SU::compareInsensitive("x", ""), -1);
    EXPECT_EQ(SU::compareInsensitive(x, x), 0);
    EXPECT_EQ(SU::compareInsensitive("", static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(SU::compareInsensitive("HeLLo", "hello"), 0);
    EXPECT_LT(SU::compareInsensitive(std::string("abc"), std::string("ABD")), 0);
    EXPECT_GT(SU::compareInsensitive(std::string("b"), std::string("A")), 0);
}

TEST(StringUtil, ConvertToBOOL)
{
    struct Case
    {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {" True ", true, true}, {"1", true, true},   {"t", true, true},      {"TRUE", true, true},
        {"false", true, false}, {"F", true, false},  {" 0\t", true, false}, {"False", true, false},
        {"yes", false, false},  {"", false, false},  {"tRuE", false, false}, {"2", false, false},
    };
    for (const Case& c : cases)
    {
        bool out = !c.value; // a failure must leave this untouched
        const bool before = out;
        EXPECT_EQ(SU::convertToBOOL(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : before) << c.text;
    }
}

TEST(StringUtil, ConvertToNumbers)
{
    struct S32Case
    {
        const char* text;
        bool ok;
        std::int32_t value;
    } s32[] = {
        {"  42abc", true, 42},   {"-17", true, -17},        {"abc", false, 0},
        {"99999999999", false, 0}, {"", false, 0},          {"   ", false, 0},
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
    };
    for (const S32Case& c : s32)
    {
        std::int32_t out = 12345;
        EXPECT_EQ(SU::convertToS32(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 12345) << c.text;
    }

    struct U32Case
    {
        const char* text;
        bool ok;
        std::uint32_t value;
    } u32[] = {
        {"4294967295", true, 4294967295u}, {"4294967296", false, 0}, {" 7 ", true, 7},
        {"-1", false, 0},                   {" -5", false, 0},       {"x", false, 0},
    };
    for (const U32Case& c : u32)
    {
        std::uint32_t out = 99;
        EXPECT_EQ(SU::convertToU32(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 99u) << c.text;
    }

    double d = -1;
    EXPECT_TRUE(SU::convertToF64(" 2.5e3xyz", d));
    EXPECT_DOUBLE_EQ(d, 2500.0);
    EXPECT_FALSE(SU::convertToF64("e3", d));
    EXPECT_FALSE(SU::convertToF64("", d));
    EXPECT_DOUBLE_EQ(d, 2500.0);
}

TEST(StringUtil, ReplacementsInPlace)
{
    struct Case
    {
        std::string text;
        std::string target;
        std::string replacement;
        std::string expected;
    } cases[] = {
        {"abc", "", "x", "abc"},          {"aa", "a", "aa", "aaaa"},   {"hello world", "o", "0", "hell0 w0rld"},
        {"xyxyx", "xyx", "-", "-yx"},     {"abc", "abc", "", ""},      {"abc", "d", "e", "abc"},
    };
    for (Case c : cases)
    {
        SU::replaceString(c.text, c.target, c.replacement);
        EXPECT_EQ(c.text, c.expected) << c.target;
    }

    std::string crlf = "\r\r\rx\r\ny";
    SU::removeCRLF(crlf);
    EXPECT_EQ(crlf, "x\ny");

    std::string caps = "hello big-world_x";
    SU::capitalize(caps);
    EXPECT_EQ(caps, "Hello Big-World_X");

    std::string lower = "MiXeD 12 \xC3\x89";
    SU::toLower(lower);
    EXPECT_EQ(lower, "mixed 12 \xC3\x89");

    std::string chars = "a.b.c";
    SU::replaceChar(chars, '.', '/');
    EXPECT_EQ(chars, "a/b/c");

    std::string tabs = "\ta\t\tb";
    SU::replaceTabsWithSpaces(tabs, 2);
    EXPECT_EQ(tabs, "  a    b");
    std::wstring wtabs = L"x\ty";
    ZyStringUtilBase<wchar_t>::replaceTabsWithSpaces(wtabs, 4);
    EXPECT_EQ(wtabs, L"x    y");
}

TEST(StringUtil, NonprintableBytes)
{
    const std::string mixed = std::string("a\tb\nc\x7F") + "\xC3\xA9" + std::string(1, '\0') + "d";
    EXPECT_TRUE(SU::containsNonprintable(mixed));
    EXPECT_FALSE(SU::containsNonprintable("plain ~text\x7F"));
    EXPECT_TRUE(SU::containsNonprintable("\xC3\xA9"));

    std::string stripped = mixed;
    SU::stripNonprintable(stripped);
    EXPECT_EQ(stripped, "abc\x7F" "d");

    std::string standard = mixed;
    SU::replaceNonstandardASCII(standard, '_');
    EXPECT_EQ(standard, "a_b\nc\x7F___d");

    std::string ascii = mixed;
    ZyStringFn::replace_nonprintable_in_ascii(ascii, '?');
    EXPECT_EQ(ascii, "a?b?c\x7F???d");

    std::string controls = mixed;
    ZyStringFn::replace_ascii_controlchars(controls, '.');
    EXPECT_EQ(controls, "a.b.c\x7F\xC3\xA9.d");
}

TEST(StringUtil, EndsWith)
{
    EXPECT_TRUE(SU::endsWith("filename.xml", ".xml"));
    EXPECT_TRUE(SU::endsWith("abc", "abc"));
    EXPECT_FALSE(SU::endsWith("abc", ""));
    EXPECT_FALSE(SU::endsWith("", ""));
    EXPECT_FALSE(SU::endsWith("c", "abc"));
    EXPECT_FALSE(SU::endsWith("abc", "ab"));
}

TEST(StringUtil, SimpleTokenizer)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        Tokens expected;
    } cases[] = {
        {", a ,, b,", ",", {"a", "b"}},
        {"a, ,b", ",", {"a", "", "b"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"one two\tthree", " \t", {"one", "two", "three"}},
        {"single", ",", {"single"}},
    };
    for (const Case& c : cases)
    {
        Tokens tokens = {"kept"};
        SU::getTokens(c.text, tokens, c.delimiters);
        Tokens expected = {"kept"}; // the simple tokenizer appends
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(tokens, expected) << c.text;
    }
}

TEST(StringUtil, QuotingTokenizer)
{
    struct Case
    {
        std::string text;
        const char* drop;
        const char* keep;
        const char* quotes;
        const char* escapes;
        Tokens expected;
    } cases[] = {
        {"one \"two three\",four\\ five", " ", ",", "\"", "\\", {"one", "two three", ",", "four five"}},
        {"a\"b c\"d", " ", "", "\"", "", {"ab cd"}},
        {"x \"unclosed y", " ", "", "\"", "", {"x", "\"unclosed", "y"}},
        {"'it''s' \"q\\\"x\"", " ", "", "'\"", "\\", {"its", "q\"x"}},
        {"a,,b", "", ",", "", "", {"a", ",", ",", "b"}},
        {"end\\", " ", "", "", "\\", {"end\\"}},
        {"   ", " ", "", "", "", {}},
        {"\\,a,b", "", ",", "", "\\", {",a", ",", "b"}},
        {"--opt 'a b' \"c\"", " \t\r\n", "", "\"'", "\\", {"--opt", "a b", "c"}},
    };
    for (const Case& c : cases)
    {
        Tokens tokens = {"stale"};
        SU::getTokens(c.text, tokens, c.drop, c.keep, c.quotes, c.escapes);
        EXPECT_EQ(tokens, c.expected) << c.text;
    }
}

TEST(StringUtil, Quote)
{
    struct Case
    {
        const char* text;
        const char* triggers;
        const char* escape;
        const char* expected;
    } cases[] = {
        {"abc", " ", "\\", "abc"},
        {"a b", " ", "\\", "\"a b\""},
        {"say \"hi\"", " ", "\\", "\"say \\\"hi\\\"\""},
        {"\"already quoted\"", " ", "\\", "\"already quoted\""},
        {"abc", "", "\\", "\"abc\""},
        {"\"", " ", "\\", "\""},
        {"", "", "\\", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SU::quote(c.text, c.triggers, c.escape), c.expected) << c.text;
}

TEST(StringUtil, XmlEntities)
{
    EXPECT_EQ(ZyStringFn::xml_encode("a<b&c"), "a&lt;b&amp;c");
    EXPECT_EQ(ZyStringFn::xml_encode("\"x\" 'y'>"), "\"x\" 'y'&gt;");
    EXPECT_EQ(ZyStringFn::xml_encode("\"x\" 'y'>", true), "&quot;x&quot; &apos;y&apos;&gt;");
    EXPECT_EQ(ZyStringFn::xml_decode("a&lt;b&amp;c&gt;"), "a<b&c>");
    EXPECT_EQ(ZyStringFn::xml_decode("&quot;&apos;"), "&quot;&apos;");
    EXPECT_EQ(ZyStringFn::xml_decode("&quot;&apos;", true), "\"'");
    EXPECT_EQ(ZyStringFn::xml_decode("& &am; &"), "& &am; &");

    // Decoding must undo encoding exactly, also for text that looks like an entity.
    for (const char* text : {"&lt;", "&amp;amp;", "a < b && \"c\" > 'd'", "&&;;<<", ""})
    {
        EXPECT_EQ(ZyStringFn::xml_decode(ZyStringFn::xml_encode(text)), text);
        EXPECT_EQ(ZyStringFn::xml_decode(ZyStringFn::xml_encode(text, true), true), text);
    }
}

TEST(StringUtil, TokenizeStringToArray)
{
    struct Case
    {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"Sun:Mon:", {"Sun", "Mon", ""}},
        {"", {""}},
        {":", {"", ""}},
        {"a", {"a"}},
        {"a::b", {"a", "", "b"}},
    };
    for (const Case& c : cases)
    {
        Tokens list = {"old"};
        tokenizeStringToArray(c.text, list);
        EXPECT_EQ(list, c.expected) << c.text;
    }
}

TEST(StringUtil, Environment)
{
    ASSERT_EQ(setenv("ZY_STRING_TEST_SET", "value", 1), 0);
    ASSERT_EQ(setenv("ZY_STRING_TEST_EMPTY", "", 1), 0);
    unsetenv("ZY_STRING_TEST_UNSET");

    EXPECT_EQ(SU::getoptenv("ZY_STRING_TEST_SET"), std::optional<std::string>("value"));
    EXPECT_EQ(SU::getoptenv("ZY_STRING_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_FALSE(SU::getoptenv("ZY_STRING_TEST_UNSET").has_value());
    EXPECT_EQ(SU::getenv("ZY_STRING_TEST_UNSET", "dflt"), "dflt");
    EXPECT_EQ(SU::getenv("ZY_STRING_TEST_EMPTY", "dflt"), "");
    EXPECT_EQ(SU::getenv("ZY_STRING_TEST_SET", "dflt"), "value");
}

TEST_F(StringLogTest, SetLocaleRefusesMissingStrings)
{
    SU::setLocale("de_DE.UTF-8");
    EXPECT_EQ(SU::getLocale(), "de_DE.UTF-8");
    SU::setLocale("MissingString(LocaleName)");
    EXPECT_EQ(SU::getLocale(), "de_DE.UTF-8");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("Failed attempting to set invalid locale: MissingString(LocaleName)"),
              std::string::npos);
    SU::setLocale("Missing");
    EXPECT_EQ(SU::getLocale(), "Missing");
    SU::setLocale("");
    EXPECT_EQ(SU::getLocale(), "");
}

TEST_F(StringLogTest, ReadFileIntoString)
{
    const std::string dir = zy_safe_string(std::getenv("TMPDIR"));
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/bytes.bin";
    const std::string bytes("line\r\n\0\xFF end", 12);
    {
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string out = "previous";
    ASSERT_TRUE(_read_file_into_string(out, path));
    EXPECT_EQ(out, bytes);

    out = "previous";
    EXPECT_FALSE(_read_file_into_string(out, dir + "/missing.txt"));
    EXPECT_EQ(out, "previous");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("Unable to open file " + dir + "/missing.txt"), std::string::npos);

    // A directory opens but cannot be read: that is a failure too, not an empty file.
    EXPECT_FALSE(_read_file_into_string(out, dir));
    EXPECT_EQ(out, "previous");
}

TEST(StringUtil, ByteHelpers)
{
    EXPECT_EQ(zy_safe_string(nullptr), "");
    EXPECT_EQ(zy_safe_string("abc"), "abc");
    EXPECT_EQ(zy_safe_string(nullptr, 3), "");
    EXPECT_EQ(zy_safe_string("abc", 0), "");
    EXPECT_EQ(zy_safe_string("abc", -2), "");
    EXPECT_EQ(zy_safe_string("a\0c", 3), std::string("a\0c", 3));

    struct Case
    {
        char c;
        bool hex;
        int value;
    } cases[] = {{'0', true, 0}, {'9', true, 9}, {'a', true, 10}, {'F', true, 15}, {'f', true, 15},
                 {'g', false, 0}, {'G', false, 0}, {' ', false, 0}, {'/', false, 0}, {':', false, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(is_char_hex(c.c), c.hex) << c.c;
        EXPECT_EQ(hex_as_nybble(c.c), c.value) << c.c;
    }

    const ZyStringExplicit fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull, "");
    EXPECT_EQ(ZyStringExplicit(std::string("x")), "x");
}
