// Sockets over the portable runtime's network calls.
#include "zysocket.h"

#include "zyapr.h"
#include "zyerror.h"

#include <apr_network_io.h>
#include <apr_portable.h>
#include <apr_pools.h>

namespace {

constexpr std::int32_t SOCKET_BUFFER_SIZE = 40000;
constexpr std::int32_t LISTEN_BACKLOG = 10;
constexpr std::int32_t CONNECT_TIMEOUT_US = 1000;

} // namespace

void zy_debug_socket(const char* msg, apr_socket_t* socket)
{
    if (!msg)
        msg = "";
    if (!socket)
    {
        ZY_DEBUGS("Socket") << "Socket -- " << msg << ": no socket." << ZY_ENDL;
        return;
    }
    std::string address;
    apr_sockaddr_t* sa = nullptr;
    if (apr_socket_addr_get(&sa, APR_LOCAL, socket) == APR_SUCCESS && sa)
    {
        char* ip = nullptr;
        if (apr_sockaddr_ip_get(&ip, sa) == APR_SUCCESS && ip)
            address = std::string(ip) + ":" + std::to_string(sa->port);
    }
    apr_os_sock_t fd = -1;
    if (apr_os_sock_get(&fd, socket) == APR_SUCCESS)
        ZY_DEBUGS("Socket") << "Socket -- " << msg << " on fd " << fd << " at " << address << ZY_ENDL;
    else
        ZY_DEBUGS("Socket") << "Socket -- " << msg << " no fd " << " at " << address << ZY_ENDL;
}

ZySocket::ZySocket(apr_socket_t* socket, apr_pool_t* pool) : mSocket(socket), mPool(pool)
{
    zy_debug_socket("Constructing wholely formed socket", mSocket);
}

ZySocket::~ZySocket()
{
    zy_debug_socket("Destroying socket", mSocket);
    if (mSocket)
    {
        apr_socket_close(mSocket);
        mSocket = nullptr;
    }
    if (mPool)
    {
        apr_pool_destroy(mPool);
        mPool = nullptr;
    }
}

ZySocket::ptr_t ZySocket::create(apr_pool_t* pool, EType type, std::uint16_t port, const char* hostname)
{
    apr_pool_t* own_pool = nullptr;
    if (zy_apr_warn_status(apr_pool_create(&own_pool, pool)))
        return nullptr;
    int sock_type = 0;
    int protocol = 0;
    switch (type)
    {
    case SOCKET_TCP:
        sock_type = SOCK_STREAM;
        protocol = APR_PROTO_TCP;
        break;
    case SOCKET_UDP:
        sock_type = SOCK_DGRAM;
        protocol = APR_PROTO_UDP;
        break;
    default:
        apr_pool_destroy(own_pool);
        return nullptr;
    }
    apr_socket_t* socket = nullptr;
    if (zy_apr_warn_status(apr_socket_create(&socket, APR_INET, sock_type, protocol, own_pool)))
    {
        apr_pool_destroy(own_pool);
        return nullptr;
    }
    // From here on the socket and its pool go with the last reference.
    ptr_t result(new ZySocket(socket, own_pool));
    if (port > 0)
    {
        apr_sockaddr_t* sa = nullptr;
        if (zy_apr_warn_status(apr_sockaddr_info_get(&sa, hostname, APR_UNSPEC, port, 0, own_pool)))
            return nullptr;
        zy_apr_warn_status(apr_socket_opt_set(socket, APR_SO_REUSEADDR, 1));
        if (zy_apr_warn_status(apr_socket_bind(socket, sa)))
            return nullptr;
        apr_sockaddr_t* bound = nullptr;
        const std::uint32_t bound_port =
            apr_socket_addr_get(&bound, APR_LOCAL, socket) == APR_SUCCESS && bound ? bound->port : 0;
        ZY_DEBUGS() << "Bound " << ((type == SOCKET_UDP) ? "udp" : "tcp") << " socket to port: " << bound_port
                    << ZY_ENDL;
        if (type == SOCKET_TCP)
        {
            ZY_DEBUGS() << "Setting listen state for socket." << ZY_ENDL;
            if (zy_apr_warn_status(apr_socket_listen(socket, LISTEN_BACKLOG)))
                return nullptr;
        }
    }
    result->mPort = port;
    result->setNonBlocking();
    return result;
}

ZySocket::ptr_t ZySocket::create(apr_socket_t* socket, apr_pool_t* pool)
{
    if (!socket)
        return nullptr;
    ptr_t result(new ZySocket(socket, pool));
    result->mPort = 0;
    result->setNonBlocking();
    return result;
}

bool ZySocket::blockingConnect(const ZyHost& host)
{
    if (!mSocket)
        return false;
    apr_sockaddr_t* sa = nullptr;
    const std::string ip = host.getIPString();
    if (zy_apr_warn_status(apr_sockaddr_info_get(&sa, ip.c_str(), APR_UNSPEC, host.getPort(), 0, mPool)))
        return false;
    setBlocking(CONNECT_TIMEOUT_US);
    zy_debug_socket("Blocking connect", mSocket);
    if (zy_apr_warn_status(apr_socket_connect(mSocket, sa)))
        return false;
    setNonBlocking();
    return true;
}

void ZySocket::setBlocking(std::int32_t timeout_us)
{
    zy_apr_warn_status(apr_socket_timeout_set(mSocket, timeout_us));
    zy_apr_warn_status(apr_socket_opt_set(mSocket, APR_SO_NONBLOCK, 0));
    zy_apr_warn_status(apr_socket_opt_set(mSocket, APR_SO_SNDBUF, SOCKET_BUFFER_SIZE));
    zy_apr_warn_status(apr_socket_opt_set(mSocket, APR_SO_RCVBUF, SOCKET_BUFFER_SIZE));
}

void ZySocket::setNonBlocking()
{
    zy_apr_warn_status(apr_socket_timeout_set(mSocket, 0));
    zy_apr_warn_status(apr_socket_opt_set(mSocket, APR_SO_NONBLOCK, 1));
    zy_apr_warn_status(apr_socket_opt_set(mSocket, APR_SO_SNDBUF, SOCKET_BUFFER_SIZE));
    zy_apr_warn_status(apr_socket_opt_set(mSocket, APR_SO_RCVBUF, SOCKET_BUFFER_SIZE));
}
