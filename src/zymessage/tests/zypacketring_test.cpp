// The packet ring over a real UDP socket on 127.0.0.1: simulated loss, buffering with growth
// and overwrite, arrival order, counters, and relaying through a SOCKS 5 UDP relay (a small
// control server here grants one), including refusing datagrams that bypass the relay.
#include "net.h"
#include "zyapr.h"
#include "zylogcapture.h"
#include "zypacketring.h"
#include "zyproxy.h"
#include "zytestudpend.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

using UdpEnd = ZyTestUdpEnd;

// A datagram whose first four bytes number it, padded to size.
Bytes numbered(std::uint32_t n, std::size_t size = 20)
{
    Bytes d(size, 0x5A);
    std::memcpy(d.data(), &n, sizeof(n));
    return d;
}

std::uint32_t numberOf(const char* data)
{
    std::uint32_t n = 0;
    std::memcpy(&n, data, sizeof(n));
    return n;
}

// A relay header naming the original sender (address and port), then the payload.
Bytes relayed(const ZyHost& sender, const Bytes& payload)
{
    Bytes d{0, 0, 0, 1, 0, 0, 0, 0, std::uint8_t(sender.getPort() >> 8), std::uint8_t(sender.getPort())};
    std::uint32_t address = sender.getAddress();
    std::memcpy(d.data() + 4, &address, sizeof(address));
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

class PacketRingTest : public ZyLogTest
{
protected:
    static void SetUpTestSuite() { zy_init_apr(); }

    void SetUp() override
    {
        ZyLogTest::SetUp();
        ASSERT_EQ(start_net(mSocket, mPort), 0);
    }
    void TearDown() override
    {
        end_net(mSocket);
        ZyLogTest::TearDown();
    }

    // Sends and makes sure the datagram is waiting before going on.
    void sendAndWait(const Bytes& d) { sendAndWaitFrom(mPeer, d); }
    void sendAndWaitFrom(UdpEnd& from, const Bytes& d)
    {
        from.send(d, std::uint32_t(mPort));
        pollfd pfd{mSocket, POLLIN, 0};
        ASSERT_EQ(::poll(&pfd, 1, 2000), 1);
    }

    int mSocket = -1;
    int mPort = 0;
    UdpEnd mPeer;
    ZyPacketRing mRing;
    char mBuffer[ZY_PACKET_BUFFER_SIZE];
};
} // namespace

TEST_F(PacketRingTest, ReceivesStraightFromTheSocketWithItsSender)
{
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 0) << "nothing waiting";
    sendAndWait(numbered(1, 33));
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 33);
    EXPECT_EQ(numberOf(mBuffer), 1u);
    EXPECT_EQ(mRing.getLastSender(), mPeer.host());
    EXPECT_EQ(mRing.getActualInBytes(), 33);
}

TEST_F(PacketRingTest, DroppingByCountAndByPercentage)
{
    // dropPackets(3) with two datagrams waiting: both consumed, then a call with nothing
    // waiting uses up the third.
    sendAndWait(numbered(1));
    sendAndWait(numbered(2));
    mRing.dropPackets(3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 0) << i;
    }
    sendAndWait(numbered(3));
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 20);
    EXPECT_EQ(numberOf(mBuffer), 3u);
    EXPECT_EQ(mRing.getActualInBytes(), 60) << "dropped datagrams were read all the same";

    // A random drop leaves a pending count alone.
    for (std::uint32_t n = 4; n <= 6; ++n)
    {
        sendAndWait(numbered(n));
    }
    mRing.setDropPercentage(100.0f);
    mRing.dropPackets(1);
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 0);
    mRing.setDropPercentage(0.0f);
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 0) << "the count still drops one";
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 20);
    EXPECT_EQ(numberOf(mBuffer), 6u);

    mRing.setDropPercentage(100.0f);
    for (std::uint32_t n = 7; n <= 16; ++n)
    {
        sendAndWait(numbered(n));
        EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 0) << "100% drops everything";
    }
}

