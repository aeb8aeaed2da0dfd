// The binary template builder: field bytes on the wire, the Variable-1 clamp, block repetition
// limits, the message-full rule, zero coding of the built packet and block removal.
#include "zytemplatemessagebuilder.h"

#include "zydeathlogged.h"
#include "zylogcapture.h"
#include "zymsgdata.h"
#include "zypacketlayout.h"
#include "zyquaternion.h"
#include "zytesttemplates.h"
#include "zyuuid.h"
#include "zyhost.h"
#include "zyvector3.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

const char* kTemplates = "version 2.0\n"
                         "{ TestHigh High 5 NotTrusted Unencoded { Data Single { A U8 } { B U32 } } }\n"
                         "{ Texts Medium 2 NotTrusted Unencoded { T Single { S1 Variable 1 } { S2 Variable 2 } } }\n"
                         "{ Blocks Low 3 NotTrusted Zerocoded\n"
                         "  { One Single { A U8 } } { Pair Multiple 2 { N U8 } } { List Variable { V U8 } } }\n"
                         "{ Zeros Low 4 NotTrusted Zerocoded { Data Single { Blob Variable 2 } } }\n"
                         "{ Typed Low 5 NotTrusted Unencoded { D Single { Port IPPORT } { Ip IPADDR }\n"
                         "  { Q ZyQuaternion } { F F32 } { Id ZyUUID } { Bin Fixed 3 } } }\n"
                         "{ OldOne Low 6 NotTrusted Unencoded UDPDeprecated { D Single { A U8 } } }\n";

class TemplateBuilderTest : public ZyLogTest
{
protected:
    TemplateBuilderTest() : mTemplates(kTemplates), mBuilder(mTemplates.mByName) {}

    const char* n(const char* name) { return zyIntern(name); }

    Bytes build()
    {
        Bytes buffer(MAX_BUFFER_SIZE);
        const std::uint32_t size = mBuilder.buildMessage(buffer.data(), MAX_BUFFER_SIZE, 0);
        buffer.resize(size);
        return buffer;
    }
    // The body after the header and a message number of the given width.
    Bytes body(int number_size)
    {
        Bytes packet = build();
        return Bytes(packet.begin() + PHL_NAME + number_size, packet.end());
    }

    ZyTestTemplates mTemplates;
    ZyTemplateMessageBuilder mBuilder;
};

TEST_F(TemplateBuilderTest, NumberAndLittleEndianFields)
{
    EXPECT_TRUE(mBuilder.isClear());
    mBuilder.newMessage(n("TestHigh"));
    EXPECT_FALSE(mBuilder.isClear());
    mBuilder.nextBlock(n("Data"));
    mBuilder.addU8(n("A"), 0xAB);
    mBuilder.addU32(n("B"), 0x01020304);
    const Bytes packet = build();
    EXPECT_TRUE(mBuilder.isBuilt());
    ASSERT_EQ(packet.size(), 12u);
    EXPECT_EQ(Bytes(packet.begin() + 5, packet.end()), (Bytes{0, 5, 0xAB, 4, 3, 2, 1}));
    EXPECT_EQ(mBuilder.getMessageSize(), 5);
    EXPECT_EQ(mBuilder.getMessageName(), n("TestHigh"));

    mBuilder.clearMessage();
    EXPECT_TRUE(mBuilder.isClear());
    EXPECT_FALSE(mBuilder.isBuilt());
    EXPECT_EQ(mBuilder.getMessageSize(), 0);
}

TEST_F(TemplateBuilderTest, TypedFieldsOnTheWire)
{
    mBuilder.newMessage(n("Typed"));
    mBuilder.nextBlock(n("D"));
    mBuilder.addIPPort(n("Port"), 8080);
    mBuilder.addIPAddr(n("Ip"), ip_string_to_u32("10.1.2.3"));
    mBuilder.addQuat(n("Q"), ZyQuaternion(0.f, 0.f, 0.f, 1.f));
    mBuilder.addF32(n("F"), 1.0f);
    ZyUUID id;
    for (int i = 0; i < 16; ++i)
    {
        id.mData[i] = static_cast<std::uint8_t>(i + 1);
    }
    mBuilder.addUUID(n("Id"), id);
    const std::uint8_t bin[3] = {9, 8, 7};
    mBuilder.addBinaryData(n("Bin"), bin, 3);
    const Bytes b = body(4);
    Bytes expected = {0x1F, 0x90, 10, 1, 2, 3};
    expected.insert(expected.end(), 12, 0); // the identity packs to the zero vector
    expected.insert(expected.end(), {0x00, 0x00, 0x80, 0x3F});
    for (int i = 0; i < 16; ++i)
    {
        expected.push_back(static_cast<std::uint8_t>(i + 1));
    }
    expected.insert(expected.end(), {9, 8, 7});
    EXPECT_EQ(b, expected);
}

