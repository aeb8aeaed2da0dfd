// Tests of the bytes the send path puts on the wire, read back from a plain UDP socket standing
// in for the peer: flags, numbering, piggybacked acknowledgements and their limits, oversize
// warnings; the field accessors; the packet dump; and the trusted-circuit exchange.
#include "message.h"
#include "message_prehash.h"
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zylogcapture.h"
#include "zymessagestringtable.h"
#include "zysimtestpeer.h"
#include "zytemplatemessagebuilder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

uint64_t gNowUsecs = 0;
uint64_t testClock()
{
    return gNowUsecs;
}
uint32_t gUnixSeconds = 1'800'000'000u;
uint32_t testUnixClock()
{
    return gUnixSeconds;
}

class MessageSendPathTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        gNowUsecs = 500ull * 1000000ull;
        ZyMessageSystem::setProcessClock(testClock);
        ZyMessageSystem::setDigestClock(testUnixClock);
        ASSERT_TRUE(start_messaging_system(ZySimTestPeer::templatePath(), 0, 1, 0, 0, false, "", nullptr, true,
                                           5.f, 100.f));
        mSystem = gMessageSystem;
        mSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
        socklen_t length = sizeof(local);
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length);
        mHost = ZyHost(local.sin_addr.s_addr, ntohs(local.sin_port));
        mSystem->enableCircuit(mHost, true);
        mCircuit = mSystem->mCircuitInfo.findCircuit(mHost);
    }
    void TearDown() override
    {
        close(mSocket);
        end_messaging_system(false);
        ZyMessageSystem::setProcessClock(nullptr);
        ZyMessageSystem::setDigestClock(nullptr);
        g_shared_secret.clear();
        ZyLogTest::TearDown();
    }

    /// The next datagram that reached the stand-in peer, empty when none came.
    Bytes receive(int timeout_ms = 2000)
    {
        pollfd fd{mSocket, POLLIN, 0};
        if (poll(&fd, 1, timeout_ms) <= 0)
        {
            return {};
        }
        Bytes data(8192);
        ssize_t got = recv(mSocket, data.data(), data.size(), 0);
        data.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return data;
    }
    /// Sends bytes from the stand-in peer to the message system.
    void deliver(const Bytes& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(mSystem->getListenPort()));
        sendto(mSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    /// A message whose body has a data field of the given length.
    void buildStreaming(int data_bytes)
    {
        Bytes data(static_cast<size_t>(data_bytes), 0x5A);
        mSystem->newMessage("GenericStreamingMessage");
        mSystem->nextBlock("MethodData");
        mSystem->addU16Fast(_PREHASH_Method, 9);
        mSystem->nextBlock("DataBlock");
        mSystem->addBinaryData("Data", data.data(), data_bytes);
    }
    static uint32_t id(const Bytes& d) { return (uint32_t(d[1]) << 24) | (d[2] << 16) | (d[3] << 8) | d[4]; }

    ZyMessageSystem* mSystem = nullptr;
    int mSocket = -1;
    ZyHost mHost;
    ZyCircuitData* mCircuit = nullptr;
};
} // namespace

