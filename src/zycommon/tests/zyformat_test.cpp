// Tests of printf-style formatting and the text forms of unsigned 64-bit numbers.
#include "zyformat.h"

#include "zyerror.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using FormatLogTest = ZyLogTest;
} // namespace

TEST(Format, FormatsIntoAtMost1023Bytes)
{
    EXPECT_EQ(zyformat("%d", 42), "42");
    EXPECT_EQ(zyformat("%s-%05.1f|%x", "ab", 3.14159, 255u), "ab-003.1|ff");
    EXPECT_EQ(zyformat_to_utf8("%s \xC3\xA9", "x"), "x \xC3\xA9");

    const std::string long2000(2000, 'z');
    const std::string cut = zyformat("%s", long2000.c_str());
    EXPECT_EQ(cut, std::string(1023, 'z'));
    EXPECT_EQ(zyformat("%1023d", 7).size(), 1023u);
    EXPECT_EQ(zyformat("%1024d", 7).size(), 1023u);

    // The result ends at the first NUL of the formatted text.
    EXPECT_EQ(zyformat("ab%cde", 0), "ab");
}

TEST_F(FormatLogTest, StrToU64ReadsTheFirstDigitRun)
{
    struct Case
    {
        const char* text;
        std::uint64_t value;
    } cases[] = {
        {"abc123def456", 123},
        {"-5", 5},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0}, // 2^64 wraps
        {"  00042x", 42},
        {"0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str_to_U64(c.text), c.value) << c.text;
    EXPECT_TRUE(lines().empty());

    EXPECT_EQ(str_to_U64("xyz"), 0u);
    EXPECT_EQ(str_to_U64(""), 0u);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[0].find("WARNING"), std::string::npos);
    EXPECT_NE(lines()[0].find("str_to_U64: Bad string to U64 conversion attempt: format\n"), std::string::npos);
}

TEST(Format, U64ToStrAndBack)
{
    struct Case
    {
        std::uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {12345678, "12345678"},
        {10000000, "10000000"},
        {100000000000000ull, "100000000000000"},
        {100000000000001ull, "100000000000001"},
        {1000000000000000000ull, "1000000000000000000"},
        {18446744073709551615ull, "18446744073709551615"},
        {10000000000000000000ull, "10000000000000000000"},
        {99999999999999ull, "99999999999999"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(U64_to_str(c.value), c.text);
        EXPECT_EQ(str_to_U64(c.text), c.value);
    }

    struct BufferCase
    {
        std::uint64_t value;
        std::size_t size;
        const char* written;
    } buffers[] = {{12345, 3, "12"}, {12345, 6, "12345"}, {12345, 100, "12345"}, {12345, 1, ""}};
    for (const BufferCase& c : buffers)
    {
        char buffer[8];
        std::memset(buffer, 'Q', sizeof(buffer));
        EXPECT_EQ(U64_to_str(c.value, buffer, c.size < sizeof(buffer) ? c.size : sizeof(buffer)), buffer);
        EXPECT_STREQ(buffer, c.written) << c.size;
    }
    char untouched[2] = {'Q', 'Q'};
    U64_to_str(5, untouched, 0);
    EXPECT_EQ(untouched[0], 'Q');
}

TEST(Format, U64ToF64AndStrtou64)
{
    EXPECT_DOUBLE_EQ(U64_to_F64(18446744073709551615ull), 1.8446744073709552e19);
    EXPECT_DOUBLE_EQ(U64_to_F64(9223372036854775808ull), 9223372036854775808.0);
    EXPECT_DOUBLE_EQ(U64_to_F64(3), 3.0);
    EXPECT_DOUBLE_EQ(U64_to_F64(0), 0.0);

    char* end = nullptr;
    const char* text = "ff rest";
    EXPECT_EQ(zystrtou64(text, &end, 16), 255u);
    EXPECT_EQ(end, text + 2);
    EXPECT_EQ(zystrtou64("18446744073709551615", nullptr, 10), 18446744073709551615ull);
}
