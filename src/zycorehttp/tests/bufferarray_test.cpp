// Buffer arrays and their streams: block layout, reads and writes across block boundaries,
// stream reading, putting back, seeking and writing.
#include "bufferarray.h"
#include "bufferstream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using ZyCore::BufferArray;
using ZyCore::BufferArrayStream;

constexpr std::size_t BLOCK = BufferArray::BLOCK_ALLOC_SIZE;

// Owns the creator's reference.
struct ArrayRef
{
    BufferArray* mArray = new BufferArray();
    ~ArrayRef() { mArray->release(); }
    BufferArray* operator->() const { return mArray; }
};

std::vector<char> pattern(std::size_t len, int seed = 0)
{
    std::vector<char> bytes(len);
    for (std::size_t i = 0; i < len; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xff);
    return bytes;
}

std::string contents(BufferArray* array)
{
    std::string out(array->size(), '\0');
    EXPECT_EQ(array->read(0, out.data(), out.size()), out.size());
    return out;
}

std::vector<std::size_t> blockSizes(BufferArray* array)
{
    std::vector<std::size_t> sizes;
    const char* start = nullptr;
    const char* end = nullptr;
    for (int i = 0; array->getBlockStartEnd(i, &start, &end); ++i)
        sizes.push_back(static_cast<std::size_t>(end - start));
    return sizes;
}

TEST(BufferArray, AppendsFillBlocksInOrder)
{
    struct Case
    {
        std::vector<std::size_t> mAppends;
        std::vector<std::size_t> mBlocks;
    };
    const Case cases[] = {
        {{0}, {}},
        {{1}, {1}},
        {{BLOCK}, {BLOCK}},
        {{BLOCK + 1}, {BLOCK, 1}},
        {{20, 10}, {30}},
        {{BLOCK - 2, 5}, {BLOCK, 3}},
        {{3 * BLOCK + 7}, {BLOCK, BLOCK, BLOCK, 7}},
        {{7 * BLOCK}, {BLOCK, BLOCK, BLOCK, BLOCK, BLOCK, BLOCK, BLOCK}},
        // Reply-sized pieces: a small first append, then the first block fills and overflows.
        {{100, 16384, 16384, 16384, 16384, 16384}, {BLOCK, 100 + 5 * 16384 - BLOCK}},
        {{1, 1, 1, 61, 64, 200, BLOCK}, {BLOCK, 328}},
    };
    for (const Case& c : cases)
    {
        ArrayRef array;
        std::string expected;
        int seed = 0;
        for (std::size_t len : c.mAppends)
        {
            const std::vector<char> bytes = pattern(len, ++seed);
            EXPECT_EQ(array->append(bytes.data(), len), len);
            expected.append(bytes.begin(), bytes.end());
        }
        EXPECT_EQ(blockSizes(array.mArray), c.mBlocks);
        EXPECT_EQ(array->size(), expected.size());
        EXPECT_EQ(contents(array.mArray), expected);
    }
}

TEST(BufferArray, ReadsClampAndCrossBlocks)
{
    ArrayRef array;
    const std::vector<char> bytes = pattern(BLOCK + 100);
    ASSERT_EQ(array->append(bytes.data(), bytes.size()), bytes.size());

    struct Case
    {
        std::size_t mPos, mLen, mExpected;
    };
    const Case cases[] = {
        {0, 10, 10},
        {BLOCK - 5, 10, 10},          // across the boundary
        {BLOCK, 100, 100},            // first byte of the second block
        {BLOCK + 90, 50, 10},         // clamped at the end
        {BLOCK + 100, 1, 0},          // at the length
        {BLOCK + 1000, 1, 0},         // beyond
    };
    for (const Case& c : cases)
    {
        std::vector<char> out(c.mLen, '\x55');
        ASSERT_EQ(array->read(c.mPos, out.data(), c.mLen), c.mExpected) << c.mPos;
        for (std::size_t i = 0; i < c.mExpected; ++i)
            ASSERT_EQ(out[i], bytes[c.mPos + i]) << c.mPos << "+" << i;
    }
}

