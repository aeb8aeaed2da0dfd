// Sockets: creation with and without a port, refused types and addresses, wrapping an accepted
// socket, blocking connects and the modes they leave behind.
#include "zysocket.h"

#include "zyapr.h"
#include "zyfreeport.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <apr_network_io.h>
#include <apr_portable.h>
#include <apr_pools.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int nativeFd(const ZySocket::ptr_t& socket)
{
    apr_os_sock_t fd = -1;
    EXPECT_EQ(apr_os_sock_get(&fd, socket->getSocket()), APR_SUCCESS);
    return fd;
}

bool fdNonBlocking(const ZySocket::ptr_t& socket)
{
    return (::fcntl(nativeFd(socket), F_GETFL) & O_NONBLOCK) != 0;
}

bool listening(const ZySocket::ptr_t& socket)
{
    int value = 0;
    socklen_t len = sizeof(value);
    ::getsockopt(nativeFd(socket), SOL_SOCKET, SO_ACCEPTCONN, &value, &len);
    return value != 0;
}

int sockType(const ZySocket::ptr_t& socket)
{
    int value = 0;
    socklen_t len = sizeof(value);
    ::getsockopt(nativeFd(socket), SOL_SOCKET, SO_TYPE, &value, &len);
    return value;
}

class ZySocketTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        zy_init_apr();
    }
};

} // namespace

TEST_F(ZySocketTest, CreateBindsListensAndRefuses)
{
    struct Case
    {
        const char* what;
        int type;
        bool withPort;
        const char* hostname;
        bool made;
        bool listens;
        int sockType;
    };
    const Case cases[] = {
        {"tcp without port", ZySocket::SOCKET_TCP, false, nullptr, true, false, SOCK_STREAM},
        {"udp without port", ZySocket::SOCKET_UDP, false, nullptr, true, false, SOCK_DGRAM},
        {"tcp bound", ZySocket::SOCKET_TCP, true, "127.0.0.1", true, true, SOCK_STREAM},
        {"udp bound", ZySocket::SOCKET_UDP, true, nullptr, true, false, SOCK_DGRAM},
        {"unknown type", 2, false, nullptr, false, false, 0},
        {"address not on this machine", ZySocket::SOCKET_UDP, true, "192.0.2.1", false, false, 0},
        {"unresolvable host", ZySocket::SOCKET_TCP, true, "no such host.invalid", false, false, 0},
    };
    for (const Case& c : cases)
    {
        const std::uint16_t port = c.withPort ? zyFreePort(c.sockType == SOCK_DGRAM ? SOCK_DGRAM : SOCK_STREAM) : 0;
        ZySocket::ptr_t socket = ZySocket::create(nullptr, ZySocket::EType(c.type), port, c.hostname);
        ASSERT_EQ(bool(socket), c.made) << c.what;
        if (!socket)
            continue;
        EXPECT_EQ(socket->getPort(), port) << c.what;
        EXPECT_EQ(listening(socket), c.listens) << c.what;
        EXPECT_EQ(sockType(socket), c.sockType) << c.what;
        EXPECT_TRUE(fdNonBlocking(socket)) << c.what;
        EXPECT_EQ(socket.use_count(), 1);
    }
}

TEST_F(ZySocketTest, WrapsAnExistingSocketWithPortZero)
{
    EXPECT_EQ(ZySocket::create(static_cast<apr_socket_t*>(nullptr), nullptr), nullptr);

    apr_pool_t* pool = nullptr;
    ASSERT_EQ(apr_pool_create(&pool, nullptr), APR_SUCCESS);
    apr_socket_t* raw = nullptr;
    ASSERT_EQ(apr_socket_create(&raw, APR_INET, SOCK_STREAM, APR_PROTO_TCP, pool), APR_SUCCESS);
    ZySocket::ptr_t socket = ZySocket::create(raw, pool);
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->getPort(), 0);
    EXPECT_TRUE(fdNonBlocking(socket));
    // The socket owns the pool now: releasing it destroys both (the sanitizer sees a leak or a
    // double free otherwise).
}

TEST_F(ZySocketTest, BlockingConnectReachesAListenerAndReturnsToNonBlocking)
{
    ZyError::setTagLevel("Socket", ZyError::LEVEL_DEBUG);
    const std::uint16_t port = zyFreePort();
    ZySocket::ptr_t server = ZySocket::create(nullptr, ZySocket::SOCKET_TCP, port, "127.0.0.1");
    ASSERT_TRUE(server);
    ZySocket::ptr_t client = ZySocket::create(nullptr, ZySocket::SOCKET_TCP);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->blockingConnect(ZyHost("127.0.0.1", port)));
    EXPECT_TRUE(fdNonBlocking(client));
    EXPECT_TRUE(logged("Socket -- Blocking connect on fd "));

    // The listener hands the connection over to a socket of its own.
    apr_pool_t* pool = nullptr;
    ASSERT_EQ(apr_pool_create(&pool, nullptr), APR_SUCCESS);
    apr_socket_t* accepted = nullptr;
    server->setBlocking(1000000);
    ASSERT_EQ(apr_socket_accept(&accepted, server->getSocket(), pool), APR_SUCCESS);
    ZySocket::ptr_t peer = ZySocket::create(accepted, pool);
    apr_size_t len = 3;
    ASSERT_EQ(apr_socket_send(peer->getSocket(), "abc", &len), APR_SUCCESS);
    EXPECT_EQ(len, 3u);
}

TEST_F(ZySocketTest, BlockingConnectFailures)
{
    ZySocket::ptr_t client = ZySocket::create(nullptr, ZySocket::SOCKET_TCP);
    ASSERT_TRUE(client);
    EXPECT_TRUE(fdNonBlocking(client));
    // Nobody listens: refused, and the socket is left in blocking mode.
    EXPECT_FALSE(client->blockingConnect(ZyHost("127.0.0.1", zyFreePort())));
    EXPECT_FALSE(fdNonBlocking(client));
    EXPECT_TRUE(logged("APR: "));
}

TEST_F(ZySocketTest, DebugLineNamesTheSocket)
{
    ZyError::setTagLevel("Socket", ZyError::LEVEL_DEBUG);
    zy_debug_socket(nullptr, nullptr);
    EXPECT_TRUE(logged("Socket -- : no socket."));
    ZySocket::ptr_t socket = ZySocket::create(nullptr, ZySocket::SOCKET_UDP);
    const int fd = nativeFd(socket);
    zy_debug_socket("hello", socket->getSocket());
    EXPECT_TRUE(logged("Socket -- hello on fd " + std::to_string(fd) + " at "));
    socket.reset();
    EXPECT_TRUE(logged("Socket -- Destroying socket on fd " + std::to_string(fd)));
}