TEST_F(PacketRingTest, DrainingGrowsTheRingAndKeepsArrivalOrder)
{
    for (std::uint32_t n = 0; n < 300; ++n)
    {
        sendAndWait(numbered(n, 20 + n % 7));
    }
    EXPECT_EQ(mRing.drainSocket(mSocket), 300);
    EXPECT_EQ(mRing.getRingSize(), 512);
    EXPECT_EQ(mRing.getNumDroppedPackets(), 0);
    std::int32_t bytes = 0;
    for (std::uint32_t n = 0; n < 300; ++n)
    {
        bytes += std::int32_t(20 + n % 7);
    }
    EXPECT_EQ(mRing.getNumBufferedBytes(), bytes);
    EXPECT_FLOAT_EQ(mRing.getBufferLoadRate(), 300.0f / 256.0f);

    sendAndWait(numbered(999)); // waits on the socket behind the buffered ones
    for (std::uint32_t n = 0; n < 300; ++n)
    {
        ASSERT_EQ(mRing.receivePacket(mSocket, mBuffer), std::int32_t(20 + n % 7)) << n;
        ASSERT_EQ(numberOf(mBuffer), n);
        EXPECT_EQ(mRing.getLastSender(), mPeer.host());
    }
    EXPECT_EQ(mRing.getNumBufferedBytes(), 0);
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 20);
    EXPECT_EQ(numberOf(mBuffer), 999u);
}

TEST_F(PacketRingTest, AFullRingLosesItsOldestAndCountsThem)
{
    // 1100 datagrams in batches (a socket buffer holds fewer at once).
    std::int32_t sent = 0;
    for (int batch = 0; batch < 11; ++batch)
    {
        for (int i = 0; i < 100; ++i, ++sent)
        {
            sendAndWait(numbered(std::uint32_t(sent), 20 + sent % 5));
        }
        (void)mRing.drainSocket(mSocket);
    }
    EXPECT_EQ(mRing.getRingSize(), 1024);
    EXPECT_EQ(mRing.getNumBufferedPackets(), 1024);
    EXPECT_EQ(mRing.getNumDroppedPackets(), 76);
    std::int32_t bytes = 0;
    for (int n = 76; n < 1100; ++n)
    {
        bytes += 20 + n % 5;
    }
    EXPECT_EQ(mRing.getNumBufferedBytes(), bytes);
    EXPECT_FLOAT_EQ(mRing.getBufferLoadRate(), 4.0f);

    // An empty socket leaves the full ring as it was: the oldest kept datagram is still whole.
    EXPECT_EQ(mRing.drainSocket(mSocket), 1024);
    EXPECT_EQ(mRing.getNumBufferedBytes(), bytes);
    ASSERT_EQ(mRing.receivePacket(mSocket, mBuffer), 20 + 76 % 5);
    EXPECT_EQ(numberOf(mBuffer), 76u);

    mRing.dumpPacketRingStats();
    EXPECT_TRUE(logged("Dropped packets current: 76"));
    EXPECT_TRUE(logged("Dropped packets total: 76"));
    EXPECT_EQ(mRing.getNumDroppedPackets(), 0);
    EXPECT_EQ(mRing.getNumDroppedPacketsTotal(), 76);
}

// What waits on the socket is read in batches; each datagram must still come out whole, in
// arrival order and with its own sender, however the batches fall against the ring's end.
TEST_F(PacketRingTest, BatchedReadsKeepOrderSizesAndEachSender)
{
    UdpEnd other;
    // More than one batch's worth, from two senders taking turns, of varying sizes.
    constexpr std::uint32_t kCount = 150;
    std::int32_t bytes = 0;
    for (std::uint32_t n = 0; n < kCount; ++n)
    {
        sendAndWaitFrom(n % 3 == 0 ? other : mPeer, numbered(n, 20 + n % 11));
        bytes += std::int32_t(20 + n % 11);
    }
    for (std::uint32_t n = 0; n < kCount; ++n)
    {
        ASSERT_EQ(mRing.receivePacket(mSocket, mBuffer), std::int32_t(20 + n % 11)) << n;
        ASSERT_EQ(numberOf(mBuffer), n);
        ASSERT_EQ(mRing.getLastSender(), n % 3 == 0 ? other.host() : mPeer.host()) << n;
    }
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 0);
    EXPECT_EQ(mRing.getActualInBytes(), bytes);
    EXPECT_EQ(mRing.getNumBufferedPackets(), 0);
    EXPECT_EQ(mRing.getNumBufferedBytes(), 0);
    EXPECT_EQ(mRing.getNumDroppedPackets(), 0);
}

