// BSD-socket layer under the packet ring. Process-wide state: one message-system socket at a time.
#include "net.h"

#include "zyerror.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
sockaddr_in stDstAddr;
sockaddr_in stSrcAddr;
sockaddr_in stLclAddr;

zy_sendto_func_t sSendTo = &::sendto;

int bindLocal(int sock, std::uint32_t port)
{
    stLclAddr.sin_port = htons(static_cast<std::uint16_t>(port));
    return bind(sock, reinterpret_cast<const sockaddr*>(&stLclAddr), sizeof(stLclAddr));
}
} // namespace

zy_sendto_func_t zy_net_set_sendto(zy_sendto_func_t func)
{
    zy_sendto_func_t old = sSendTo;
    sSendTo = func ? func : &::sendto;
    return old;
}

int start_net(int& socket_out, int& nPort)
{
    const int hSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (hSocket < 0)
    {
        ZY_WARNS() << "socket() failed" << ZY_ENDL;
        return 1;
    }

    memset(&stLclAddr, 0, sizeof(stLclAddr));
    stLclAddr.sin_family = AF_INET;
    stLclAddr.sin_addr.s_addr = htonl(INADDR_ANY);

    if (nPort == 0)
    {
        ZY_INFOS() << "attempting to connect on OS assigned port" << ZY_ENDL;
        const int result = bindLocal(hSocket, 0);
        if (result)
        {
            ZY_WARNS() << "Failed to bind on an OS assigned port error: " << result << ZY_ENDL;
        }
        else
        {
            sockaddr_in socket_address{};
            socklen_t socket_address_size = sizeof(socket_address);
            const int got = getsockname(hSocket, reinterpret_cast<sockaddr*>(&socket_address), &socket_address_size);
            ZY_INFOS() << "Get socket returned: " << got << " length " << socket_address_size << ZY_ENDL;
            nPort = ntohs(socket_address.sin_port);
            ZY_INFOS() << "Assigned port: " << nPort << ZY_ENDL;
        }
    }
    else
    {
        ZY_INFOS() << "attempting to connect on port " << nPort << ZY_ENDL;
        int result = bindLocal(hSocket, static_cast<std::uint32_t>(nPort));
        if (result)
        {
            if (errno != EADDRINUSE)
            {
                char text[256];
                snprintf(text, sizeof(text), "bind() port: %d failed, Err: %s\n", nPort, strerror(errno));
                ZY_WARNS() << text << ZY_ENDL;
                close(hSocket);
                return 4;
            }
            std::uint32_t attempt = PORT_DISCOVERY_RANGE_MIN;
            for (; attempt <= PORT_DISCOVERY_RANGE_MAX; ++attempt)
            {
                ZY_INFOS() << "trying port " << attempt << ZY_ENDL;
                result = bindLocal(hSocket, attempt);
                if (!result || errno != EADDRINUSE)
                {
                    break;
                }
            }
            if (result)
            {
                ZY_WARNS() << "startNet() : Couldn't find available network port." << ZY_ENDL;
                close(hSocket);
                return 3;
            }
            nPort = static_cast<int>(attempt);
        }
        ZY_INFOS() << "connected on port " << nPort << ZY_ENDL;
    }

    const int flags = fcntl(hSocket, F_GETFL, 0);
    fcntl(hSocket, F_SETFL, flags | O_NONBLOCK);

    int buff_size = RECEIVE_BUFFER_SIZE;
    if (setsockopt(hSocket, SOL_SOCKET, SO_RCVBUF, &buff_size, sizeof(buff_size)))
    {
        ZY_INFOS() << "Can't set receive size!" << ZY_ENDL;
    }
    buff_size = SEND_BUFFER_SIZE;
    if (setsockopt(hSocket, SOL_SOCKET, SO_SNDBUF, &buff_size, sizeof(buff_size)))
    {
        ZY_INFOS() << "Can't set send size!" << ZY_ENDL;
    }
    int rec_size = 0;
    int snd_size = 0;
    socklen_t buff_size_size = sizeof(rec_size);
    getsockopt(hSocket, SOL_SOCKET, SO_RCVBUF, &rec_size, &buff_size_size);
    buff_size_size = sizeof(snd_size);
    getsockopt(hSocket, SOL_SOCKET, SO_SNDBUF, &snd_size, &buff_size_size);
    ZY_INFOS() << "startNet - receive buffer size : " << rec_size << ZY_ENDL;
    ZY_INFOS() << "startNet - send buffer size    : " << snd_size << ZY_ENDL;

    memset(&stDstAddr, 0, sizeof(stDstAddr));
    stDstAddr.sin_family = AF_INET;
    stDstAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    stDstAddr.sin_port = htons(static_cast<std::uint16_t>(nPort));

    socket_out = hSocket;
    return 0;
}