TEST_F(MessageSendPathTest, PendingAcksRideAlongWithinTheirLimits)
{
    // The unencoded body of this message is 13 bytes of header, number and fields plus the data.
    buildStreaming(0);
    const int32_t base = mSystem->sendMessage(mHost);
    ASSERT_GT(base, 0);
    (void)receive();

    struct Case
    {
        int packetLength; // before acknowledgements
        int pending;
        int appended;
    };
    const Case cases[] = {
        {1180, 10, 5},   // 20 bytes of room below 1200
        {1197, 10, 0},   // fewer than 4 bytes left
        {1196, 3, 1},
        {100, 300, 250}, // at most 250 in one packet
    };
    uint32_t next_pending = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.packetLength);
        const size_t left_before = mCircuit->getAcks().size();
        for (int i = 0; i < c.pending; ++i)
        {
            mCircuit->collectRAck(next_pending++);
        }
        const uint32_t oldest = mCircuit->getAcks().front();
        buildStreaming(c.packetLength - base);
        ASSERT_EQ(mSystem->sendMessage(mHost), c.appended ? c.packetLength + 4 * c.appended + 1 : c.packetLength);
        Bytes sent = receive();
        ASSERT_FALSE(sent.empty());
        if (c.appended)
        {
            EXPECT_EQ(sent[0] & 0x10, 0x10);
            EXPECT_EQ(sent.back(), c.appended);
            const size_t first = static_cast<size_t>(c.packetLength);
            EXPECT_EQ((uint32_t(sent[first]) << 24) | (sent[first + 1] << 16) | (sent[first + 2] << 8) | sent[first + 3],
                      oldest); // oldest first
        }
        else
        {
            EXPECT_EQ(sent[0] & 0x10, 0);
            EXPECT_EQ(sent.size(), static_cast<size_t>(c.packetLength));
        }
        EXPECT_EQ(mCircuit->getAcks().size(), left_before + c.pending - c.appended);
        // Empty the list for the next case.
        while (!mCircuit->getAcks().empty())
        {
            mCircuit->removeAcks(mCircuit->getAcks().size());
        }
    }

    // A PacketAck never carries acknowledgements of its own.
    mCircuit->collectRAck(77);
    mSystem->newMessageFast(_PREHASH_PacketAck);
    mSystem->nextBlockFast(_PREHASH_Packets);
    mSystem->addU32Fast(_PREHASH_ID, 5);
    ASSERT_GT(mSystem->sendMessage(mHost), 0);
    Bytes ack = receive();
    ASSERT_FALSE(ack.empty());
    EXPECT_EQ(ack[0] & 0x10, 0);
    EXPECT_EQ(mCircuit->getAcks().size(), 1u);
}

TEST_F(MessageSendPathTest, ReliableZeroCodedPacketsAreNumberedFlaggedAndStoredWithoutAcks)
{
    mCircuit->collectRAck(1234);
    mSystem->newMessage("Error"); // zero-coded, mostly zeros
    mSystem->nextBlock("AgentData");
    mSystem->addUUID("AgentID", ZyUUID());
    mSystem->nextBlock("Data");
    mSystem->addS32("Code", 0);
    mSystem->addString("Token", "");
    mSystem->addUUID("ID", ZyUUID());
    mSystem->addString("System", "");
    mSystem->addString("Message", "hello");
    mSystem->addString("Data", "");
    ASSERT_GT(mSystem->sendReliable(mHost), 0);
    Bytes first = receive();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], 0xC0 | 0x10);
    EXPECT_EQ(id(first), mCircuit->getPacketOutID());
    EXPECT_EQ(mSystem->mCompressedPacketsOut, 1u);
    EXPECT_GT(mSystem->mUncompressedBytesOut, mSystem->mCompressedBytesOut);

    // The same built message to the same host again: a new number.
    ASSERT_GT(mSystem->sendMessage(mHost), 0);
    Bytes second = receive();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(id(second), id(first) + 1);
    EXPECT_EQ(second[0], 0x80);

    // The resend of the reliable one is the stored copy: flagged resent, no acknowledgements.
    gNowUsecs += 20'000'000;
    {
        LockMessageChecker checker(mSystem);
        (void)mSystem->checkMessages(checker); // a network step reads the clock first
        mSystem->processAcks(checker, 0.f);
    }
    Bytes resent;
    for (Bytes d = receive(); !d.empty(); d = receive(200))
    {
        if (id(d) == id(first))
        {
            resent = d;
            break;
        }
    }
    ASSERT_FALSE(resent.empty());
    EXPECT_EQ(resent[0], 0xC0 | 0x20);
    EXPECT_EQ(resent.size(), first.size() - 5);
}

TEST_F(MessageSendPathTest, OversizePacketsWarnButGo)
{
    struct Case
    {
        int length;
        const char* warning;
    };
    const Case cases[] = {{1500, nullptr}, {1501, "BIG message GenericStreamingMessage - 1501"},
                          {4001, "EXTRA BIG message GenericStreamingMessage - 4001"}};
    buildStreaming(0);
    const int32_t base = mSystem->sendMessage(mHost);
    (void)receive();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        clearLog();
        buildStreaming(c.length - base);
        EXPECT_EQ(mSystem->sendMessage(mHost), c.length);
        EXPECT_EQ(receive().size(), static_cast<size_t>(c.length));
        EXPECT_EQ(logged("sendMessage - Trying to send "), c.warning != nullptr);
        if (c.warning)
        {
            EXPECT_TRUE(logged(c.warning));
        }
    }
}

