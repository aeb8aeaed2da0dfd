// Tests of the message system against the loopback simulator peer: the send path (numbering,
// reliability, piggybacked acknowledgements), the receive loop (size checks, malformed acks,
// duplicates with and without the resent flag, off-circuit packets, trust), circuit codes,
// pings, resends with their callbacks and timeouts, under a message clock the test sets.
#include "message.h"
#include "message_prehash.h"
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zylogcapture.h"
#include "zymessagestringtable.h"
#include "zysimtestpeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
uint64_t gNowUsecs = 0;
uint64_t testClock()
{
    return gNowUsecs;
}

struct CallbackLog
{
    std::vector<int32_t> results;
};
void reliableCallback(void* data, int32_t result)
{
    static_cast<CallbackLog*>(data)->results.push_back(result);
}

int gTestHandlerRuns = 0;
void countTestHandler(ZyMessageSystem*, void*)
{
    ++gTestHandlerRuns;
}

std::vector<EMessageException> gExceptions;
void recordException(ZyMessageSystem*, void*, EMessageException kind)
{
    gExceptions.push_back(kind);
}

class MessageSystemTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        gNowUsecs = 1000ull * 1000000ull;
        gTestHandlerRuns = 0;
        gExceptions.clear();
        ZyMessageSystem::setProcessClock(testClock);
        ASSERT_TRUE(start_messaging_system(ZySimTestPeer::templatePath(), 0, 1, 0, 0, false, "", nullptr, true,
                                           5.f, 100.f));
        mSystem = gMessageSystem;
        for (EMessageException kind : {MEX_PACKET_TOO_SHORT, MEX_RAN_OFF_END_OF_PACKET, MEX_WROTE_PAST_BUFFER_SIZE})
        {
            mSystem->setExceptionFunc(kind, recordException);
        }
        ASSERT_TRUE(mPeer.started());
        mPeerHost = mPeer.host();
        ASSERT_TRUE(ZySimTestPeer::ok(
            mPeer.command("TARGET 127.0.0.1 " + std::to_string(mSystem->getListenPort()))));
    }
    void TearDown() override
    {
        end_messaging_system(false);
        ZyMessageSystem::setProcessClock(nullptr);
        ZyLogTest::TearDown();
    }

    void advance(double seconds) { gNowUsecs += static_cast<uint64_t>(seconds * 1e6); }

    /// Runs the receive loop until cond holds (the peer is another process).
    bool pumpUntil(const std::function<bool()>& cond)
    {
        return ZySimTestPeer::waitFor(
            [&]
            {
                LockMessageChecker checker(mSystem);
                while (mSystem->checkMessages(checker))
                {
                }
                return cond();
            });
    }
    /// One network step: receive everything waiting, then the acknowledgement step.
    void step(float collect = 0.f)
    {
        LockMessageChecker checker(mSystem);
        while (mSystem->checkMessages(checker))
        {
        }
        mSystem->processAcks(checker, collect);
    }
    int peerEvent(const std::string& key)
    {
        std::string reply = ZySimTestPeer::value(mPeer.command("EVENTS"));
        auto at = reply.find("\"" + key + "\": ");
        return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + key.size() + 4);
    }
    uint32_t peerSend(const std::string& name, const std::string& flags, const std::string& json)
    {
        std::string reply = mPeer.command("SEND " + name + " " + flags + " " + json);
        EXPECT_TRUE(ZySimTestPeer::ok(reply)) << reply;
        return static_cast<uint32_t>(std::stoul(ZySimTestPeer::value(reply)));
    }
    void sendPing(uint8_t id, bool reliable, CallbackLog* log = nullptr)
    {
        mSystem->newMessageFast(_PREHASH_StartPingCheck);
        mSystem->nextBlockFast(_PREHASH_PingID);
        mSystem->addU8Fast(_PREHASH_PingID, id);
        mSystem->addU32Fast(_PREHASH_OldestUnacked, 0);
        if (reliable)
        {
            EXPECT_GT(mSystem->sendReliable(mPeerHost, 2, false, 1.f, log ? reliableCallback : nullptr, log), 0);
        }
        else
        {
            EXPECT_GT(mSystem->sendMessage(mPeerHost), 0);
        }
    }

    ZySimTestPeer mPeer;
    ZyHost mPeerHost;
    ZyMessageSystem* mSystem = nullptr;
};
} // namespace

