// Tests of the UTF-8, UTF-16 and wide-string conversions and the UTF-8 text helpers.
#include "zyunicode.h"

#include "zyerror.h"
#include "zystringops.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

using UnicodeLogTest = ZyLogTest;
} // namespace

TEST(Unicode, DecodesUtf8WithReplacementForBadSequences)
{
    struct Case
    {
        std::string input;
        std::wstring expected;
    } cases[] = {
        {bytes({0x41}), L"A"},
        {bytes({0xC3, 0xA9}), L"\u00E9"},
        {bytes({0xE2, 0x82, 0xAC}), L"\u20AC"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), std::wstring(1, 0x1F600)},
        {bytes({0xC0, 0x80}), L"?"},                         // over-long NUL
        {bytes({0xE0, 0x80, 0x80}), L"?"},
        {bytes({0xF0, 0x80, 0x80, 0x80}), L"?"},
        {bytes({0xC3, 0x41}), L"?A"},                        // the interrupting byte starts anew
        {bytes({0x61, 0xE2, 0x82}), L"a?"},                  // input ends inside a sequence
        {bytes({0xF0}), L"?"},
        {bytes({0x80}), L"?"},
        {bytes({0xFE}), L"?"},
        {bytes({0xFF, 0x80, 0x62}), L"??b"},
        {bytes({0xED, 0xA0, 0x80}), std::wstring(1, 0xD800)}, // surrogates are not checked
        {bytes({0xF4, 0x90, 0x80, 0x80}), std::wstring(1, 0x110000)},
        {bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), std::wstring(1, 0x4000000)},
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), std::wstring(1, 0x200000)},
        {bytes({0xF8, 0x87, 0xBF, 0xBF, 0xBF}), L"?"},       // over-long five-byte form
        {bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), std::wstring(1, 0x7FFFFFFF)},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)}, // NUL bytes are kept
        {"", L""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(utf8str_to_wstring(c.input), c.expected) << utf8str_showBytesUTF8(c.input);
        EXPECT_EQ(utf8string_to_wstring(c.input), c.expected);
    }
}

TEST(Unicode, DecodingNeverReadsPastTheGivenLength)
{
    // The length bounds the read even when the bytes beyond it would complete the sequence.
    const char text[] = "\xE2\x82\xAC";
    EXPECT_EQ(utf8str_to_wstring(text, 2), L"?");
    EXPECT_EQ(utf8str_to_wstring(text, 0), L"");
}