TEST_F(TemplateBuilderTest, StringsAndTheVariableOneClamp)
{
    struct Case
    {
        const char* what;
        std::function<void(ZyTemplateMessageBuilder&)> add;
        Bytes s1;
        bool clampWarning;
    };
    const std::string big(300, 'x');
    Bytes clamped = {255};
    clamped.insert(clamped.end(), 254, 'x');
    clamped.push_back(0);
    const Case cases[] = {
        {"empty text", [&](auto& b) { b.addString(n("S1"), ""); }, {1, 0}, false},
        {"empty string object", [&](auto& b) { b.addString(n("S1"), std::string()); }, {0}, false},
        {"no text", [&](auto& b) { b.addString(n("S1"), static_cast<const char*>(nullptr)); }, {0}, false},
        {"text", [&](auto& b) { b.addString(n("S1"), "ab"); }, {3, 'a', 'b', 0}, false},
        {"300 bytes into width 1", [&](auto& b) { b.addBinaryData(n("S1"), big.data(), 300); }, clamped, true},
    };
    for (const Case& c : cases)
    {
        clearLog();
        mBuilder.newMessage(n("Texts"));
        mBuilder.nextBlock(n("T"));
        c.add(mBuilder);
        mBuilder.addString(n("S2"), big);
        Bytes expected = c.s1;
        expected.insert(expected.end(), {0x2D, 0x01}); // 301: the text and its terminator
        expected.insert(expected.end(), big.begin(), big.end());
        expected.push_back(0);
        EXPECT_EQ(body(2), expected) << c.what;
        EXPECT_EQ(logged("is a Variable 1 but program attempted to stuff more than 255 bytes in (300).  Clamping"),
                  c.clampWarning)
            << c.what;
    }
    EXPECT_EQ(big.size(), 300u) << "the caller's bytes are not changed";
}

TEST_F(TemplateBuilderTest, BlockCountsOnTheWire)
{
    mBuilder.newMessage(n("Blocks"));
    mBuilder.nextBlock(n("Pair"));
    mBuilder.addU8(n("N"), 1);
    mBuilder.nextBlock(n("One"));
    mBuilder.addU8(n("A"), 9);
    mBuilder.nextBlock(n("Pair")); // back to an earlier block: a new repetition of it
    mBuilder.addU8(n("N"), 2);
    EXPECT_EQ(body(4), (Bytes{9, 1, 2, 0}));

    for (int i = 0; i < 255; ++i)
    {
        mBuilder.nextBlock(n("List"));
        mBuilder.addU8(n("V"), static_cast<std::uint8_t>(i));
    }
    const Bytes full = body(4);
    ASSERT_EQ(full.size(), 3u + 1u + 255u);
    EXPECT_EQ(full[3], 255);
    EXPECT_EQ(full.back(), 254);
    EXPECT_TRUE(mBuilder.isMessageFull(n("List")));
    EXPECT_DEATH_LOGGED(mBuilder.nextBlock(n("List")), "Trying to pack too many blocks into MBT_VARIABLE type");
}

