// The UDP socket layer: binding with port discovery, datagrams over loopback, the bounded
// resend of send_packet.
#include "net.h"

#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <unistd.h>

#include <vector>

namespace
{
class NetTest : public ZyLogTest
{
};

// A UDP socket bound on any address at a port, or -1 when the port is taken.
int bindUdp(std::uint32_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)))
    {
        close(s);
        return -1;
    }
    return s;
}

TEST_F(NetTest, SystemPortSendReceiveAndSender)
{
    int a = -1;
    int portA = 0;
    ASSERT_EQ(start_net(a, portA), 0);
    EXPECT_NE(portA, 0);
    EXPECT_TRUE(logged("Assigned port: " + std::to_string(portA)));
    EXPECT_TRUE(logged("startNet - send buffer size    : "));
    int b = -1;
    int portB = 0;
    ASSERT_EQ(start_net(b, portB), 0);

    char buffer[NET_BUFFER_SIZE];
    EXPECT_EQ(receive_packet(b, buffer), 0) << "an empty non-blocking socket answers at once";

    const char payload[] = "hello";
    ASSERT_TRUE(send_packet(a, payload, 5, htonl(INADDR_LOOPBACK), static_cast<std::uint32_t>(portB)));
    int got = 0;
    for (int i = 0; i < 1000 && !got; ++i)
    {
        got = receive_packet(b, buffer);
        if (!got)
        {
            usleep(1000);
        }
    }
    ASSERT_EQ(got, 5);
    EXPECT_EQ(std::memcmp(buffer, payload, 5), 0);
    EXPECT_EQ(get_sender(), ZyHost(htonl(INADDR_LOOPBACK), static_cast<std::uint32_t>(portA)));
    EXPECT_FALSE(get_receiving_interface().isOk());

    end_net(a);
    end_net(b);
}

TEST_F(NetTest, TakenPortFallsBackToDiscoveryRange)
{
    const int blocker = bindUdp(0);
    ASSERT_GE(blocker, 0);
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    ASSERT_EQ(getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    int taken = ntohs(addr.sin_port);

    // Hold every port of the range that is free, leaving exactly one (the last free one) open.
    std::vector<int> held;
    int lastFree = -1;
    for (std::uint32_t p = PORT_DISCOVERY_RANGE_MIN; p <= PORT_DISCOVERY_RANGE_MAX; ++p)
    {
        const int s = bindUdp(p);
        if (s >= 0)
        {
            held.push_back(s);
            lastFree = static_cast<int>(p);
        }
    }
    if (held.empty())
    {
        GTEST_SKIP() << "the whole discovery range is in use on this machine";
    }

    int sock = -1;
    int port = taken;
    EXPECT_EQ(start_net(sock, port), 3);
    EXPECT_TRUE(logged("startNet() : Couldn't find available network port."));

    close(held.back());
    held.pop_back();
    port = taken;
    ASSERT_EQ(start_net(sock, port), 0);
    EXPECT_EQ(port, lastFree);
    EXPECT_TRUE(logged("trying port " + std::to_string(lastFree)));
    EXPECT_TRUE(logged("connected on port " + std::to_string(lastFree)));
    end_net(sock);

    for (int s : held)
    {
        close(s);
    }
    close(blocker);
}

// Failures scripted per attempt: an errno value, or 0 for success.
std::vector<int> sScript;
int sCalls = 0;
ssize_t scriptedSendTo(int, const void*, size_t size, int, const sockaddr*, socklen_t)
{
    const int err = sCalls < static_cast<int>(sScript.size()) ? sScript[sCalls] : 0;
    ++sCalls;
    if (err)
    {
        errno = err;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

TEST_F(NetTest, SendRetriesBoundedByThreeAttempts)
{
    struct Case
    {
        std::vector<int> script;
        bool sent;
        int attempts;
        int resendLines;
        bool bailed;
    };
    const Case cases[] = {
        {{}, true, 1, 0, false},
        {{EAGAIN, EAGAIN}, true, 3, 2, false},
        {{ECONNREFUSED}, true, 2, 1, false},
        {{EAGAIN, EAGAIN, EAGAIN}, false, 3, 3, true},
        {{EAGAIN, ECONNREFUSED, EAGAIN}, false, 3, 3, true},
        {{EPERM}, false, 1, 0, false},
    };
    zy_sendto_func_t old = zy_net_set_sendto(&scriptedSendTo);
    for (const Case& c : cases)
    {
        clearLog();
        sScript = c.script;
        sCalls = 0;
        EXPECT_EQ(send_packet(3, "abc", 3, htonl(INADDR_LOOPBACK), 13000), c.sent);
        EXPECT_EQ(sCalls, c.attempts);
        EXPECT_EQ(mLog->count("resending (attempt "), c.resendLines);
        EXPECT_EQ(logged("sendPacket() bailed out of send!"), c.bailed);
        if (c.resendLines)
        {
            EXPECT_TRUE(logged("127.0.0.1:13000"));
        }
    }
    EXPECT_TRUE(logged("sendto() failed: "));
    zy_net_set_sendto(old);
}
} // namespace
