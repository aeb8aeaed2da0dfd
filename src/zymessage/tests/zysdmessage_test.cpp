// Messages as structured data: the builder's encodings by type, the copy of a decoded template
// message, and the reader's lookups, conversions and refusals of malformed values.
#include "zysdmessagebuilder.h"
#include "zysdmessagereader.h"

#include "zylogcapture.h"
#include "zymsgdata.h"
#include "zypacketlayout.h"
#include "zyquaternion.h"
#include "zytemplatemessagebuilder.h"
#include "zytemplatemessagereader.h"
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

const char* n(const char* name)
{
    return zyIntern(name);
}

class SDMessageTest : public ZyLogTest
{
protected:
    ZySDMessageBuilder mBuilder;
    ZySDMessageReader mReader;
};

TEST_F(SDMessageTest, BuilderEncodings)
{
    EXPECT_TRUE(mBuilder.isClear());
    mBuilder.newMessage("Sample");
    EXPECT_EQ(mBuilder.getMessageSize(), 0);
    EXPECT_STREQ(mBuilder.getMessageName(), "Sample");
    mBuilder.nextBlock(n("B"));
    EXPECT_EQ(mBuilder.getMessageSize(), 1);
    mBuilder.addU32(n("U32"), 0x01020304);
    mBuilder.addU64(n("U64"), 0x0102030405060708ull);
    mBuilder.addIPAddr(n("Ip"), ip_string_to_u32("10.1.2.3"));
    mBuilder.addIPPort(n("Port"), 13000);
    mBuilder.addQuat(n("Q"), ZyQuaternion(0.f, 0.f, 0.6f, 0.8f));
    mBuilder.addString(n("Null"), static_cast<const char*>(nullptr));
    mBuilder.addF32(n("F"), 0.5f);
    mBuilder.addBOOL(n("Yes"), true);
    const ZySD& block = mBuilder.getMessage()["B"][0];
    EXPECT_EQ(block["U32"].asBinary(), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(block["U64"].asBinary(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(block["Ip"].asBinary(), (Bytes{10, 1, 2, 3}));
    EXPECT_EQ(block["Port"].asInteger(), 13000);
    ASSERT_EQ(block["Q"].size(), 4);
    EXPECT_FLOAT_EQ(static_cast<float>(block["Q"][3].asReal()), 0.8f);
    EXPECT_TRUE(block["Null"].isString());
    EXPECT_TRUE(block["F"].isReal());
    EXPECT_TRUE(block["Yes"].asBoolean());

    // A second repetition is its own map.
    mBuilder.nextBlock(n("B"));
    mBuilder.addU8(n("U8"), 7);
    EXPECT_EQ(mBuilder.getMessage()["B"].size(), 2);
    EXPECT_FALSE(mBuilder.getMessage()["B"][1].has("U32"));
    EXPECT_FALSE(mBuilder.removeLastBlock());

    mReader.setMessage(n("Sample"), mBuilder.getMessage());
    EXPECT_EQ(mReader.getNumberOfBlocks(n("B")), 2);
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    std::uint8_t u8 = 0;
    ZyQuaternion q;
    mReader.getU32(n("B"), n("U32"), u32);
    mReader.getU64(n("B"), n("U64"), u64);
    mReader.getIPAddr(n("B"), n("Ip"), ip);
    mReader.getIPPort(n("B"), n("Port"), port);
    mReader.getU8(n("B"), n("U8"), u8, 1);
    mReader.getQuat(n("B"), n("Q"), q);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_STREQ(u32_to_ip_string(ip), "10.1.2.3");
    EXPECT_EQ(port, 13000);
    EXPECT_EQ(u8, 7);
    EXPECT_FLOAT_EQ(q.mQ[2], 0.6f);
    EXPECT_EQ(mReader.getMessageSize(), 0);
    EXPECT_STREQ(mReader.getMessageName(), "Sample");

    mBuilder.clearMessage();
    EXPECT_TRUE(mBuilder.isClear());
    EXPECT_EQ(mBuilder.getMessageSize(), 0);
}

TEST_F(SDMessageTest, FieldWithoutOpenBlockIsDropped)
{
    mBuilder.newMessage("First");
    mBuilder.nextBlock(n("B"));
    mBuilder.newMessage("Second");
    mBuilder.addU8(n("A"), 1);
    EXPECT_TRUE(logged("No block open in message Second for field A"));
    EXPECT_EQ(mBuilder.getMessage().size(), 0);
}

TEST_F(SDMessageTest, ReaderConversionsOfShortOrMissingValues)
{
    ZySD message = ZySD::emptyMap();
    ZySD rep = ZySD::emptyMap();
    rep["Five"] = ZySD(ZySD::Binary{1, 2, 3, 4, 5});
    rep["Three"] = ZySD(ZySD::Binary{1, 2, 3});
    rep["Name"] = ZySD(std::string("hello"));
    rep["Bin31"] = ZySD(ZySD::Binary(31, 0xAB));
    message["B"].append(rep);
    message["B"].append(rep);
    mReader.setMessage(n("M"), message);

    std::uint32_t u32 = 99;
    mReader.getU32(n("B"), n("Five"), u32);
    EXPECT_EQ(u32, 0x01020304u);
    mReader.getU32(n("B"), n("Three"), u32);
    EXPECT_EQ(u32, 0u);

    char buffer[4];
    mReader.getString(n("B"), n("Name"), 4, buffer);
    EXPECT_STREQ(buffer, "hel");
    mReader.getString(n("B"), n("Name"), 0, buffer);
    EXPECT_TRUE(logged("buffer_size <= 0"));

    Bytes out(32, 0);
    mReader.getBinaryData(n("B"), n("Bin31"), out.data(), 32);
    EXPECT_EQ(out[0], 0) << "wrong size: nothing copied";
    mReader.getBinaryData(n("B"), n("Bin31"), out.data(), 0, 0, 10);
    EXPECT_EQ(out[9], 0xAB);
    EXPECT_EQ(out[10], 0);

    clearLog();
    std::int32_t s32 = 5;
    mReader.getS32(n("Absent"), n("Five"), s32);
    EXPECT_EQ(s32, 0);
    EXPECT_TRUE(logged("block Absent not found"));
    mReader.getS32(n("B"), n("Five"), s32, 5);
    EXPECT_TRUE(logged("var Five not found"));
    ZyUUID id;
    id.mData[0] = 1;
    mReader.getUUID(n("B"), n("Nothing"), id);
    EXPECT_TRUE(id.isNull());

    EXPECT_EQ(mReader.getSize(n("B"), n("Name")), 5);
    EXPECT_EQ(mReader.getSize(n("B"), 1, n("Five")), 5);
    EXPECT_EQ(mReader.getSize(n("Missing"), n("X")), 0);
    EXPECT_EQ(mReader.getNumberOfBlocks(n("Missing")), 1);
    EXPECT_EQ(mReader.getNumberOfBlocks(n("Other")), 0);
}

TEST_F(SDMessageTest, NonFiniteValuesAreReplaced)
{
    const double inf = std::numeric_limits<double>::infinity();
    ZySD rep = ZySD::emptyMap();
    rep["F"] = ZySD(std::numeric_limits<double>::quiet_NaN());
    rep["G"] = ZySD(-inf);
    rep["V"] = ZySD::emptyArray();
    for (double c : {1.0, inf, 2.0, 3.0})
    {
        rep["V"].append(ZySD(c));
    }
    ZySD message = ZySD::emptyMap();
    message["D"].append(rep);
    mReader.setMessage(n("Floats"), message);
    float f = 1;
    double g = 1;
    ZyVector3 v(1, 1, 1);
    ZyVector4 w;
    ZyVector3d x;
    ZyQuaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    mReader.getF32(n("D"), n("F"), f);
    mReader.getF64(n("D"), n("G"), g);
    mReader.getVector3(n("D"), n("V"), v);
    mReader.getVector4(n("D"), n("V"), w);
    mReader.getVector3d(n("D"), n("V"), x);
    mReader.getQuat(n("D"), n("V"), q);
    EXPECT_EQ(f, 0.f);
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(v.mV[1], 0.f);
    EXPECT_EQ(w.mV[1], 0.f);
    EXPECT_EQ(x.mdV[1], 0.0);
    EXPECT_EQ(q.mQ[3], 1.f);
    for (const char* warning : {"non-finite in getF32Fast D F", "non-finite in getF64Fast D G",
                                "non-finite in getVector3Fast", "non-finite in getVector4Fast",
                                "non-finite in getVector3dFast", "non-finite in getQuatFast"})
    {
        EXPECT_TRUE(logged(warning)) << warning;
    }
}

// A decoded template message copied into structured data, field by field.
TEST_F(SDMessageTest, CopyFromDecodedTemplateMessage)
{
    ZyTestTemplates templates("version 2.0\n"
                              "{ Mixed Low 1 NotTrusted Unencoded\n"
                              "  { D Single { Big S64 } { Port IPPORT } { Q ZyQuaternion } { Text Variable 1 }\n"
                              "    { Wide Variable 2 } { Raw Variable 1 } { Nothing Variable 1 } { Bits Fixed 2 } }\n"
                              "  { L Variable { A U8 } } }\n");
    ZyTemplateMessageBuilder builder(templates.mByName);
    builder.newMessage(n("Mixed"));
    builder.nextBlock(n("D"));
    const std::uint64_t big = (1ull << 32) + 2;
    builder.addBinaryData(n("Big"), &big, 8);
    builder.addIPPort(n("Port"), 13000);
    builder.addQuat(n("Q"), ZyQuaternion(0.f, 0.f, 0.f, 1.f));
    builder.addString(n("Text"), "abc");
    builder.addString(n("Wide"), "abc");
    builder.addBinaryData(n("Raw"), "abc", 3);
    builder.addString(n("Nothing"), std::string());
    builder.addBinaryData(n("Bits"), "\x01\x02", 2);
    for (std::uint8_t a : {5, 6})
    {
        builder.nextBlock(n("L"));
        builder.addU8(n("A"), a);
    }
    Bytes packet(MAX_BUFFER_SIZE);
    packet.resize(builder.buildMessage(packet.data(), MAX_BUFFER_SIZE, 0));

    ZyTemplateMessageReader reader(templates.mByNumber);
    ZyHost sender;
    ASSERT_TRUE(reader.validateMessage(packet.data(), static_cast<std::int32_t>(packet.size()), sender));
    ASSERT_TRUE(reader.readMessage(packet.data(), sender));

    mBuilder.newMessage("Mixed");
    reader.copyToBuilder(mBuilder);
    const ZySD& message = mBuilder.getMessage();
    const ZySD& d = message["D"][0];
    EXPECT_EQ(d["Big"].asInteger(), 2);
    EXPECT_EQ(d["Port"].asInteger(), 13000);
    ASSERT_EQ(d["Q"].size(), 4);
    EXPECT_EQ(d["Q"][3].asReal(), 1.0);
    EXPECT_TRUE(d["Text"].isString());
    EXPECT_EQ(d["Text"].asString(), "abc");
    EXPECT_EQ(d["Wide"].asBinary(), (Bytes{'a', 'b', 'c', 0}));
    EXPECT_EQ(d["Raw"].asBinary(), (Bytes{'a', 'b', 'c'}));
    EXPECT_TRUE(d["Nothing"].isBinary());
    EXPECT_EQ(d["Bits"].asBinary(), (Bytes{1, 2}));
    ASSERT_EQ(message["L"].size(), 2);
    EXPECT_EQ(message["L"][1]["A"].asInteger(), 6);

    // And on through the structured-data reader into another builder.
    mReader.setMessage(n("Mixed"), message);
    ZySDMessageBuilder again;
    again.newMessage("Mixed");
    mReader.copyToBuilder(again);
    EXPECT_EQ(again.getMessage()["L"][0]["A"].asInteger(), 5);
}
} // namespace
