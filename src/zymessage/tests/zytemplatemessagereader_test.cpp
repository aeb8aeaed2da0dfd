// The binary template reader: message numbers and bans, decoding bounded by the received bytes
// (short packets zero-filled and reported, lengths beyond the packet refused), the getters'
// size, truncation and finiteness rules, and handler dispatch.
#include "zytemplatemessagereader.h"

#include "zybyteorder.h"
#include "zylogcapture.h"
#include "zypacketlayout.h"
#include "zyquaternion.h"
#include "zytemplatemessagebuilder.h"
#include "zytesttemplates.h"
#include "zyuuid.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

const char* kTemplates =
    "version 2.0\n"
    "{ Small High 5 NotTrusted Unencoded { Data Single { A U8 } { B U32 } } }\n"
    "{ MedOne Medium 1 Trusted Unencoded { Data Single { A U8 } } }\n"
    "{ LowOne Low 1 NotTrusted Unencoded { Data Single { A U8 } } }\n"
    "{ AllTypes Low 2 NotTrusted Zerocoded\n"
    "  { D Single { U8v U8 } { S8v S8 } { U16v U16 } { S16v S16 } { U32v U32 } { S32v S32 } { U64v U64 }\n"
    "    { F32v F32 } { F64v F64 } { Bv BOOL } { V3 ZyVector3 } { V4 ZyVector4 } { V3d ZyVector3d }\n"
    "    { Q ZyQuaternion } { Id ZyUUID } { Ip IPADDR } { Port IPPORT } { Bin Fixed 3 } }\n"
    "  { Names Variable { S1 Variable 1 } { S2 Variable 2 } } }\n"
    "{ OnlyList Low 3 NotTrusted Unencoded { List Variable { A U8 } } }\n"
    "{ Listed Low 4 NotTrusted Unencoded UDPBlackListed { Data Single { A U8 } } }\n"
    "{ TwoFixed Low 6 NotTrusted Unencoded { Data Single { A U32 } { B U32 } } { Tail Single { C U8 } } }\n"
    "{ Texted Low 7 NotTrusted Unencoded { Data Single { S Variable 2 } { After U8 } } }\n"
    "{ Floats Low 8 NotTrusted Unencoded { D Single { F F32 } { G F64 } { V ZyVector3 } { W ZyVector4 }\n"
    "  { X ZyVector3d } { Q ZyQuaternion } } }\n"
    "{ Empty Low 9 NotTrusted Unencoded }\n";

const ZyHost kSender(0x0100007Fu, 13005u);

struct HandlerLog
{
    int calls = 0;
    ZyMessageSystem* system = nullptr;
};

void recordHandler(ZyMessageSystem* system, void* user_data)
{
    auto* log = static_cast<HandlerLog*>(user_data);
    ++log->calls;
    log->system = system;
}

class TemplateReaderTest : public ZyLogTest
{
protected:
    TemplateReaderTest() : mTemplates(kTemplates), mBuilder(mTemplates.mByName), mReader(mTemplates.mByNumber)
    {
        for (auto& entry : mTemplates.mByName)
        {
            entry.second->mHandlerFunc = &recordHandler;
            entry.second->mUserData = &mHandled;
        }
        mReader.setRanOffEndCallback([this](const ZyHost& sender) {
            ++mRanOffEnd;
            EXPECT_EQ(sender, kSender);
        });
        mReader.setMessageSystem(mSystem);
    }

    const char* n(const char* name) { return zyIntern(name); }

    Bytes build()
    {
        Bytes buffer(MAX_BUFFER_SIZE);
        buffer.resize(mBuilder.buildMessage(buffer.data(), MAX_BUFFER_SIZE, 0));
        return buffer;
    }

    // Validates and reads a packet as the receive loop does.
    bool receive(const Bytes& packet, bool trusted = false)
    {
        mReader.clearMessage();
        if (!mReader.validateMessage(packet.data(), static_cast<std::int32_t>(packet.size()), kSender, trusted))
        {
            return false;
        }
        return mReader.readMessage(packet.data(), kSender);
    }

