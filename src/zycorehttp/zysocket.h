// A TCP or UDP socket on the portable runtime, with its own pool; used for the proxy's
// control connection.
#pragma once

#include "zyhost.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct apr_pool_t apr_pool_t;
typedef struct apr_socket_t apr_socket_t;

class ZySocket
{
public:
    typedef std::shared_ptr<ZySocket> ptr_t;
    enum EType
    {
        STREAM_TCP = 0,
        DATAGRAM_UDP = 1
    };

    /// pool: parent pool (null: the root pool). port 0 leaves the socket unbound, and then
    /// hostname is not used. Null when the socket cannot be created.
    static ptr_t create(apr_pool_t* pool, EType type, std::uint16_t port = 0, const char* hostname = "0.0.0.0");
    ~ZySocket();
    ZySocket(const ZySocket&) = delete;
    ZySocket& operator=(const ZySocket&) = delete;

    /// Connects in blocking mode with a 1 ms timeout, then returns to non-blocking mode.
    [[nodiscard]] bool blockingConnect(const ZyHost& host);
    /// Blocking mode with a timeout in microseconds.
    void setBlocking(std::int32_t timeout_us);
    void setNonBlocking();

    apr_socket_t* getSocket() const { return mSocket; }
    std::uint16_t getPort() const { return mPort; }

private:
    ZySocket(apr_socket_t* socket, apr_pool_t* pool);

    apr_socket_t* mSocket;
    apr_pool_t* mPool;
    std::uint16_t mPort = 0;
};
