// A reliable datagram kept by its circuit until it is acknowledged or given up, and the
// parameters a reliable send hands to the circuit.
#pragma once

#include "zyhost.h"

#include <cstdint>
#include <memory>

/// Told the outcome of a reliable send: one of the ZY_RELIABLE_* codes below.
using ZyReliableCallback = void (*)(void* data, std::int32_t result);

constexpr std::int32_t ZY_RELIABLE_ACKED = 0;
/// Every try expired without an acknowledgement (also: acknowledged with a negative timeout).
constexpr std::int32_t ZY_RELIABLE_TIMEOUT = -23016;
/// The circuit was deleted while the packet was outstanding.
constexpr std::int32_t ZY_RELIABLE_CIRCUIT_GONE = -23017;

struct ZyReliablePacketParams
{
    ZyHost mHost;
    std::int32_t mRetries = 0;
    bool mPingBasedRetry = true;
    float mTimeout = 0.0f;
    ZyReliableCallback mCallback = nullptr;
    void* mCallbackData = nullptr;
    const char* mMessageName = nullptr;

    ZyReliablePacketParams() = default;
    ZyReliablePacketParams(const ZyHost& host, std::int32_t retries, bool ping_based, float timeout,
                           ZyReliableCallback callback, void* callback_data, const char* name)
        : mHost(host), mRetries(retries), mPingBasedRetry(ping_based), mTimeout(timeout),
          mCallback(callback), mCallbackData(callback_data), mMessageName(name)
    {
    }
    /// Back to the values of a fresh record.
    void clear() { *this = ZyReliablePacketParams(); }
};

class ZyReliablePacket
{
public:
    /// params may be null (no host, no retries, no callback). The datagram is copied only when
    /// retries is not 0; the id is read from header bytes 1 to 4; the expiration time is the
    /// message clock now plus the timeout.
    ZyReliablePacket(std::int32_t socket, const std::uint8_t* buf, std::int32_t buf_len,
                     const ZyReliablePacketParams* params);
    ~ZyReliablePacket();
    ZyReliablePacket(const ZyReliablePacket&) = delete;
    ZyReliablePacket& operator=(const ZyReliablePacket&) = delete;

    std::int32_t mSocket;
    ZyHost mHost;
    std::int32_t mRetries;
    bool mPingBasedRetry;
    float mTimeout;
    ZyReliableCallback mCallback;
    void* mCallbackData;
    const char* mMessageName;
    std::unique_ptr<std::uint8_t[]> mBuffer;
    std::int32_t mBufferLength = 0;
    std::uint32_t mPacketID = 0;
    double mExpirationTime;
};
