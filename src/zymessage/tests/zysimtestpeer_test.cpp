// The loopback simulator peer itself: it starts on a free port, acknowledges reliable packets
// (as PacketAck and appended to its packets), answers pings, numbers its own packets and
// misbehaves on request. Driven with the circuit code on this side of the wire.
#include "net.h"
#include "zycircuit.h"
#include "zyfakecircuitservices.h"
#include "zyfile.h"
#include "zymessagetemplateparser.h"
#include "zypacketring.h"
#include "zysimtestpeer.h"
#include "zytestmessageclock.h"
#include "zytestudpend.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The message numbers of the shipped template, by name.
const std::map<std::string, const ZyMessageTemplate*>& templates()
{
    static std::vector<std::unique_ptr<ZyMessageTemplate>> owned;
    static std::map<std::string, const ZyMessageTemplate*> byName;
    if (byName.empty())
    {
        ZyTemplateTokenizer tokens(ZyFile::getContents(ZySimTestPeer::templatePath()));
        ZyTemplateParser parser(tokens);
        for (auto it = parser.getMessagesBegin(); it != parser.getMessagesEnd(); ++it)
        {
            owned.emplace_back(*it);
            byName[(*it)->mName] = *it;
        }
    }
    return byName;
}

Bytes encodeNumber(const std::string& name)
{
    const ZyMessageTemplate* t = templates().at(name);
    std::uint32_t n = t->mMessageNumber;
    switch (t->mFrequency)
    {
    case ZyMessageTemplate::MFT_HIGH:
        return {std::uint8_t(n)};
    case ZyMessageTemplate::MFT_MEDIUM:
        return {0xFF, std::uint8_t(n)};
    default:
        return {0xFF, 0xFF, std::uint8_t(n >> 8), std::uint8_t(n)};
    }
}

// The message number at offset 6 of a datagram, 0 when cut short.
std::uint32_t readNumber(const Bytes& d)
{
    if (d.size() < 7)
    {
        return 0;
    }
    if (d[6] != 0xFF)
    {
        return d[6];
    }
    if (d.size() < 8)
    {
        return 0;
    }
    if (d[7] != 0xFF)
    {
        return 0xFF00u | d[7];
    }
    if (d.size() < 10)
    {
        return 0;
    }
    return 0xFFFF0000u | (std::uint32_t(d[8]) << 8) | d[9];
}

std::uint32_t numberOf(const std::string& name)
{
    return templates().at(name)->mMessageNumber;
}

std::uint32_t readSeq(const Bytes& d)
{
    return (std::uint32_t(d[1]) << 24) | (std::uint32_t(d[2]) << 16) | (std::uint32_t(d[3]) << 8) | d[4];
}

void putU32LE(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

// "StartPingCheck": header, number, PingID (U8), OldestUnacked (U32, little-endian).
Bytes startPingCheck(std::uint32_t seq, std::uint8_t flags, std::uint8_t ping_id, std::uint32_t oldest)
{
    Bytes d{flags, std::uint8_t(seq >> 24), std::uint8_t(seq >> 16), std::uint8_t(seq >> 8), std::uint8_t(seq), 0};
    Bytes number = encodeNumber("StartPingCheck");
    d.insert(d.end(), number.begin(), number.end());
    d.push_back(ping_id);
    putU32LE(d, oldest);
    return d;
}

// Our end of the wire, picking out messages by name.
class UdpEnd : public ZyTestUdpEnd
{
public:
    /// The next datagram carrying the named message, skipping others.
    Bytes receiveMessage(const std::string& name, int timeout_ms = 3000)
    {
        for (int i = 0; i < 20; ++i)
        {
            Bytes d = receive(timeout_ms);
            if (d.empty() || readNumber(d) == numberOf(name))
            {
                return d;
            }
        }
        return {};
    }
};

void record_code(void* data, std::int32_t code)
{
    static_cast<std::vector<std::int32_t>*>(data)->push_back(code);
}

class SimTestPeerTest : public testing::Test
{
protected:
    ZySimTestPeer mPeer;
    UdpEnd mEnd;
};
} // namespace

TEST_F(SimTestPeerTest, StartsOnAFreePortAndAnswersItsControlLine)
{
    ASSERT_TRUE(mPeer.started());
    EXPECT_NE(mPeer.port(), 0);
    EXPECT_EQ(mPeer.command("PING"), "OK PONG");
    EXPECT_EQ(mPeer.command("NONSENSE").rfind("ERR", 0), 0u);
    EXPECT_EQ(mPeer.command("SEND NoSuchMessage -").rfind("ERR", 0), 0u);
    EXPECT_EQ(mPeer.command("SEND StartPingCheck - {not json").rfind("ERR", 0), 0u);
    EXPECT_EQ(mPeer.receivedCount(), 0);
}