    // A Low-frequency packet of the given number and body.
    static Bytes low(std::uint16_t number, const Bytes& body)
    {
        Bytes packet = {0, 0, 0, 0, 1, 0, 0xFF, 0xFF, static_cast<std::uint8_t>(number >> 8),
                        static_cast<std::uint8_t>(number & 0xFF)};
        packet.insert(packet.end(), body.begin(), body.end());
        return packet;
    }

    ZyTestTemplates mTemplates;
    ZyTemplateMessageBuilder mBuilder;
    ZyTemplateMessageReader mReader;
    HandlerLog mHandled;
    int mRanOffEnd = 0;
    ZyMessageSystem* mSystem = reinterpret_cast<ZyMessageSystem*>(&mHandled);
};

TEST_F(TemplateReaderTest, MessageNumbers)
{
    struct Case
    {
        const char* what;
        Bytes packet;
        bool read;
        const char* name;
        const char* warning;
    };
    const Case cases[] = {
        {"High", {0, 0, 0, 0, 1, 0, 5, 0xAA, 1, 2, 3, 4}, true, "Small", nullptr},
        {"Medium", {0, 0, 0, 0, 1, 0, 0xFF, 0x01, 7}, true, "MedOne", nullptr},
        {"Low", {0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0, 1, 7}, true, "LowOne", nullptr},
        {"Medium too short", {0, 0, 0, 0, 1, 0, 0xFF}, false, "", "(too short): 7"},
        {"Low too short", {0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0}, false, "", "(too short): 9"},
        {"Low of 10 bytes", {0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0, 1}, true, "LowOne", "Ran off end of packet"},
        {"unregistered", {0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xAB, 0xCD, 1}, false, "",
         "Message #ffffabcd received but not registered!"},
        {"nothing", {}, false, "", "No message waiting for decode!"},
    };
    for (const Case& c : cases)
    {
        clearLog();
        EXPECT_EQ(receive(c.packet), c.read) << c.what;
        EXPECT_STREQ(mReader.getMessageName(), c.name) << c.what;
        if (c.warning)
        {
            EXPECT_TRUE(logged(c.warning)) << c.what;
        }
    }
    // The unknown number is reported once.
    clearLog();
    EXPECT_FALSE(receive({0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xAB, 0xCD, 1}));
    EXPECT_FALSE(logged("ffffabcd"));
}

TEST_F(TemplateReaderTest, BansAndBlackList)
{
    ZyMessageTemplate* small = mTemplates.get("Small");
    const Bytes packet = {0, 0, 0, 0, 1, 0, 5, 1, 2, 3, 4, 5};
    small->mBanFromUntrusted = true;
    EXPECT_FALSE(receive(packet, false));
    EXPECT_TRUE(logged("ZyMessageSystem::checkMessages received banned message Small from untrusted 127.0.0.1:13005"));
    EXPECT_EQ(small->mReceiveCount, 1u) << "counted before the ban";
    EXPECT_TRUE(receive(packet, true));
    small->mBanFromTrusted = true;
    EXPECT_FALSE(receive(packet, true));
    EXPECT_TRUE(logged("received banned message Small from trusted "));
    EXPECT_EQ(mHandled.calls, 1);

    // Banned is checked before black-listed.
    ZyMessageTemplate* listed = mTemplates.get("Listed");
    listed->mBanFromUntrusted = true;
    clearLog();
    EXPECT_FALSE(receive(low(4, {1})));
    EXPECT_TRUE(logged("received banned message Listed"));
    EXPECT_FALSE(logged("Received UDP black listed message"));
    listed->mBanFromUntrusted = false;
    EXPECT_FALSE(receive(low(4, {1})));
    EXPECT_TRUE(logged("Received UDP black listed message Listed from 127.0.0.1:13005"));
    EXPECT_EQ(mHandled.calls, 1);
}

