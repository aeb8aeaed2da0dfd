// The packet ring between the message system's UDP socket and the rest of the message system:
// a growing buffer of received datagrams, simulated loss, SOCKS 5 relaying and traffic counters.
#pragma once

#include "zyhost.h"
#include "zypacketbuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr std::int32_t ZY_PACKET_RING_INITIAL_SIZE = 256;
constexpr std::int32_t ZY_PACKET_RING_GROWTH = 256;
constexpr std::int32_t ZY_PACKET_RING_MAX_SIZE = 1024;
constexpr std::int32_t SOCKS_HEADER_SIZE = 10;

class ZyPacketRing
{
public:
    ZyPacketRing();
    ZyPacketRing(const ZyPacketRing&) = delete;
    ZyPacketRing& operator=(const ZyPacketRing&) = delete;

    /// Copies the next datagram (buffered ones first) into datap, which holds at least 8192
    /// bytes; returns its size, 0 for none or dropped. With nothing buffered it reads what waits
    /// on the socket in one batch into the ring and hands the first one out.
    std::int32_t receivePacket(int socket, char* datap);
    /// Sends a datagram (through the relay when one is in use); true when sent.
    [[nodiscard]] bool sendPacket(int h_socket, const char* send_buffer, std::int32_t buf_size, const ZyHost& host);
    /// Buffers every datagram waiting on the socket; returns the number buffered.
    std::int32_t drainSocket(int socket);

    void dropPackets(std::uint32_t num_to_drop) { mPacketsToDrop += static_cast<std::int32_t>(num_to_drop); }
    void setDropPercentage(float percent_to_drop) { mDropPercentage = percent_to_drop; }
    /// Buffered datagrams per 256; above 1 once the ring has grown.
    float getBufferLoadRate() const;
    void dumpPacketRingStats();

    ZyHost getLastSender() const { return mLastSender; }
    ZyHost getLastReceivingInterface() const { return mLastReceivingIF; }

    std::int32_t getRingSize() const { return static_cast<std::int32_t>(mPacketRing.size()); }
    std::int32_t getNumBufferedPackets() const { return mNumBufferedPackets; }
    std::int32_t getNumBufferedBytes() const { return mNumBufferedBytes; }
    std::int32_t getNumDroppedPackets() const { return mNumDroppedPackets; }
    std::int32_t getNumDroppedPacketsTotal() const { return mNumDroppedPacketsTotal; }
    std::int32_t getActualInBytes() const { return mActualBytesIn; }
    std::int32_t getActualOutBytes() const { return mActualBytesOut; }

private:
    std::int32_t receiveOrDropPacket(int socket, char* datap, bool drop);
    std::int32_t receiveOrDropBufferedPacket(char* datap, bool drop);
    /// Size buffered, 0 when nothing (or a too-short relayed datagram) was read, -1 when a
    /// datagram was read and refused (a relayed one not from the relay).
    std::int32_t bufferInboundPacket(int socket);
    /// Reads the waiting datagrams that fit the ring's free slots (up to its end, without
    /// growing it) with one system call; empty ones are read and left out. Direct receive only.
    /// Returns the number read, 0 when none waited.
    std::int32_t bufferInboundBatch(int socket);
    bool expandRing();
    bool sendPacketImpl(int h_socket, const char* send_buffer, std::int32_t buf_size, const ZyHost& host);
    /// Reads one relayed datagram into buffer and checks where it came from: its full size, 0
    /// for none, -1 when it did not come from the relay (logged and dropped).
    std::int32_t receiveFromRelay(int socket, char* buffer);

    std::vector<std::unique_ptr<ZyPacketBuffer>> mPacketRing;
    std::int16_t mHeadIndex = 0;
    std::int16_t mNumBufferedPackets = 0;
    std::int32_t mNumDroppedPackets = 0;
    std::int32_t mNumDroppedPacketsTotal = 0;
    std::int32_t mNumBufferedBytes = 0;
    std::int32_t mActualBytesIn = 0;
    std::int32_t mActualBytesOut = 0;
    float mDropPercentage = 0.0f;
    std::int32_t mPacketsToDrop = 0;
    ZyHost mLastSender;
    ZyHost mLastReceivingIF;
};
