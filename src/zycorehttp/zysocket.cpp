// Sockets over the portable runtime's network calls.
#include "zysocket.h"

#include "zyapr.h"
#include "zyerror.h"

#include <apr_network_io.h>
#include <apr_pools.h>

ZySocket::ZySocket(apr_socket_t* socket, apr_pool_t* pool) : mSocket(socket), mPool(pool) {}

ZySocket::~ZySocket()
{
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
    if (apr_pool_create(&own_pool, pool ? pool : gAPRPoolp) != APR_SUCCESS)
    {
        ZY_WARNS("Socket") << "Could not create a pool for a socket" << ZY_ENDL;
        return nullptr;
    }
    apr_socket_t* socket = nullptr;
    const int sock_type = (type == DATAGRAM_UDP) ? SOCK_DGRAM : SOCK_STREAM;
    const int protocol = (type == DATAGRAM_UDP) ? APR_PROTO_UDP : APR_PROTO_TCP;
    apr_status_t status = apr_socket_create(&socket, APR_INET, sock_type, protocol, own_pool);
    if (zy_apr_warn_status(status))
    {
        apr_pool_destroy(own_pool);
        return nullptr;
    }
    ptr_t result(new ZySocket(socket, own_pool));
    if (port > 0)
    {
        apr_sockaddr_t* sa = nullptr;
        status = apr_sockaddr_info_get(&sa, hostname, APR_UNSPEC, port, 0, own_pool);
        if (zy_apr_warn_status(status))
        {
            return nullptr;
        }
        apr_socket_opt_set(socket, APR_SO_REUSEADDR, 1);
        status = apr_socket_bind(socket, sa);
        if (zy_apr_warn_status(status))
        {
            return nullptr;
        }
        apr_sockaddr_t* bound = nullptr;
        if (apr_socket_addr_get(&bound, APR_LOCAL, socket) == APR_SUCCESS)
        {
            result->mPort = bound->port;
        }
    }
    result->setNonBlocking();
    return result;
}

bool ZySocket::blockingConnect(const ZyHost& host)
{
    apr_sockaddr_t* sa = nullptr;
    const std::string ip = host.getIPString();
    if (zy_apr_warn_status(apr_sockaddr_info_get(&sa, ip.c_str(), APR_UNSPEC, host.getPort(), 0, mPool)))
    {
        return false;
    }
    setBlocking(1000);
    const bool connected = !zy_apr_warn_status(apr_socket_connect(mSocket, sa));
    setNonBlocking();
    return connected;
}

void ZySocket::setBlocking(std::int32_t timeout_us)
{
    apr_socket_opt_set(mSocket, APR_SO_NONBLOCK, 0);
    apr_socket_timeout_set(mSocket, timeout_us);
}

void ZySocket::setNonBlocking()
{
    apr_socket_timeout_set(mSocket, 0);
    apr_socket_opt_set(mSocket, APR_SO_NONBLOCK, 1);
}