TEST_F(MessageSendPathTest, AccessorsInternPlainNamesAndRefuseEmptyBuffers)
{
    // Plain and Fast forms reach the same fields.
    mSystem->newMessage("UseCircuitCode");
    mSystem->nextBlock("CircuitCode");
    mSystem->addU32("Code", 31);
    ZyUUID session = ZyUUID::generateNewID();
    mSystem->addUUIDFast(_PREHASH_SessionID, session);
    mSystem->addUUID("ID", session);
    ASSERT_TRUE(mSystem->addCircuitCode(31, session));
    ASSERT_GT(mSystem->sendMessage(mHost), 0);
    Bytes packet = receive();
    ASSERT_FALSE(packet.empty());

    // Back into the system from the stand-in peer: the handler binds the code to this host.
    mSystem->disableCircuit(mHost); // no code yet: warns and keeps the circuit
    EXPECT_TRUE(logged("Couldn't find circuit code for " + mHost.getIPandPort()));
    ASSERT_NE(mSystem->mCircuitInfo.findCircuit(mHost), nullptr);
    deliver(packet);
    ASSERT_TRUE(ZySimTestPeer::waitFor(
        [&]
        {
            LockMessageChecker checker(mSystem);
            (void)mSystem->checkMessages(checker);
            return logged("Circuit code 31 from " + mHost.getIPandPort());
        }));

    // A second copy of the same binding is only noted.
    packet[0] &= static_cast<uint8_t>(~0x40);
    packet[4] = static_cast<uint8_t>(packet[4] + 50);
    deliver(packet);
    ASSERT_TRUE(ZySimTestPeer::waitFor(
        [&]
        {
            LockMessageChecker checker(mSystem);
            uint32_t before = 0;
            if (mSystem->checkMessages(checker))
            {
                mSystem->getU32("CircuitCode", "Code", before);
                EXPECT_EQ(before, 31u);
                char small[4] = "abc";
                mSystem->getStringFast(_PREHASH_CircuitCode, _PREHASH_Code, 0, small);
                EXPECT_STREQ(small, "abc");
                EXPECT_TRUE(mSystem->has("CircuitCode"));
                EXPECT_FALSE(mSystem->has("NoSuchBlock"));
            }
            return logged("Got duplicate UseCircuitCode for circuit 31");
        }));
    EXPECT_TRUE(logged("buffer_size <= 0"));
}

TEST_F(MessageSendPathTest, PacketDumpWritesSixteenBytesALine)
{
    Bytes junk(17);
    for (size_t i = 0; i < junk.size(); ++i)
    {
        junk[i] = static_cast<uint8_t>(i + 1);
    }
    deliver(junk);
    ASSERT_TRUE(ZySimTestPeer::waitFor(
        [&]
        {
            LockMessageChecker checker(mSystem);
            (void)mSystem->checkMessages(checker);
            return mSystem->mInvalidOnCircuitPackets > 0;
        }));
    clearLog();
    mSystem->dumpPacketToLog();
    EXPECT_TRUE(logged("Packet Dump from:" + mHost.getIPandPort()));
    EXPECT_TRUE(logged("Packet Size:17"));
    EXPECT_TRUE(logged("PD:0PD:01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 "));
    EXPECT_TRUE(logged("PD:1PD:11 "));
    EXPECT_FALSE(logged("PD:2PD:"));
}

