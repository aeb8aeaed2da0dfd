// One received datagram and its hosts.
#include "zypacketbuffer.h"

#include "net.h"
#include "zyerror.h"

#include <algorithm>
#include <cstring>

ZyPacketBuffer::ZyPacketBuffer(const ZyHost& host, const char* bytes, std::int32_t size) : mHost(host)
{
    mData[0] = '!';
    if (size > ZY_PACKET_BUFFER_SIZE)
    {
        ZY_ERRS("Messaging") << "Constructing packet with size=" << size << " > " << ZY_PACKET_BUFFER_SIZE << ZY_ENDL;
    }
    else if (bytes && size > 0)
    {
        std::memcpy(mData, bytes, static_cast<std::size_t>(size));
        mSize = size;
    }
}

void ZyPacketBuffer::init(int socket)
{
    mSize = receive_packet(socket, mData);
    if (mSize < 0)
    {
        mSize = 0;
    }
    mHost = get_sender();
    mReceivingIF = get_receiving_interface();
}

void ZyPacketBuffer::init(const char* bytes, std::int32_t size, const ZyHost& host)
{
    if (size > ZY_PACKET_BUFFER_SIZE)
    {
        ZY_ERRS("Messaging") << "Initializing packet with size=" << size << " > " << ZY_PACKET_BUFFER_SIZE << ZY_ENDL;
        return;
    }
    if (size > 0)
    {
        std::memcpy(mData, bytes, static_cast<std::size_t>(size));
    }
    mSize = size < 0 ? 0 : size;
    mHost = host;
    mReceivingIF = get_receiving_interface();
}

void ZyPacketBuffer::setReceived(std::int32_t size, const ZyHost& host)
{
    mSize = std::clamp(size, 0, ZY_PACKET_BUFFER_SIZE);
    mHost = host;
    mReceivingIF = get_receiving_interface();
}