TEST_F(MessageSystemTest, ReliableSendIsAcknowledgedAndCallsBackOnce)
{
    mSystem->enableCircuit(mPeerHost, true);
    ZyCircuitData* cdp = mSystem->mCircuitInfo.findCircuit(mPeerHost);
    ASSERT_NE(cdp, nullptr);
    CallbackLog log;
    sendPing(7, true, &log);
    EXPECT_EQ(cdp->getUnackedPacketCount(), 1);
    EXPECT_EQ(mSystem->mReliablePacketsOut, 1u);
    EXPECT_FALSE(mSystem->isReliableSend()); // cleared by the completed send

    ASSERT_TRUE(pumpUntil([&] { return cdp->getUnackedPacketCount() == 0; }));
    EXPECT_EQ(log.results, std::vector<int32_t>{ZY_RELIABLE_ACKED});
    // The peer answered the ping with CompletePingCheck, which reached its handler.
    EXPECT_EQ(mPeer.receivedCount("StartPingCheck"), 1);
    EXPECT_TRUE(mSystem->mCircuitInfo.getUnackedCircuitMap().empty());
}

TEST_F(MessageSystemTest, RefusedSendsKeepTheReliableStateAndWarn)
{
    mSystem->newMessageFast(_PREHASH_StartPingCheck);
    mSystem->nextBlockFast(_PREHASH_PingID);
    mSystem->addU8Fast(_PREHASH_PingID, 1);
    mSystem->addU32Fast(_PREHASH_OldestUnacked, 0);
    EXPECT_EQ(mSystem->sendMessage(ZyHost()), 0); // invalid host: nothing logged
    EXPECT_FALSE(logged("sendMessage"));
    EXPECT_EQ(mSystem->sendReliable(mPeerHost), 0); // no circuit
    EXPECT_TRUE(logged("sendMessage - Trying to send StartPingCheck on unknown circuit " +
                       mPeerHost.getIPandPort()));
    EXPECT_TRUE(mSystem->isReliableSend());
    // Without a circuit the timeout is the one of the largest averaged ping: 10 seconds.
    EXPECT_FLOAT_EQ(mSystem->getReliablePacketParams().mTimeout, 10.f);
    EXPECT_EQ(mSystem->mPacketsOut, 0u);
}

TEST_F(MessageSystemTest, ReliablePacketFromThePeerIsHandledOnceAndItsRepeatsAreDropped)
{
    mSystem->enableCircuit(mPeerHost, true);
    ZyCircuitData* cdp = mSystem->mCircuitInfo.findCircuit(mPeerHost);
    mSystem->setHandlerFunc("GenericStreamingMessage", countTestHandler);
    uint32_t seq = peerSend("GenericStreamingMessage", "r",
                            R"({"MethodData": {"Method": 3}, "DataBlock": {"Data": "abc"}})");
    ASSERT_TRUE(pumpUntil([&] { return gTestHandlerRuns == 1; }));
    EXPECT_EQ(mSystem->mReliablePacketsIn, 1u);
    ASSERT_EQ(cdp->getAcks().size(), 1u);
    EXPECT_EQ(cdp->getAcks()[0], seq);

    // A resend with the flag and a repeat without it are both duplicates: dropped, but the
    // acknowledgement is queued again and the packet counted.
    struct Case
    {
        const char* mode;
    };
    for (const Case& c : {Case{"flag"}, Case{"noflag"}})
    {
        SCOPED_TRACE(c.mode);
        uint32_t before = mSystem->mPacketsIn;
        size_t acks_before = cdp->getAcks().size();
        ASSERT_TRUE(ZySimTestPeer::ok(mPeer.command("RESEND " + std::to_string(seq) + " " + c.mode)));
        ASSERT_TRUE(pumpUntil([&] { return mSystem->mPacketsIn == before + 1; }));
        EXPECT_EQ(gTestHandlerRuns, 1);
        EXPECT_EQ(cdp->getAcks().size(), acks_before + 1);
    }

    // The next packet we send carries the owed acknowledgements and empties the list.
    sendPing(1, false);
    EXPECT_TRUE(cdp->getAcks().empty());
    EXPECT_TRUE(ZySimTestPeer::waitFor([&] { return peerEvent("acks_received") >= 3; }));
}

