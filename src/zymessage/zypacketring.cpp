// The packet ring: buffering of received datagrams, simulated loss, SOCKS 5 relaying and the
// traffic counters.
#include "zypacketring.h"

#include "net.h"
#include "zyerror.h"
#include "zyproxy.h"
#include "zyrand.h"

#include <algorithm>
#include <cstring>

namespace
{
// Datagrams refused in one drain before it stops, so a flood cannot keep it going forever.
constexpr int kMaxRefusedPerDrain = ZY_PACKET_RING_MAX_SIZE;

// The sender that the relay's header names: address in network order, port big-endian.
ZyHost relayed_sender(const char* header)
{
    std::uint32_t address = 0;
    std::memcpy(&address, header + 4, sizeof(address));
    std::uint32_t port = (std::uint32_t(std::uint8_t(header[8])) << 8) | std::uint8_t(header[9]);
    return ZyHost(address, port);
}

bool same_host(const ZyHost& a, const ZyHost& b)
{
    return a.getAddress() == b.getAddress() && a.getPort() == b.getPort();
}
} // namespace

ZyPacketRing::ZyPacketRing()
{
    mPacketRing.reserve(ZY_PACKET_RING_INITIAL_SIZE);
    for (std::int32_t i = 0; i < ZY_PACKET_RING_INITIAL_SIZE; ++i)
    {
        mPacketRing.push_back(std::make_unique<ZyPacketBuffer>(ZyHost(), nullptr, 0));
    }
}

std::int32_t ZyPacketRing::receivePacket(int socket, char* datap)
{
    bool drop = false;
    if (mDropPercentage > 0.0f && zy_frand(100.0f) < mDropPercentage)
    {
        drop = true;
    }
    else if (mPacketsToDrop > 0)
    {
        --mPacketsToDrop;
        drop = true;
    }
    if (mNumBufferedPackets > 0)
    {
        return receiveOrDropBufferedPacket(datap, drop);
    }
    if (ZyProxy::sUDPProxyEnabled)
    {
        // Relayed datagrams come one at a time: a bare relay header must end a drain with what
        // follows it still waiting on the socket.
        return receiveOrDropPacket(socket, datap, drop);
    }
    // One system call for all that waits rather than one per datagram.
    (void)bufferInboundBatch(socket);
    if (mNumBufferedPackets > 0)
    {
        return receiveOrDropBufferedPacket(datap, drop);
    }
    return 0;
}

std::int32_t ZyPacketRing::receiveOrDropBufferedPacket(char* datap, bool drop)
{
    std::int32_t ring_size = getRingSize();
    std::int32_t oldest = (mHeadIndex - mNumBufferedPackets + ring_size) % ring_size;
    ZyPacketBuffer& slot = *mPacketRing[static_cast<std::size_t>(oldest)];
    mLastSender = slot.getHost();
    mLastReceivingIF = slot.getReceivingInterface();
    --mNumBufferedPackets;
    mNumBufferedBytes -= slot.getSize();
    if (drop)
    {
        return 0;
    }
    std::memcpy(datap, slot.getData(), static_cast<std::size_t>(slot.getSize()));
    return slot.getSize();
}

std::int32_t ZyPacketRing::receiveFromRelay(int socket, char* buffer)
{
    std::int32_t size = receive_packet(socket, buffer);
    if (size <= 0)
    {
        return 0;
    }
    mActualBytesIn += size;
    // The relay header names the original sender; only the relay itself may say so, or anyone
    // could pose as any sender by writing a header.
    ZyHost relay = ZyProxy::getInstance()->getUDPProxy();
    ZyHost from = get_sender();
    if (!same_host(from, relay))
    {
        ZY_WARNS("Messaging") << "Dropping a datagram from " << from << " that did not come through the SOCKS 5 relay "
                              << relay << ZY_ENDL;
        return -1;
    }
    return size;
}

std::int32_t ZyPacketRing::receiveOrDropPacket(int socket, char* datap, bool drop)
{
    if (!ZyProxy::sUDPProxyEnabled)
    {
        std::int32_t size = receive_packet(socket, datap);
        if (size <= 0)
        {
            return 0;
        }
        mActualBytesIn += size;
        if (drop)
        {
            return 0;
        }
        mLastSender = get_sender();
        mLastReceivingIF = get_receiving_interface();
        return size;
    }

    char buffer[ZY_PACKET_BUFFER_SIZE];
    std::int32_t size = receiveFromRelay(socket, buffer);
    if (size <= SOCKS_HEADER_SIZE || drop)
    {
        return 0;
    }
    std::memcpy(datap, buffer + SOCKS_HEADER_SIZE, static_cast<std::size_t>(size - SOCKS_HEADER_SIZE));
    mLastSender = relayed_sender(buffer);
    mLastReceivingIF = get_receiving_interface();
    return size - SOCKS_HEADER_SIZE;
}