TEST(BufferArray, WritesOverwriteThenExtend)
{
    struct Case
    {
        std::string mStart;
        std::size_t mPos;
        std::string mData;
        std::size_t mWritten;
        std::string mResult;
    };
    const Case cases[] = {
        {"abcdef", 0, "XY", 2, "XYcdef"},
        {"abcdef", 4, "WXYZ", 4, "abcdWXYZ"},   // 2 overwritten, 2 appended
        {"abcdef", 6, "gh", 2, "abcdefgh"},     // at the length: appends
        {"abcdef", 7, "gh", 0, "abcdef"},       // beyond: nothing
        {"abcdef", 2, "", 0, "abcdef"},
        {"", 0, "new", 3, "new"},
    };
    for (const Case& c : cases)
    {
        ArrayRef array;
        ASSERT_EQ(array->append(c.mStart.data(), c.mStart.size()), c.mStart.size());
        EXPECT_EQ(array->write(c.mPos, c.mData.data(), c.mData.size()), c.mWritten) << c.mStart << "@" << c.mPos;
        EXPECT_EQ(contents(array.mArray), c.mResult);
    }
}

TEST(BufferArray, WriteSpanningBlocksKeepsTheLayout)
{
    ArrayRef array;
    const std::vector<char> bytes = pattern(BLOCK + 10);
    ASSERT_EQ(array->append(bytes.data(), bytes.size()), bytes.size());
    const std::vector<char> patch = pattern(30, 99);
    // 20 bytes overwrite the end of block 0 and block 1, 10 extend block 1.
    EXPECT_EQ(array->write(BLOCK - 10, patch.data(), patch.size()), patch.size());
    EXPECT_EQ(blockSizes(array.mArray), (std::vector<std::size_t>{BLOCK, 20}));
    std::string expected(bytes.begin(), bytes.begin() + (BLOCK - 10));
    expected.append(patch.begin(), patch.end());
    EXPECT_EQ(contents(array.mArray), expected);
}

