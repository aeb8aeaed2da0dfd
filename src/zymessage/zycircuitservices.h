// What the circuits need of the message system that owns them: its clock-independent services
// (verbose flag, counters, sending datagrams and the circuit messages, transfer clean-up).
// The message system implements it; tests give a recording fake.
#pragma once

#include "zyhost.h"

#include <cstddef>
#include <cstdint>

class ZyCircuitServices
{
public:
    virtual ~ZyCircuitServices() = default;

    /// Whether the verbose message log is on.
    virtual bool isVerboseLog() const = 0;
    /// A reliable packet was resent.
    virtual void countResentPacket() = 0;
    /// A reliable packet was given up (expired, or its circuit deleted).
    virtual void countFailedResend() = 0;
    /// A potentially lost incoming packet aged out.
    virtual void countDroppedPacket() = 0;
    /// Sends a datagram through the packet ring; true when sent.
    [[nodiscard]] virtual bool sendDatagram(std::int32_t socket, const std::uint8_t* data, std::int32_t size,
                                            const ZyHost& host) = 0;
    /// Sends "StartPingCheck" (PingID.PingID, PingID.OldestUnacked) to the host, unreliably.
    virtual void sendStartPingCheck(const ZyHost& host, std::uint8_t ping_id, std::uint32_t oldest_unacked) = 0;
    /// Sends one "PacketAck" message with one "Packets" block per id (at most 251), unreliably.
    virtual void sendPacketAck(const ZyHost& host, const std::uint32_t* ids, std::size_t count) = 0;
    /// A circuit to the host is going: its transfer connection goes with it.
    virtual void cleanupTransfers(const ZyHost& host) = 0;
};