TEST_F(TemplateReaderTest, EveryTypeRoundTrips)
{
    mBuilder.newMessage(n("AllTypes"));
    mBuilder.nextBlock(n("D"));
    mBuilder.addU8(n("U8v"), 200);
    mBuilder.addS8(n("S8v"), -5);
    mBuilder.addU16(n("U16v"), 60000);
    mBuilder.addS16(n("S16v"), -30000);
    mBuilder.addU32(n("U32v"), 0xDEADBEEF);
    mBuilder.addS32(n("S32v"), -2000000000);
    mBuilder.addU64(n("U64v"), 0x0102030405060708ull);
    mBuilder.addF32(n("F32v"), 1.5f);
    mBuilder.addF64(n("F64v"), -2.25);
    mBuilder.addBOOL(n("Bv"), true);
    mBuilder.addVector3(n("V3"), ZyVector3(1.f, 2.f, 3.f));
    mBuilder.addVector4(n("V4"), ZyVector4(1.f, 2.f, 3.f, 4.f));
    mBuilder.addVector3d(n("V3d"), ZyVector3d(1e10, -2.0, 0.5));
    mBuilder.addQuat(n("Q"), ZyQuaternion(0.f, 0.6f, 0.f, -0.8f));
    ZyUUID id;
    id.mData[0] = 0x11;
    id.mData[15] = 0xFF;
    mBuilder.addUUID(n("Id"), id);
    mBuilder.addIPAddr(n("Ip"), ip_string_to_u32("10.1.2.3"));
    mBuilder.addIPPort(n("Port"), 13005);
    const std::uint8_t bin[3] = {0, 1, 0};
    mBuilder.addBinaryData(n("Bin"), bin, 3);
    for (const char* name : {"first", "second"})
    {
        mBuilder.nextBlock(n("Names"));
        mBuilder.addString(n("S1"), name);
        mBuilder.addString(n("S2"), std::string(name) + "!");
    }
    Bytes packet = build();
    std::uint8_t* data = packet.data();
    std::uint32_t length = static_cast<std::uint32_t>(packet.size());
    mBuilder.compressMessage(data, length);
    ASSERT_NE(data[0] & ZY_ZERO_CODE_FLAG, 0);
    Bytes expanded(MAX_BUFFER_SIZE);
    std::int32_t size = 0;
    ASSERT_EQ(zy_zero_code_expand(data, static_cast<std::int32_t>(length), expanded.data(), size), ZCE_EXPANDED);
    expanded.resize(static_cast<size_t>(size));

    ASSERT_TRUE(receive(expanded));
    EXPECT_EQ(mHandled.calls, 1);
    EXPECT_EQ(mHandled.system, mSystem);
    EXPECT_EQ(mReader.getMessageSize(), size);

    const char* D = n("D");
    std::uint8_t u8 = 0;
    std::int8_t s8 = 0;
    std::uint16_t u16 = 0;
    std::int16_t s16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t s32 = 0;
    std::uint64_t u64 = 0;
    float f32 = 0;
    double f64 = 0;
    bool b = false;
    mReader.getU8(D, n("U8v"), u8);
    mReader.getS8(D, n("S8v"), s8);
    mReader.getU16(D, n("U16v"), u16);
    mReader.getS16(D, n("S16v"), s16);
    mReader.getU32(D, n("U32v"), u32);
    mReader.getS32(D, n("S32v"), s32);
    mReader.getU64(D, n("U64v"), u64);
    mReader.getF32(D, n("F32v"), f32);
    mReader.getF64(D, n("F64v"), f64);
    mReader.getBOOL(D, n("Bv"), b);
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(s8, -5);
    EXPECT_EQ(u16, 60000);
    EXPECT_EQ(s16, -30000);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(s32, -2000000000);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(f32, 1.5f);
    EXPECT_EQ(f64, -2.25);
    EXPECT_TRUE(b);

    ZyVector3 v3;
    ZyVector4 v4;
    ZyVector3d v3d;
    ZyQuaternion q;
    ZyUUID gotId;
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    mReader.getVector3(D, n("V3"), v3);
    mReader.getVector4(D, n("V4"), v4);
    mReader.getVector3d(D, n("V3d"), v3d);
    mReader.getQuat(D, n("Q"), q);
    mReader.getUUID(D, n("Id"), gotId);
    mReader.getIPAddr(D, n("Ip"), ip);
    mReader.getIPPort(D, n("Port"), port);
    EXPECT_EQ(v3.mV[2], 3.f);
    EXPECT_EQ(v4.mV[3], 4.f);
    EXPECT_EQ(v3d.mdV[0], 1e10);
    // Sent with w < 0, it comes back as the same rotation with w >= 0.
    EXPECT_NEAR(q.mQ[1], -0.6f, 1e-6);
    EXPECT_NEAR(q.mQ[3], 0.8f, 1e-6);
    EXPECT_EQ(std::memcmp(gotId.mData, id.mData, 16), 0);
    EXPECT_STREQ(u32_to_ip_string(ip), "10.1.2.3");
    EXPECT_EQ(port, 13005);
    std::uint8_t gotBin[3] = {9, 9, 9};
    mReader.getBinaryData(D, n("Bin"), gotBin, 3);
    EXPECT_EQ(Bytes(gotBin, gotBin + 3), Bytes(bin, bin + 3));

    EXPECT_EQ(mReader.getNumberOfBlocks(n("Names")), 2);
    std::string text;
    mReader.getString(n("Names"), n("S1"), text, 1);
    EXPECT_EQ(text, "second");
    mReader.getString(n("Names"), n("S2"), text, 0);
    EXPECT_EQ(text, "first!");
    EXPECT_EQ(mReader.getSize(n("Names"), 1, n("S2")), 8);
    EXPECT_EQ(mRanOffEnd, 0);

    // A received message is sent on unchanged through a builder.
    ZyTemplateMessageBuilder forward(mTemplates.mByName);
    forward.newMessage(n("AllTypes"));
    mReader.copyToBuilder(forward);
    Bytes again(MAX_BUFFER_SIZE);
    again.resize(forward.buildMessage(again.data(), MAX_BUFFER_SIZE, 0));
    EXPECT_EQ(Bytes(again.begin() + 5, again.end()), Bytes(packet.begin() + 5, packet.end()));
}