std::int32_t ZyPacketRing::bufferInboundPacket(int socket)
{
    if (mNumBufferedPackets == getRingSize() && mNumBufferedPackets <= ZY_PACKET_RING_MAX_SIZE - 1)
    {
        expandRing();
    }
    ZyPacketBuffer& slot = *mPacketRing[static_cast<std::size_t>(mHeadIndex)];
    std::int32_t old_size = slot.getSize();
    bool overwriting = mNumBufferedPackets == getRingSize();
    std::int32_t size = 0;

    if (!ZyProxy::sUDPProxyEnabled && !overwriting)
    {
        slot.init(socket);
        size = slot.getSize();
        if (size == 0)
        {
            return 0;
        }
        mActualBytesIn += size;
    }
    else
    {
        // Into a scratch buffer first: through the relay the header must come off, and in a
        // full ring the slot still holds the oldest datagram until a new one has really come.
        char buffer[ZY_PACKET_BUFFER_SIZE];
        if (!ZyProxy::sUDPProxyEnabled)
        {
            size = receive_packet(socket, buffer);
            if (size <= 0)
            {
                return 0;
            }
            mActualBytesIn += size;
            slot.init(buffer, size, get_sender());
        }
        else
        {
            size = receiveFromRelay(socket, buffer);
            if (size <= 0)
            {
                return size;
            }
            if (size <= SOCKS_HEADER_SIZE)
            {
                return 0;
            }
            size -= SOCKS_HEADER_SIZE;
            slot.init(buffer + SOCKS_HEADER_SIZE, size, relayed_sender(buffer));
        }
    }

    mHeadIndex = static_cast<std::int16_t>((mHeadIndex + 1) % getRingSize());
    if (mNumBufferedPackets <= ZY_PACKET_RING_MAX_SIZE - 1)
    {
        ++mNumBufferedPackets;
        mNumBufferedBytes += size;
    }
    else
    {
        // A full ring at its largest: the new datagram took the oldest one's place.
        mNumBufferedBytes += size - old_size;
    }
    return size;
}

std::int32_t ZyPacketRing::bufferInboundBatch(int socket)
{
    const std::int32_t ring_size = getRingSize();
    const std::int32_t room =
        std::min({ring_size - mNumBufferedPackets, ring_size - std::int32_t(mHeadIndex), std::int32_t(NET_RECEIVE_BATCH)});
    if (room <= 0)
    {
        return 0;
    }
    char* buffers[NET_RECEIVE_BATCH];
    std::int32_t sizes[NET_RECEIVE_BATCH];
    ZyHost senders[NET_RECEIVE_BATCH];
    for (std::int32_t i = 0; i < room; ++i)
    {
        buffers[i] = mPacketRing[static_cast<std::size_t>(mHeadIndex + i)]->getReceiveBuffer();
    }
    const int got = receive_packets(socket, buffers, sizes, senders, room);
    std::int32_t kept = 0;
    for (int i = 0; i < got; ++i)
    {
        mActualBytesIn += sizes[i];
        if (sizes[i] <= 0)
        {
            continue;
        }
        // Close the gap an empty datagram left, keeping arrival order.
        if (kept != i)
        {
            std::swap(mPacketRing[static_cast<std::size_t>(mHeadIndex + kept)],
                      mPacketRing[static_cast<std::size_t>(mHeadIndex + i)]);
        }
        mPacketRing[static_cast<std::size_t>(mHeadIndex + kept)]->setReceived(sizes[i], senders[i]);
        mNumBufferedBytes += sizes[i];
        ++kept;
    }
    mHeadIndex = static_cast<std::int16_t>((mHeadIndex + kept) % ring_size);
    mNumBufferedPackets = static_cast<std::int16_t>(mNumBufferedPackets + kept);
    return got;
}

