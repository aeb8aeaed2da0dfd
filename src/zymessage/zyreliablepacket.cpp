// The record of one reliable datagram awaiting its acknowledgement.
#include "zyreliablepacket.h"

#include "zymessageclock.h"

#include <cstring>

namespace
{
// Sequence number of a packet header: bytes 1 to 4, big-endian.
std::uint32_t read_packet_id(const std::uint8_t* buf, std::int32_t len)
{
    if (!buf || len < 5)
    {
        return 0;
    }
    return (std::uint32_t(buf[1]) << 24) | (std::uint32_t(buf[2]) << 16) | (std::uint32_t(buf[3]) << 8) |
           std::uint32_t(buf[4]);
}
} // namespace

ZyReliablePacket::ZyReliablePacket(std::int32_t socket, const std::uint8_t* buf, std::int32_t buf_len,
                                   const ZyReliablePacketParams* params)
    : mSocket(socket)
{
    ZyReliablePacketParams defaults;
    const ZyReliablePacketParams& p = params ? *params : defaults;
    mHost = p.mHost;
    mRetries = p.mRetries;
    mPingBasedRetry = p.mPingBasedRetry;
    mTimeout = p.mTimeout;
    mCallback = p.mCallback;
    mCallbackData = p.mCallbackData;
    mMessageName = p.mMessageName;

    mExpirationTime = zy_message_time_seconds() + mTimeout;
    mPacketID = read_packet_id(buf, buf_len);
    if (mRetries != 0 && buf && buf_len > 0)
    {
        mBuffer = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(buf_len));
        std::memcpy(mBuffer.get(), buf, static_cast<std::size_t>(buf_len));
        mBufferLength = buf_len;
    }
}

ZyReliablePacket::~ZyReliablePacket()
{
    mCallback = nullptr;
}