TEST_F(TemplateBuilderTest, ContractBreaksAreFatal)
{
    mBuilder.newMessage(n("Blocks"));
    mBuilder.nextBlock(n("One"));
    mBuilder.addU8(n("A"), 1);
    EXPECT_DEATH_LOGGED(mBuilder.nextBlock(n("One")), "called multiple times for One but is type MBT_SINGLE");
    mBuilder.nextBlock(n("Pair"));
    mBuilder.addU8(n("N"), 1);
    EXPECT_DEATH_LOGGED(build(), "Block Pair is type MBT_MULTIPLE but only has data for 1 out of its 2 blocks");
    mBuilder.nextBlock(n("Pair"));
    mBuilder.addU8(n("N"), 2);
    EXPECT_DEATH_LOGGED(mBuilder.nextBlock(n("Pair")), "called 2 times for Pair exceeding 2 specified");
    EXPECT_DEATH_LOGGED(mBuilder.addU8(n("V"), 1), "V not a variable in block Pair of Blocks");
    EXPECT_DEATH_LOGGED(mBuilder.addU16(n("N"), 1), "N is type MVT_FIXED but request size 2 doesn't match");
    EXPECT_DEATH_LOGGED(mBuilder.newMessage(n("NoSuchMessage")), "newMessage - Message NoSuchMessage not registered");

    mBuilder.newMessage(n("TestHigh"));
    mBuilder.nextBlock(n("Data"));
    mBuilder.addU8(n("A"), 1);
    EXPECT_DEATH_LOGGED(build(), "The variable B in block Data of message TestHigh wasn't set prior to buildMessage");

    ZyTemplateMessageBuilder fresh(mTemplates.mByName);
    EXPECT_DEATH_LOGGED(fresh.nextBlock(n("Data")), "newMessage not called prior to setBlock");
    fresh.newMessage(n("TestHigh"));
    EXPECT_DEATH_LOGGED(fresh.addU8(n("A"), 1), "setBlock not called prior to addData");
}

TEST_F(TemplateBuilderTest, BuildNeverWritesPastTheBuffer)
{
    mBuilder.newMessage(n("Zeros"));
    mBuilder.nextBlock(n("Data"));
    const std::string big(100, 'q');
    mBuilder.addString(n("Blob"), big);
    Bytes small(64);
    EXPECT_DEATH_LOGGED(mBuilder.buildMessage(small.data(), 64, 0), "buildBlock failed. Attempted to pack");
}

TEST_F(TemplateBuilderTest, MessageFull)
{
    mBuilder.newMessage(n("Zeros"));
    EXPECT_FALSE(mBuilder.isMessageFull(nullptr));
    mBuilder.nextBlock(n("Data"));
    const std::string blob(1199, 'a'); // 1200 with the terminator: not past the limit
    mBuilder.addString(n("Blob"), blob);
    EXPECT_FALSE(mBuilder.isMessageFull(nullptr));
    mBuilder.addString(n("Blob"), blob + "b");
    EXPECT_TRUE(mBuilder.isMessageFull(nullptr));

    mBuilder.newMessage(n("Blocks"));
    EXPECT_FALSE(mBuilder.isMessageFull(n("Pair")));
    mBuilder.nextBlock(n("One"));
    EXPECT_TRUE(mBuilder.isMessageFull(n("One")));
    mBuilder.nextBlock(n("Pair"));
    EXPECT_FALSE(mBuilder.isMessageFull(n("Pair")));
    mBuilder.nextBlock(n("Pair"));
    EXPECT_TRUE(mBuilder.isMessageFull(n("Pair")));
}

TEST_F(TemplateBuilderTest, CompressOnlyWhenShorter)
{
    struct Case
    {
        const char* what;
        std::string blob;
        bool coded;
    };
    const Case cases[] = {
        {"one zero (terminator) is not worth it", "abc", false},
        {"many zeros", std::string(40, '\0') + "x", true},
    };
    for (const Case& c : cases)
    {
        mBuilder.newMessage(n("Zeros"));
        mBuilder.nextBlock(n("Data"));
        mBuilder.addBinaryData(n("Blob"), c.blob.data(), static_cast<std::int32_t>(c.blob.size()));
        Bytes packet = build();
        std::uint8_t* data = packet.data();
        std::uint32_t length = static_cast<std::uint32_t>(packet.size());
        mBuilder.compressMessage(data, length);
        EXPECT_EQ(data != packet.data(), c.coded) << c.what;
        EXPECT_EQ((data[0] & ZY_ZERO_CODE_FLAG) != 0, c.coded) << c.what;
        EXPECT_EQ(length < packet.size(), c.coded) << c.what;
        if (c.coded)
        {
            Bytes out(MAX_BUFFER_SIZE);
            std::int32_t size = 0;
            ASSERT_EQ(zy_zero_code_expand(data, static_cast<std::int32_t>(length), out.data(), size), ZCE_EXPANDED);
            out.resize(static_cast<size_t>(size));
            EXPECT_EQ(out, packet) << c.what;
        }
    }

    // An unencoded template is never coded, whatever its zeros.
    mBuilder.newMessage(n("TestHigh"));
    mBuilder.nextBlock(n("Data"));
    mBuilder.addU8(n("A"), 0);
    mBuilder.addU32(n("B"), 0);
    Bytes packet = build();
    std::uint8_t* data = packet.data();
    std::uint32_t length = static_cast<std::uint32_t>(packet.size());
    mBuilder.compressMessage(data, length);
    EXPECT_EQ(data, packet.data());
}