TEST(BufferArray, FindBlock)
{
    ArrayRef empty;
    std::size_t offset = 99;
    EXPECT_EQ(empty->findBlock(0, &offset), -1);
    EXPECT_EQ(offset, 0u);

    ArrayRef array;
    const std::vector<char> bytes = pattern(BLOCK + 5);
    ASSERT_EQ(array->append(bytes.data(), bytes.size()), bytes.size());
    struct Case
    {
        std::size_t mPos;
        int mBlock;
        std::size_t mOffset;
    };
    const Case cases[] = {{0, 0, 0}, {BLOCK - 1, 0, BLOCK - 1}, {BLOCK, 1, 0}, {BLOCK + 4, 1, 4}, {BLOCK + 5, -1, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(array->findBlock(c.mPos, &offset), c.mBlock) << c.mPos;
        EXPECT_EQ(offset, c.mOffset) << c.mPos;
    }
    const char* start = nullptr;
    const char* end = nullptr;
    EXPECT_FALSE(array->getBlockStartEnd(-1, &start, &end));
    EXPECT_FALSE(array->getBlockStartEnd(2, &start, &end));
}

TEST(BufferArrayStream, ReadsEveryByteAcrossBlocks)
{
    ArrayRef array;
    const std::vector<char> bytes = pattern(BLOCK + 3);
    ASSERT_EQ(array->append(bytes.data(), bytes.size()), bytes.size());
    BufferArrayStream stream(array.mArray);
    std::vector<char> read;
    char byte;
    while (stream.get(byte))
        read.push_back(byte);
    EXPECT_EQ(read, bytes);
}

// A reader part way through the first block keeps its place while later appends grow that
// block: what it reads next, and what it puts back, are the array's bytes.
TEST(BufferArrayStream, ReadingContinuesWhileTheFirstBlockGrows)
{
    ArrayRef array;
    const std::vector<char> bytes = pattern(40000, 3);
    ASSERT_EQ(array->append(bytes.data(), 10), 10u);
    BufferArrayStream stream(array.mArray);
    std::string read;
    for (int i = 0; i < 6; ++i)
        read.push_back(static_cast<char>(stream.get()));
    for (std::size_t done = 10; done < bytes.size(); done += 3000)
        ASSERT_EQ(array->append(bytes.data() + done, std::min<std::size_t>(3000, bytes.size() - done)),
                  std::min<std::size_t>(3000, bytes.size() - done));
    ASSERT_EQ(array->blockCount(), 1);
    EXPECT_TRUE(stream.unget());
    read.pop_back();
    while (read.size() < 10)
        read.push_back(static_cast<char>(stream.get()));
    EXPECT_EQ(read, std::string(bytes.begin(), bytes.begin() + 10));
    stream.clear();
    stream.seekg(1, std::ios_base::end); // a positive offset counts back from the end
    EXPECT_EQ(stream.get(), static_cast<unsigned char>(bytes[39999]));
}

TEST(BufferArrayStream, EmptyAndNullArrays)
{
    ArrayRef array;
    BufferArrayStream stream(array.mArray);
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    BufferArrayStream again(array.mArray);
    EXPECT_EQ(again.rdbuf()->pubseekoff(0, std::ios_base::beg, std::ios_base::in), std::streampos(-1));

    BufferArrayStream none(nullptr);
    EXPECT_EQ(none.get(), std::char_traits<char>::eof());
    BufferArrayStream none2(nullptr);
    none2 << "x";
    EXPECT_TRUE(none2.bad());
}

TEST(BufferArrayStream, PutBackComparesUnsignedBytes)
{
    ArrayRef array;
    const unsigned char bytes[] = {200, 'b', 'c'};
    ASSERT_EQ(array->append(bytes, sizeof(bytes)), sizeof(bytes));

    BufferArrayStream stream(array.mArray);
    const int first = stream.get();
    EXPECT_EQ(first, 200);
    EXPECT_TRUE(stream.putback(static_cast<char>(200)));
    EXPECT_EQ(stream.get(), 200);
    EXPECT_EQ(stream.get(), 'b');
    // A different byte is refused and the position stays.
    EXPECT_FALSE(stream.putback('z'));
    stream.clear();
    EXPECT_EQ(stream.get(), 'c');
}

TEST(BufferArrayStream, PutBackStepsIntoThePreviousBlock)
{
    ArrayRef array;
    const std::vector<char> bytes = pattern(BLOCK + 2);
    ASSERT_EQ(array->append(bytes.data(), bytes.size()), bytes.size());
    BufferArrayStream stream(array.mArray);
    stream.ignore(BLOCK + 1);
    EXPECT_TRUE(stream.unget());
    EXPECT_TRUE(stream.unget());
    EXPECT_EQ(stream.get(), bytes[BLOCK - 1]);
    EXPECT_EQ(stream.get(), bytes[BLOCK]);
}

TEST(BufferArrayStream, InputSeeks)
{
    ArrayRef array;
    ASSERT_EQ(array->append("0123456789", 10), 10u);
    struct Case
    {
        std::streamoff mOff;
        std::ios_base::seekdir mWay;
        std::streamoff mPos;
        char mNext;
    };
    const Case cases[] = {
        {3, std::ios_base::end, 7, '7'},
        {4, std::ios_base::beg, 4, '4'},
        {50, std::ios_base::beg, 9, '9'},   // past the end: the last byte
    };
    for (const Case& c : cases)
    {
        BufferArrayStream stream(array.mArray);
        stream.get();
        EXPECT_EQ(stream.rdbuf()->pubseekoff(c.mOff, c.mWay, std::ios_base::in), std::streampos(c.mPos));
        EXPECT_EQ(stream.get(), c.mNext);
    }
    BufferArrayStream stream(array.mArray);
    stream.get();
    stream.get();
    EXPECT_EQ(stream.rdbuf()->pubseekoff(3, std::ios_base::cur, std::ios_base::in), std::streampos(5));
    EXPECT_EQ(stream.get(), '5');
    // Both directions at once, and absolute positioning, are refused.
    EXPECT_EQ(stream.rdbuf()->pubseekoff(0, std::ios_base::beg, std::ios_base::in | std::ios_base::out),
              std::streampos(-1));
    EXPECT_EQ(stream.rdbuf()->pubseekpos(2, std::ios_base::in), std::streampos(-1));
}

TEST(BufferArrayStream, WritesAppendThenOverwriteAfterSeek)
{
    ArrayRef array;
    ASSERT_EQ(array->append("abcde", 5), 5u);
    {
        BufferArrayStream stream(array.mArray);
        stream << "XY";
        stream.flush();
        EXPECT_EQ(contents(array.mArray), "abcdeXY");
        EXPECT_EQ(stream.rdbuf()->pubseekoff(0, std::ios_base::beg, std::ios_base::out), std::streampos(0));
        stream << "12";
        EXPECT_EQ(contents(array.mArray), "12cdeXY");
        EXPECT_EQ(stream.rdbuf()->pubseekoff(100, std::ios_base::beg, std::ios_base::out), std::streampos(7));
        stream.put('!');
        EXPECT_EQ(contents(array.mArray), "12cdeXY!");
        EXPECT_EQ(stream.rdbuf()->pubseekoff(2, std::ios_base::end, std::ios_base::out), std::streampos(6));
        stream << "??";
        EXPECT_EQ(contents(array.mArray), "12cdeX??");
    }
    // The stream's reference is gone; ours is the only one left.
    EXPECT_EQ(array->getRefCount(), 1);
}
} // namespace
