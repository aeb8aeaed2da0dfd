// Buffer streams: reads consume the input channel segment by segment, writes append trimmed
// segments on the output channel.
#include "zybufferstream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

void appendOk(ZyBufferArray& array, std::int32_t channel, const std::vector<std::uint8_t>& data)
{
    ASSERT_TRUE(array.append(channel, data.data(), std::int32_t(data.size())));
}

std::int32_t channelSize(ZyBufferArray& array, std::int32_t channel)
{
    std::int32_t n = 0;
    for (auto it = array.beginSegment(); it != array.endSegment(); ++it)
        if (it->isOnChannel(channel))
            n += it->size();
    return n;
}

std::vector<std::int32_t> channelSegmentSizes(ZyBufferArray& array, std::int32_t channel)
{
    std::vector<std::int32_t> sizes;
    for (auto it = array.beginSegment(); it != array.endSegment(); ++it)
        if (it->isOnChannel(channel))
            sizes.push_back(it->size());
    return sizes;
}

// Reads chunks of up to 1024 characters until end of file; the sizes read.
std::vector<std::streamsize> readChunks(std::istream& in, std::string* all = nullptr)
{
    std::vector<std::streamsize> sizes;
    char chunk[1024];
    while (true)
    {
        in.read(chunk, sizeof(chunk));
        const std::streamsize n = in.gcount();
        if (n == 0)
            break;
        sizes.push_back(n);
        if (all)
            all->append(chunk, std::size_t(n));
    }
    return sizes;
}

} // namespace

TEST(ZyBufferStream, ReadsConsumeTheInputChannelAndSkipOthers)
{
    for (const bool threaded : {false, true})
    {
        ZyBufferArray array;
        array.setThreaded(threaded);
        const ZyChannelDescriptors channels(4); // in 4, out 5
        const auto a = bytes(300), b = bytes(1024, 50), c = bytes(10, 200);
        appendOk(array, 4, a);
        appendOk(array, 9, bytes(7)); // another chain link's data in between
        appendOk(array, 4, b);
        appendOk(array, 4, c);
        std::string all;
        {
            ZyBufferStream stream(channels, &array);
            EXPECT_EQ(readChunks(stream, &all), (std::vector<std::streamsize>{1024, 310}));
        }
        std::string expected(a.begin(), a.end());
        expected.append(b.begin(), b.end());
        expected.append(c.begin(), c.end());
        EXPECT_EQ(all, expected);
        EXPECT_EQ(channelSize(array, 4), 0) << "nothing read stays in the array";
        EXPECT_EQ(channelSize(array, 9), 7) << "other channels are left alone";
        for (std::int32_t size : channelSegmentSizes(array, 4))
            EXPECT_EQ(size, 0);
    }
}

TEST(ZyBufferStream, ByteOf255IsNotEndOfFile)
{
    ZyBufferArray array;
    appendOk(array, 0, {255, 254});
    appendOk(array, 0, {255});
    ZyBufferStream stream(ZyChannelDescriptors(0), &array);
    EXPECT_EQ(stream.get(), 255);
    EXPECT_EQ(stream.get(), 254);
    EXPECT_EQ(stream.get(), 255);
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
}

TEST(ZyBufferStream, UnfinishedSegmentIsReadAgainByTheNextStream)
{
    ZyBufferArray array;
    appendOk(array, 0, {'a', 'b', 'c', 'd'});
    appendOk(array, 0, {'e', 'f'});
    {
        ZyBufferStream stream(ZyChannelDescriptors(0), &array);
        char two[2];
        stream.read(two, 2);
        EXPECT_EQ(std::string(two, 2), "ab");
    }
    {
        ZyBufferStream stream(ZyChannelDescriptors(0), &array);
        char five[5];
        stream.read(five, 5);
        EXPECT_EQ(std::string(five, 5), "abcde");
    }
    // The first segment was read to its end and consumed; the second only partly.
    ZyBufferStream stream(ZyChannelDescriptors(0), &array);
    std::string rest;
    std::getline(stream, rest);
    EXPECT_EQ(rest, "ef");
}

TEST(ZyBufferStream, ReadingResumesAfterMoreDataArrives)
{
    ZyBufferArray array;
    appendOk(array, 0, {'x'});
    ZyBufferStream stream(ZyChannelDescriptors(0), &array);
    EXPECT_EQ(stream.get(), 'x');
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    appendOk(array, 0, {'y', 'z'});
    stream.clear();
    EXPECT_EQ(stream.get(), 'y');
    EXPECT_EQ(stream.get(), 'z');
}