TEST_F(MessageSystemTest, BadDatagramsAreRefusedWithTheirWarnings)
{
    mSystem->enableCircuit(mPeerHost, true);
    struct Case
    {
        std::string command;
        std::string warning;
        std::vector<EMessageException> exceptions;
    };
    const Case cases[] = {
        {"SHORT 5", "Invalid (too short) packet discarded 5", {MEX_PACKET_TOO_SHORT}},
        {"BADACKS", "Malformed packet received. Packet size ", {}},
        {"ZEROBOMB", "attempt to write past reasonable encoded buffer size", {MEX_WROTE_PAST_BUFFER_SIZE}},
        {"UNKNOWN", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        clearLog();
        gExceptions.clear();
        uint32_t invalid = mSystem->mInvalidOnCircuitPackets;
        ASSERT_TRUE(ZySimTestPeer::ok(mPeer.command(c.command)));
        if (c.command == "UNKNOWN" || c.command == "ZEROBOMB")
        {
            // Refused by validation: counted as invalid on the circuit.
            ASSERT_TRUE(pumpUntil([&] { return mSystem->mInvalidOnCircuitPackets == invalid + 1; }));
        }
        else
        {
            ASSERT_TRUE(pumpUntil([&] { return logged(c.warning); }));
        }
        if (!c.warning.empty())
        {
            EXPECT_TRUE(logged(c.warning));
        }
        EXPECT_EQ(gExceptions, c.exceptions);
    }
    // The circuit survives all of it.
    EXPECT_NE(mSystem->mCircuitInfo.findCircuit(mPeerHost), nullptr);
}

TEST_F(MessageSystemTest, OnlyUseCircuitCodeOpensACircuitForAnUnknownHost)
{
    mSystem->setHandlerFunc("GenericStreamingMessage", countTestHandler);
    peerSend("GenericStreamingMessage", "-", R"({"MethodData": {"Method": 3}, "DataBlock": {"Data": "x"}})");
    ASSERT_TRUE(pumpUntil([&] { return mSystem->mOffCircuitPackets == 1; }));
    EXPECT_TRUE(logged("Invalid Packet from invalid circuit " + mPeerHost.getIPandPort()));
    EXPECT_EQ(gTestHandlerRuns, 0);

    ZyUUID session = ZyUUID::generateNewID();
    ZyUUID wrong = ZyUUID::generateNewID();
    ZyUUID agent = ZyUUID::generateNewID();
    ASSERT_TRUE(mSystem->addCircuitCode(5, session));

    // A wrong session is refused without telling the peer which one was expected.
    peerSend("UseCircuitCode", "r",
             R"({"CircuitCode": {"Code": 5, "SessionID": ")" + wrong.asString() + R"(", "ID": ")" +
                 agent.asString() + R"("}})");
    ASSERT_TRUE(pumpUntil([&] { return logged("UseCircuitCode unmatched session id"); }));
    EXPECT_FALSE(logged(session.asString()));
    EXPECT_EQ(mSystem->mCircuitInfo.findCircuit(mPeerHost), nullptr);

    peerSend("UseCircuitCode", "r",
             R"({"CircuitCode": {"Code": 5, "SessionID": ")" + session.asString() + R"(", "ID": ")" +
                 agent.asString() + R"("}})");
    ASSERT_TRUE(pumpUntil([&] { return mSystem->mCircuitInfo.findCircuit(mPeerHost) != nullptr; }));
    ZyCircuitData* cdp = mSystem->mCircuitInfo.findCircuit(mPeerHost);
    EXPECT_FALSE(cdp->getTrusted());
    EXPECT_EQ(cdp->getRemoteID(), agent);
    EXPECT_EQ(cdp->getRemoteSessionID(), session);
    EXPECT_TRUE(logged("Circuit code 5 from " + mPeerHost.getIPandPort() + " for agent " + agent.asString()));

    // Once bound, closing forgets the code and the circuit.
    mSystem->disableCircuit(mPeerHost);
    EXPECT_FALSE(mSystem->hasCircuitCode(5));
    EXPECT_EQ(mSystem->mCircuitInfo.findCircuit(mPeerHost), nullptr);
    EXPECT_TRUE(logged("Circuit 5 removed from list"));
}

