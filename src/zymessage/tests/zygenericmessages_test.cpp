// Generic messages and instant messages over the wire: the loopback simulator peer sends generic
// messages that a handler unpacks, and receives the instant messages the viewer packs.
#include "message.h"
#include "message_prehash.h"
#include "zydispatcher.h"
#include "zypumpio.h"
#include "zygenericstreamingmessage.h"
#include "zyinstantmessage.h"
#include "zylogcapture.h"
#include "zysimtestpeer.h"
#include "zyuuid.h"
#include "zyvector3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Unpacked
{
    int calls = 0;
    std::string method;
    ZyUUID invoice;
    std::vector<std::string> parameters;
    ZyGenericStreamingMessage streaming;
};

void unpackGeneric(ZyMessageSystem* msg, void* data)
{
    auto* out = static_cast<Unpacked*>(data);
    ++out->calls;
    out->parameters.clear();
    EXPECT_TRUE(ZyDispatcher::unpackMessage(msg, out->method, out->invoice, out->parameters));
}

void unpackLarge(ZyMessageSystem* msg, void* data)
{
    auto* out = static_cast<Unpacked*>(data);
    ++out->calls;
    out->parameters.clear();
    EXPECT_TRUE(ZyDispatcher::unpackLargeMessage(msg, out->method, out->invoice, out->parameters));
}

void unpackStreaming(ZyMessageSystem* msg, void* data)
{
    auto* out = static_cast<Unpacked*>(data);
    ++out->calls;
    out->streaming.mMethod = ZyGenericStreamingMessage::METHOD_UNKNOWN;
    out->streaming.unpack(msg);
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class GenericMessagesTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ASSERT_TRUE(start_messaging_system(ZySimTestPeer::templatePath(), 0, 1, 0, 0, false, "", nullptr, true,
                                           5.f, 100.f));
        mSystem = gMessageSystem;
        ASSERT_TRUE(mPeer.started());
        mPeerHost = mPeer.host();
        ASSERT_TRUE(ZySimTestPeer::ok(mPeer.command("TARGET 127.0.0.1 " + std::to_string(mSystem->getListenPort()))));
        mSystem->enableCircuit(mPeerHost, true);
        mSystem->setHandlerFuncFast(_PREHASH_GenericMessage, unpackGeneric, &mUnpacked);
        mSystem->setHandlerFuncFast(_PREHASH_LargeGenericMessage, unpackLarge, &mUnpacked);
        mSystem->setHandlerFuncFast(_PREHASH_GenericStreamingMessage, unpackStreaming, &mUnpacked);
    }
    void TearDown() override
    {
        end_messaging_system(false);
        ZyLogTest::TearDown();
    }

    // Has the peer send a message and runs the receive loop until a handler ran.
    void deliver(const std::string& name, const std::string& json)
    {
        const int before = mUnpacked.calls;
        ASSERT_GE(mPeer.send(name, "-", json), 0) << json;
        ASSERT_TRUE(ZySimTestPeer::waitFor(
            [&]
            {
                LockMessageChecker checker(mSystem);
                while (mSystem->checkMessages(checker))
                {
                }
                return mUnpacked.calls > before;
            }))
            << name;
    }

    ZySD sendAndFetch(const std::string& name)
    {
        EXPECT_GT(mSystem->sendMessage(mPeerHost), 0);
        EXPECT_TRUE(ZySimTestPeer::waitFor([&] { return mPeer.receivedCount(name) >= 1; }));
        return mPeer.lastMessage(name);
    }

    ZyMessageSystem* mSystem = nullptr;
    ZySimTestPeer mPeer;
    ZyHost mPeerHost;
    Unpacked mUnpacked;
};

} // namespace

TEST_F(GenericMessagesTest, ParametersOfBothGenericForms)
{
    struct Case
    {
        const char* what;
        const char* message;
        std::string paramHex;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"text with its zero", "GenericMessage", "61626300", {"abc"}},
        {"text without a zero", "GenericMessage", "616263", {"abc"}},
        {"zero inside", "GenericMessage", "61006200", {std::string("a\0b", 3)}},
        {"empty", "GenericMessage", "", {""}},
        {"large text", "LargeGenericMessage", "61626300", {"abc"}},
        {"large stops at a zero", "LargeGenericMessage", "61006200", {"a"}},
    };
    const std::string invoice = "01234567-89ab-cdef-0123-456789abcdef";
    for (const Case& c : cases)
    {
        deliver(c.message, std::string("{\"MethodData\": {\"Method\": {\"hex\": \"") + hexOf("estateinfo") +
                               "00\"}, \"Invoice\": \"" + invoice + "\"}, \"ParamList\": [{\"Parameter\": {\"hex\": \"" +
                               c.paramHex + "\"}}]}");
        EXPECT_EQ(mUnpacked.method, "estateinfo") << c.what;
        EXPECT_EQ(mUnpacked.invoice.asString(), invoice) << c.what;
        EXPECT_EQ(mUnpacked.parameters, c.expected) << c.what;
    }
}

TEST_F(GenericMessagesTest, NoParametersStillDispatches)
{
    deliver("GenericMessage", "{\"MethodData\": {\"Method\": {\"hex\": \"6d75746500\"}}, \"ParamList\": []}");
    EXPECT_EQ(mUnpacked.method, "mute");
    EXPECT_TRUE(mUnpacked.parameters.empty());
}

TEST_F(GenericMessagesTest, LongParametersAreCut)
{
    const std::string longText(300, 'x');
    deliver("LargeGenericMessage", "{\"ParamList\": [{\"Parameter\": \"" + std::string(1300, 'y') +
                                       "\"}, {\"Parameter\": \"" + longText + "\"}]}");
    ASSERT_EQ(mUnpacked.parameters.size(), 2u);
    EXPECT_EQ(mUnpacked.parameters[0], std::string(1200, 'y'));
    EXPECT_EQ(mUnpacked.parameters[1], longText);
}

