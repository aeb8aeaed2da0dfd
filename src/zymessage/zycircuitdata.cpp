// One circuit's state: sequence numbers, reliable packets and their resends, acknowledgements
// owed, losses and duplicates, pings, liveness and traffic counters.
#include "zycircuitdata.h"

#include "zycircuit.h"
#include "zycircuitservices.h"
#include "zyerror.h"
#include "zymessageclock.h"
#include "zyrand.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace
{
constexpr std::int64_t kHalfPacketIDSpace = 8388608;
constexpr std::uint32_t kMaxGapToTrack = 15;
constexpr std::int32_t kMaxUnackedBytesBeforeDrop = 512000;
constexpr std::int32_t kUnackedBytesWarning = 256000;
constexpr double kPeriodLength = 5.0;
constexpr double kStaleWrappedIDAge = 60.0;

double now_seconds(bool update = false)
{
    return zy_message_time_seconds(update);
}
} // namespace

ZyCircuitData::ZyCircuitData(const ZyHost& host, std::uint32_t in_id, float heartbeat_interval,
                             float circuit_timeout, ZyCircuit* table)
    : mHost(host), mPacketsInID(in_id), mHighestPacketID(in_id), mHeartbeatInterval(heartbeat_interval),
      mHeartbeatTimeout(circuit_timeout), mTable(table)
{
    double now = now_seconds(true);
    mPingTime = now;
    mLastPingReceivedTime = now;
    mPeriodTime = now;
    // Spread the first pings of circuits made together over a whole interval.
    mNextPingSendTime = now + zy_frand() * mHeartbeatInterval + 0.95 * mHeartbeatInterval +
                        zy_frand(0.1f * mHeartbeatInterval);
    mLocalEndPointID.generate();
}

ZyCircuitData::~ZyCircuitData()
{
    ZyCircuitServices* svc = services();
    if (svc)
    {
        svc->cleanupTransfers(mHost);
    }
    std::ostringstream aborted;
    bool any = false;
    for (packet_map_t* list : {&mUnackedPackets, &mFinalRetryPackets})
    {
        for (auto& [id, packet] : *list)
        {
            if (svc)
            {
                svc->countFailedResend();
            }
            if (packet->mCallback)
            {
                packet->mCallback(packet->mCallbackData, ZY_RELIABLE_CIRCUIT_GONE);
            }
            --mUnackedPacketCount;
            mUnackedPacketBytes -= packet->mBufferLength;
            aborted << id << " ";
            any = true;
            delete packet;
        }
        list->clear();
    }
    if (any && verbose())
    {
        ZY_INFOS("Messaging") << "MSG: -> " << mHost << "\tABORTING RELIABLE:\t" << aborted.str() << ZY_ENDL;
    }
}

ZyCircuitServices* ZyCircuitData::services() const
{
    return mTable ? mTable->getServices() : nullptr;
}

bool ZyCircuitData::verbose() const
{
    ZyCircuitServices* svc = services();
    return svc && svc->isVerboseLog();
}

bool ZyCircuitData::less(const ZyCircuitData* a, const ZyCircuitData* b)
{
    if (a->mNextPingSendTime != b->mNextPingSendTime)
    {
        return a->mNextPingSendTime < b->mNextPingSendTime;
    }
    return std::less<const ZyCircuitData*>()(a, b);
}

std::uint32_t ZyCircuitData::nextPacketOutID()
{
    ++mPacketsOut;
    std::uint32_t id = (mPacketsOutID + 1) % ZY_PACKET_ID_SPACE;
    if (id < mPacketsOutID)
    {
        mWrapID = 0;
    }
    mPacketsOutID = id;
    return id;
}

void ZyCircuitData::setPacketInID(std::uint32_t id)
{
    id = id % ZY_PACKET_ID_SPACE;
    mPacketsInID = id;
    mRecentlyReceivedReliablePackets.clear();
    mWrapID = id;
}