TEST_F(UnicodeLogTest, EncodesEachCharacterInItsShortestForm)
{
    struct Case
    {
        std::uint32_t value;
        std::string expected;
    } cases[] = {
        {0x41, bytes({0x41})},
        {0x7F, bytes({0x7F})},
        {0x80, bytes({0xC2, 0x80})},
        {0x7FF, bytes({0xDF, 0xBF})},
        {0x800, bytes({0xE0, 0xA0, 0x80})},
        {0xFFFF, bytes({0xEF, 0xBF, 0xBF})},
        {0x1F600, bytes({0xF0, 0x9F, 0x98, 0x80})},
        {0x1FFFFF, bytes({0xF7, 0xBF, 0xBF, 0xBF})},
        {0x200000, bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
        {0x3FFFFFF, bytes({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
        {0x4000000, bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
        {0x7FFFFFFF, bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
    };
    for (const Case& c : cases)
    {
        const wchar_t w = static_cast<wchar_t>(c.value);
        char out[6];
        const int n = wchar_to_utf8chars(w, out);
        EXPECT_EQ(std::string(out, n), c.expected) << std::hex << c.value;
        EXPECT_EQ(wchar_utf8_length(w), n) << std::hex << c.value;
        // Every form decodes back to the same value.
        EXPECT_EQ(utf8str_to_wstring(c.expected), std::wstring(1, w)) << std::hex << c.value;
    }
    EXPECT_TRUE(lines().empty());

    char out[6];
    EXPECT_EQ(wchar_to_utf8chars(static_cast<wchar_t>(0x80000000u), out), 1);
    EXPECT_EQ(out[0], '?');
    EXPECT_EQ(wchar_utf8_length(static_cast<wchar_t>(0x80000000u)), 1);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("WARNING"), std::string::npos);
    EXPECT_NE(lines()[0].find("Invalid Unicode character 2147483648!"), std::string::npos);
}

TEST(Unicode, EncodingWideStrings)
{
    const std::wstring withNul(L"a\0b\u00E9", 4);
    EXPECT_EQ(wstring_to_utf8str(withNul), "ab\xC3\xA9");
    EXPECT_EQ(wstring_utf8_length(withNul), 5u); // counts what the characters would take
    EXPECT_EQ(wstring_utf8_length(L""), 0u);
    EXPECT_EQ(wstring_to_utf8str(L"x\u20ACy", 2), "x\xE2\x82\xAC");
    EXPECT_EQ(rawstr_to_utf8(bytes({0x61, 0xC3, 0x80, 0xC3, 0x62})), bytes({0x61, 0xC3, 0x80, 0x3F, 0x62}));
}

TEST(Unicode, Utf16Conversions)
{
    const std::wstring grin(1, 0x1F600);
    EXPECT_EQ(utf16str_to_wstring(std::u16string{0xD83D, 0xDE00}), grin);
    EXPECT_EQ(wstring_to_utf16str(grin), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(wstring_to_utf16str(std::wstring(1, 0x10FFFF)), (std::u16string{0xDBFF, 0xDFFF}));
    EXPECT_EQ(wstring_to_utf16str(std::wstring(1, 0x10000)), (std::u16string{0xD800, 0xDC00}));
    EXPECT_EQ(utf16str_to_utf8str(std::u16string{u'h', 0xD83D, 0xDE00}), "h\xF0\x9F\x98\x80");

    struct Case
    {
        std::u16string units;
        std::wstring expected;
    } stray[] = {
        // A surrogate without its partner is one '?'; the unit after it is kept.
        {{0xD83D, u'A'}, L"?A"},
        {{0xDE00, 0xD83D, 0xDE00}, std::wstring(L"?") + grin},
        {{u'x', 0xD83D}, L"x?"},
        {{0xD83D, 0xD83D, 0xDE00}, std::wstring(L"?") + grin},
        {{0xD7FF, 0xE000}, std::wstring{0xD7FF, 0xE000}},
    };
    for (const Case& c : stray)
        EXPECT_EQ(utf16str_to_wstring(c.units), c.expected);

    // Surrogate values are copied; values beyond U+10FFFF have no UTF-16 form.
    EXPECT_EQ(wstring_to_utf16str(std::wstring{0xD800, 0x41}), (std::u16string{0xD800, 0x41}));
    EXPECT_EQ(wstring_to_utf16str(std::wstring{0x110000, 0x41}), (std::u16string{u'?', 0x41}));
    EXPECT_EQ(wstring_to_utf16str(std::wstring{static_cast<wchar_t>(-5)}), u"?");
}

TEST(Unicode, WideLengthFromUtf16Length)
{
    const std::wstring text{L'A', 0x1F600, L'B'};
    struct Case
    {
        std::int32_t offset;
        std::int32_t units;
        std::int32_t expected;
    } cases[] = {
        {0, 2, 1}, {0, 3, 2}, {1, 1, 0}, {1, 2, 1}, {0, 100, 3}, {2, 1, 1},
        {3, 5, 0}, {9, 5, 0}, {0, 0, 0}, {0, -1, 0}, {-1, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wstring_wstring_length_from_utf16_length(text, c.offset, c.units), c.expected)
            << c.offset << "," << c.units;
}

TEST(Unicode, CharacterWiseHelpers)
{
    EXPECT_EQ(utf8str_trim(" \t\xE2\x82\xAC x \n"), "\xE2\x82\xAC x");
    EXPECT_EQ(utf8str_trim(""), "");
    EXPECT_EQ(utf8str_tolower("ABC def 12"), "abc def 12");

    struct Truncate
    {
        std::string text;
        std::int32_t max;
        std::string bytes;
        std::string symbols;
    } cases[] = {
        {bytes({0x61, 0xC3, 0xA9}), 2, bytes({0x61}), bytes({0x61, 0xC3, 0xA9})},
        {bytes({0x61, 0xC3, 0xA9}), 3, bytes({0x61, 0xC3, 0xA9}), bytes({0x61, 0xC3, 0xA9})},
        {bytes({0x61, 0xC3, 0xA9}), 0, "", ""},
        {bytes({0x61, 0xC3, 0xA9}), -4, "", ""},
        {bytes({0xC3, 0xA9, 0x61}), 1, "", bytes({0xC3, 0xA9})},
        {bytes({0xC3, 0xA9, 0x61}), 2, bytes({0xC3, 0xA9}), bytes({0xC3, 0xA9, 0x61})},
        {bytes({0x80, 0x80, 0x80, 0x41}), 2, "", bytes({0x80, 0x80, 0x80, 0x41})},
        {bytes({0x80, 0x80, 0x80, 0x41}), 3, bytes({0x80, 0x80, 0x80}), bytes({0x80, 0x80, 0x80, 0x41})},
        {"abcdef", 4, "abcd", "abcd"},
        {bytes({0xF0, 0x9F, 0x98, 0x80, 0x78}), 3, "", bytes({0xF0, 0x9F, 0x98, 0x80, 0x78})},
    };
    for (const Truncate& c : cases)
    {
        EXPECT_EQ(utf8str_truncate(c.text, c.max), c.bytes) << utf8str_showBytesUTF8(c.text) << " " << c.max;
        EXPECT_EQ(utf8str_symbol_truncate(c.text, c.max), c.symbols)
            << utf8str_showBytesUTF8(c.text) << " " << c.max;
    }

    EXPECT_EQ(utf8str_removeCRLF("a\r\nb"), "a\nb");
}

TEST(Unicode, RemovesEmojis)
{
    std::string text = "hi \xF0\x9F\x98\x80";
    EXPECT_TRUE(utf8str_remove_emojis(text));
    EXPECT_EQ(text, "hi ");

    // An emoji-free text is returned untouched, even when it holds undecodable bytes.
    std::string plain = "hi \xC3";
    EXPECT_FALSE(utf8str_remove_emojis(plain));
    EXPECT_EQ(plain, "hi \xC3");

    std::wstring wide{L'a', 0x1F000, 0x1FFFF, 0x20000, 0xEFFF, L'b'};
    EXPECT_TRUE(wstring_remove_emojis(wide));
    EXPECT_EQ(wide, (std::wstring{L'a', 0x20000, 0xEFFF, L'b'}));

    struct Case
    {
        std::uint32_t c;
        bool emoji;
    } cases[] = {{0x1F000, true}, {0x1F600, true}, {0x1FFFF, true},
                 {0x1EFFF, false}, {0x20000, false}, {0x2600, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ZyStringOps::isEmoji(static_cast<wchar_t>(c.c)), c.emoji) << std::hex << c.c;
}

TEST(Unicode, Diagnostics)
{
    EXPECT_EQ(wchar_utf8_preview(L'A'), "41");
    EXPECT_EQ(wchar_utf8_preview(0xE9), "E9 [C3, A9]");
    EXPECT_EQ(wchar_utf8_preview(0x1F600), "1F600 [F0, 9F, 98, 80]");

    struct Case
    {
        std::string text;
        std::string expected;
    } cases[] = {
        {bytes({0x61, 0xC3, 0xA9, 0x0A}), "a\n[C3.A9+00E9]\n"},
        {bytes({0x61, 0xC3, 0xA9, 0x62}), "a\n[C3.A9+00E9]\nb"},
        {bytes({0xC3, 0xA9}), "[C3.A9+00E9]"},
        {bytes({0xC3, 0xC3, 0xA9}), "[C3]\n[C3.A9+00E9]"},
        {bytes({0x80}), "[80]"},
        {bytes({0xE2, 0x82, 0xAC, 0x0A, 0xE2}), "[E2.82.AC+20AC]\n[E2]"},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8str_showBytesUTF8(c.text), c.expected);

    EXPECT_EQ(utf8str_to_wchar(bytes({0xC3, 0xA9}), 0, 2), 0xE9);
    EXPECT_EQ(utf8str_to_wchar(bytes({0x61, 0xE2, 0x82, 0xAC}), 1, 3), 0x20AC);
    EXPECT_EQ(utf8str_to_wchar(bytes({0xC3, 0xA9}), 0, 1), L'?');
    EXPECT_EQ(utf8str_to_wchar(bytes({0xC3, 0xA9}), 1, 2), L'?'); // beyond the text
    EXPECT_EQ(utf8str_to_wchar(bytes({0xFF, 0x83, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), 0, 7), static_cast<wchar_t>(0xFFFFFFFFu));
}

TEST(Unicode, IndividualCharactersForWrapping)
{
    struct Case
    {
        std::uint32_t c;
        bool individual;
    } cases[] = {{0x4E00, true},  {0xAC00, true},  {0x2E80, true},   {0x9FFF, true},  {0xD7A0, true},
                 {0xF900, true},  {0xFA60, true},  {0xD7A1, false},  {L'A', false},   {0x2E7F, false},
                 {0xA000, false}, {0xFA61, false}, {0x1F600, false}};
    for (const Case& c : cases)
        EXPECT_EQ(iswindividual(static_cast<wchar_t>(c.c)), c.individual) << std::hex << c.c;
}
