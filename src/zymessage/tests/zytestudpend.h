// A UDP socket of the test's own on 127.0.0.1, playing the far end of the wire (a peer or a
// relay) for tests that drive the circuit and packet code over real sockets.
#pragma once

#include "zyhost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class ZyTestUdpEnd
{
public:
    using Bytes = std::vector<std::uint8_t>;

    ZyTestUdpEnd()
    {
        mFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        socklen_t len = sizeof(addr);
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);
    }
    ~ZyTestUdpEnd() { ::close(mFd); }
    ZyTestUdpEnd(const ZyTestUdpEnd&) = delete;
    ZyTestUdpEnd& operator=(const ZyTestUdpEnd&) = delete;

    ZyHost host() const { return ZyHost("127.0.0.1", mPort); }

    /// To a port on 127.0.0.1.
    void send(const Bytes& d, std::uint32_t port) { sendTo(d, htonl(INADDR_LOOPBACK), port); }
    void send(const Bytes& d, const ZyHost& to) { sendTo(d, to.getAddress(), to.getPort()); }

    /// The next datagram, or an empty one when none comes within the timeout.
    Bytes receive(int timeout_ms = 3000)
    {
        pollfd pfd{mFd, POLLIN, 0};
        if (::poll(&pfd, 1, timeout_ms) != 1)
        {
            return {};
        }
        Bytes d(9000);
        ssize_t got = ::recv(mFd, d.data(), d.size(), 0);
        d.resize(got > 0 ? std::size_t(got) : 0);
        return d;
    }

private:
    // `address` in network order.
    void sendTo(const Bytes& d, std::uint32_t address, std::uint32_t port)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = address;
        addr.sin_port = htons(std::uint16_t(port));
        ASSERT_EQ(::sendto(mFd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)),
                  ssize_t(d.size()));
    }

    int mFd = -1;
    std::uint16_t mPort = 0;
};