TEST_F(TemplateReaderTest, ShortPacketsAreZeroFilledAndReported)
{
    struct Case
    {
        const char* what;
        Bytes body;
        std::uint32_t a;
        std::uint32_t b;
        std::uint8_t c;
        int reports;
    };
    const Case cases[] = {
        {"whole", {1, 0, 0, 0, 2, 0, 0, 0, 3}, 1, 2, 3, 0},
        {"last field ends at the end", {1, 0, 0, 0, 2, 0, 0, 0}, 1, 2, 0, 1},
        {"one byte short of B", {1, 0, 0, 0, 2, 0, 0}, 1, 0, 0, 2},
        {"only A", {1, 0, 0, 0}, 1, 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        clearLog();
        mRanOffEnd = 0;
        ASSERT_TRUE(receive(low(6, c.body))) << c.what;
        std::uint32_t a = 99;
        std::uint32_t b = 99;
        std::uint8_t cc = 99;
        mReader.getU32(n("Data"), n("A"), a);
        mReader.getU32(n("Data"), n("B"), b);
        mReader.getU8(n("Tail"), n("C"), cc);
        EXPECT_EQ(a, c.a) << c.what;
        EXPECT_EQ(b, c.b) << c.what;
        EXPECT_EQ(cc, c.c) << c.what;
        EXPECT_EQ(mRanOffEnd, c.reports) << c.what;
        EXPECT_EQ(mLog->count("Ran off end of packet TwoFixed from 127.0.0.1:13005 trying to read"), c.reports);
    }
}

// A peer's length prefix is checked against the bytes it actually sent.
TEST_F(TemplateReaderTest, VariableLengthsAreBoundedByThePacket)
{
    struct Case
    {
        const char* what;
        Bytes body;
        bool read;
        const char* text;
        std::int32_t size;
        int reports;
    };
    const Case cases[] = {
        {"fits", {3, 0, 'a', 'b', 0, 7}, true, "ab", 3, 0},
        {"empty", {0, 0, 7}, true, "", 0, 0},
        {"prefix does not fit", {3}, true, "", 0, 2},
        {"length beyond the packet", {0x10, 0x00, 'a', 'b', 7}, false, nullptr, 0, 1},
        {"huge length", {0xFF, 0xFF, 'a'}, false, nullptr, 0, 1},
    };
    for (const Case& c : cases)
    {
        clearLog();
        mRanOffEnd = 0;
        const int before = mHandled.calls;
        EXPECT_EQ(receive(low(7, c.body)), c.read) << c.what;
        EXPECT_EQ(mRanOffEnd, c.reports) << c.what;
        if (!c.read)
        {
            EXPECT_EQ(mHandled.calls, before) << c.what;
            EXPECT_TRUE(logged("Refusing message Texted from 127.0.0.1:13005")) << c.what;
            continue;
        }
        std::string text = "unset";
        mReader.getString(n("Data"), n("S"), text);
        EXPECT_EQ(text, c.text) << c.what;
        char buffer[4] = {'x', 'x', 'x', 'x'};
        mReader.getString(n("Data"), n("S"), 4, buffer);
        EXPECT_STREQ(buffer, c.text) << c.what;
        EXPECT_EQ(mReader.getSize(n("Data"), n("S")), c.size) << c.what;
    }
}

TEST_F(TemplateReaderTest, VariableBlockCounts)
{
    // The count byte exactly at the end: no instances, no report, and an empty message.
    EXPECT_FALSE(receive(low(3, {})));
    EXPECT_EQ(mRanOffEnd, 0);
    EXPECT_FALSE(receive(low(3, {0})));
    EXPECT_EQ(mHandled.calls, 0);
    ASSERT_TRUE(receive(low(3, {2, 8, 9})));
    EXPECT_EQ(mReader.getNumberOfBlocks(n("List")), 2);
    std::uint8_t a = 0;
    mReader.getU8(n("List"), n("A"), a, 1);
    EXPECT_EQ(a, 9);
    // A template without blocks decodes to an empty message and is handled.
    EXPECT_TRUE(receive(low(9, {})));
    EXPECT_EQ(mHandled.calls, 2);
}

TEST_F(TemplateReaderTest, SizesAndCountsOfAbsentParts)
{
    ASSERT_TRUE(receive(low(7, {2, 0, 'a', 0, 7})));
    EXPECT_EQ(mReader.getNumberOfBlocks(n("Nowhere")), 0);
    EXPECT_EQ(mReader.getSize(n("Nowhere"), n("S")), -1);
    EXPECT_EQ(mReader.getSize(n("Data"), n("Nothing")), -2);
    EXPECT_EQ(mReader.getSize(n("Data"), 3, n("S")), -1);
    EXPECT_EQ(mReader.getSize(n("Data"), 0, n("After")), 1);
}

TEST_F(TemplateReaderTest, StringTruncationAndPeerSizedCopies)
{
    const std::string twenty = "abcdefghijklmnopqrs"; // 19 letters and the terminator
    Bytes body = {20, 0};
    body.insert(body.end(), twenty.begin(), twenty.end());
    body.push_back(0);
    body.push_back(7);
    ASSERT_TRUE(receive(low(7, body)));
    char buffer[8];
    mReader.getString(n("Data"), n("S"), 8, buffer);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_TRUE(logged("Msg Texted variable S is size 20 but truncated to max size of 8"));

    // A copy of a fixed size from a field whose length the peer chose is refused, not fatal.
    std::uint8_t fixed[16];
    std::memset(fixed, 0xEE, sizeof(fixed));
    mReader.getBinaryData(n("Data"), n("S"), fixed, 16);
    EXPECT_EQ(fixed[0], 0);
    EXPECT_EQ(fixed[15], 0);
    EXPECT_TRUE(logged("Msg Texted variable S is size 20 but copying into buffer of size 16"));
}

TEST_F(TemplateReaderTest, NonFiniteValuesNeverReachTheHandler)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float f;
        double g;
        float vector;
        const char* warning;
    };
    const Case cases[] = {
        {"NaN single", nan, 1.0, 1.f, "non-finite in getF32Fast D F"},
        {"infinite double", 1.f, -std::numeric_limits<double>::infinity(), 1.f, "non-finite in getF64Fast D G"},
        {"infinite vectors", 1.f, 1.0, inf, "non-finite in getQuatFast D Q"},
    };
    for (const Case& c : cases)
    {
        clearLog();
        Bytes body(4 + 8 + 12 + 16 + 24 + 12);
        std::uint8_t* p = body.data();
        zybyteorder::storeLE(p, c.f);
        zybyteorder::storeLE(p + 4, c.g);
        for (int i = 0; i < 3; ++i)
        {
            zybyteorder::storeLE(p + 12 + 4 * i, i == 1 ? c.vector : 0.5f);
            zybyteorder::storeLE(p + 24 + 4 * i, i == 1 ? c.vector : 0.5f);
            zybyteorder::storeLE(p + 40 + 8 * i, i == 1 ? static_cast<double>(c.vector) : 0.5);
            zybyteorder::storeLE(p + 64 + 4 * i, i == 1 ? c.vector : 0.5f);
        }
        zybyteorder::storeLE(p + 36, 0.5f);
        ASSERT_TRUE(receive(low(8, body))) << c.what;
        float f = -1;
        double g = -1;
        ZyVector3 v;
        ZyVector4 w;
        ZyVector3d x;
        ZyQuaternion q;
        mReader.getF32(n("D"), n("F"), f);
        mReader.getF64(n("D"), n("G"), g);
        mReader.getVector3(n("D"), n("V"), v);
        mReader.getVector4(n("D"), n("W"), w);
        mReader.getVector3d(n("D"), n("X"), x);
        mReader.getQuat(n("D"), n("Q"), q);
        for (double value : {double(f), g, double(v.mV[0]), double(v.mV[1]), double(w.mV[1]), x.mdV[1],
                             double(q.mQ[0]), double(q.mQ[1]), double(q.mQ[3])})
        {
            EXPECT_TRUE(std::isfinite(value)) << c.what;
        }
        EXPECT_TRUE(logged(c.warning)) << c.what;
        if (!std::isfinite(c.vector))
        {
            EXPECT_EQ(v.mV[0], 0.f);
            EXPECT_EQ(w.mV[3], 0.f);
            EXPECT_EQ(q.mQ[3], 1.f) << "the identity";
            EXPECT_TRUE(logged("non-finite in getVector3Fast D V"));
            EXPECT_TRUE(logged("non-finite in getVector4Fast D W"));
            EXPECT_TRUE(logged("non-finite in getVector3dFast D X"));
        }
    }
}

TEST_F(TemplateReaderTest, PortAndMissingHandler)
{
    ASSERT_TRUE(receive({0, 0, 0, 0, 1, 0, 5, 0xAA, 1, 0, 0, 0}));
    std::uint32_t b = 0;
    mReader.getU32(n("Data"), n("B"), b);
    EXPECT_EQ(b, 1u);

    mTemplates.get("Small")->mHandlerFunc = nullptr;
    clearLog();
    EXPECT_TRUE(receive({0, 0, 0, 0, 1, 0, 5, 0xAA, 1, 0, 0, 0}));
    EXPECT_TRUE(logged("Message from 127.0.0.1:13005 with no handler function received: Small"));

    // An extra header is skipped.
    ASSERT_TRUE(receive({0, 0, 0, 0, 1, 2, 5, 0xEE, 0xEE, 0xAB, 2, 0, 0, 0}));
    std::uint8_t a = 0;
    mReader.getU8(n("Data"), n("A"), a);
    EXPECT_EQ(a, 0xAB);

    mReader.clearMessage();
    EXPECT_STREQ(mReader.getMessageName(), "");
    EXPECT_EQ(mReader.getMessageSize(), -1);
}
} // namespace