TEST_F(MessageSendPathTest, TrustedCircuitIsGrantedForAGoodDigestAndDeniedForABadOne)
{
    g_shared_secret = "shared between simulator and viewer";
    mCircuit->setTrusted(false);
    const ZyUUID peer_id = ZyUUID::generateNewID();
    const ZyUUID our_id = mCircuit->getLocalEndPointID();

    auto create = [&](const char* digest)
    {
        Bytes packet;
        mSystem->newMessageFast(_PREHASH_CreateTrustedCircuit);
        mSystem->nextBlockFast(_PREHASH_DataBlock);
        mSystem->addUUIDFast(_PREHASH_EndPointID, peer_id);
        mSystem->addBinaryDataFast(_PREHASH_Digest, digest, 32);
        EXPECT_GT(mSystem->sendMessage(mHost), 0);
        packet = receive();
        deliver(packet);
        ASSERT_TRUE(ZySimTestPeer::waitFor(
            [&]
            {
                LockMessageChecker checker(mSystem);
                return mSystem->checkMessages(checker);
            }));
    };

    // Three bad digests between two acknowledgement steps: one deny.
    for (int i = 0; i < 3; ++i)
    {
        create("0123456789abcdef0123456789abcdef");
    }
    EXPECT_EQ(mLog->count("Bad digest from known circuit: "), 3);
    EXPECT_FALSE(mCircuit->getTrusted());
    {
        LockMessageChecker checker(mSystem);
        mSystem->processAcks(checker, 0.f);
    }
    int denies = 0;
    for (Bytes d = receive(); !d.empty(); d = receive(200))
    {
        denies += d.size() > 6 && d[6] == 0xFF && d[7] == 0xFF &&
                  std::uint32_t((d[8] << 8) | d[9]) == (mSystem->findTemplate(_PREHASH_DenyTrustedCircuit)->mMessageNumber & 0xFFFF);
    }
    EXPECT_EQ(denies, 1);

    // The peer's digest over (its id, our id) in the window before ours is accepted.
    char digest[33];
    ASSERT_TRUE(ZyMessageSystem::generateDigestForWindowAndUUIDs(digest, ZyMessageSystem::TRUST_TIME_WINDOW, peer_id,
                                                                 our_id));
    gUnixSeconds += ZyMessageSystem::TRUST_TIME_WINDOW;
    clearLog();
    create(digest);
    EXPECT_TRUE(mCircuit->getTrusted());
    EXPECT_TRUE(logged("Trusted digest from " + mHost.getIPandPort()));

    // Our own request carries a digest but never logs it.
    clearLog();
    mSystem->sendCreateTrustedCircuit(mHost, our_id, peer_id);
    Bytes request = receive();
    ASSERT_FALSE(request.empty());
    char ours[33];
    ASSERT_TRUE(ZyMessageSystem::generateDigestForWindowAndUUIDs(ours, ZyMessageSystem::TRUST_TIME_WINDOW, our_id,
                                                                 peer_id));
    EXPECT_NE(std::string(request.begin(), request.end()).find(ours), std::string::npos);
    for (const std::string& line : lines())
    {
        EXPECT_EQ(line.find(ours), std::string::npos) << line;
    }
}

namespace
{
/// A second stand-in peer: a bound loopback socket and its host.
struct ExtraPeer
{
    ExtraPeer()
    {
        mSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        socklen_t length = sizeof(local);
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length);
        mHost = ZyHost(local.sin_addr.s_addr, ntohs(local.sin_port));
    }
    ~ExtraPeer() { close(mSocket); }
    int mSocket;
    ZyHost mHost;
};
} // namespace

