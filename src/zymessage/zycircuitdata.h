// One circuit: the message system's state for one remote host. Sequence numbers out and in,
// reliable packets awaiting acknowledgement and their resends, acknowledgements owed, losses and
// duplicates, ping measurement, liveness and traffic counters.
#pragma once

#include "zyhost.h"
#include "zypacketlayout.h"
#include "zyreliablepacket.h"
#include "zythrottle.h"
#include "zytimer.h"
#include "zyuuid.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

class ZyCircuit;
class ZyCircuitServices;

constexpr std::uint32_t ZY_MAX_PACKET_ID = 0x00FFFFFF;
constexpr std::uint32_t ZY_PACKET_ID_SPACE = 0x01000000;
constexpr std::uint32_t INITIAL_PING_VALUE_MSEC = 1000;
constexpr float ZY_AVERAGED_PING_MIN = 100.0f;
constexpr float ZY_AVERAGED_PING_MAX = 2000.0f;
constexpr double ZY_MINIMUM_RELIABLE_TIMEOUT_SECONDS = 1.0;
constexpr double ZY_MAXIMUM_RELIABLE_TIMEOUT_SECONDS = 10.0;
constexpr double ZY_MAX_LOST_TIMEOUT = 5.0;
constexpr std::int32_t ZY_PING_BLOCK_THRESHOLD = 3;

class ZyCircuitData
{
public:
    typedef std::map<std::uint32_t, ZyReliablePacket*> packet_map_t;
    typedef std::map<std::uint32_t, std::uint64_t> id_time_map_t;

    /// table may be null for a circuit outside any table (tests); then acknowledgements owed
    /// enter no send-ack map and nothing is sent or counted.
    ZyCircuitData(const ZyHost& host, std::uint32_t in_id, float heartbeat_interval, float circuit_timeout,
                  ZyCircuit* table = nullptr);
    ~ZyCircuitData();
    ZyCircuitData(const ZyCircuitData&) = delete;
    ZyCircuitData& operator=(const ZyCircuitData&) = delete;

    std::uint32_t nextPacketOutID();
    std::uint32_t getPacketOutID() const { return mPacketsOutID; }
    void setPacketInID(std::uint32_t id);
    /// Incoming sequence tracking for one accepted packet.
    void checkPacketInID(std::uint32_t id, bool receive_resent);

    /// Whether the id is among the reliable ids recently received.
    [[nodiscard]] bool isDuplicateResend(std::uint32_t id) const;
    /// Whether a packet is a duplicate: a reliable or resent packet whose id was recently
    /// received, whatever its flags say (a repeat without the resent flag is still a repeat).
    [[nodiscard]] bool isDuplicate(std::uint32_t id, bool reliable, bool resent) const;
    /// Records a reliable id as received now (replacing an earlier entry of the same id).
    void addRecentlyReceived(std::uint32_t id);
    /// Prunes the recently received list with the peer's oldest unacknowledged id.
    void clearDuplicateList(std::uint32_t oldest_id);

    /// Queues an acknowledgement of a received reliable id.
    void collectRAck(std::uint32_t packet_num);
    /// Registers a reliable packet just sent. An id still outstanding is refused (false) and
    /// the new packet's callback is told ZY_RELIABLE_TIMEOUT; the outstanding one is kept.
    [[nodiscard]] bool addReliablePacket(std::int32_t socket, const std::uint8_t* buf, std::int32_t buf_len,
                                         const ZyReliablePacketParams* params);
    void ackReliablePacket(std::uint32_t packet_num);
    /// The resend pass at message time now; returns the unacked count.
    std::int32_t resendUnackedPackets(double now);

    void pingTimerStart();
    void pingTimerStop(std::uint8_t ping_id);
    float getPingInTransitTime();
    float getPingDelayAveraged();
    void setAlive(bool b_alive);
    void addBytesIn(std::int32_t bytes);
    void addBytesOut(std::int32_t bytes);
    void dumpResendCountAndReset();

    /// One due circuit's watchdog step; false when it has timed out.
    [[nodiscard]] bool updateWatchDogTimers();
    /// False when the circuit has been silent past its timeout (it is then set dead).
    [[nodiscard]] bool checkCircuitTimeout();
    /// The oldest id sent and not yet acknowledged (the outgoing id when none).
    std::uint32_t getOldestUnackedID() const;
    /// Rolls the bandwidth period when more than 5 seconds have passed.
    void checkPeriodTime();

    /// Orders circuits by next ping time, then by identity.
    static bool less(const ZyCircuitData* a, const ZyCircuitData* b);

