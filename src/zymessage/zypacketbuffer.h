// One slot of the packet ring: a received datagram with its sender and receiving interface.
#pragma once

#include "zyhost.h"

#include <cstdint>

constexpr std::int32_t ZY_PACKET_BUFFER_SIZE = 8192;

class ZyPacketBuffer
{
public:
    /// bytes may be null; a size above 8192 is a fatal error.
    ZyPacketBuffer(const ZyHost& host, const char* bytes, std::int32_t size);
    ZyPacketBuffer(const ZyPacketBuffer&) = delete;
    ZyPacketBuffer& operator=(const ZyPacketBuffer&) = delete;

    /// Reads the next datagram waiting on the socket into the slot; the size is 0 when none.
    void init(int socket);
    /// Copies a datagram in (a size above 8192 is a fatal error).
    void init(const char* bytes, std::int32_t size, const ZyHost& host);

    /// Where a datagram is read straight into the slot (NET_BUFFER_SIZE bytes); setReceived then
    /// records what arrived.
    char* getReceiveBuffer() { return mData; }
    /// Records a datagram read into getReceiveBuffer(): its size (0..8192) and sender.
    void setReceived(std::int32_t size, const ZyHost& host);

    const char* getData() const { return mData; }
    std::int32_t getSize() const { return mSize; }
    const ZyHost& getHost() const { return mHost; }
    const ZyHost& getReceivingInterface() const { return mReceivingIF; }

private:
    char mData[ZY_PACKET_BUFFER_SIZE];
    std::int32_t mSize = 0;
    ZyHost mHost;
    ZyHost mReceivingIF;
};