TEST_F(GenericMessagesTest, StreamingDataIsCutAt7168Bytes)
{
    for (const std::size_t size : {std::size_t(7168), std::size_t(7169), std::size_t(0)})
    {
        std::string data;
        for (std::size_t i = 0; i < size; ++i)
            data += char('a' + i % 26);
        deliver("GenericStreamingMessage",
                "{\"MethodData\": {\"Method\": 16757}, \"DataBlock\": {\"Data\": \"" + data + "\"}}");
        EXPECT_EQ(mUnpacked.streaming.mMethod, 16757);
        EXPECT_EQ(mUnpacked.streaming.mData.size(), std::min<std::size_t>(size, 7168)) << size;
        EXPECT_EQ(std::string(mUnpacked.streaming.mData.begin(), mUnpacked.streaming.mData.end()),
                  data.substr(0, 7168));
    }
}

TEST_F(GenericMessagesTest, InstantMessageTextAndBucketShareTheRoom)
{
    struct Case
    {
        const char* what;
        std::size_t textLength;
        std::size_t bucketLength; // npos: no bucket
        std::size_t sentText;
        std::size_t sentBucket;
        bool warned;
    };
    const std::size_t none = std::string::npos;
    const Case cases[] = {
        {"just fits", 1199, 10, 1199, 1, false},
        {"cut text", 1200, 10, 1199, 1, true},
        {"bucket cut", 1000, 500, 1000, 200, false},
        {"empty, no bucket", 0, none, 0, 1, false},
        {"short with bucket", 5, 3, 5, 3, false},
    };
    ZyUUID agent, session, to, id, region;
    agent.generate();
    session.generate();
    to.generate();
    id.generate();
    region.generate();
    for (const Case& c : cases)
    {
        ZyLogCapture log;
        mPeer.command("CLEAR");
        const std::string text(c.textLength, 'm');
        const std::string bucket(c.bucketLength == none ? 0 : c.bucketLength, 'b');
        pack_instant_message(mSystem, agent, true, session, to, "Some Name", text, IM_OFFLINE, 19, id, 7, region,
                             ZyVector3(1.f, 2.f, 3.f), NO_TIMESTAMP,
                             c.bucketLength == none ? nullptr : reinterpret_cast<const std::uint8_t*>(bucket.data()),
                             std::int32_t(bucket.size()));
        const ZySD last = sendAndFetch("ImprovedInstantMessage");
        const ZySD block = last["fields"]["MessageBlock"][0];
        const ZySD agentBlock = last["fields"]["AgentData"][0];
        EXPECT_EQ(agentBlock["AgentID"].asString(), agent.asString()) << c.what;
        EXPECT_EQ(agentBlock["SessionID"].asString(), session.asString()) << c.what;
        EXPECT_EQ(block["ToAgentID"].asString(), to.asString()) << c.what;
        EXPECT_EQ(block["Dialog"].asInteger(), 19) << c.what;
        EXPECT_EQ(block["Offline"].asInteger(), IM_OFFLINE) << c.what;
        EXPECT_EQ(block["ParentEstateID"].asInteger(), 7) << c.what;
        EXPECT_TRUE(block["FromGroup"].asBoolean()) << c.what;
        const std::string expectedText = c.sentText ? hexOf(std::string(c.sentText, 'm') + '\0') : "";
        const ZySD message = block["Message"];
        EXPECT_EQ(message.has("hex") ? message["hex"].asString() : message.asString(), expectedText) << c.what;
        const std::string expectedBucket =
            c.bucketLength == none ? "00" : hexOf(std::string(c.sentBucket, 'b'));
        const ZySD sentBucket = block["BinaryBucket"];
        EXPECT_EQ(sentBucket.has("hex") ? sentBucket["hex"].asString() : hexOf(sentBucket.asString()), expectedBucket)
            << c.what;
        EXPECT_EQ(log.contains("pack_instant_message_block: message truncated: "), c.warned) << c.what;
    }
}

namespace {

// A pipe standing for the voice connection's chain: counts the passes it runs in.
class CountingPipe : public ZyIOPipe
{
public:
    int mCalls = 0;

protected:
    EStatus process_impl(const ZyChannelDescriptors&, buffer_ptr_t&, bool&, ZySD&, ZyPumpIO*) override
    {
        ++mCalls;
        return STATUS_OK;
    }
};

} // namespace

TEST_F(GenericMessagesTest, CheckAllMessagesPumpsOnlyWhenNoMessageWasHandled)
{
    ZyPumpIO pump(nullptr);
    ZyPointer<CountingPipe> pipe(new CountingPipe);
    ASSERT_TRUE(pump.addChain({pipe}, ZyPumpIO::NEVER_CHAIN_EXPIRY_SECS, false));
    {
        LockMessageChecker checker(mSystem);
        EXPECT_FALSE(mSystem->checkAllMessages(checker, 0, &pump));
    }
    EXPECT_EQ(pipe->mCalls, 1);

    ASSERT_GE(mPeer.send("GenericMessage", "-", "{}"), 0);
    int callsBefore = 0;
    ASSERT_TRUE(ZySimTestPeer::waitFor(
        [&]
        {
            callsBefore = pipe->mCalls;
            LockMessageChecker checker(mSystem);
            return mSystem->checkAllMessages(checker, 0, &pump);
        }));
    EXPECT_EQ(mUnpacked.calls, 1);
    EXPECT_EQ(pipe->mCalls, callsBefore) << "the pass that handled a message leaves the pump alone";
}