TEST_F(PacketRingTest, BatchesLargerThanTheRoomLeftWrapAndGrowTheRing)
{
    // Move the ring's head near its end: 200 buffered and handed out again.
    for (std::uint32_t n = 0; n < 200; ++n)
    {
        sendAndWait(numbered(n));
    }
    EXPECT_EQ(mRing.drainSocket(mSocket), 200);
    for (std::uint32_t n = 0; n < 200; ++n)
    {
        ASSERT_EQ(mRing.receivePacket(mSocket, mBuffer), 20);
        ASSERT_EQ(numberOf(mBuffer), n);
    }
    // 100 waiting, 56 slots before the end: the reads must wrap to the start.
    for (std::uint32_t n = 200; n < 300; ++n)
    {
        sendAndWait(numbered(n, 24));
    }
    for (std::uint32_t n = 200; n < 300; ++n)
    {
        ASSERT_EQ(mRing.receivePacket(mSocket, mBuffer), 24) << n;
        ASSERT_EQ(numberOf(mBuffer), n);
    }
    EXPECT_EQ(mRing.getRingSize(), 256);

    // 250 buffered, then 100 more than the 6 slots left: the drain grows the ring and keeps all.
    for (std::uint32_t n = 300; n < 550; ++n)
    {
        sendAndWait(numbered(n));
    }
    EXPECT_EQ(mRing.drainSocket(mSocket), 250);
    for (std::uint32_t n = 550; n < 650; ++n)
    {
        sendAndWait(numbered(n, 30));
    }
    EXPECT_EQ(mRing.drainSocket(mSocket), 350);
    EXPECT_EQ(mRing.getRingSize(), 512);
    EXPECT_EQ(mRing.getNumDroppedPackets(), 0);
    EXPECT_EQ(mRing.getNumBufferedBytes(), 250 * 20 + 100 * 30);
    for (std::uint32_t n = 300; n < 650; ++n)
    {
        ASSERT_EQ(mRing.receivePacket(mSocket, mBuffer), n < 550 ? 20 : 30) << n;
        ASSERT_EQ(numberOf(mBuffer), n);
    }
    EXPECT_EQ(mRing.getNumBufferedPackets(), 0);
}

TEST_F(PacketRingTest, EmptyDatagramsInABatchAreLeftOutAndTheRestKept)
{
    sendAndWait(numbered(1));
    sendAndWait({});
    sendAndWait(numbered(2, 25));
    sendAndWait({});
    sendAndWait(numbered(3, 30));
    EXPECT_EQ(mRing.drainSocket(mSocket), 3);
    EXPECT_EQ(mRing.getNumBufferedBytes(), 75);
    for (std::uint32_t n = 1; n <= 3; ++n)
    {
        ASSERT_EQ(mRing.receivePacket(mSocket, mBuffer), std::int32_t(15 + 5 * n)) << n;
        EXPECT_EQ(numberOf(mBuffer), n);
    }
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 0);
}

