// Test support: circuit services that record what the circuits send and count.
#pragma once

#include "zycircuitservices.h"

#include <cstdint>
#include <vector>

class ZyFakeCircuitServices : public ZyCircuitServices
{
public:
    struct Datagram
    {
        std::int32_t socket;
        std::vector<std::uint8_t> bytes;
        ZyHost host;
    };
    struct Ping
    {
        ZyHost host;
        std::uint8_t id;
        std::uint32_t oldestUnacked;
    };
    struct Acks
    {
        ZyHost host;
        std::vector<std::uint32_t> ids;
    };

    bool isVerboseLog() const override { return mVerbose; }
    void countResentPacket() override { ++mResent; }
    void countFailedResend() override { ++mFailed; }
    void countDroppedPacket() override { ++mDropped; }
    bool sendDatagram(std::int32_t socket, const std::uint8_t* data, std::int32_t size, const ZyHost& host) override
    {
        mDatagrams.push_back({socket, std::vector<std::uint8_t>(data, data + size), host});
        return true;
    }
    void sendStartPingCheck(const ZyHost& host, std::uint8_t ping_id, std::uint32_t oldest) override
    {
        mPings.push_back({host, ping_id, oldest});
    }
    void sendPacketAck(const ZyHost& host, const std::uint32_t* ids, std::size_t count) override
    {
        mAcks.push_back({host, std::vector<std::uint32_t>(ids, ids + count)});
    }
    void cleanupTransfers(const ZyHost& host) override { mTransferCleanups.push_back(host); }

    bool mVerbose = false;
    int mResent = 0;
    int mFailed = 0;
    int mDropped = 0;
    std::vector<Datagram> mDatagrams;
    std::vector<Ping> mPings;
    std::vector<Acks> mAcks;
    std::vector<ZyHost> mTransferCleanups;
};
