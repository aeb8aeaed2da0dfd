// The circuit table: lookup by host, the ping schedule and timeouts, resends and batched
// acknowledgements.
#include "zycircuit.h"

#include "zycircuitservices.h"
#include "zyerror.h"
#include "zymessageclock.h"
#include "zyrand.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace
{
bool same_host(const ZyHost& a, const ZyHost& b)
{
    return a.getAddress() == b.getAddress() && a.getPort() == b.getPort();
}
} // namespace

ZyCircuit::ZyCircuit(float circuit_heartbeat_interval, float circuit_timeout, ZyCircuitServices* services)
    : mHeartbeatInterval(circuit_heartbeat_interval), mHeartbeatTimeout(circuit_timeout), mServices(services)
{
}

ZyCircuit::~ZyCircuit()
{
    mUnackedCircuitMap.clear();
    mSendAckMap.clear();
    mPingSet.clear();
    mLastCircuit = nullptr;
    circuit_data_map circuits;
    circuits.swap(mCircuitData);
    for (auto& [host, circuit] : circuits)
    {
        delete circuit;
    }
}

ZyCircuitData* ZyCircuit::addCircuitData(const ZyHost& host, std::uint32_t in_id)
{
    ZY_INFOS("Messaging") << "ZyCircuit::addCircuitData for " << host << ZY_ENDL;
    auto existing = mCircuitData.find(host);
    if (existing != mCircuitData.end())
    {
        // Callers look the host up first; a second circuit would orphan the first.
        ZY_WARNS("Messaging") << "ZyCircuit::addCircuitData: " << host << " already has a circuit" << ZY_ENDL;
        mLastCircuit = existing->second;
        return existing->second;
    }
    auto* circuit = new ZyCircuitData(host, in_id, mHeartbeatInterval, mHeartbeatTimeout, this);
    mCircuitData[host] = circuit;
    mPingSet.insert(circuit);
    mLastCircuit = circuit;
    return circuit;
}

void ZyCircuit::removeCircuitData(const ZyHost& host)
{
    ZY_INFOS("Messaging") << "ZyCircuit::removeCircuitData for " << host << ZY_ENDL;
    mLastCircuit = nullptr;
    auto it = mCircuitData.find(host);
    if (it == mCircuitData.end())
    {
        return;
    }
    ZyCircuitData* circuit = it->second;
    mCircuitData.erase(it);
    if (mPingSet.erase(circuit) == 0)
    {
        ZY_WARNS("Messaging") << "Couldn't find entry for next ping in ping set!" << ZY_ENDL;
    }
    mUnackedCircuitMap.erase(host);
    mSendAckMap.erase(host);
    delete circuit;
}

ZyCircuitData* ZyCircuit::findCircuit(const ZyHost& host) const
{
    if (mLastCircuit && same_host(mLastCircuit->getHost(), host))
    {
        return mLastCircuit;
    }
    auto it = mCircuitData.find(host);
    if (it == mCircuitData.end())
    {
        return nullptr;
    }
    mLastCircuit = it->second;
    return it->second;
}

bool ZyCircuit::isCircuitAlive(const ZyHost& host) const
{
    ZyCircuitData* circuit = findCircuit(host);
    return circuit && circuit->isAlive();
}

void ZyCircuit::reschedule(ZyCircuitData* circuit, double next_ping_time)
{
    mPingSet.erase(circuit);
    circuit->setNextPingSendTime(next_ping_time);
    mPingSet.insert(circuit);
}

void ZyCircuit::updateWatchDogTimers()
{
    double now = zy_message_time_seconds();
    std::size_t count = mPingSet.size();
    for (std::size_t i = 0; i < count && !mPingSet.empty(); ++i)
    {
        ZyCircuitData* circuit = *mPingSet.begin();
        if (!circuit->isAlive())
        {
            reschedule(circuit, now + mHeartbeatInterval);
            continue;
        }
        if (now < circuit->getNextPingSendTime())
        {
            break;
        }
        if (!circuit->updateWatchDogTimers())
        {
            ZyHost host = circuit->getHost(); // a copy: the circuit goes during the removal
            removeCircuitData(host);
            continue;
        }
        float jitter = zy_frand(0.1f * mHeartbeatInterval);
        reschedule(circuit, now + static_cast<double>(0.95f * mHeartbeatInterval + jitter));
        (void)circuit->getThrottleGroup().dynamicAdjust();
        circuit->checkPeriodTime();
    }
}

void ZyCircuit::resendUnackedPackets(std::int32_t& unacked_list_length, std::int32_t& unacked_list_size)
{
    double now = zy_message_time_seconds();
    unacked_list_length = 0;
    unacked_list_size = 0;
    for (auto& [host, circuit] : mUnackedCircuitMap)
    {
        unacked_list_length += circuit->resendUnackedPackets(now);
        unacked_list_size += circuit->getUnackedPacketBytes();
    }
}

void ZyCircuit::sendAcks(float collect_time)
{
    float collect = std::clamp(collect_time, 0.0f, 2.0f);
    for (auto it = mSendAckMap.begin(); it != mSendAckMap.end();)
    {
        ZyCircuitData* circuit = it->second;
        std::size_t count = circuit->mAcks.size();
        float age = circuit->getAgeInSeconds() - circuit->mAckCreationTime;
        if (!(age > collect || count == 0))
        {
            ++it;
            continue;
        }
        if (count > 0)
        {
            const std::uint32_t* ids = circuit->mAcks.data();
            for (std::size_t start = 0; start < count; start += ZY_MAX_ACKS_PER_PACKET_ACK)
            {
                std::size_t n = std::min(ZY_MAX_ACKS_PER_PACKET_ACK, count - start);
                if (mServices)
                {
                    mServices->sendPacketAck(circuit->getHost(), ids + start, n);
                }
            }
            if (mServices && mServices->isVerboseLog())
            {
                std::ostringstream list;
                for (std::uint32_t id : circuit->mAcks)
                {
                    list << id << " ";
                }
                ZY_INFOS("Messaging") << "MSG: -> " << circuit->getHost() << "\tPACKET ACKS:\t" << list.str()
                                      << ZY_ENDL;
            }
            circuit->clearAcks();
        }
        it = mSendAckMap.erase(it);
    }
}

void ZyCircuit::dumpResends()
{
    for (auto& [host, circuit] : mCircuitData)
    {
        circuit->dumpResendCountAndReset();
    }
}

void ZyCircuit::addUnackedCircuit(ZyCircuitData* circuit)
{
    if (circuit)
    {
        mUnackedCircuitMap[circuit->getHost()] = circuit;
    }
}

void ZyCircuit::removeUnackedCircuit(const ZyHost& host)
{
    mUnackedCircuitMap.erase(host);
}

std::ostream& operator<<(std::ostream& s, ZyCircuit& circuit)
{
    s << "Circuit Info:" << "\n";
    for (auto& [host, data] : circuit.mCircuitData)
    {
        s << *data << "\n";
    }
    return s;
}