TEST_F(MessageSystemTest, TrustedMessageOnAnUntrustedCircuitEarnsOneDeny)
{
    mSystem->enableCircuit(mPeerHost, false);
    ZyCircuitData* cdp = mSystem->mCircuitInfo.findCircuit(mPeerHost);
    mSystem->setHandlerFunc("AddCircuitCode", countTestHandler);
    for (int i = 0; i < 3; ++i)
    {
        peerSend("AddCircuitCode", "-",
                 R"({"CircuitCode": {"Code": 9, "SessionID": ")" + ZyUUID::generateNewID().asString() + R"("}})");
    }
    ASSERT_TRUE(pumpUntil([&] { return mLog->count("Received trusted message on untrusted circuit.") == 3; }));
    EXPECT_EQ(gTestHandlerRuns, 0);
    EXPECT_EQ(mSystem->mInvalidOnCircuitPackets, 3u);
    step();
    EXPECT_EQ(mLog->count("Sending queued DenyTrustedCircuit messages."), 1);
    EXPECT_TRUE(ZySimTestPeer::waitFor([&] { return mPeer.receivedCount("DenyTrustedCircuit") == 1; }));
    std::string last = ZySimTestPeer::value(mPeer.command("LAST DenyTrustedCircuit"));
    EXPECT_NE(last.find(cdp->getLocalEndPointID().asString()), std::string::npos) << last;
}

TEST_F(MessageSystemTest, UnansweredReliablePacketIsResentThenGivenUp)
{
    ASSERT_TRUE(ZySimTestPeer::ok(mPeer.command("SET acks off")));
    mSystem->enableCircuit(mPeerHost, true);
    ZyCircuitData* cdp = mSystem->mCircuitInfo.findCircuit(mPeerHost);
    CallbackLog log;
    sendPing(3, true, &log); // 2 tries, 1 second apart

    struct Stage
    {
        double after;      // seconds of message time since the send
        uint32_t resent;   // the system's resent count then
        size_t callbacks;  // callbacks so far
    };
    const Stage stages[] = {{0.5, 0, 0}, {1.1, 1, 0}, {2.2, 2, 0}, {3.3, 2, 1}};
    double at = 0.0;
    for (const Stage& s : stages)
    {
        SCOPED_TRACE(s.after);
        advance(s.after - at);
        at = s.after;
        step();
        EXPECT_EQ(mSystem->mResentPackets, s.resent);
        EXPECT_EQ(log.results.size(), s.callbacks);
    }
    EXPECT_EQ(log.results, std::vector<int32_t>{ZY_RELIABLE_TIMEOUT});
    EXPECT_EQ(cdp->getUnackedPacketCount(), 0);
    // Every copy reached the peer: the first send, and the two resends it saw as repeats.
    EXPECT_TRUE(ZySimTestPeer::waitFor([&] { return peerEvent("duplicates") == 2; }));
}