void end_net(int& socket)
{
    if (socket >= 0)
    {
        close(socket);
    }
}

int receive_packet(int hSocket, char* receiveBuffer)
{
    socklen_t addr_size = sizeof(stSrcAddr);
    const ssize_t nRet = recvfrom(hSocket, receiveBuffer, NET_BUFFER_SIZE, 0,
                                  reinterpret_cast<sockaddr*>(&stSrcAddr), &addr_size);
    return nRet < 0 ? 0 : static_cast<int>(nRet);
}

int receive_packets(int hSocket, char* const* buffers, std::int32_t* sizes, ZyHost* senders, int count)
{
    count = std::min(count, NET_RECEIVE_BATCH);
    if (count <= 0)
    {
        return 0;
    }
    mmsghdr headers[NET_RECEIVE_BATCH];
    iovec vectors[NET_RECEIVE_BATCH];
    sockaddr_in sources[NET_RECEIVE_BATCH];
    for (int i = 0; i < count; ++i)
    {
        vectors[i].iov_base = buffers[i];
        vectors[i].iov_len = NET_BUFFER_SIZE;
        headers[i] = mmsghdr{};
        headers[i].msg_hdr.msg_name = &sources[i];
        headers[i].msg_hdr.msg_namelen = sizeof(sources[i]);
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int got = recvmmsg(hSocket, headers, static_cast<unsigned int>(count), MSG_DONTWAIT, nullptr);
    if (got <= 0)
    {
        return 0;
    }
    for (int i = 0; i < got; ++i)
    {
        // A datagram larger than the buffer arrives cut to it, as with a single read.
        sizes[i] = static_cast<std::int32_t>(std::min<unsigned int>(headers[i].msg_len, NET_BUFFER_SIZE));
        senders[i] = ZyHost(sources[i].sin_addr.s_addr, ntohs(sources[i].sin_port));
    }
    stSrcAddr = sources[got - 1];
    return got;
}

bool send_packet(int hSocket, const char* sendBuffer, int size, std::uint32_t recipient, std::uint32_t nPort)
{
    stDstAddr.sin_family = AF_INET;
    stDstAddr.sin_addr.s_addr = recipient;
    stDstAddr.sin_port = htons(static_cast<std::uint16_t>(nPort));

    for (int send_attempts = 1; send_attempts <= SEND_PACKET_ATTEMPTS; ++send_attempts)
    {
        const ssize_t nRet = sSendTo(hSocket, sendBuffer, static_cast<size_t>(size), 0,
                                     reinterpret_cast<const sockaddr*>(&stDstAddr), sizeof(stDstAddr));
        if (nRet >= 0)
        {
            return true;
        }
        const int err = errno;
        const std::string destination = std::string(u32_to_ip_string(recipient)) + ":" + std::to_string(nPort);
        if (err == EAGAIN)
        {
            ZY_INFOS() << "sendto() reported buffer full, resending (attempt " << send_attempts << ")" << ZY_ENDL;
            ZY_INFOS() << destination << ZY_ENDL;
        }
        else if (err == ECONNREFUSED)
        {
            ZY_INFOS() << "sendto() reported connection refused, resending (attempt " << send_attempts << ")"
                       << ZY_ENDL;
            ZY_INFOS() << destination << ZY_ENDL;
        }
        else
        {
            ZY_INFOS() << "sendto() failed: " << err << ", " << strerror(err) << ZY_ENDL;
            ZY_INFOS() << destination << ZY_ENDL;
            return false;
        }
    }
    ZY_INFOS() << "sendPacket() bailed out of send!" << ZY_ENDL;
    return false;
}

ZyHost get_sender()
{
    return ZyHost(stSrcAddr.sin_addr.s_addr, ntohs(stSrcAddr.sin_port));
}

ZyHost get_receiving_interface()
{
    return ZyHost();
}
