// A TCP or UDP socket on the portable runtime with an APR sub-pool of its own: optionally
// bound to a local port (a bound TCP socket also listens), non-blocking unless a caller switches
// it to blocking for a while, with a blocking connect to a host. Shared by reference; the last
// reference closes the socket and destroys its pool.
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
        SOCKET_TCP = 0,
        SOCKET_UDP = 1
    };

    /// pool: parent pool (null: a top-level pool). A port of 0 leaves the socket unbound;
    /// otherwise it binds to `hostname` (null: any address). Empty when anything fails.
    static ptr_t create(apr_pool_t* pool, EType type, std::uint16_t port = 0, const char* hostname = nullptr);
    /// Takes ownership of an existing socket (such as one just accepted) and its pool. Empty
    /// when no socket is given.
    static ptr_t create(apr_socket_t* socket, apr_pool_t* pool);
    ~ZySocket();
    ZySocket(const ZySocket&) = delete;
    ZySocket& operator=(const ZySocket&) = delete;

    /// Connects in blocking mode with a 1 ms timeout, then returns to non-blocking mode. A
    /// failed connect leaves the socket blocking.
    [[nodiscard]] bool blockingConnect(const ZyHost& host);
    /// Blocking mode with a timeout in microseconds.
    void setBlocking(std::int32_t timeout_us);
    void setNonBlocking();

    apr_socket_t* getSocket() const { return mSocket; }
    /// The port asked for at creation (0 for none or a wrapped socket).
    std::uint16_t getPort() const { return mPort; }

private:
    ZySocket(apr_socket_t* socket, apr_pool_t* pool);

    apr_socket_t* mSocket;
    apr_pool_t* mPool;
    std::uint16_t mPort = 65535;
};

/// One DEBUG line with tag "Socket" naming the socket's descriptor and address.
void zy_debug_socket(const char* msg, apr_socket_t* socket);
