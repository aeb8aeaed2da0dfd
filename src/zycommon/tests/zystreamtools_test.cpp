// Tests of the stream helpers, the concatenating stream buffer and memory streams.
#include "zymemorystream.h"
#include "zystreamtools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
/// A stream buffer that hands out at most `chunk` bytes per read, like a pipe or socket.
class TrickleBuf : public std::streambuf
{
public:
    TrickleBuf(std::string data, std::size_t chunk) : mData(std::move(data)), mChunk(chunk) {}

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        const std::size_t take = std::min({static_cast<std::size_t>(n), mChunk, mData.size() - mPos});
        mData.copy(s, take, mPos);
        mPos += take;
        return static_cast<std::streamsize>(take);
    }
    int_type underflow() override
    {
        return mPos < mData.size() ? traits_type::to_int_type(mData[mPos]) : traits_type::eof();
    }
    int_type uflow() override
    {
        return mPos < mData.size() ? traits_type::to_int_type(mData[mPos++]) : traits_type::eof();
    }

private:
    std::string mData;
    std::size_t mChunk;
    std::size_t mPos = 0;
};

std::string readAll(std::streambuf* buf)
{
    std::istream in(buf);
    std::string out;
    char c;
    while (in.get(c))
        out.push_back(c);
    return out;
}
} // namespace

TEST(StreamTools, FullreadCollectsShortReads)
{
    struct Case
    {
        std::string data;
        std::size_t chunk;
        std::streamsize requested;
        std::streamsize expected;
    } cases[] = {
        {"0123456789", 100, 20, 10}, {"0123456789", 3, 10, 10}, {"0123456789", 3, 7, 7},
        {"", 3, 5, 0},               {"abc", 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        TrickleBuf buf(c.data, c.chunk);
        std::istream in(&buf);
        char out[32] = {};
        EXPECT_EQ(fullread(in, out, c.requested), c.expected) << c.data << " " << c.chunk;
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(c.expected)), c.data.substr(0, c.expected));
    }
}

TEST(StreamTools, ExpectLiteral)
{
    struct Case
    {
        const char* input;
        bool good;
        std::string rest;
    } cases[] = {
        {"abd", false, ""}, {"ab", false, ""}, {"abcd", true, "d"}, {"abc", true, ""}, {"xbc", false, "bc"},
    };
    for (const Case& c : cases)
    {
        std::istringstream in(c.input);
        in >> "abc";
        EXPECT_EQ(!in.fail(), c.good) << c.input;
        in.clear();
        std::string rest;
        std::getline(in, rest, '\0');
        EXPECT_EQ(rest, c.rest) << c.input;
    }
    std::istringstream empty("q");
    empty >> "";
    EXPECT_TRUE(empty.good());
}

TEST(StreamTools, CatStreambufReadsSourcesInOrder)
{
    std::stringbuf empty("");
    std::stringbuf xyz("xyz");
    cat_streambuf joined(&empty, &xyz);
    EXPECT_EQ(readAll(&joined), "xyz");

    cat_streambuf none;
    EXPECT_EQ(readAll(&none), "");

    // Sources larger than the internal buffer, short reads and empty ones in between.
    const std::string big(3000, 'b');
    std::stringbuf head("head:");
    std::stringbuf middle(big);
    std::stringbuf nothing("");
    TrickleBuf tail(":tail", 2);
    cat_streambuf many(&head, &middle, &nothing, &tail);
    EXPECT_EQ(readAll(&many), "head:" + big + ":tail");

    std::stringbuf again("abc def");
    cat_streambuf words(&again);
    std::istream in(&words);
    std::string first, second;
    in >> first >> second;
    EXPECT_EQ(first, "abc");
    EXPECT_EQ(second, "def");
}

TEST(MemoryStream, ReadsTheRangeThenEndOfFile)
{
    const std::uint8_t bytes[] = {'a', 'b', 0, 'c', 'd', 'z'};
    ZyMemoryStream five(bytes, 5);
    char out[8] = {};
    five.read(out, 8);
    EXPECT_EQ(five.gcount(), 5);
    EXPECT_EQ(std::string(out, 5), std::string("ab\0cd", 5)); // a zero byte is just a byte
    EXPECT_TRUE(five.eof());

    struct Case
    {
        const std::uint8_t* start;
        std::int32_t length;
    } empties[] = {{bytes, 0}, {bytes, -3}, {nullptr, 4}};
    for (const Case& c : empties)
    {
        ZyMemoryStream in(c.start, c.length);
        EXPECT_EQ(in.get(), std::char_traits<char>::eof()) << c.length;
        EXPECT_TRUE(in.eof());
    }

    const std::uint8_t text[] = "line one\nline two\n";
    ZyMemoryStream lines(text, sizeof(text) - 1);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "line one");
    int n = 0;
    lines >> line >> n;
    EXPECT_EQ(line, "line");
    EXPECT_TRUE(lines.fail()); // "two" is not a number
}
