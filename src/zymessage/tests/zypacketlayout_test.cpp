// Zero coding and its expansion: run lengths, the 255 cut, the three overflow checks that keep
// a peer's packet from writing past the expansion buffer, and message numbers on the wire.
#include "zypacketlayout.h"

#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

const Bytes kHeader = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00};

Bytes withHeader(const Bytes& body, std::uint8_t flags = 0)
{
    Bytes packet = kHeader;
    packet[0] = flags;
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

Bytes code(const Bytes& packet)
{
    Bytes out(ZY_ZERO_CODE_BUFFER_SIZE);
    out.resize(static_cast<size_t>(zy_zero_code(packet.data(), static_cast<std::int32_t>(packet.size()), out.data())));
    return out;
}

class PacketLayoutTest : public ZyLogTest
{
};

TEST_F(PacketLayoutTest, ZeroCodingRuns)
{
    struct Case
    {
        const char* what;
        Bytes body;
        Bytes coded;
    };
    const Case cases[] = {
        {"no zeros", {1, 2, 3}, {1, 2, 3}},
        {"one zero", {0}, {0, 1}},
        {"Low number", {0xFF, 0xFF, 0x00, 0x03}, {0xFF, 0xFF, 0x00, 0x01, 0x03}},
        {"zeros between", {7, 0, 0, 0, 8, 0}, {7, 0, 3, 8, 0, 1}},
        {"255 zeros", Bytes(255, 0), {0, 0xFF}},
        {"256 zeros", Bytes(256, 0), {0, 0xFF, 0, 1}},
        {"300 zeros", Bytes(300, 0), {0, 0xFF, 0, 0x2D}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(code(withHeader(c.body)), withHeader(c.coded)) << c.what;
    }
}

TEST_F(PacketLayoutTest, ExpansionInvertsCodingAndClearsFlag)
{
    const Bytes bodies[] = {{5}, {0}, Bytes(300, 0), {1, 0, 0, 2, 0, 3, 0, 0, 0, 0}, Bytes(8185, 0)};
    for (const Bytes& body : bodies)
    {
        Bytes coded = code(withHeader(body, ZY_RELIABLE_FLAG));
        coded[0] |= ZY_ZERO_CODE_FLAG;
        Bytes out(MAX_BUFFER_SIZE);
        std::int32_t size = -1;
        ASSERT_EQ(zy_zero_code_expand(coded.data(), static_cast<std::int32_t>(coded.size()), out.data(), size),
                  ZCE_EXPANDED);
        out.resize(static_cast<size_t>(size));
        EXPECT_EQ(out, withHeader(body, ZY_RELIABLE_FLAG)) << body.size();
    }
    EXPECT_FALSE(logged("attempt to write past"));
}

TEST_F(PacketLayoutTest, ExpansionOfCountBytes)
{
    struct Case
    {
        const char* what;
        Bytes coded;
        std::int32_t zeros;
    };
    const Case cases[] = {
        {"zero, count 0, count 5", {0, 0, 5}, 261},
        {"final zero alone", {0}, 1},
        {"zero then two zero counts at the end", {0, 0, 0}, 513},
        {"count 1", {0, 1}, 1},
    };
    for (const Case& c : cases)
    {
        const Bytes packet = withHeader(c.coded, ZY_ZERO_CODE_FLAG);
        Bytes out(MAX_BUFFER_SIZE);
        std::int32_t size = 0;
        ASSERT_EQ(zy_zero_code_expand(packet.data(), static_cast<std::int32_t>(packet.size()), out.data(), size),
                  ZCE_EXPANDED)
            << c.what;
        EXPECT_EQ(size, ZY_PACKET_HEADER_SIZE + c.zeros) << c.what;
        EXPECT_EQ(out[0], 0) << "the coded flag is cleared";
    }
}

TEST_F(PacketLayoutTest, PlainPacketIsLeftAlone)
{
    const Bytes packet = withHeader({0, 0, 0}, ZY_RELIABLE_FLAG);
    Bytes out(MAX_BUFFER_SIZE, 0xEE);
    std::int32_t size = 7;
    EXPECT_EQ(zy_zero_code_expand(packet.data(), static_cast<std::int32_t>(packet.size()), out.data(), size),
              ZCE_NOT_CODED);
    EXPECT_EQ(out[0], 0xEE);
}

TEST_F(PacketLayoutTest, ShortPacketWarnsAndNeverReadsPastIt)
{
    const Bytes packet = {ZY_ZERO_CODE_FLAG, 0, 0};
    Bytes out(MAX_BUFFER_SIZE);
    std::int32_t size = 0;
    EXPECT_EQ(zy_zero_code_expand(packet.data(), 3, out.data(), size), ZCE_EXPANDED);
    EXPECT_EQ(size, ZY_PACKET_HEADER_SIZE);
    EXPECT_TRUE(logged("zeroCodeExpand() called with data_size of 3"));
}

// A peer's coded packet that would expand past the 8192-byte buffer is refused by the check
// that catches it, and nothing is written past the buffer (the sanitizer would see it).
TEST_F(PacketLayoutTest, OverflowsAreRefused)
{
    struct Case
    {
        const char* what;
        Bytes coded;
        int check;
    };
    Bytes plain(8190, 7);                           // output position 8196 > 8191 after it
    Bytes manyRuns;                                 // 32 runs of 256 zeros: 8192 + header
    for (int i = 0; i < 32; ++i)
    {
        manyRuns.insert(manyRuns.end(), {0, 0, 1});
    }
    Bytes endsWithCount(8100, 7);                   // 6 + 8100 then a run of 200
    endsWithCount.insert(endsWithCount.end(), {0, 200});
    Bytes exactFit(8186, 9);                        // exactly 8192: fits
    const Case cases[] = {
        {"plain bytes", plain, 1},
        {"zero count runs", manyRuns, 2},
        {"final count", endsWithCount, 3},
        {"exact fit", exactFit, 0},
    };
    for (const Case& c : cases)
    {
        clearLog();
        const Bytes packet = withHeader(c.coded, ZY_ZERO_CODE_FLAG);
        Bytes out(MAX_BUFFER_SIZE);
        std::int32_t size = -1;
        const EZeroCodeExpand result =
            zy_zero_code_expand(packet.data(), static_cast<std::int32_t>(packet.size()), out.data(), size);
        if (c.check)
        {
            EXPECT_EQ(result, ZCE_OVERFLOW) << c.what;
            EXPECT_EQ(size, 0) << c.what;
            EXPECT_EQ(mLog->count("attempt to write past reasonable encoded buffer size " + std::to_string(c.check)), 1)
                << c.what;
        }
        else
        {
            EXPECT_EQ(result, ZCE_EXPANDED) << c.what;
            EXPECT_EQ(size, MAX_BUFFER_SIZE) << c.what;
        }
    }
}

TEST_F(PacketLayoutTest, MessageNumbersByFrequency)
{
    struct Case
    {
        ZyMessageTemplate::EMsgFrequency frequency;
        std::uint32_t number;
        Bytes wire;
    };
    const Case cases[] = {
        {ZyMessageTemplate::MFT_HIGH, 5, {0x05}},
        {ZyMessageTemplate::MFT_MEDIUM, 0xFF01, {0xFF, 0x01}},
        {ZyMessageTemplate::MFT_LOW, 0xFFFF0003, {0xFF, 0xFF, 0x00, 0x03}},
        {ZyMessageTemplate::MFT_LOW, 0xFFFFFFFB, {0xFF, 0xFF, 0xFF, 0xFB}},
    };
    for (const Case& c : cases)
    {
        std::uint8_t buffer[4] = {};
        const int n = zy_write_message_number(buffer, c.frequency, c.number);
        EXPECT_EQ(Bytes(buffer, buffer + n), c.wire) << c.number;
        EXPECT_EQ(zy_message_number_size(c.frequency), n);
    }
}
} // namespace
