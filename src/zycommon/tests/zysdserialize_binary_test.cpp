// Tests of the binary form: exact bytes written, values read back, and the reader's refusals
// (bad counts, short input, lengths beyond the budget or the input, nesting).
#include "zysdserialize.h"

#include "zyerror.h"
#include "zysd_forms_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

using zysd_forms_test::describe;
using zysd_forms_test::same;

namespace
{
// "7B 00 'a' 69" -> bytes; quoted runs are literal text.
std::string bytes(const std::string& spec)
{
    std::string out;
    for (std::size_t i = 0; i < spec.size();)
    {
        if (spec[i] == ' ')
            ++i;
        else if (spec[i] == '\'')
        {
            const std::size_t end = spec.find('\'', i + 1);
            out += spec.substr(i + 1, end - i - 1);
            i = end + 1;
        }
        else
        {
            out += static_cast<char>(std::stoi(spec.substr(i, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

std::string hex(const std::string& data)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data)
    {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string toBinary(const ZySD& value)
{
    std::ostringstream out;
    (void)ZySDSerialize::toBinary(value, out);
    return out.str();
}

class BinaryReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    int read(const std::string& input, ZySD& value, std::int64_t budget = -1, int depth = -1)
    {
        mStream.str(input);
        mStream.clear();
        return ZySDSerialize::fromBinary(value, mStream, budget, depth);
    }
    bool logged(const std::string& text) const
    {
        for (const auto& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::istringstream mStream;
    std::vector<std::string> mLines;
};

/// A stream buffer that hands its input over in chunks of a fixed size, so that fields and
/// bodies straddle refills.
class ChunkBuf : public std::streambuf
{
public:
    ChunkBuf(std::string data, std::size_t chunk) : mData(std::move(data)), mChunk(chunk) {}
    std::size_t taken() const { return static_cast<std::size_t>(gptr() - mData.data()); }

protected:
    int_type underflow() override
    {
        char* next = egptr() ? egptr() : mData.data();
        const std::size_t left = static_cast<std::size_t>(mData.data() + mData.size() - next);
        if (left == 0)
            return traits_type::eof();
        setg(next, next, next + std::min(left, mChunk));
        return traits_type::to_int_type(*next);
    }

private:
    std::string mData;
    std::size_t mChunk;
};

ZySD nested(int arrays, const ZySD& inner)
{
    ZySD value = inner;
    for (int i = 0; i < arrays; ++i)
    {
        ZySD outer = ZySD::emptyArray();
        outer.append(value);
        value = outer;
    }
    return value;
}
} // namespace

TEST(BinaryWrite, ExactBytesPerType)
{
    ZyUUID id;
    for (int i = 0; i < 16; ++i)
        id.mData[i] = static_cast<std::uint8_t>(i);
    ZySD map = ZySD::emptyMap();
    map["a"] = 1;
    ZySD list = ZySD::emptyArray();
    list.append(true);
    list.append(ZySD());
    struct Case
    {
        ZySD value;
        const char* expected;
        int count;
    };
    const Case cases[] = {
        {ZySD(), "21", 1},
        {ZySD(true), "31", 1},
        {ZySD(false), "30", 1},
        {ZySD(1), "69 00 00 00 01", 1},
        {ZySD(-2), "69 FF FF FF FE", 1},
        {ZySD(1.0), "72 3F F0 00 00 00 00 00 00", 1},
        {ZySD(ZyDate(1.0)), "64 00 00 00 00 00 00 F0 3F", 1},
        {ZySD("ab"), "73 00 00 00 02 61 62", 1},
        {ZySD(""), "73 00 00 00 00", 1},
        {ZySD(ZyURI("http://h/")), "6C 00 00 00 09 68 74 74 70 3A 2F 2F 68 2F", 1},
        {ZySD(id), "75 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 1},
        {ZySD(ZySD::Binary{0, 0xFF}), "62 00 00 00 02 00 FF", 1},
        {ZySD::emptyMap(), "7B 00 00 00 00 7D", 1},
        {ZySD::emptyArray(), "5B 00 00 00 00 5D", 1},
        {map, "7B 00 00 00 01 6B 00 00 00 01 61 69 00 00 00 01 7D", 2},
        {list, "5B 00 00 00 02 31 21 5D", 3},
    };
    for (const Case& c : cases)
    {
        std::ostringstream out;
        EXPECT_EQ(ZySDSerialize::toBinary(c.value, out), c.count) << c.expected;
        EXPECT_EQ(hex(out.str()), c.expected);
    }
}

TEST_F(BinaryReadTest, EveryTypeRoundTrips)
{
    ZySD doc = ZySD::emptyMap();
    doc["undef"] = ZySD();
    doc["bool"] = true;
    doc["int"] = -2147483647 - 1;
    doc["real"] = -0.1;
    doc["text"] = std::string("a\0b\xc3\xa9", 5);
    doc["id"] = ZyUUID("01234567-89ab-cdef-0123-456789abcdef");
    doc["date"] = ZyDate(1234567890.5);
    doc["uri"] = ZyURI("https://example.org/a?b=c");
    doc["bin"] = ZySD::Binary(70000, 0xA5);
    doc["empty map"] = ZySD::emptyMap();
    doc["list"] = nested(3, ZySD::emptyArray());
    doc["list"][0].append(ZySD::emptyMap().with("k", "v"));

    ZySD back;
    EXPECT_EQ(read(toBinary(doc), back), 17);
    EXPECT_TRUE(same(back, doc)) << describe(back);
    EXPECT_TRUE(mLines.empty());
}

TEST_F(BinaryReadTest, WellFormedVariantsAreAccepted)
{
    struct Case
    {
        const char* input;
        int count;
        ZySD expected;
    };
    const Case cases[] = {
        {"", 0, ZySD("stale")}, // nothing read, nothing changed
        {"69 00 00 00 2A", 1, ZySD(42)},
        {"27 'abc' 27 21", 1, ZySD("abc")},
        {"22 'a' 5C 22 'b' 22", 1, ZySD("a\"b")},
        {"62 FF FF FF FF", 1, ZySD(ZySD::Binary{})},
        {"7B 00 00 00 01 27 'k' 27 30 7D", 2, ZySD::emptyMap().with("k", false)},
        // A byte other than a key marker starts an entry with an empty key.
        {"7B 00 00 00 01 3F 31 7D", 2, ZySD::emptyMap().with("", true)},
        // A repeated key keeps its first value.
        {"7B 00 00 00 02 6B 00 00 00 01 'a' 31 6B 00 00 00 01 'a' 30 7D", 3, ZySD::emptyMap().with("a", true)},
        {"5B FF FF FF FF 5D", 1, ZySD::emptyArray()},
    };
    for (const Case& c : cases)
    {
        ZySD value = "stale";
        EXPECT_EQ(read(bytes(c.input), value), c.count) << c.input;
        EXPECT_TRUE(same(value, c.expected)) << c.input << " gave " << describe(value);
    }
}

TEST_F(BinaryReadTest, MalformedOrShortInputFailsAndClears)
{
    struct Case
    {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"7B 00 00 00 02 6B 00 00 00 01 'a' 31 7D", nullptr},       // count says 2, one entry
        {"5B 00 00 00 01 31 30 5D", nullptr},                       // more elements than the count
        {"5B 00 00 00 02 31 5D", nullptr},                          // fewer
        {"5B 00 00 00 00 31 5D", nullptr},                          // zero count, an element
        {"73 FF FF FF FF", nullptr},                                // negative string length
        {"78", "Unrecognized character while parsing: int(120)"},
        {"FF", "Unrecognized character while parsing: int(-1)"},
        {"69 00 00", "STREAM FAILURE reading binary integer."},     // short scalars fail
        {"72 3F F0 00", "STREAM FAILURE reading binary real."},
        {"75 00 01 02", "STREAM FAILURE reading binary uuid."},
        {"64 00 00", "STREAM FAILURE reading binary date."},
        {"73 00 00 00 05 'abc'", "STREAM FAILURE reading binary string."},
        {"6C 00 00", "STREAM FAILURE reading binary link."},
        {"62 00 00 00 04 01", "STREAM FAILURE reading binary."},
        {"27 61 62 63", "STREAM FAILURE reading binary (notation-style) string."},
        {"5B 00 00 00 01 69 00", "STREAM FAILURE reading binary array."},
        {"7B 00 00 00 01 6B 00 00 00 01 'a'", "STREAM FAILURE reading binary map."},
        {"7B 00 00 00 01 6B 00 00 00 09 'a' 31 7D", nullptr},       // key longer than the input
    };
    for (const Case& c : cases)
    {
        mLines.clear();
        ZySD value = "stale";
        EXPECT_EQ(read(bytes(c.input), value), ZySDParser::PARSE_ERROR) << c.input;
        EXPECT_TRUE(value.isUndefined()) << c.input;
        if (c.message)
        {
            EXPECT_TRUE(logged(c.message)) << c.input;
        }
    }
}

TEST_F(BinaryReadTest, DeclaredLengthsAreHeldToBudgetAndInput)
{
    struct Case
    {
        std::string input;
        std::int64_t budget;
        int count;
        std::streamoff consumedAtMost;
    };
    const std::string hundred = bytes("73 00 00 00 64") + std::string(100, 'x');
    const Case cases[] = {
        {hundred, 8, -1, 5},                                 // fails before reading the body
        {hundred, 105, 1, 105},                              // exactly the budget
        {hundred, 104, -1, 5},
        {bytes("62 00 00 00 64") + std::string(100, 'x'), 50, -1, 5},
        {bytes("69 00 00 00 01"), 4, -1, 5},                 // a fixed field beyond the budget
        {bytes("5B 00 00 00 01 69 00 00 00 01 5D"), 10, -1, 10},
        {bytes("5B 00 00 00 01 69 00 00 00 01 5D"), 11, 2, 11},
        {bytes("27 'abcdef' 27"), 4, -1, 8},                 // a quoted string counts too
        // Lengths far beyond the input fail once the input ends, without a budget.
        {bytes("73 7F FF FF FF 'abc'"), -1, -1, 8},
        {bytes("62 7F FF FF FF 'abc'"), -1, -1, 8},
    };
    for (const Case& c : cases)
    {
        ZySD value;
        EXPECT_EQ(read(c.input, value, c.budget), c.count) << hex(c.input.substr(0, 12)) << " budget " << c.budget;
        mStream.clear();
        const std::streamoff pos = mStream.tellg() < 0 ? std::streamoff(c.input.size()) : std::streamoff(mStream.tellg());
        EXPECT_LE(pos, c.consumedAtMost) << hex(c.input.substr(0, 12)) << " budget " << c.budget;
    }
    EXPECT_TRUE(logged("byte budget"));
}

TEST_F(BinaryReadTest, DepthLimitCountsTheScalarInside)
{
    struct Case
    {
        int arrays;
        int limit;
        bool ok;
    };
    const Case cases[] = {
        {0, 1, true},   {1, 1, false}, {95, 96, true}, {96, 96, false},
        {0, 0, false},  {255, -1, true}, {256, -1, false}, {100000, -1, false},
    };
    for (const Case& c : cases)
    {
        // Built as bytes: a value this deep would be costly to build and free as a ZySD.
        std::string input;
        for (int i = 0; i < c.arrays; ++i)
            input += bytes("5B 00 00 00 01");
        input += bytes("69 00 00 00 07");
        input += std::string(static_cast<std::size_t>(c.arrays), ']');
        ZySD value;
        const int count = read(input, value, -1, c.limit);
        EXPECT_EQ(count, c.ok ? c.arrays + 1 : ZySDParser::PARSE_ERROR) << c.arrays << " in " << c.limit;
        EXPECT_EQ(value.isUndefined(), !c.ok);
    }
}

// The reader takes whole buffered runs at once and refills between them: input handed over in
// chunks of any size must read, refuse and stop exactly as input held whole, budget included.
TEST_F(BinaryReadTest, ChunkedInputReadsAsWholeInput)
{
    ZySD doc = ZySD::emptyMap();
    doc["text"] = std::string(40, 't');
    doc["bin"] = ZySD::Binary(33, 0x5A);
    doc["list"].append(1.5);
    doc["list"].append(ZyUUID("01234567-89ab-cdef-0123-456789abcdef"));
    doc["list"].append(ZyDate(1e9));
    doc["long key of more than the chunk"] = ZySD::emptyMap().with("x", 1);
    const std::string hundred = bytes("73 00 00 00 64") + std::string(100, 'x');
    struct Case
    {
        std::string input;
        std::int64_t budget;
    };
    const Case cases[] = {
        {toBinary(doc) + "next", -1},
        {toBinary(doc), 1000},
        {toBinary(doc), 60}, // the budget ends inside the document
        {hundred, 105},
        {hundred, 104},
        {bytes("7B 00 00 00 01 27 'quoted key' 27 31 7D 21"), -1},
        {bytes("5B 00 00 00 02 31 5D"), -1},
        {bytes("73 7F FF FF FF 'abc'"), -1},
    };
    for (const Case& c : cases)
    {
        ZySD whole;
        const int wholeCount = read(c.input, whole, c.budget);
        mStream.clear();
        const std::streamoff wholePos = mStream.tellg();
        for (std::size_t chunk : {1, 3, 7, 64})
        {
            ChunkBuf buf(c.input, chunk);
            std::istream in(&buf);
            ZySD value;
            EXPECT_EQ(ZySDSerialize::fromBinary(value, in, c.budget), wholeCount) << hex(c.input.substr(0, 8)) << " chunk " << chunk;
            EXPECT_TRUE(same(value, whole)) << describe(value) << " chunk " << chunk;
            EXPECT_EQ(static_cast<std::streamoff>(buf.taken()), wholePos) << hex(c.input.substr(0, 8)) << " chunk " << chunk;
        }
    }
}