    const ZyHost& getHost() const { return mHost; }
    std::uint32_t getPacketsOut() const { return mPacketsOut; }
    std::uint32_t getPacketsIn() const { return mPacketsIn; }
    std::int32_t getBytesIn() const { return mBytesIn; }
    std::int32_t getBytesOut() const { return mBytesOut; }
    std::int32_t getPacketsLost() const { return mPacketsLost; }
    std::uint32_t getPingDelay() const { return mPingDelay; }
    float getPingDelayAveragedRaw() const { return mPingDelayAveraged; }
    bool isAlive() const { return mbAlive; }
    bool isBlocked() const { return mbBlocked; }
    bool getTrusted() const { return mTrusted; }
    void setTrusted(bool trusted) { mTrusted = trusted; }
    std::uint32_t getPacketInID() const { return mPacketsInID; }
    std::uint32_t getHighestPacketInID() const { return mHighestPacketID; }
    std::uint32_t getWrapID() const { return mWrapID; }
    std::int32_t getUnackedPacketCount() const { return mUnackedPacketCount; }
    std::int32_t getUnackedPacketBytes() const { return mUnackedPacketBytes; }
    double getNextPingSendTime() const { return mNextPingSendTime; }
    double getLastPacketInTime() const { return mLastPacketInTime; }
    double getLastPingReceivedTime() const { return mLastPingReceivedTime; }
    std::int32_t getPingsInTransit() const { return mPingsInTransit; }
    std::uint8_t getLastPingID() const { return mLastPingID; }
    float getAgeInSeconds() const { return mExistenceTimer.getElapsedTimeF32(); }
    const ZyUUID& getLocalEndPointID() const { return mLocalEndPointID; }
    const ZyUUID& getRemoteID() const { return mRemoteID; }
    void setRemoteID(const ZyUUID& id) { mRemoteID = id; }
    const ZyUUID& getRemoteSessionID() const { return mRemoteSessionID; }
    void setRemoteSessionID(const ZyUUID& id) { mRemoteSessionID = id; }
    float getHeartbeatInterval() const { return mHeartbeatInterval; }
    float getHeartbeatTimeout() const { return mHeartbeatTimeout; }
    ZyThrottleGroup& getThrottleGroup() { return mThrottles; }
    const id_time_map_t& getPotentialLostPackets() const { return mPotentialLostPackets; }
    const id_time_map_t& getRecentlyReceivedReliablePackets() const { return mRecentlyReceivedReliablePackets; }
    /// Pending acknowledgements, oldest first.
    const std::vector<std::uint32_t>& getAcks() const { return mAcks; }
    /// Drops the oldest count pending acknowledgements (they rode on an outgoing packet); the
    /// first pending ack time stays, as the table's next ack pass expects.
    void removeAcks(std::size_t count);
    float getAckCreationTime() const { return mAckCreationTime; }
    /// Bytes and period figures the table's dump and bandwidth roll read.
    std::int32_t getBytesInLastPeriod() const { return mBytesInLastPeriod; }
    std::int32_t getBytesOutLastPeriod() const { return mBytesOutLastPeriod; }
    std::int32_t getBytesInThisPeriod() const { return mBytesInThisPeriod; }
    std::int32_t getBytesOutThisPeriod() const { return mBytesOutThisPeriod; }
    float getPeakBPSIn() const { return mPeakBPSIn; }
    float getPeakBPSOut() const { return mPeakBPSOut; }
    float getLastPeriodLength() const { return mLastPeriodLength; }
    std::int32_t getResendCount() const { return mCurrentResendCount; }

    friend std::ostream& operator<<(std::ostream& s, ZyCircuitData& circuit);

private:
    friend class ZyCircuit;

    ZyCircuitServices* services() const;
    bool verbose() const;
    void setNextPingSendTime(double time) { mNextPingSendTime = time; }
    void clearAcks();

    ZyHost mHost;
    ZyUUID mRemoteID;
    ZyUUID mRemoteSessionID;
    ZyThrottleGroup mThrottles;
    std::uint32_t mWrapID = 0;
    std::uint32_t mPacketsOutID = 0;
    std::uint32_t mPacketsInID;
    std::uint32_t mHighestPacketID;
    bool mTrusted = false;
    bool mbAllowTimeout = true;
    bool mbAlive = true;
    bool mbBlocked = false;
    double mPingTime;
    double mLastPingReceivedTime;
    double mNextPingSendTime;
    std::int32_t mPingsInTransit = 0;
    std::uint8_t mLastPingID = 0;
    std::uint32_t mPingDelay = INITIAL_PING_VALUE_MSEC;
    float mPingDelayAveraged = static_cast<float>(INITIAL_PING_VALUE_MSEC);
    id_time_map_t mPotentialLostPackets;
    id_time_map_t mRecentlyReceivedReliablePackets;
    std::vector<std::uint32_t> mAcks;
    float mAckCreationTime = 0.0f;
    packet_map_t mUnackedPackets;
    packet_map_t mFinalRetryPackets;
    std::int32_t mUnackedPacketCount = 0;
    std::int32_t mUnackedPacketBytes = 0;
    double mLastPacketInTime = 0.0;
    ZyUUID mLocalEndPointID;
    std::uint32_t mPacketsOut = 0;
    std::uint32_t mPacketsIn = 0;
    std::int32_t mPacketsLost = 0;
    std::int32_t mBytesIn = 0;
    std::int32_t mBytesOut = 0;
    float mLastPeriodLength = -1.0f;
    std::int32_t mBytesInLastPeriod = 0;
    std::int32_t mBytesOutLastPeriod = 0;
    std::int32_t mBytesInThisPeriod = 0;
    std::int32_t mBytesOutThisPeriod = 0;
    float mPeakBPSIn = 0.0f;
    float mPeakBPSOut = 0.0f;
    double mPeriodTime;
    ZyTimer mExistenceTimer;
    std::int32_t mCurrentResendCount = 0;
    const float mHeartbeatInterval;
    const float mHeartbeatTimeout;
    ZyCircuit* mTable;
};