TEST_F(TemplateBuilderTest, RemoveLastBlock)
{
    mBuilder.newMessage(n("Blocks"));
    EXPECT_FALSE(mBuilder.removeLastBlock());
    mBuilder.nextBlock(n("List"));
    mBuilder.addU8(n("V"), 1);
    EXPECT_FALSE(mBuilder.removeLastBlock());
    EXPECT_TRUE(logged("not blowing away the only block of message Blocks. Block: List. Number: 1"));
    mBuilder.nextBlock(n("List"));
    mBuilder.addU8(n("V"), 2);
    mBuilder.nextBlock(n("List"));
    mBuilder.addU8(n("V"), 3);
    EXPECT_EQ(mBuilder.getMessageSize(), 3);
    EXPECT_TRUE(mBuilder.removeLastBlock());
    EXPECT_EQ(mBuilder.getMessageSize(), 2);
    mBuilder.nextBlock(n("One"));
    mBuilder.addU8(n("A"), 7);
    mBuilder.nextBlock(n("Pair"));
    mBuilder.addU8(n("N"), 4);
    mBuilder.nextBlock(n("Pair"));
    mBuilder.addU8(n("N"), 5);
    EXPECT_EQ(body(4), (Bytes{7, 4, 5, 2, 1, 2}));
}

TEST_F(TemplateBuilderTest, DeprecatedIsSentWithAWarning)
{
    mBuilder.newMessage(n("OldOne"));
    EXPECT_TRUE(logged("Sending deprecated message OldOne"));
    mBuilder.nextBlock(n("D"));
    mBuilder.addU8(n("A"), 3);
    EXPECT_EQ(body(4), (Bytes{3}));
}

TEST_F(TemplateBuilderTest, CopyFromMessageDataReplaysEveryRepetition)
{
    mBuilder.newMessage(n("Blocks"));
    mBuilder.nextBlock(n("One"));
    mBuilder.addU8(n("A"), 7);
    for (std::uint8_t v : {4, 5})
    {
        mBuilder.nextBlock(n("Pair"));
        mBuilder.addU8(n("N"), v);
    }
    for (std::uint8_t v : {1, 2, 3})
    {
        mBuilder.nextBlock(n("List"));
        mBuilder.addU8(n("V"), v);
    }
    const Bytes original = build();

    // Replay the decoded form the reader would hold: every instance carries the block's count.
    ZyMsgData data(n("Blocks"));
    auto add = [&](const char* block, int index, int count, const char* var, std::uint8_t value)
    {
        auto* blk = new ZyMsgBlkData(n(block), count);
        blk->addVariable(n(var), MVT_U8);
        blk->mMemberVarData[n(var)].addData(&value, 1, MVT_U8);
        data.addBlock(blk, index);
    };
    add("One", 0, 1, "A", 7);
    add("Pair", 0, 2, "N", 4);
    add("Pair", 1, 2, "N", 5);
    add("List", 0, 3, "V", 1);
    add("List", 1, 3, "V", 2);
    add("List", 2, 3, "V", 3);
    ZyTemplateMessageBuilder copy(mTemplates.mByName);
    copy.newMessage(n("Blocks"));
    copy.copyFromMessageData(data);
    Bytes replayed(MAX_BUFFER_SIZE);
    replayed.resize(copy.buildMessage(replayed.data(), MAX_BUFFER_SIZE, 0));
    EXPECT_EQ(Bytes(replayed.begin() + 5, replayed.end()), Bytes(original.begin() + 5, original.end()));
}
} // namespace