TEST_F(SimTestPeerTest, AReliablePacketIsAckedAndAPingAnswered)
{
    ASSERT_TRUE(mPeer.started());
    ZyTestMessageClock clock;
    ZyFakeCircuitServices services;
    std::vector<std::int32_t> codes;
    ZyCircuit table(5.0f, 100.0f, &services);
    ZyCircuitData* circuit = table.addCircuitData(mPeer.host(), 0);

    // The circuit numbers and registers a reliable ping; it goes out as a real datagram.
    ASSERT_TRUE(circuit->updateWatchDogTimers());
    ASSERT_EQ(services.mPings.size(), 1u);
    std::uint32_t seq = circuit->nextPacketOutID();
    Bytes ping = startPingCheck(seq, 0x40, services.mPings[0].id, services.mPings[0].oldestUnacked);
    ZyReliablePacketParams params(mPeer.host(), 3, true, 1.0f, &record_code, &codes, nullptr);
    ASSERT_TRUE(circuit->addReliablePacket(0, ping.data(), std::int32_t(ping.size()), &params));
    mEnd.send(ping, mPeer.host());

    // The peer acknowledges it in a PacketAck and answers the ping, in either order.
    std::map<std::uint32_t, Bytes> replies;
    for (int i = 0; i < 2; ++i)
    {
        Bytes d = mEnd.receive();
        ASSERT_FALSE(d.empty());
        replies[readNumber(d)] = d;
    }
    Bytes ack = replies[numberOf("PacketAck")];
    Bytes reply = replies[numberOf("CompletePingCheck")];
    ASSERT_EQ(ack.size(), 6u + 4u + 1u + 4u);
    EXPECT_EQ(ack[10], 1) << "one Packets block";
    std::uint32_t acked = ack[11] | (ack[12] << 8) | (ack[13] << 16) | (std::uint32_t(ack[14]) << 24);
    EXPECT_EQ(acked, seq);
    circuit->ackReliablePacket(acked);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{ZY_RELIABLE_ACKED}));

    // The answer carries the ping's id, numbered in the peer's own sequence.
    ASSERT_GE(reply.size(), 8u);
    std::size_t body = 6 + encodeNumber("CompletePingCheck").size();
    EXPECT_EQ(reply[body], services.mPings[0].id);
    EXPECT_NE(readSeq(reply), readSeq(ack)) << "each packet has its own number";
    EXPECT_GT(readSeq(reply), 0u);
    clock.advance(0.25);
    circuit->pingTimerStop(reply[body]);
    EXPECT_EQ(circuit->getPingDelay(), 250u);

    EXPECT_EQ(mPeer.receivedCount("StartPingCheck"), 1);
    ZySD last = mPeer.lastMessage("StartPingCheck");
    EXPECT_EQ(last["seq"].asInteger(), seq);
    EXPECT_EQ(last["flags"].asInteger(), 0x40);
    EXPECT_EQ(last["fields"]["PingID"][0]["PingID"].asInteger(), services.mPings[0].id);
    EXPECT_EQ(last["fields"]["PingID"][0]["OldestUnacked"].asInteger(), services.mPings[0].oldestUnacked);
    EXPECT_TRUE(mPeer.lastMessage("UseCircuitCode").isUndefined());
}

TEST_F(SimTestPeerTest, AcksCanRideOnThePeersNextPacket)
{
    ASSERT_TRUE(mPeer.started());
    ASSERT_TRUE(mPeer.set("ackmode", "append"));
    ASSERT_TRUE(mPeer.set("pings", "off"));
    EXPECT_FALSE(mPeer.set("nosuchoption", "on"));
    mEnd.send(startPingCheck(7, 0x40, 1, 0), mPeer.host());
    mEnd.send(startPingCheck(8, 0x40, 2, 0), mPeer.host());
    ASSERT_TRUE(ZySimTestPeer::waitFor([&] { return mPeer.receivedCount("StartPingCheck") == 2; }));
    EXPECT_TRUE(mEnd.receive(100).empty()) << "nothing sent on its own";

    ASSERT_GT(mPeer.send("CompletePingCheck", "-", R"({"PingID": {"PingID": 9}})"), 0);
    Bytes d = mEnd.receive();
    ASSERT_EQ(d.size(), 6u + encodeNumber("CompletePingCheck").size() + 1u + 8u + 1u);
    EXPECT_EQ(d[0] & 0x10, 0x10);
    EXPECT_EQ(d.back(), 2) << "two acks appended";
    std::size_t tail = d.size() - 9;
    EXPECT_EQ(readSeq(Bytes{0, d[tail], d[tail + 1], d[tail + 2], d[tail + 3]}), 7u);
    EXPECT_EQ(readSeq(Bytes{0, d[tail + 4], d[tail + 5], d[tail + 6], d[tail + 7]}), 8u);
}