TEST(ZyBufferStream, WritesAreTrimmedWhenTheStreamCloses)
{
    ZyBufferArray array;
    const ZyChannelDescriptors channels(0);
    const std::string text(5000, 'q');
    {
        ZyBufferStream stream(channels, &array);
        stream << text;
        EXPECT_TRUE(stream.good());
    }
    EXPECT_EQ(channelSegmentSizes(array, channels.out()), (std::vector<std::int32_t>{4096, 904}));
    // The next stream's input is this one's output.
    ZyBufferStream next(ZyChannelDescriptors(1), &array);
    std::string all;
    readChunks(next, &all);
    EXPECT_EQ(all, text);
}

TEST(ZyBufferStream, FlushTrimsAndLaterWritesStartNewSegments)
{
    ZyBufferArray array;
    ZyBufferStream stream(ZyChannelDescriptors(0), &array);
    stream << "hello";
    stream.flush();
    EXPECT_EQ(channelSegmentSizes(array, 1), std::vector<std::int32_t>{5});
    stream << "!";
    stream.flush();
    EXPECT_EQ(channelSegmentSizes(array, 1), (std::vector<std::int32_t>{5, 1}));
}

class ProbeBuf : public ZyBufferStreamBuf
{
public:
    using ZyBufferStreamBuf::overflow;
    using ZyBufferStreamBuf::seekoff;
    using ZyBufferStreamBuf::sync;
    using ZyBufferStreamBuf::underflow;
    using ZyBufferStreamBuf::ZyBufferStreamBuf;
};

TEST(ZyBufferStream, WithoutAnArrayEverythingFails)
{
    ProbeBuf buf(ZyChannelDescriptors(0), nullptr);
    const auto eof = std::char_traits<char>::eof();
    EXPECT_EQ(buf.underflow(), eof);
    EXPECT_EQ(buf.overflow('a'), eof);
    EXPECT_EQ(buf.overflow(eof), eof);
    EXPECT_EQ(buf.sync(), -1);
    EXPECT_EQ(buf.seekoff(0, std::ios::beg, std::ios::in), std::streampos(-1));

    ZyBufferStream stream(ZyChannelDescriptors(0), nullptr);
    stream << "x";
    EXPECT_TRUE(stream.bad());
}

TEST(ZyBufferStream, OverflowWithEndOfFileFlushes)
{
    ZyBufferArray array;
    ProbeBuf buf(ZyChannelDescriptors(0), &array);
    EXPECT_EQ(buf.overflow(std::char_traits<char>::eof()), 1);
    EXPECT_EQ(buf.overflow('z'), 'z');
    EXPECT_EQ(buf.overflow(std::char_traits<char>::eof()), 1);
    EXPECT_EQ(channelSegmentSizes(array, 1), std::vector<std::int32_t>{1});
}

TEST(ZyBufferStream, SeekoffRefusesOutOfRangeDirectionsAndMovesWithin)
{
    ZyBufferArray array;
    appendOk(array, 0, {'a', 'b', 'c'});
    appendOk(array, 7, {'-'});
    appendOk(array, 0, {'d', 'e'});
    ZyBufferStream stream(ZyChannelDescriptors(0), &array);
    const std::streampos failed(-1);

    EXPECT_EQ(stream.rdbuf()->pubseekoff(-1, std::ios::beg, std::ios::in), failed);
    EXPECT_EQ(stream.rdbuf()->pubseekoff(1, std::ios::end, std::ios::in), failed);
    EXPECT_EQ(stream.get(), 'a') << "a refused seek changes nothing";

    EXPECT_NE(stream.rdbuf()->pubseekoff(3, std::ios::beg, std::ios::in), failed);
    EXPECT_EQ(stream.get(), 'd');
    EXPECT_NE(stream.rdbuf()->pubseekoff(-2, std::ios::end, std::ios::in), failed);
    EXPECT_EQ(stream.get(), 'd');
    EXPECT_EQ(stream.rdbuf()->pubseekoff(10, std::ios::beg, std::ios::in), failed);
    EXPECT_EQ(stream.rdbuf()->pubseekoff(0, std::ios::beg, std::ios::openmode()), std::streampos(0));
}
