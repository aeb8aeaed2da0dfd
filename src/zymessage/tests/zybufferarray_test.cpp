// Segmented buffer store: block carving and recycling, channels, splitting and seeking.
#include "zybufferarray.h"

#include "zylogcapture.h"
#include "zymutex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

std::vector<ZySegment> segments(ZyBufferArray& array)
{
    return std::vector<ZySegment>(array.beginSegment(), array.endSegment());
}

// The bytes of one channel, in list order.
std::vector<std::uint8_t> channelBytes(ZyBufferArray& array, std::int32_t channel)
{
    std::vector<std::uint8_t> out;
    for (const ZySegment& s : segments(array))
        if (s.isOnChannel(channel))
            out.insert(out.end(), s.data(), s.data() + s.size());
    return out;
}

void appendOk(ZyBufferArray& array, std::int32_t channel, const std::vector<std::uint8_t>& data)
{
    ASSERT_TRUE(array.append(channel, data.data(), std::int32_t(data.size())));
}

} // namespace

TEST(ZyBufferArray, ChannelsAreHandedOutOneApart)
{
    ZyBufferArray array;
    const ZyChannelDescriptors first = array.nextChannel();
    const ZyChannelDescriptors second = array.nextChannel();
    EXPECT_EQ(first.in(), 0);
    EXPECT_EQ(first.out(), 1);
    EXPECT_EQ(second.in(), 1);
    EXPECT_EQ(second.out(), 2);
}

TEST(ZyBufferArray, AppendCarvesBlocksAndFillsTailsFirst)
{
    struct Case
    {
        std::vector<std::int32_t> appends;
        std::vector<std::int32_t> segmentSizes;
        std::size_t blocks;
    };
    const Case cases[] = {
        {{16384}, {16384}, 1},
        {{16384, 1}, {16384, 1}, 2},
        {{40000}, {16384, 16384, 7232}, 3},
        {{40000, 100}, {16384, 16384, 7232, 100}, 3},
        {{100, 16384}, {100, 16284, 100}, 2},
    };
    for (const Case& c : cases)
    {
        ZyBufferArray array;
        std::vector<std::uint8_t> all;
        std::uint8_t first = 0;
        for (std::int32_t n : c.appends)
        {
            const auto data = bytes(std::size_t(n), first);
            first = std::uint8_t(first + 7);
            appendOk(array, 3, data);
            all.insert(all.end(), data.begin(), data.end());
        }
        std::vector<std::int32_t> sizes;
        for (const ZySegment& s : segments(array))
            sizes.push_back(s.size());
        EXPECT_EQ(sizes, c.segmentSizes) << c.appends.size() << " appends, first " << c.appends[0];
        EXPECT_EQ(array.blockCount(), c.blocks);
        EXPECT_EQ(channelBytes(array, 3), all);
    }
}

TEST(ZyBufferArray, SmallAppendTakesTheNextBytesOfTheThirdBlock)
{
    ZyBufferArray array;
    appendOk(array, 0, bytes(40000));
    const auto before = segments(array);
    appendOk(array, 0, bytes(100));
    const auto after = segments(array);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[3].data(), before[2].data() + 7232);
}

TEST(ZyBufferArray, AppendRefusesMissingOrEmptySource)
{
    ZyBufferArray array;
    const std::uint8_t one = 1;
    EXPECT_FALSE(array.append(0, nullptr, 10));
    EXPECT_FALSE(array.append(0, &one, 0));
    EXPECT_FALSE(array.append(0, &one, -5));
    EXPECT_TRUE(segments(array).empty());
    EXPECT_EQ(array.blockCount(), 0u);
}

TEST(ZyBufferArray, FullyReturnedBlockIsReusedFromItsStart)
{
    ZyBufferArray array;
    appendOk(array, 0, bytes(16000));
    appendOk(array, 0, bytes(384));
    const std::uint8_t* blockStart = array.beginSegment()->data();
    EXPECT_TRUE(array.eraseSegment(array.beginSegment()));
    EXPECT_TRUE(array.eraseSegment(array.beginSegment()));
    appendOk(array, 0, bytes(10));
    EXPECT_EQ(array.beginSegment()->data(), blockStart);
    EXPECT_EQ(array.blockCount(), 1u);
}

TEST(ZyBufferArray, HalfUsedBlockKeepsItsFreeTailWhenEmptied)
{
    ZyBufferArray array;
    appendOk(array, 0, bytes(1000));
    const std::uint8_t* blockStart = array.beginSegment()->data();
    EXPECT_TRUE(array.eraseSegment(array.beginSegment()));
    appendOk(array, 0, bytes(10));
    EXPECT_EQ(array.beginSegment()->data(), blockStart + 1000);
}

TEST(ZyBufferArray, EraseOfForeignSegmentDropsTheNodeAndReportsIt)
{
    ZyBufferArray array;
    appendOk(array, 0, bytes(10));
    std::uint8_t foreign[4] = {};
    // A segment no block holds: the node still goes, the result says nobody took the bytes.
    ZyBufferArray::segment_iterator_t it = array.makeSegment(0, 4);
    ASSERT_NE(it, array.endSegment());
    *it = ZySegment(0, foreign, 4);
    EXPECT_FALSE(array.eraseSegment(it));
    EXPECT_EQ(segments(array).size(), 1u);
}

TEST(ZyBufferArray, OverReclaimWarnsAndDoesNotReset)
{
    ZyLogCapture log;
    ZyHeapBuffer block;
    ZySegment whole;
    ASSERT_TRUE(block.createSegment(0, 20000, whole));
    EXPECT_EQ(whole.size(), 16384);
    ZySegment none;
    EXPECT_FALSE(block.createSegment(0, 1, none));
    EXPECT_TRUE(block.reclaimSegment(ZySegment(0, whole.data(), 16000)));
    EXPECT_TRUE(block.reclaimSegment(ZySegment(0, whole.data(), 1000)));
    EXPECT_TRUE(log.contains("ZyHeapBuffer reclaimed more memory than allocated. This is probably programmer error."));
    EXPECT_FALSE(block.createSegment(0, 1, none));
}