TEST_F(MessageSendPathTest, CircuitCodesMoveBetweenAddressesAndChangePerAddress)
{
    ZyUUID session5 = ZyUUID::generateNewID();
    ZyUUID session6 = ZyUUID::generateNewID();
    ASSERT_TRUE(mSystem->addCircuitCode(5, session5));
    ASSERT_TRUE(mSystem->addCircuitCode(6, session6));
    ExtraPeer a;
    ExtraPeer b;

    // The datagram of a UseCircuitCode, built here and sent from whichever peer the case says.
    auto use = [&](const ExtraPeer& from, uint32_t code, const ZyUUID& session)
    {
        mSystem->newMessageFast(_PREHASH_UseCircuitCode);
        mSystem->nextBlockFast(_PREHASH_CircuitCode);
        mSystem->addU32Fast(_PREHASH_Code, code);
        mSystem->addUUIDFast(_PREHASH_SessionID, session);
        mSystem->addUUIDFast(_PREHASH_ID, ZyUUID());
        EXPECT_GT(mSystem->sendMessage(mHost), 0);
        Bytes packet = receive();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(mSystem->getListenPort()));
        sendto(from.mSocket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        ASSERT_TRUE(ZySimTestPeer::waitFor(
            [&]
            {
                LockMessageChecker checker(mSystem);
                return mSystem->checkMessages(checker);
            }));
    };

    use(a, 5, session5);
    ASSERT_NE(mSystem->mCircuitInfo.findCircuit(a.mHost), nullptr);

    // The same code from another address moves the binding; the first circuit stays.
    clearLog();
    use(b, 5, session5);
    EXPECT_TRUE(logged("Removing derelict lookup entry for circuit 0 to " + a.mHost.getIPandPort()));
    EXPECT_NE(mSystem->mCircuitInfo.findCircuit(b.mHost), nullptr);
    EXPECT_NE(mSystem->mCircuitInfo.findCircuit(a.mHost), nullptr);

    // Another code from an address that has one: its circuit is closed and opened afresh.
    clearLog();
    ZyCircuitData* before = mSystem->mCircuitInfo.findCircuit(b.mHost);
    use(b, 6, session6);
    EXPECT_TRUE(logged("Disabling existing circuit for " + b.mHost.getIPandPort()));
    EXPECT_TRUE(logged("Circuit code changed for " + b.mHost.getIPandPort() + " from 5 to 6"));
    EXPECT_FALSE(mSystem->hasCircuitCode(5));
    ZyCircuitData* after = mSystem->mCircuitInfo.findCircuit(b.mHost);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_TRUE(logged("Circuit code 6 from " + b.mHost.getIPandPort()));

    // A code that was never announced opens nothing.
    ExtraPeer c;
    clearLog();
    mSystem->newMessageFast(_PREHASH_UseCircuitCode);
    mSystem->nextBlockFast(_PREHASH_CircuitCode);
    mSystem->addU32Fast(_PREHASH_Code, 99);
    mSystem->addUUIDFast(_PREHASH_SessionID, session6);
    mSystem->addUUIDFast(_PREHASH_ID, ZyUUID());
    ASSERT_GT(mSystem->sendMessage(mHost), 0);
    Bytes packet = receive();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(mSystem->getListenPort()));
    sendto(c.mSocket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ASSERT_TRUE(ZySimTestPeer::waitFor(
        [&]
        {
            LockMessageChecker checker(mSystem);
            (void)mSystem->checkMessages(checker);
            return logged("UseCircuitCode for 99 received without AddCircuitCode message - aborting");
        }));
    EXPECT_EQ(mSystem->mCircuitInfo.findCircuit(c.mHost), nullptr);
}

TEST_F(MessageSendPathTest, ErrorMessagesAreLoggedWithTheirFields)
{
    ZyUUID id = ZyUUID::generateNewID();
    mSystem->newMessage("Error");
    mSystem->nextBlock("AgentData");
    mSystem->addUUID("AgentID", ZyUUID());
    mSystem->nextBlock("Data");
    mSystem->addS32("Code", -7);
    mSystem->addString("Token", "tok");
    mSystem->addUUID("ID", id);
    mSystem->addString("System", "sys");
    mSystem->addString("Message", "went wrong");
    mSystem->addString("Data", "");
    ASSERT_GT(mSystem->sendMessage(mHost), 0);
    deliver(receive());
    ASSERT_TRUE(ZySimTestPeer::waitFor(
        [&]
        {
            LockMessageChecker checker(mSystem);
            return mSystem->checkMessages(checker);
        }));
    EXPECT_TRUE(logged("Message error from " + mHost.getIPandPort() + " - -7 tok " + id.asString() +
                       " \"sys\" \"went wrong\""));
}