namespace
{
// A SOCKS 5 control server on 127.0.0.1 that grants a UDP relay at the given port.
class SocksGrant
{
public:
    explicit SocksGrant(std::uint16_t relay_port)
    {
        mListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(::listen(mListen, 1), 0);
        socklen_t len = sizeof(addr);
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);
        mThread = std::thread(
            [this, relay_port]
            {
                pollfd pfd{mListen, POLLIN, 0};
                if (::poll(&pfd, 1, 10000) != 1)
                {
                    return;
                }
                int conn = ::accept(mListen, nullptr, nullptr);
                std::uint8_t buf[64];
                readFully(conn, buf, 3); // version, one method, no authentication
                const std::uint8_t method[] = {5, 0};
                (void)::send(conn, method, sizeof(method), MSG_NOSIGNAL);
                readFully(conn, buf, 10); // UDP associate
                const std::uint8_t grant[] = {5, 0, 0, 1, 127, 0, 0, 1, std::uint8_t(relay_port >> 8),
                                              std::uint8_t(relay_port)};
                (void)::send(conn, grant, sizeof(grant), MSG_NOSIGNAL);
                while (::recv(conn, buf, sizeof(buf), 0) > 0)
                {
                }
                ::close(conn);
            });
    }
    ~SocksGrant()
    {
        mThread.join();
        ::close(mListen);
    }
    ZyHost host() const { return ZyHost("127.0.0.1", mPort); }

private:
    static void readFully(int fd, std::uint8_t* buf, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n)
        {
            ssize_t r = ::recv(fd, buf + got, n - got, 0);
            if (r <= 0)
            {
                return;
            }
            got += std::size_t(r);
        }
    }

    int mListen = -1;
    std::uint16_t mPort = 0;
    std::thread mThread;
};

class RelayedPacketRingTest : public PacketRingTest
{
protected:
    void SetUp() override
    {
        PacketRingTest::SetUp();
        mGrant = std::make_unique<SocksGrant>(std::uint16_t(mRelay.host().getPort()));
        ASSERT_EQ(ZyProxy::getInstance()->startSOCKSProxy(mGrant->host()), 0);
        ASSERT_TRUE(ZyProxy::sUDPProxyEnabled);
        ASSERT_EQ(ZyProxy::getInstance()->getUDPProxy(), mRelay.host());
    }
    void TearDown() override
    {
        ZyProxy::getInstance()->stopSOCKSProxy();
        mGrant.reset();
        ZyProxy::cleanupClass();
        PacketRingTest::TearDown();
    }

    UdpEnd mRelay;
    std::unique_ptr<SocksGrant> mGrant;
    const ZyHost mFarSender{"10.1.2.3", 4567};
};
} // namespace

TEST_F(RelayedPacketRingTest, SendsWrappedToTheRelay)
{
    Bytes payload = numbered(42, 100);
    ZyHost destination("10.9.8.7", 13005);
    EXPECT_TRUE(mRing.sendPacket(mSocket, reinterpret_cast<const char*>(payload.data()), 100, destination));
    Bytes out = mRelay.receive(2000);
    ASSERT_EQ(out.size(), 110u);
    EXPECT_EQ(out, relayed(destination, payload));
    EXPECT_EQ(mRing.getActualOutBytes(), 100);
}

TEST_F(RelayedPacketRingTest, UnwrapsWhatTheRelaySendsAndRefusesWhatBypassesIt)
{
    sendAndWaitFrom(mRelay, relayed(mFarSender, numbered(7, 30)));
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 30);
    EXPECT_EQ(numberOf(mBuffer), 7u);
    EXPECT_EQ(mRing.getLastSender(), mFarSender);
    EXPECT_EQ(mRing.getActualInBytes(), 40);

    // The same wrapped datagram from anyone but the relay names a sender it cannot vouch for.
    sendAndWaitFrom(mPeer, relayed(mFarSender, numbered(8, 30)));
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 0);
    EXPECT_TRUE(logged("did not come through the SOCKS 5 relay"));
    EXPECT_EQ(mRing.getLastSender(), mFarSender) << "no sender recorded for it";

    // Draining: refused ones are skipped, the relay's kept, a bare header ends the drain.
    sendAndWaitFrom(mPeer, relayed(mFarSender, numbered(9, 30)));
    sendAndWaitFrom(mRelay, relayed(mFarSender, numbered(10, 30)));
    sendAndWaitFrom(mRelay, relayed(mFarSender, {}));
    sendAndWaitFrom(mRelay, relayed(mFarSender, numbered(11, 30)));
    EXPECT_EQ(mRing.drainSocket(mSocket), 1);
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 30);
    EXPECT_EQ(numberOf(mBuffer), 10u);
    EXPECT_EQ(mRing.getLastSender(), mFarSender);
    EXPECT_EQ(mRing.receivePacket(mSocket, mBuffer), 30) << "left on the socket after the drain ended";
    EXPECT_EQ(numberOf(mBuffer), 11u);
}