TEST_F(SimTestPeerTest, RepeatsAreCountedAndStillAcknowledged)
{
    ASSERT_TRUE(mPeer.started());
    ASSERT_EQ(mPeer.command("SET pings off"), "OK");
    Bytes ping = startPingCheck(5, 0x40, 1, 0);
    mEnd.send(ping, mPeer.host());
    ping[0] |= 0x20;
    mEnd.send(ping, mPeer.host());
    ASSERT_FALSE(mEnd.receiveMessage("PacketAck").empty());
    ASSERT_FALSE(mEnd.receiveMessage("PacketAck").empty()) << "the repeat is acknowledged again";
    EXPECT_EQ(mPeer.receivedCount("StartPingCheck"), 1);
    EXPECT_EQ(mPeer.events()["duplicates"].asInteger(), 1);
}

TEST_F(SimTestPeerTest, MisbehaviourOnRequest)
{
    ASSERT_TRUE(mPeer.started());
    mEnd.send(startPingCheck(1, 0, 1, 0), mPeer.host()); // the peer learns where we are
    ASSERT_FALSE(mEnd.receiveMessage("CompletePingCheck").empty());

    std::string sent = mPeer.command(R"(SEND CompletePingCheck r {"PingID": {"PingID": 3}})");
    ASSERT_TRUE(ZySimTestPeer::ok(sent));
    std::uint32_t seq = std::uint32_t(std::stoul(ZySimTestPeer::value(sent)));
    Bytes first = mEnd.receive();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0] & 0x40, 0x40);
    EXPECT_EQ(mPeer.command("UNACKED"), "OK [" + std::to_string(seq) + "]");

    struct Case
    {
        const char* command;
        std::function<void(const Bytes&)> check;
    } cases[] = {
        {"RESEND %SEQ% noflag", [&](const Bytes& d) { EXPECT_EQ(d, first) << "a repeat without the resent flag"; }},
        {"RESEND %SEQ% flag",
         [&](const Bytes& d)
         {
             ASSERT_EQ(d.size(), first.size());
             EXPECT_EQ(d[0], first[0] | 0x20);
             EXPECT_EQ(readSeq(d), seq);
         }},
        {"SHORT 3", [](const Bytes& d) { EXPECT_EQ(d.size(), 3u); }},
        {"UNKNOWN",
         [](const Bytes& d)
         {
             std::uint32_t n = readNumber(d);
             ASSERT_NE(n, 0u);
             for (const auto& [name, t] : templates())
             {
                 EXPECT_NE(t->mMessageNumber, n) << name;
             }
         }},
        {"ZEROBOMB", [](const Bytes& d) { EXPECT_EQ(d[0] & 0x80, 0x80); }},
        {"BADACKS", [](const Bytes& d) { EXPECT_GT(4u * d.back() + 1u, d.size() - 7u) << "the count runs past"; }},
        {"RAW 00000000630000", [](const Bytes& d) { EXPECT_EQ(d, (Bytes{0, 0, 0, 0, 0x63, 0, 0})); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        std::string line = c.command;
        std::size_t at = line.find("%SEQ%");
        if (at != std::string::npos)
        {
            line.replace(at, 5, std::to_string(seq));
        }
        ASSERT_TRUE(ZySimTestPeer::ok(mPeer.command(line)));
        Bytes d = mEnd.receive();
        ASSERT_FALSE(d.empty());
        c.check(d);
    }

    // Skipped numbers: the next packet jumps.
    ASSERT_EQ(mPeer.command("SKIP 5"), "OK");
    std::string after = mPeer.command(R"(SEND CompletePingCheck - {"PingID": {"PingID": 4}})");
    Bytes jumped = mEnd.receive();
    ASSERT_FALSE(jumped.empty());
    EXPECT_EQ(readSeq(jumped), std::uint32_t(std::stoul(ZySimTestPeer::value(after))));
    EXPECT_GE(readSeq(jumped), seq + 10);

    // Silent: it hears everything and says nothing; withheld acks likewise.
    ASSERT_EQ(mPeer.command("SET silent on"), "OK");
    mEnd.send(startPingCheck(50, 0x40, 2, 0), mPeer.host());
    ASSERT_TRUE(ZySimTestPeer::waitFor([&] { return mPeer.receivedCount("StartPingCheck") == 2; }));
    EXPECT_TRUE(mEnd.receive(100).empty());
    ASSERT_EQ(mPeer.command("SET silent off"), "OK");
    ASSERT_EQ(mPeer.command("SET acks off"), "OK");
    ASSERT_EQ(mPeer.command("SET pings off"), "OK");
    mEnd.send(startPingCheck(51, 0x40, 3, 0), mPeer.host());
    ASSERT_TRUE(ZySimTestPeer::waitFor([&] { return mPeer.receivedCount("StartPingCheck") == 3; }));
    EXPECT_TRUE(mEnd.receive(100).empty());
}

TEST_F(SimTestPeerTest, BadDatagramsNeverStopThePeer)
{
    ASSERT_TRUE(mPeer.started());
    const Bytes bad[] = {
        {},                                              // empty
        {0x40, 0, 0},                                    // shorter than a header
        {0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // zero-coded past 8192 bytes
        {0x10, 0, 0, 0, 2, 0, 1, 0xFF},                  // appended-ack count past the start
        {0x00, 0, 0, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xEE},   // a number the template lacks
        {0x00, 0, 0, 0, 4, 0, 0xFF},                     // a number cut short
    };
    for (const Bytes& d : bad)
    {
        mEnd.send(d, mPeer.host());
    }
    mEnd.send(startPingCheck(9, 0, 1, 0), mPeer.host());
    EXPECT_FALSE(mEnd.receiveMessage("CompletePingCheck").empty()) << "still answering";
    EXPECT_EQ(mPeer.receivedCount(), 1);
    EXPECT_EQ(mPeer.command("PING"), "OK PONG");
}

namespace
{
// Circuit services whose datagrams really go out through a packet ring.
class RingServices : public ZyFakeCircuitServices
{
public:
    explicit RingServices(ZyPacketRing& ring) : mRing(ring) {}
    bool sendDatagram(std::int32_t socket, const std::uint8_t* data, std::int32_t size, const ZyHost& host) override
    {
        ZyFakeCircuitServices::sendDatagram(socket, data, size, host);
        return mRing.sendPacket(socket, reinterpret_cast<const char*>(data), size, host);
    }

private:
    ZyPacketRing& mRing;
};
} // namespace

TEST_F(SimTestPeerTest, WithheldAcksBringAResendThatThePeerCountsAsARepeat)
{
    ASSERT_TRUE(mPeer.started());
    ASSERT_EQ(mPeer.command("SET acks off"), "OK");
    ASSERT_EQ(mPeer.command("SET pings off"), "OK");
    int socket = -1;
    int port = 0;
    ASSERT_EQ(start_net(socket, port), 0);
    ZyPacketRing ring;
    ZyTestMessageClock clock;
    RingServices services(ring);
    std::vector<std::int32_t> codes;
    ZyCircuit table(5.0f, 100.0f, &services);
    ZyCircuitData* circuit = table.addCircuitData(mPeer.host(), 0);

    std::uint32_t seq = circuit->nextPacketOutID();
    Bytes ping = startPingCheck(seq, 0x40, 1, seq);
    ZyReliablePacketParams params(mPeer.host(), 3, false, 1.0f, &record_code, &codes, nullptr);
    table.addUnackedCircuit(circuit);
    ASSERT_TRUE(circuit->addReliablePacket(socket, ping.data(), std::int32_t(ping.size()), &params));
    ASSERT_TRUE(ring.sendPacket(socket, reinterpret_cast<const char*>(ping.data()), std::int32_t(ping.size()),
                                mPeer.host()));
    ASSERT_TRUE(ZySimTestPeer::waitFor([&] { return mPeer.receivedCount("StartPingCheck") == 1; }));

    // No ack: after its timeout the table resends it, flagged, through the ring.
    ASSERT_EQ(mPeer.command("SET acks on"), "OK");
    clock.advance(1.5);
    std::int32_t count = 0;
    std::int32_t bytes = 0;
    table.resendUnackedPackets(count, bytes);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(services.mResent, 1);
    EXPECT_EQ(ring.getActualOutBytes(), 2 * std::int32_t(ping.size()));
    ASSERT_TRUE(ZySimTestPeer::waitFor([&] { return mPeer.events()["duplicates"].asInteger() == 1; }));
    EXPECT_EQ(mPeer.receivedCount("StartPingCheck"), 1) << "handled once";

    // The repeat is acknowledged; the ack comes back through the ring from the peer.
    char buffer[ZY_PACKET_BUFFER_SIZE];
    std::int32_t size = 0;
    ASSERT_TRUE(ZySimTestPeer::waitFor([&] { return (size = ring.receivePacket(socket, buffer)) > 0; }));
    EXPECT_EQ(ring.getLastSender(), mPeer.host());
    Bytes ack(buffer, buffer + size);
    ASSERT_EQ(readNumber(ack), numberOf("PacketAck"));
    ASSERT_EQ(ack.size(), 15u);
    std::uint32_t acked = ack[11] | (ack[12] << 8) | (ack[13] << 16) | (std::uint32_t(ack[14]) << 24);
    circuit->ackReliablePacket(acked);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{ZY_RELIABLE_ACKED}));
    end_net(socket);
}