TEST_F(MessageSystemTest, SilentPeerIsPingedBlockedAndDropped)
{
    ASSERT_TRUE(ZySimTestPeer::ok(mPeer.command("SET pings off")));
    mSystem->enableCircuit(mPeerHost, true);
    CallbackLog log;
    ASSERT_TRUE(ZySimTestPeer::ok(mPeer.command("SET acks off")));
    sendPing(9, true, &log);
    // Long retries so the packet is still outstanding when the circuit goes.
    mSystem->newMessageFast(_PREHASH_StartPingCheck);
    mSystem->nextBlockFast(_PREHASH_PingID);
    mSystem->addU8Fast(_PREHASH_PingID, 10);
    mSystem->addU32Fast(_PREHASH_OldestUnacked, 0);
    EXPECT_GT(mSystem->sendReliable(mPeerHost, 1000, false, 1000.f, reliableCallback, &log), 0);

    bool blocked = false;
    for (int i = 0; i < 30 && mSystem->mCircuitInfo.findCircuit(mPeerHost); ++i)
    {
        advance(5.5);
        step();
        if (ZyCircuitData* cdp = mSystem->mCircuitInfo.findCircuit(mPeerHost))
        {
            blocked = blocked || cdp->isBlocked();
        }
    }
    EXPECT_TRUE(blocked);
    EXPECT_EQ(mSystem->mCircuitInfo.findCircuit(mPeerHost), nullptr);
    EXPECT_TRUE(logged("still dead, dropping."));
    ASSERT_FALSE(log.results.empty());
    EXPECT_EQ(log.results.back(), ZY_RELIABLE_CIRCUIT_GONE);
    // The peer is another process: its count catches up with what was sent.
    EXPECT_TRUE(ZySimTestPeer::waitFor([&] { return mPeer.receivedCount("StartPingCheck") >= 4; }));
}

TEST_F(MessageSystemTest, ReceiveRecordsAreDumpedByCountOrTime)
{
    mSystem->enableCircuit(mPeerHost, true);
    mSystem->setHandlerFunc("GenericStreamingMessage", countTestHandler);
    ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
    struct Case
    {
        int messages;
        int32_t maxCounts;
        double seconds; // message time the pass takes
        bool dumped;
    };
    const Case cases[] = {{3, 3, 0.0, true}, {2, 3, 0.5, false}, {2, 200, 1.5, true}, {2, -1, 0.0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.messages);
        mSystem->setMaxMessageCounts(c.maxCounts);
        clearLog();
        gTestHandlerRuns = 0;
        for (int i = 0; i < c.messages; ++i)
        {
            peerSend("GenericStreamingMessage", "-", R"({"MethodData": {"Method": 1}, "DataBlock": {"Data": "y"}})");
        }
        LockMessageChecker checker(mSystem);
        ASSERT_TRUE(ZySimTestPeer::waitFor(
            [&]
            {
                while (mSystem->checkMessages(checker))
                {
                }
                return gTestHandlerRuns == c.messages;
            }));
        EXPECT_EQ(mSystem->getReceiveRecordsUsed(), c.messages);
        advance(c.seconds);
        mSystem->processAcks(checker, 0.f);
        EXPECT_EQ(mSystem->getReceiveRecordsUsed(), 0);
        EXPECT_EQ(logged("Dump: " + std::to_string(c.messages) + " messages processed in "), c.dumped);
        if (c.dumped)
        {
            EXPECT_TRUE(logged("Num: " + std::string(c.messages < 10 ? "  " : " ") + std::to_string(c.messages) +
                               " Bytes: "));
        }
    }
}