TEST_F(MessageSendPathTest, PingChecksAreAnsweredAndCircuitsOpenedAndClosedOnRequest)
{
    auto roundTrip = [&]()
    {
        ASSERT_GT(mSystem->sendMessage(mHost), 0);
        deliver(receive());
        ASSERT_TRUE(ZySimTestPeer::waitFor(
            [&]
            {
                LockMessageChecker checker(mSystem);
                return mSystem->checkMessages(checker);
            }));
    };

    // A ping check: the recently received ids below OldestUnacked are forgotten, and the reply
    // carries the same ping id.
    for (uint32_t id : {10u, 11u, 12u, 13u})
    {
        mCircuit->checkPacketInID(id, false);
        mCircuit->addRecentlyReceived(id);
    }
    mSystem->newMessageFast(_PREHASH_StartPingCheck);
    mSystem->nextBlockFast(_PREHASH_PingID);
    mSystem->addU8Fast(_PREHASH_PingID, 7);
    mSystem->addU32Fast(_PREHASH_OldestUnacked, 12);
    roundTrip();
    EXPECT_FALSE(mCircuit->isDuplicateResend(10));
    EXPECT_FALSE(mCircuit->isDuplicateResend(11));
    EXPECT_TRUE(mCircuit->isDuplicateResend(12));
    Bytes reply = receive();
    ASSERT_GE(reply.size(), 8u);
    EXPECT_EQ(reply[6], mSystem->findTemplate(_PREHASH_CompletePingCheck)->mMessageNumber);
    EXPECT_EQ(reply[7], 7);

    // OpenCircuit from a trusted circuit opens an untrusted one to the address it names.
    // The system has no port accessor for sending, so the stand-in builds this one itself.
    ZyHost named(0x0A00000Bu, 4242);
    ZyTemplateMessageBuilder builder(mSystem->getTemplatesByName());
    builder.newMessage(_PREHASH_OpenCircuit);
    builder.nextBlock(_PREHASH_CircuitInfo);
    builder.addIPAddr(_PREHASH_IP, named.getAddress());
    builder.addIPPort(_PREHASH_Port, static_cast<uint16_t>(named.getPort()));
    Bytes open(8192);
    open.resize(builder.buildMessage(open.data(), 8192, 0));
    open[4] = 200; // a sequence number of its own
    deliver(open);
    ASSERT_TRUE(ZySimTestPeer::waitFor(
        [&]
        {
            LockMessageChecker checker(mSystem);
            return mSystem->checkMessages(checker);
        }));
    ZyCircuitData* opened = mSystem->mCircuitInfo.findCircuit(named);
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->getTrusted());

    // CloseCircuit from a host without a circuit code warns and keeps the circuit.
    clearLog();
    mSystem->newMessageFast(_PREHASH_CloseCircuit);
    roundTrip();
    EXPECT_TRUE(logged("Couldn't find circuit code for " + mHost.getIPandPort()));
    EXPECT_NE(mSystem->mCircuitInfo.findCircuit(mHost), nullptr);
}

TEST_F(MessageSendPathTest, VerboseLogWritesALinePerMessageInAndOut)
{
    mSystem->startLogging();
    mCircuit->collectRAck(66);
    buildStreaming(3);
    const int32_t length = mSystem->sendMessage(mHost);
    ASSERT_GT(length, 0);
    char columns[64];
    std::snprintf(columns, sizeof(columns), "\t%6d\t%6d\t%6d ", length - 5, length, mCircuit->getPacketOutID());
    EXPECT_TRUE(logged("MSG: -> " + mHost.getIPandPort() + columns + "GenericStreamingMessage\tACKS:\t66 "));

    Bytes packet = receive();
    packet[0] = 0; // no acknowledgements carried back
    packet.resize(static_cast<size_t>(length - 5));
    deliver(packet);
    ASSERT_TRUE(ZySimTestPeer::waitFor(
        [&]
        {
            LockMessageChecker checker(mSystem);
            return mSystem->checkMessages(checker);
        }));
    std::snprintf(columns, sizeof(columns), "\t%6d\t%6d\t%6d ", length - 5, length - 5, id(packet));
    EXPECT_TRUE(logged("MSG: <- " + mHost.getIPandPort() + columns + "GenericStreamingMessage"));
    mSystem->stopLogging();
}