bool ZyPacketRing::expandRing()
{
    std::int32_t size = getRingSize();
    if (size >= ZY_PACKET_RING_MAX_SIZE)
    {
        return false;
    }
    std::int32_t new_size = std::min(size, ZY_PACKET_RING_MAX_SIZE - ZY_PACKET_RING_GROWTH) + ZY_PACKET_RING_GROWTH;
    std::vector<std::unique_ptr<ZyPacketBuffer>> ring;
    ring.reserve(static_cast<std::size_t>(new_size));
    for (std::int32_t i = 0; i < size; ++i)
    {
        ring.push_back(std::move(mPacketRing[static_cast<std::size_t>((mHeadIndex + i) % size)]));
    }
    while (static_cast<std::int32_t>(ring.size()) < new_size)
    {
        ring.push_back(std::make_unique<ZyPacketBuffer>(ZyHost(), nullptr, 0));
    }
    mPacketRing.swap(ring);
    mHeadIndex = mNumBufferedPackets;
    return true;
}

std::int32_t ZyPacketRing::drainSocket(int socket)
{
    std::int32_t before = mNumBufferedPackets;
    std::int32_t reads = 0;
    int refused = 0;
    while (true)
    {
        if (!ZyProxy::sUDPProxyEnabled)
        {
            if (mNumBufferedPackets == getRingSize())
            {
                (void)expandRing();
            }
            // While there is room, whole batches; a full ring at its largest takes them one by
            // one, each in place of the oldest.
            if (mNumBufferedPackets < getRingSize())
            {
                const std::int32_t held = mNumBufferedPackets;
                if (bufferInboundBatch(socket) == 0)
                {
                    break;
                }
                reads += mNumBufferedPackets - held;
                continue;
            }
        }
        std::int32_t result = bufferInboundPacket(socket);
        if (result == 0)
        {
            break;
        }
        if (result < 0)
        {
            if (++refused >= kMaxRefusedPerDrain)
            {
                break;
            }
            continue;
        }
        ++reads;
    }
    mNumDroppedPackets += before + reads - mNumBufferedPackets;
    return mNumBufferedPackets;
}

bool ZyPacketRing::sendPacket(int h_socket, const char* send_buffer, std::int32_t buf_size, const ZyHost& host)
{
    mActualBytesOut += buf_size;
    return sendPacketImpl(h_socket, send_buffer, buf_size, host);
}

bool ZyPacketRing::sendPacketImpl(int h_socket, const char* send_buffer, std::int32_t buf_size, const ZyHost& host)
{
    if (!ZyProxy::sUDPProxyEnabled)
    {
        return send_packet(h_socket, send_buffer, buf_size, host.getAddress(), host.getPort());
    }
    if (buf_size < 0 || buf_size > ZY_PACKET_BUFFER_SIZE)
    {
        ZY_WARNS("Messaging") << "Refusing to relay a datagram of " << buf_size << " bytes" << ZY_ENDL;
        return false;
    }
    char buffer[ZY_PACKET_BUFFER_SIZE + SOCKS_HEADER_SIZE];
    buffer[0] = 0; // reserved
    buffer[1] = 0;
    buffer[2] = 0; // fragment
    buffer[3] = 1; // IPv4
    std::uint32_t address = host.getAddress();
    std::memcpy(buffer + 4, &address, sizeof(address)); // already in network order
    buffer[8] = static_cast<char>((host.getPort() >> 8) & 0xFF);
    buffer[9] = static_cast<char>(host.getPort() & 0xFF);
    if (buf_size > 0)
    {
        std::memcpy(buffer + SOCKS_HEADER_SIZE, send_buffer, static_cast<std::size_t>(buf_size));
    }
    ZyHost relay = ZyProxy::getInstance()->getUDPProxy();
    return send_packet(h_socket, buffer, buf_size + SOCKS_HEADER_SIZE, relay.getAddress(), relay.getPort());
}

float ZyPacketRing::getBufferLoadRate() const
{
    return static_cast<float>(mNumBufferedPackets) / static_cast<float>(ZY_PACKET_RING_INITIAL_SIZE);
}

void ZyPacketRing::dumpPacketRingStats()
{
    mNumDroppedPacketsTotal += mNumDroppedPackets;
    ZY_INFOS("Messaging") << "Packet ring stats: " << "\n"
                          << "Buffered packets: " << mNumBufferedPackets << "\n"
                          << "Buffered bytes: " << mNumBufferedBytes << "\n"
                          << "Dropped packets current: " << mNumDroppedPackets << "\n"
                          << "Dropped packets total: " << mNumDroppedPacketsTotal << "\n"
                          << "Dropped packets percentage: " << mDropPercentage << "%" << "\n"
                          << "Actual in bytes: " << mActualBytesIn << "\n"
                          << "Actual out bytes: " << mActualBytesOut << ZY_ENDL;
    mNumDroppedPackets = 0;
}
