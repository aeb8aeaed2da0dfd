// Tests of messages that arrive over HTTP: dispatch through the node tree to an exact node or to
// the bridge and its handler, the trusted message service's sender check, and the bans.
#include "message.h"
#include "message_prehash.h"
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zyhttpnode.h"
#include "zylogcapture.h"
#include "zymessageconfig.h"
#include "zyrunalone.h"
#include "zymessagestringtable.h"
#include "zysimtestpeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
int gExactNodePosts = 0;
class ExactTestNode : public ZyHTTPNode
{
public:
    void post(ResponsePtr response, const ZySD&, const ZySD&) const override
    {
        ++gExactNodePosts;
        response->status(299, "exact");
    }
};
ZyHTTPRegistration<ExactTestNode> gExactRegistration("/message/GenericStreamingMessageExact");

int gRuns = 0;
uint16_t gMethod = 0;
ZyHost gSenderSeen;
bool gTrustedServiceSeen = false;
void readingHandler(ZyMessageSystem* system, void*)
{
    ++gRuns;
    system->getU16Fast(_PREHASH_MethodData, _PREHASH_Method, gMethod);
    gSenderSeen = system->getSender();
    gTrustedServiceSeen = system->isReceivingFromTrustedService();
}

const char* kConfig = R"(<?xml version="1.0" ?>
<zysd><map>
  <key>messages</key><map>
    <key>OnlyInConfig</key><map></map>
    <key>GenericStreamingMessageExact</key><map></map>
    <key>ImprovedInstantMessage</key><map><key>trusted-sender</key><boolean>true</boolean></map>
    <key>GenericMessage</key><map><key>trusted-sender</key><boolean>false</boolean></map>
  </map>
</map></zysd>
)";

class MessageDispatchTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp ? tmp : "/tmp") + "/dispatch_config";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/message.xml") << kConfig;
        ZyMessageConfig::initClass("viewer", dir);
        mConfigPath = dir + "/message.xml";
        ASSERT_TRUE(start_messaging_system(ZySimTestPeer::templatePath(), 0, 1, 0, 0, false, "", nullptr, true,
                                           5.f, 100.f));
        mSystem = gMessageSystem;
        gRuns = 0;
        gMethod = 0;
        gExactNodePosts = 0;
        gSenderSeen = ZyHost();
        gTrustedServiceSeen = false;
        for (const char* name : {"GenericStreamingMessage", "AddCircuitCode", "ImprovedInstantMessage", "GenericMessage"})
        {
            mSystem->setHandlerFunc(name, readingHandler);
        }
    }
    void TearDown() override
    {
        end_messaging_system(false);
        ZyLogTest::TearDown();
    }

    static ZySD body(int method)
    {
        ZySD message;
        message["sender"] = "127.0.0.1:9000";
        message["body"]["MethodData"][0]["Method"] = method;
        return message;
    }

    ZyMessageSystem* mSystem = nullptr;
    std::string mConfigPath;
};
} // namespace

TEST_F(MessageDispatchTest, DispatchRoutesByNameAndAnswers)
{
    if (zyRanAloneInFreshProcess(mConfigPath))
    {
        return;
    }
    mSystem->findTemplate(ZyMessageStringTable::getInstance()->getString("GenericMessage"))->mBanFromUntrusted = true;
    struct Case
    {
        const char* name;
        int32_t status;
        const char* statusMessage;
        int runs;
        int exactPosts;
    };
    const Case cases[] = {
        {"PeerMadeThisUp", 404, "Invalid message name", 0, 0},      // no template, not configured
        {"OnlyInConfig", 404, "Not Found", 0, 0},                   // configured, no handler
        {"GenericStreamingMessage", 200, "OK", 1, 0},               // the bridge runs the handler
        {"GenericStreamingMessageExact", 299, "exact", 0, 1},       // an exact node wins
        {"GenericMessage", 404, "Not Found", 0, 0},                 // banned from untrusted senders
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gRuns = 0;
        gExactNodePosts = 0;
        ZyPointer<ZySimpleResponse> response = ZySimpleResponse::create();
        ZyMessageSystem::dispatch(c.name, body(42), ZyHTTPNode::ResponsePtr(response.get()));
        EXPECT_EQ(response->mStatusCode, c.status);
        EXPECT_EQ(response->mStatusMessage, c.statusMessage);
        EXPECT_EQ(gRuns, c.runs);
        EXPECT_EQ(gExactNodePosts, c.exactPosts);
    }
    EXPECT_EQ(gMethod, 42);
    EXPECT_EQ(gSenderSeen, ZyHost(std::string("127.0.0.1:9000")));
    EXPECT_TRUE(logged("Ignoring unknown message PeerMadeThisUp"));
    EXPECT_TRUE(logged("ZyMessageSystem::callHandler: banned message GenericMessage from untrusted source"));
    // A name a peer made up is never interned.
    EXPECT_EQ(ZyMessageStringTable::getInstance()->findString("PeerMadeThisUp"), nullptr);
    EXPECT_EQ(mSystem->mPacketsIn, 3u); // each message the bridge took counts as received, handled or not
}