TEST(ZyBufferArray, MakeSegmentPrefersTheNewestBlockWithRoom)
{
    ZyBufferArray array;
    appendOk(array, 0, bytes(16000)); // block 1: 384 free
    appendOk(array, 0, bytes(16384)); // takes block 1's tail, then block 2: 16000 used
    ASSERT_EQ(array.blockCount(), 2u);
    auto it = array.makeSegment(1, 4096);
    ASSERT_NE(it, array.endSegment());
    // Block 2 has 384 left; block 1 none.
    EXPECT_EQ(it->size(), 384);
    EXPECT_EQ(it->getChannel(), 1);
    it = array.makeSegment(1, 4096);
    EXPECT_EQ(it->size(), 4096);
    EXPECT_EQ(array.blockCount(), 3u);
}

TEST(ZyBufferArray, SplitAfterAndConstructSegmentAfter)
{
    ZyBufferArray array;
    appendOk(array, 1, bytes(10));
    appendOk(array, 2, bytes(5, 100));
    std::uint8_t* a = array.beginSegment()->data();
    std::uint8_t* b = std::next(array.beginSegment())->data();

    ZySegment seg;
    EXPECT_EQ(array.constructSegmentAfter(nullptr, seg), array.beginSegment());
    EXPECT_EQ(seg, ZySegment(1, a, 10));
    EXPECT_EQ(array.constructSegmentAfter(a + 3, seg), array.beginSegment());
    EXPECT_EQ(seg, ZySegment(1, a + 4, 6));
    EXPECT_EQ(array.constructSegmentAfter(a + 9, seg), std::next(array.beginSegment()));
    EXPECT_EQ(seg, ZySegment(2, b, 5));
    EXPECT_EQ(array.constructSegmentAfter(b + 4, seg), array.endSegment());
    EXPECT_EQ(seg, ZySegment());

    std::uint8_t outside = 0;
    EXPECT_EQ(array.splitAfter(&outside), array.endSegment());
    EXPECT_EQ(array.splitAfter(nullptr), array.endSegment());
    EXPECT_EQ(segments(array).size(), 2u);

    auto it = array.splitAfter(a + 3);
    ASSERT_EQ(it, array.beginSegment());
    auto list = segments(array);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], ZySegment(1, a, 4));
    EXPECT_EQ(list[1], ZySegment(1, a + 4, 6));

    // Splitting after a segment's last byte leaves an empty segment behind it.
    array.splitAfter(b + 4);
    list = segments(array);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3], ZySegment(2, b + 5, 0));
    EXPECT_EQ(channelBytes(array, 1), bytes(10));
}

TEST(ZyBufferArray, SeekWithinAndAcrossSegmentsOfOneChannel)
{
    ZyBufferArray array;
    EXPECT_EQ(array.seek(1, nullptr, 0), nullptr);
    EXPECT_EQ(array.seek(1, ZyBufferArray::npos, 0), ZyBufferArray::npos);

    appendOk(array, 1, bytes(10));
    appendOk(array, 2, bytes(7));
    appendOk(array, 1, bytes(20));
    const auto list = segments(array);
    std::uint8_t* first = list[0].data();
    std::uint8_t* other = list[1].data();
    std::uint8_t* second = list[2].data();
    std::uint8_t outside = 0;

    struct Case
    {
        const char* what;
        std::int32_t channel;
        std::uint8_t* start;
        std::int32_t delta;
        std::uint8_t* expected;
    };
    const Case cases[] = {
        {"first byte", 1, nullptr, 0, first},
        {"end of channel", 1, ZyBufferArray::npos, 0, second + 20},
        {"position kept", 1, first + 4, 0, first + 4},
        {"position on other channel", 1, other + 1, 0, nullptr},
        {"from start into second", 1, nullptr, 15, second + 5},
        {"just past the data", 1, nullptr, 30, second + 20},
        {"beyond the data", 1, nullptr, 31, nullptr},
        {"back from the start", 1, nullptr, -1, nullptr},
        {"last byte from npos", 1, ZyBufferArray::npos, -1, second + 19},
        {"last byte from nowhere", 1, &outside, -1, second + 19},
        {"forward from nowhere", 1, &outside, 1, nullptr},
        {"within a segment", 1, first + 2, 5, first + 7},
        {"across the other channel", 1, first + 8, 4, second + 2},
        {"back across the other channel", 1, second + 1, -3, first + 8},
        {"back to the channel start", 1, second + 19, -29, first},
        {"back beyond the start", 1, second + 19, -30, nullptr},
        {"from the other channel forward", 1, other + 3, 2, second + 2},
        {"from the other channel back", 1, other + 3, -1, first + 9},
        {"other channel alone", 2, nullptr, 7, other + 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(array.seek(c.channel, c.start, c.delta), c.expected) << c.what;
}

TEST(ZyBufferArray, ThreadedModeOwnsAMutex)
{
    ZyBufferArray array;
    EXPECT_EQ(array.getMutex(), nullptr);
    array.setThreaded(true);
    ZyMutex* mutex = array.getMutex();
    ASSERT_NE(mutex, nullptr);
    array.setThreaded(true);
    EXPECT_EQ(array.getMutex(), mutex);
    appendOk(array, 0, bytes(3));
    EXPECT_FALSE(mutex->isLocked());
    array.setThreaded(false);
    EXPECT_EQ(array.getMutex(), nullptr);
}
