// The table of circuits, one per remote host: lookup, creation and removal, the ping schedule
// with its timeouts, the resend pass and batched acknowledgements.
#pragma once

#include "zycircuitdata.h"
#include "zyhost.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>

class ZyCircuitServices;

/// Orders hosts by address, then port.
struct ZyHostLess
{
    bool operator()(const ZyHost& a, const ZyHost& b) const
    {
        if (a.getAddress() != b.getAddress())
        {
            return a.getAddress() < b.getAddress();
        }
        return a.getPort() < b.getPort();
    }
};

/// Seconds between the resend-count dumps of the message system.
constexpr float CIRCUIT_DUMP_TIMEOUT = 30.0f;
/// "PacketAck" blocks per message.
constexpr std::size_t ZY_MAX_ACKS_PER_PACKET_ACK = 251;

class ZyCircuit
{
public:
    typedef std::map<ZyHost, ZyCircuitData*, ZyHostLess> circuit_data_map;

    /// services: the owner's verbose flag, counters and senders; null sends and counts nothing.
    ZyCircuit(float circuit_heartbeat_interval, float circuit_timeout, ZyCircuitServices* services = nullptr);
    ~ZyCircuit();
    ZyCircuit(const ZyCircuit&) = delete;
    ZyCircuit& operator=(const ZyCircuit&) = delete;

    /// Creates the host's circuit; the host must not have one yet.
    ZyCircuitData* addCircuitData(const ZyHost& host, std::uint32_t in_id);
    void removeCircuitData(const ZyHost& host);
    ZyCircuitData* findCircuit(const ZyHost& host) const;
    bool isCircuitAlive(const ZyHost& host) const;

    /// Pings the circuits that are due and drops the dead ones.
    void updateWatchDogTimers();
    /// Resend pass of every circuit with reliable packets outstanding.
    void resendUnackedPackets(std::int32_t& unacked_list_length, std::int32_t& unacked_list_size);
    /// Sends the acknowledgements older than the collect time (clamped to 0..2 seconds).
    void sendAcks(float collect_time);
    void dumpResends();

    /// The send path enters a circuit when it registers a reliable packet on it.
    void addUnackedCircuit(ZyCircuitData* circuit);
    /// Acknowledgement handling takes it out when its unacked count reaches 0.
    void removeUnackedCircuit(const ZyHost& host);

    ZyCircuitServices* getServices() const { return mServices; }
    void setServices(ZyCircuitServices* services) { mServices = services; }
    const circuit_data_map& getCircuitDataMap() const { return mCircuitData; }
    const circuit_data_map& getUnackedCircuitMap() const { return mUnackedCircuitMap; }
    const circuit_data_map& getSendAckMap() const { return mSendAckMap; }
    std::size_t getPingScheduleSize() const { return mPingSet.size(); }
    float getHeartbeatInterval() const { return mHeartbeatInterval; }
    float getHeartbeatTimeout() const { return mHeartbeatTimeout; }

    friend std::ostream& operator<<(std::ostream& s, ZyCircuit& circuit);

private:
    friend class ZyCircuitData;

    struct PingLess
    {
        bool operator()(const ZyCircuitData* a, const ZyCircuitData* b) const { return ZyCircuitData::less(a, b); }
    };
    typedef std::set<ZyCircuitData*, PingLess> ping_set_t;

    /// Moves a circuit's next ping time, keeping the schedule ordered.
    void reschedule(ZyCircuitData* circuit, double next_ping_time);

    circuit_data_map mUnackedCircuitMap;
    circuit_data_map mSendAckMap;
    circuit_data_map mCircuitData;
    ping_set_t mPingSet;
    mutable ZyCircuitData* mLastCircuit = nullptr;
    const float mHeartbeatInterval;
    const float mHeartbeatTimeout;
    ZyCircuitServices* mServices;
};