TEST_F(MessageDispatchTest, TrustedServiceChecksTheSender)
{
    if (zyRanAloneInFreshProcess(mConfigPath))
    {
        return;
    }
    ZyHTTPNode root;
    ZyHTTPRegistrar::buildAllServices(root);
    const ZyHost sender(std::string("127.0.0.1:9100"));

    struct Case
    {
        const char* name;
        bool trustedCircuit;
        bool withPortHeader;
        int32_t status; // 0: not answered by the service itself
        int runs;
    };
    const Case cases[] = {
        {"ImprovedInstantMessage", false, true, 403, 0}, // configured: trusted sender needed
        {"AddCircuitCode", false, true, 403, 0},         // unset: needed for a Trusted template
        {"GenericMessage", false, true, 200, 1},          // configured: untrusted senders welcome
        {"AddCircuitCode", true, false, 403, 0},         // no port header: port 0 matches no circuit
        {"AddCircuitCode", true, true, 200, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.trustedCircuit ? " trusted" : " untrusted"));
        mSystem->enableCircuit(sender, c.trustedCircuit);
        gRuns = 0;
        ZySD context;
        const ZyHTTPNode* node = root.traverse(std::string("/trusted-message/") + c.name, context);
        ASSERT_NE(node, nullptr);
        context["request"]["remote-host"] = "127.0.0.1";
        if (c.withPortHeader)
        {
            context["request"]["headers"]["x-orvanta-udp-listen-port"] = "9100";
        }
        ZySD input;
        input["MethodData"][0]["Method"] = 7;
        ZyPointer<ZySimpleResponse> response = ZySimpleResponse::create();
        node->post(ZyHTTPNode::ResponsePtr(response.get()), context, input);
        EXPECT_EQ(response->mStatusCode, c.status);
        EXPECT_EQ(gRuns, c.runs);
        if (c.runs)
        {
            EXPECT_TRUE(gTrustedServiceSeen);
        }
    }
    EXPECT_TRUE(logged("trusted message POST to /trusted-message/ImprovedInstantMessage from unknown or untrusted "
                       "sender 127.0.0.1:9100"));
}

TEST_F(MessageDispatchTest, BansAreReplacedAsAWholeAndUnknownNamesReported)
{
    if (zyRanAloneInFreshProcess(mConfigPath))
    {
        return;
    }
    ZyMessageStringTable* names = ZyMessageStringTable::getInstance();
    ZyMessageTemplate* generic = mSystem->findTemplate(names->getString("GenericMessage"));
    ZyMessageTemplate* im = mSystem->findTemplate(names->getString("ImprovedInstantMessage"));

    ZySD trusted;
    trusted["GenericMessage"] = true;
    trusted["NotAMessageAtAll"] = true;
    ZySD untrusted;
    untrusted["ImprovedInstantMessage"] = true;
    untrusted["GenericMessage"] = false;
    mSystem->setMessageBans(trusted, untrusted);
    EXPECT_TRUE(generic->mBanFromTrusted);
    EXPECT_FALSE(generic->mBanFromUntrusted);
    EXPECT_TRUE(im->mBanFromUntrusted);
    EXPECT_TRUE(logged("    trusted ban list contains unrecognized message NotAMessageAtAll"));

    mSystem->setMessageBans(ZySD::emptyMap(), untrusted); // GenericMessage no longer listed
    EXPECT_FALSE(generic->mBanFromTrusted);
    EXPECT_TRUE(im->mBanFromUntrusted);

    mSystem->banUdpMessage("NoSuchMessageToBan");
    EXPECT_TRUE(logged("Attempted to ban an unknown message: NoSuchMessageToBan."));
    mSystem->banUdpMessage("GenericMessage");
    EXPECT_EQ(generic->getDeprecation(), ZyMessageTemplate::MD_UDPBLACKLISTED);
}