void ZyCircuitData::checkPacketInID(std::uint32_t id, bool receive_resent)
{
    std::int64_t delta = static_cast<std::int64_t>(mHighestPacketID) - static_cast<std::int64_t>(id);
    if (delta > kHalfPacketIDSpace)
    {
        mHighestPacketID = id; // the peer's ids wrapped
    }
    else if (delta >= -kHalfPacketIDSpace)
    {
        mHighestPacketID = std::max(mHighestPacketID, id);
    }
    // else: a stale id from before the wrap

    mLastPacketInTime = now_seconds();

    if (mPacketsIn == 0)
    {
        mPacketsIn = 1;
        setPacketInID(id + 1);
        return;
    }
    ++mPacketsIn;

    if (id == mPacketsInID)
    {
        mPacketsInID = (mPacketsInID + 1) % ZY_PACKET_ID_SPACE;
        return;
    }
    if (id < mWrapID)
    {
        return; // early out-of-order packets of a fresh or reset circuit
    }
    auto lost = mPotentialLostPackets.find(id);
    if (lost != mPotentialLostPackets.end())
    {
        if (verbose())
        {
            ZY_INFOS("Messaging") << "MSG: <- " << mHost << "\tRECOVERING LOST:\t" << id << ZY_ENDL;
        }
        mPotentialLostPackets.erase(lost);
        return;
    }
    if (receive_resent)
    {
        return;
    }

    std::uint32_t index = mPacketsInID;
    std::uint64_t time = zy_message_time_usecs();
    if (index < id && id - index <= kMaxGapToTrack)
    {
        for (; index < id; ++index)
        {
            if (verbose())
            {
                ZY_INFOS("Messaging") << "MSG: <- " << mHost << "\tPACKET GAP:\t" << index << ZY_ENDL;
            }
            mPotentialLostPackets[index % ZY_PACKET_ID_SPACE] = time;
        }
    }
    else
    {
        ZY_INFOS("Messaging") << "packet_out_of_order - got packet " << id << " expecting " << index << " from "
                              << mHost << ZY_ENDL;
        if (verbose())
        {
            ZY_INFOS("Messaging") << "MSG: <- " << mHost << "\tPACKET GAP:\t" << id << " expected " << index
                                  << ZY_ENDL;
        }
    }
    mPacketsInID = (id + 1) % ZY_PACKET_ID_SPACE;
}

bool ZyCircuitData::isDuplicateResend(std::uint32_t id) const
{
    return mRecentlyReceivedReliablePackets.count(id) != 0;
}

bool ZyCircuitData::isDuplicate(std::uint32_t id, bool reliable, bool resent) const
{
    return (reliable || resent) && isDuplicateResend(id);
}

void ZyCircuitData::addRecentlyReceived(std::uint32_t id)
{
    mRecentlyReceivedReliablePackets[id] = zy_message_time_usecs();
}