TEST_F(MessageSystemTest, SequenceGapsAreTrackedLoggedAndCountedLostWhenNeverFilled)
{
    mSystem->enableCircuit(mPeerHost, true);
    ZyCircuitData* cdp = mSystem->mCircuitInfo.findCircuit(mPeerHost);
    ASSERT_NE(cdp, nullptr);
    mSystem->setHandlerFunc("GenericStreamingMessage", countTestHandler);
    mSystem->startLogging();
    const std::string body = R"({"MethodData": {"Method": 3}, "DataBlock": {"Data": "abc"}})";
    uint32_t seq = peerSend("GenericStreamingMessage", "-", body);
    ASSERT_TRUE(pumpUntil([&] { return gTestHandlerRuns == 1; }));
    EXPECT_EQ(cdp->getPacketInID(), seq + 1);
    const std::string host = mPeerHost.getIPandPort();

    // Up to 15 missing numbers are each remembered as possibly lost; a longer jump is only
    // reported as out of order. Either way the packet is handled and the expected number moves on.
    struct Case
    {
        uint32_t skip;
        bool tracked;
    };
    uint32_t tracked = 0;
    for (const Case& c : {Case{3, true}, Case{15, true}, Case{16, false}})
    {
        SCOPED_TRACE(c.skip);
        clearLog();
        const uint32_t expected = cdp->getPacketInID();
        ASSERT_TRUE(ZySimTestPeer::ok(mPeer.command("SKIP " + std::to_string(c.skip))));
        const int runs = gTestHandlerRuns;
        seq = peerSend("GenericStreamingMessage", "-", body);
        ASSERT_EQ(seq, expected + c.skip);
        ASSERT_TRUE(pumpUntil([&] { return gTestHandlerRuns == runs + 1; }));
        EXPECT_EQ(cdp->getPacketInID(), seq + 1);
        if (c.tracked)
        {
            tracked += c.skip;
            EXPECT_EQ(mLog->count("\tPACKET GAP:\t"), static_cast<int>(c.skip));
            for (uint32_t id = expected; id < seq; ++id)
            {
                EXPECT_TRUE(logged("MSG: <- " + host + "\tPACKET GAP:\t" + std::to_string(id))) << id;
            }
            EXPECT_FALSE(logged("packet_out_of_order"));
        }
        else
        {
            EXPECT_TRUE(logged("packet_out_of_order - got packet " + std::to_string(seq) + " expecting " +
                               std::to_string(expected) + " from " + host));
            EXPECT_TRUE(logged("\tPACKET GAP:\t" + std::to_string(seq) + " expected " + std::to_string(expected)));
        }
    }
    EXPECT_EQ(cdp->getPacketsLost(), 0) << "nothing is lost before its time";

    // The numbers never arrive: once the lost timeout has passed, the circuit's heartbeat
    // counts each tracked one as lost, once.
    clearLog();
    const uint32_t dropped = mSystem->mDroppedPackets;
    for (int i = 0; i < 4; ++i)
    {
        advance(5.5);
        step();
    }
    EXPECT_EQ(cdp->getPacketsLost(), static_cast<int32_t>(tracked));
    EXPECT_EQ(mSystem->mDroppedPackets, dropped + tracked);
    EXPECT_EQ(mLog->count("\tLOST PACKET:\t"), static_cast<int>(tracked));
    mSystem->stopLogging();
}

TEST_F(MessageSystemTest, UdpBlackListedMessagesFromThePeerAreRefused)
{
    mSystem->enableCircuit(mPeerHost, true);
    ASSERT_NE(mSystem->mCircuitInfo.findCircuit(mPeerHost), nullptr);
    mSystem->setHandlerFunc("GenericStreamingMessage", countTestHandler);
    const std::string body = R"({"MethodData": {"Method": 3}, "DataBlock": {"Data": "abc"}})";

    // Before the ban the message is handled.
    peerSend("GenericStreamingMessage", "-", body);
    ASSERT_TRUE(pumpUntil([&] { return gTestHandlerRuns == 1; }));

    mSystem->banUdpMessage("GenericStreamingMessage");
    EXPECT_TRUE(logged("Setting GenericStreamingMessage to UDPBlackListed was NotDeprecated"));
    mSystem->banUdpMessage("NoMessageHasThisName");
    EXPECT_TRUE(logged("Attempted to ban an unknown message: NoMessageHasThisName."));

    std::ostringstream sender;
    sender << mPeerHost;
    struct Case
    {
        const char* flags;
    };
    for (const Case& c : {Case{"-"}, Case{"r"}, Case{"z"}})
    {
        SCOPED_TRACE(c.flags);
        clearLog();
        const uint32_t invalid = mSystem->mInvalidOnCircuitPackets;
        peerSend("GenericStreamingMessage", c.flags, body);
        ASSERT_TRUE(pumpUntil([&] { return mSystem->mInvalidOnCircuitPackets == invalid + 1; }));
        EXPECT_TRUE(logged("Received UDP black listed message GenericStreamingMessage from " + sender.str()));
        EXPECT_EQ(gTestHandlerRuns, 1) << "a black-listed message never reaches its handler";
    }

    // Other messages still pass on the same circuit.
    int completes = 0;
    mSystem->setHandlerFuncFast(
        _PREHASH_CompletePingCheck, [](ZyMessageSystem*, void* data) { ++*static_cast<int*>(data); }, &completes);
    peerSend("CompletePingCheck", "-", R"({"PingID": {"PingID": 1}})");
    EXPECT_TRUE(pumpUntil([&] { return completes == 1; }));
}