void ZyCircuitData::clearDuplicateList(std::uint32_t oldest_id)
{
    if (oldest_id < mHighestPacketID)
    {
        mRecentlyReceivedReliablePackets.erase(mRecentlyReceivedReliablePackets.begin(),
                                               mRecentlyReceivedReliablePackets.lower_bound(oldest_id));
    }
    std::uint64_t now = zy_message_time_usecs();
    auto it = mRecentlyReceivedReliablePackets.upper_bound(mHighestPacketID);
    while (it != mRecentlyReceivedReliablePackets.end())
    {
        if (it->first - mHighestPacketID < 100)
        {
            ZY_WARNS("Messaging") << "Probably incorrectly timing out non-wrapped packets!" << ZY_ENDL;
        }
        std::uint64_t age_usecs = now > it->second ? now - it->second : 0;
        if (static_cast<double>(age_usecs) / 1000000.0 > kStaleWrappedIDAge)
        {
            ZY_INFOS("Messaging") << "Clearing " << it->first << " from recent list" << ZY_ENDL;
            it = mRecentlyReceivedReliablePackets.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void ZyCircuitData::collectRAck(std::uint32_t packet_num)
{
    if (mAcks.empty() && mTable)
    {
        mTable->mSendAckMap[mHost] = this;
    }
    mAcks.push_back(packet_num);
    if (mAckCreationTime == 0.0f)
    {
        mAckCreationTime = getAgeInSeconds();
    }
}

void ZyCircuitData::removeAcks(std::size_t count)
{
    mAcks.erase(mAcks.begin(), mAcks.begin() + static_cast<std::ptrdiff_t>(std::min(count, mAcks.size())));
}

void ZyCircuitData::clearAcks()
{
    mAcks.clear();
    mAckCreationTime = 0.0f;
}

bool ZyCircuitData::addReliablePacket(std::int32_t socket, const std::uint8_t* buf, std::int32_t buf_len,
                                      const ZyReliablePacketParams* params)
{
    auto* packet = new ZyReliablePacket(socket, buf, buf_len, params);
    if (mUnackedPackets.count(packet->mPacketID) || mFinalRetryPackets.count(packet->mPacketID))
    {
        // Only possible after 2^24 packets or a revival: the outstanding packet keeps its place
        // and the new one is reported failed rather than lost silently.
        ZY_WARNS("Messaging") << "Reliable packet " << packet->mPacketID << " to " << mHost
                              << " is still outstanding; refusing the new one" << ZY_ENDL;
        if (packet->mCallback)
        {
            packet->mCallback(packet->mCallbackData, ZY_RELIABLE_TIMEOUT);
        }
        delete packet;
        return false;
    }
    ++mUnackedPacketCount;
    mUnackedPacketBytes += packet->mBufferLength;
    if (params && params->mRetries != 0)
    {
        mUnackedPackets[packet->mPacketID] = packet;
    }
    else
    {
        mFinalRetryPackets[packet->mPacketID] = packet;
    }
    return true;
}

void ZyCircuitData::ackReliablePacket(std::uint32_t packet_num)
{
    packet_map_t* list = &mUnackedPackets;
    auto it = list->find(packet_num);
    if (it == list->end())
    {
        list = &mFinalRetryPackets;
        it = list->find(packet_num);
        if (it == list->end())
        {
            return; // late or repeated acknowledgements are harmless
        }
    }
    ZyReliablePacket* packet = it->second;
    list->erase(it);
    if (verbose())
    {
        ZY_INFOS("Messaging") << "MSG: <- " << packet->mHost << "\tRELIABLE ACKED:\t" << packet_num << ZY_ENDL;
    }
    --mUnackedPacketCount;
    mUnackedPacketBytes -= packet->mBufferLength;
    if (packet->mCallback)
    {
        packet->mCallback(packet->mCallbackData, packet->mTimeout < 0.0f ? ZY_RELIABLE_TIMEOUT : ZY_RELIABLE_ACKED);
    }
    delete packet;
}

std::int32_t ZyCircuitData::resendUnackedPackets(double now)
{
    ZyCircuitServices* svc = services();
    bool overflow = false;
    for (auto it = mUnackedPackets.begin(); it != mUnackedPackets.end();)
    {
        ZyReliablePacket* packet = it->second;
        if (!overflow && mThrottles.checkOverflow(TC_RESEND, 0.0f))
        {
            overflow = true;
        }
        if (overflow)
        {
            if (mUnackedPacketBytes > kMaxUnackedBytesBeforeDrop)
            {
                if (now > packet->mExpirationTime)
                {
                    // Too much outstanding to resend: give it its last chance, already expired.
                    packet->mRetries = 0;
                    mFinalRetryPackets[it->first] = packet;
                    it = mUnackedPackets.erase(it);
                    continue;
                }
                ++it;
                continue;
            }
            if (mUnackedPacketBytes > kUnackedBytesWarning && (mPacketsOut % 1024) == 0)
            {
                ZY_WARNS("Messaging") << mHost << " has " << mUnackedPacketBytes
                                      << " bytes of reliable messages waiting" << ZY_ENDL;
            }
            break;
        }

        if (!(now > packet->mExpirationTime))
        {
            ++it;
            continue;
        }
        --packet->mRetries;
        ++mCurrentResendCount;
        if (svc)
        {
            svc->countResentPacket();
        }
        if (verbose())
        {
            ZY_INFOS("Messaging") << "MSG: -> " << packet->mHost << "\tRESENDING RELIABLE:\t" << packet->mPacketID
                                  << ZY_ENDL;
        }
        if (packet->mBuffer && packet->mBufferLength > 0)
        {
            packet->mBuffer[0] |= ZY_RESENT_FLAG;
            if (svc && !svc->sendDatagram(packet->mSocket, packet->mBuffer.get(), packet->mBufferLength,
                                          packet->mHost))
            {
                ZY_DEBUGS("Messaging") << "Resend of " << packet->mPacketID << " to " << packet->mHost << " failed"
                                       << ZY_ENDL;
            }
        }
        mThrottles.throttleOverflow(TC_RESEND, static_cast<float>(packet->mBufferLength) * 8.0f);
        if (packet->mPingBasedRetry)
        {
            double timeout = std::max(ZY_MINIMUM_RELIABLE_TIMEOUT_SECONDS,
                                      5.0 * static_cast<double>(getPingDelayAveraged()) / 1000.0);
            packet->mExpirationTime = now + std::min(timeout, ZY_MAXIMUM_RELIABLE_TIMEOUT_SECONDS);
        }
        else
        {
            packet->mExpirationTime = now + packet->mTimeout;
        }
        if (packet->mRetries <= 0)
        {
            mFinalRetryPackets[it->first] = packet;
            it = mUnackedPackets.erase(it);
            continue;
        }
        ++it;
    }

    for (auto it = mFinalRetryPackets.begin(); it != mFinalRetryPackets.end();)
    {
        ZyReliablePacket* packet = it->second;
        if (!(now > packet->mExpirationTime))
        {
            ++it;
            continue;
        }
        if (svc)
        {
            svc->countFailedResend();
        }
        if (verbose())
        {
            ZY_INFOS("Messaging") << "MSG: -> " << packet->mHost << "\tABORTING RELIABLE:\t" << packet->mPacketID
                                  << ZY_ENDL;
        }
        it = mFinalRetryPackets.erase(it);
        --mUnackedPacketCount;
        mUnackedPacketBytes -= packet->mBufferLength;
        if (packet->mCallback)
        {
            packet->mCallback(packet->mCallbackData, ZY_RELIABLE_TIMEOUT);
        }
        delete packet;
    }
    return mUnackedPacketCount;
}

void ZyCircuitData::pingTimerStart()
{
    mPingTime = now_seconds();
    ++mPingsInTransit;
    if (!mbBlocked && mPingsInTransit > ZY_PING_BLOCK_THRESHOLD)
    {
        mbBlocked = true;
    }
}

void ZyCircuitData::pingTimerStop(std::uint8_t ping_id)
{
    double now = now_seconds();
    double elapsed = now - mPingTime;
    if (elapsed == 0.0)
    {
        // Answered within the same frame: take a fresh reading for the reply time.
        now = now_seconds(true);
    }
    mLastPingReceivedTime = now;
    std::uint8_t delta = static_cast<std::uint8_t>(mLastPingID - ping_id);
    mPingDelay = static_cast<std::uint32_t>((elapsed + delta * static_cast<double>(mHeartbeatInterval)) * 1000.0);
    float averaged = getPingDelayAveraged();
    float delay = static_cast<float>(mPingDelay);
    mPingDelayAveraged = 0.8f * std::max(delay, averaged) + 0.2f * delay;
    mPingDelayAveraged = std::clamp(mPingDelayAveraged, ZY_AVERAGED_PING_MIN, ZY_AVERAGED_PING_MAX);
    mPingsInTransit = delta;
    if (mbBlocked && mPingsInTransit <= ZY_PING_BLOCK_THRESHOLD - 1)
    {
        mbBlocked = false;
    }
}

float ZyCircuitData::getPingInTransitTime()
{
    if (mPingsInTransit == 0)
    {
        return 0.0f;
    }
    float pending = static_cast<float>(mPingsInTransit) * mHeartbeatInterval - 1.0f;
    return static_cast<float>((static_cast<double>(pending) + (now_seconds() - mPingTime)) * 1000.0);
}

float ZyCircuitData::getPingDelayAveraged()
{
    return std::min(std::max(getPingInTransitTime(), mPingDelayAveraged), ZY_AVERAGED_PING_MAX);
}

void ZyCircuitData::setAlive(bool b_alive)
{
    if (mbAlive != b_alive)
    {
        mPacketsOutID = 0;
        mPacketsInID = 0;
        mbAlive = b_alive;
    }
    if (b_alive)
    {
        mLastPingReceivedTime = now_seconds();
        mPingsInTransit = 0;
        mbBlocked = false;
    }
}

void ZyCircuitData::addBytesIn(std::int32_t bytes)
{
    mBytesIn += bytes;
    mBytesInThisPeriod += bytes;
}

void ZyCircuitData::addBytesOut(std::int32_t bytes)
{
    mBytesOut += bytes;
    mBytesOutThisPeriod += bytes;
}

void ZyCircuitData::dumpResendCountAndReset()
{
    if (mCurrentResendCount)
    {
        ZY_INFOS("Messaging") << "Circuit: " << mHost << " resent " << mCurrentResendCount << " packets" << ZY_ENDL;
        mCurrentResendCount = 0;
    }
}

bool ZyCircuitData::checkCircuitTimeout()
{
    double silence = now_seconds() - mLastPingReceivedTime;
    if (silence > mHeartbeatTimeout)
    {
        ZY_WARNS("Messaging") << "ZyCircuitData::checkCircuitTimeout for " << mHost << " last ping " << silence
                              << "s seconds ago." << ZY_ENDL;
        setAlive(false);
        ZY_WARNS("Messaging") << "ZyCircuitData::checkCircuitTimeout for " << mHost << " still dead, dropping."
                              << ZY_ENDL;
        return false;
    }
    return true;
}

std::uint32_t ZyCircuitData::getOldestUnackedID() const
{
    std::uint32_t out = mPacketsOutID;
    // Ids above the outgoing id were sent before the sequence space wrapped: they are oldest.
    auto oldest_of = [out](const packet_map_t& list, bool& above) -> const std::uint32_t*
    {
        above = false;
        if (list.empty())
        {
            return nullptr;
        }
        auto it = list.upper_bound(out);
        if (it != list.end())
        {
            above = true;
            return &it->first;
        }
        return &list.begin()->first;
    };
    bool unacked_above = false;
    bool final_above = false;
    const std::uint32_t* u = oldest_of(mUnackedPackets, unacked_above);
    const std::uint32_t* f = oldest_of(mFinalRetryPackets, final_above);
    if (unacked_above != final_above)
    {
        return unacked_above ? *u : *f;
    }
    if (!u && !f)
    {
        return out;
    }
    if (u && f)
    {
        return std::min(*u, *f);
    }
    return u ? *u : *f;
}

bool ZyCircuitData::updateWatchDogTimers()
{
    if (!checkCircuitTimeout())
    {
        return false;
    }
    std::uint32_t oldest = getOldestUnackedID();
    pingTimerStart();
    ++mLastPingID;
    ZyCircuitServices* svc = services();
    if (svc)
    {
        svc->sendStartPingCheck(mHost, mLastPingID, oldest);
    }

    double ping = static_cast<double>(getPingDelayAveraged());
    double lost_timeout = ping >= static_cast<double>(ZY_AVERAGED_PING_MAX) ? 32.0 : 16.0 * ping / 1000.0;
    std::uint64_t timeout_usecs =
        static_cast<std::uint64_t>(std::min(ZY_MAX_LOST_TIMEOUT, lost_timeout) * 1000000.0);
    std::uint64_t now = zy_message_time_usecs();
    for (auto it = mPotentialLostPackets.begin(); it != mPotentialLostPackets.end();)
    {
        if (now > it->second && now - it->second > timeout_usecs)
        {
            ++mPacketsLost;
            if (svc)
            {
                svc->countDroppedPacket();
            }
            if (verbose())
            {
                ZY_INFOS("Messaging") << "MSG: <- " << mHost << "\tLOST PACKET:\t" << it->first << ZY_ENDL;
            }
            it = mPotentialLostPackets.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return true;
}

void ZyCircuitData::checkPeriodTime()
{
    double now = now_seconds();
    double period = now - mPeriodTime;
    if (period > kPeriodLength)
    {
        float length = static_cast<float>(period);
        mPeakBPSIn = std::max(mPeakBPSIn, static_cast<float>(mBytesInThisPeriod) * 8.0f / length);
        mPeakBPSOut = std::max(mPeakBPSOut, static_cast<float>(mBytesOutThisPeriod) * 8.0f / length);
        mBytesInLastPeriod = mBytesInThisPeriod;
        mBytesOutLastPeriod = mBytesOutThisPeriod;
        mBytesInThisPeriod = 0;
        mBytesOutThisPeriod = 0;
        mLastPeriodLength = length;
        mPeriodTime = now;
    }
}

std::ostream& operator<<(std::ostream& s, ZyCircuitData& circuit)
{
    float age = circuit.mExistenceTimer.getElapsedTimeF32();
    s << "Circuit " << circuit.mHost << " " << circuit.mRemoteID << " "
      << (circuit.mbAlive ? "Alive" : "Not Alive") << " "
      << (circuit.mbAllowTimeout ? "Timeout Allowed" : "Timeout Not Allowed") << "\n";
    s << " Packets Lost: " << circuit.mPacketsLost << " Measured Ping: " << circuit.mPingDelay << "ms"
      << " Averaged Ping: " << circuit.mPingDelayAveraged << "ms\n";
    auto rate = [](std::int32_t bytes, float seconds) -> std::int64_t
    { return seconds > 0.0f ? static_cast<std::int64_t>(static_cast<float>(bytes / 128) / seconds) : 0; };
    s << "Global In/Out " << static_cast<std::int32_t>(age) << " sec"
      << " KBytes: " << circuit.mBytesIn / 1024 << "/" << circuit.mBytesOut / 1024
      << " Kbps: " << rate(circuit.mBytesIn, age) << "/" << rate(circuit.mBytesOut, age)
      << " Packets: " << circuit.mPacketsIn << "/" << circuit.mPacketsOut << "\n";
    float length = circuit.mLastPeriodLength;
    s << "Recent In/Out   " << length << "s"
      << " KBytes: " << circuit.mBytesInLastPeriod / 1024 << "/" << circuit.mBytesOutLastPeriod / 1024
      << " Kbps: " << rate(circuit.mBytesInLastPeriod, length) << "/" << rate(circuit.mBytesOutLastPeriod, length)
      << " Peak kbps: " << static_cast<std::int64_t>(circuit.mPeakBPSIn / 1024.0f) << "/"
      << static_cast<std::int64_t>(circuit.mPeakBPSOut / 1024.0f) << "\n";
    return s;
}
