// The circuit table: lookup, ping schedule and timeouts, batched acknowledgements, stepped
// through a hand-set clock with a recording fake of the message system's services.
#include "zycircuit.h"
#include "zyfakecircuitservices.h"
#include "zylogcapture.h"
#include "zytestmessageclock.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace
{
const ZyHost kPeerA("127.0.0.1", 13001);
const ZyHost kPeerB("127.0.0.2", 13001);
const ZyHost kPeerC("127.0.0.1", 13002);

void record_code(void* data, std::int32_t code)
{
    static_cast<std::vector<std::int32_t>*>(data)->push_back(code);
}

class CircuitTableTest : public ZyLogTest
{
protected:
    ZyTestMessageClock mClock;
    ZyFakeCircuitServices mServices;
    ZyCircuit mTable{5.0f, 100.0f, &mServices};

    // Runs the watchdog every step seconds up to the given time.
    void runWatchdogUntil(double until, double step = 0.05)
    {
        while (mClock.now() + step <= until + 1e-9)
        {
            mClock.advance(step);
            mTable.updateWatchDogTimers();
        }
    }
};
} // namespace

TEST_F(CircuitTableTest, LookupAddAndRemove)
{
    EXPECT_EQ(mTable.findCircuit(kPeerA), nullptr);
    EXPECT_FALSE(mTable.isCircuitAlive(kPeerA));
    ZyCircuitData* a = mTable.addCircuitData(kPeerA, 0);
    ZyCircuitData* b = mTable.addCircuitData(kPeerB, 0);
    EXPECT_TRUE(logged("ZyCircuit::addCircuitData for 127.0.0.1:13001"));
    EXPECT_EQ(mTable.findCircuit(kPeerA), a);
    EXPECT_EQ(mTable.findCircuit(kPeerB), b);
    EXPECT_EQ(mTable.findCircuit(kPeerC), nullptr) << "same address, other port";
    EXPECT_EQ(mTable.addCircuitData(kPeerA, 0), a) << "a second add keeps the first circuit";
    EXPECT_EQ(mTable.getCircuitDataMap().size(), 2u);
    EXPECT_EQ(mTable.getPingScheduleSize(), 2u);
    EXPECT_TRUE(mTable.isCircuitAlive(kPeerA));

    clearLog();
    mTable.removeCircuitData(kPeerC);
    EXPECT_TRUE(logged("ZyCircuit::removeCircuitData for 127.0.0.1:13002"));
    EXPECT_EQ(mTable.getCircuitDataMap().size(), 2u);

    mTable.addUnackedCircuit(a);
    a->collectRAck(5);
    ASSERT_EQ(mTable.getSendAckMap().size(), 1u);
    mTable.removeCircuitData(kPeerA);
    EXPECT_EQ(mTable.findCircuit(kPeerA), nullptr);
    EXPECT_TRUE(mTable.getUnackedCircuitMap().empty());
    EXPECT_TRUE(mTable.getSendAckMap().empty());
    EXPECT_EQ(mTable.getPingScheduleSize(), 1u);
    EXPECT_FALSE(logged("Couldn't find entry"));
}

TEST_F(CircuitTableTest, PingsComeOnTheHeartbeat)
{
    const double start = mClock.now();
    std::vector<ZyHost> hosts;
    for (std::uint32_t port = 14000; port < 14008; ++port)
    {
        hosts.emplace_back("127.0.0.1", port);
        mTable.addCircuitData(hosts.back(), 0);
    }
    std::map<std::uint32_t, std::vector<double>> times;
    std::size_t seen = 0;
    while (mClock.now() < start + 60.0)
    {
        mClock.advance(0.05);
        mTable.updateWatchDogTimers();
        for (; seen < mServices.mPings.size(); ++seen)
        {
            const auto& ping = mServices.mPings[seen];
            times[ping.host.getPort()].push_back(mClock.now());
            // Answer at once so no circuit grows blocked or times out.
            mTable.findCircuit(ping.host)->pingTimerStop(ping.id);
        }
    }
    ASSERT_EQ(times.size(), hosts.size());
    for (const auto& [port, pings] : times)
    {
        SCOPED_TRACE(port);
        ASSERT_GE(pings.size(), 9u);
        EXPECT_GE(pings[0] - start, 4.75);
        EXPECT_LE(pings[0] - start, 10.25 + 0.05);
        for (std::size_t i = 1; i < pings.size(); ++i)
        {
            EXPECT_GE(pings[i] - pings[i - 1], 4.75 - 1e-6);
            EXPECT_LE(pings[i] - pings[i - 1], 5.25 + 0.05 + 1e-6);
        }
    }
}

TEST_F(CircuitTableTest, APeerThatNeverAnswersIsBlockedThenDropped)
{
    const double start = mClock.now();
    ZyCircuitData* c = mTable.addCircuitData(kPeerA, 0);
    std::vector<std::int32_t> codes;
    std::vector<std::uint8_t> bytes(40, 0);
    bytes[4] = 1;
    ZyReliablePacketParams params(kPeerA, 3, true, 1000.0f, &record_code, &codes, nullptr);
    mTable.addUnackedCircuit(c);
    ASSERT_TRUE(c->addReliablePacket(3, bytes.data(), 40, &params));
    c->collectRAck(9);

    while (mServices.mPings.size() < 4)
    {
        mClock.advance(0.05);
        mTable.updateWatchDogTimers();
        EXPECT_EQ(c->isBlocked(), mServices.mPings.size() >= 4);
    }
    EXPECT_TRUE(c->isBlocked());

    while (mTable.findCircuit(kPeerA))
    {
        mClock.advance(0.05);
        mTable.updateWatchDogTimers();
        ASSERT_LT(mClock.now(), start + 120.0) << "never dropped";
    }
    EXPECT_GT(mClock.now() - start, 100.0);
    EXPECT_LE(mClock.now() - start, 100.0 + 5.25 + 0.05);
    EXPECT_TRUE(logged("ZyCircuitData::checkCircuitTimeout for 127.0.0.1:13001 last ping "));
    EXPECT_TRUE(logged("still dead, dropping."));
    EXPECT_EQ(codes, (std::vector<std::int32_t>{ZY_RELIABLE_CIRCUIT_GONE}));
    EXPECT_TRUE(mTable.getCircuitDataMap().empty());
    EXPECT_TRUE(mTable.getUnackedCircuitMap().empty());
    EXPECT_TRUE(mTable.getSendAckMap().empty());
    EXPECT_EQ(mTable.getPingScheduleSize(), 0u);
}

TEST_F(CircuitTableTest, OneWatchdogStepHandlesEachCircuitAtMostOnce)
{
    ZyCircuitData* a = mTable.addCircuitData(kPeerA, 0);
    ZyCircuitData* b = mTable.addCircuitData(kPeerB, 0);
    b->setAlive(false); // dead circuits are pushed back, not pinged
    mClock.advance(11.0); // both due
    mTable.updateWatchDogTimers();
    ASSERT_EQ(mServices.mPings.size(), 1u);
    EXPECT_EQ(mServices.mPings[0].host, kPeerA);
    EXPECT_GE(a->getNextPingSendTime(), mClock.now() + 4.75);
    EXPECT_DOUBLE_EQ(b->getNextPingSendTime(), mClock.now() + 5.0);
    mTable.updateWatchDogTimers();
    EXPECT_EQ(mServices.mPings.size(), 1u) << "nothing is due again in the same moment";
}

TEST_F(CircuitTableTest, SixHundredAcksGoOutInThreeMessages)
{
    ZyCircuitData* c = mTable.addCircuitData(kPeerA, 0);
    mClock.advance(1.0);
    for (std::uint32_t id = 1; id <= 600; ++id)
    {
        c->collectRAck(id);
    }
    mServices.mVerbose = true;
    mClock.advance(0.2);
    mTable.sendAcks(0.1f);
    ASSERT_EQ(mServices.mAcks.size(), 3u);
    EXPECT_EQ(mServices.mAcks[0].ids.size(), 251u);
    EXPECT_EQ(mServices.mAcks[1].ids.size(), 251u);
    EXPECT_EQ(mServices.mAcks[2].ids.size(), 98u);
    EXPECT_EQ(mServices.mAcks[0].ids.front(), 1u);
    EXPECT_EQ(mServices.mAcks[2].ids.back(), 600u);
    EXPECT_TRUE(c->getAcks().empty());
    EXPECT_EQ(c->getAckCreationTime(), 0.0f);
    EXPECT_TRUE(mTable.getSendAckMap().empty());
    EXPECT_TRUE(logged("MSG: -> 127.0.0.1:13001\tPACKET ACKS:\t1 2 3 "));
}

TEST_F(CircuitTableTest, AcksWaitForTheirCollectTime)
{
    struct Case
    {
        float collect;
        double age;
        bool sent;
    } cases[] = {
        {0.1f, 0.05, false},
        {0.1f, 0.15, true},
        {-1.0f, 0.01, true}, // below 0 acts as 0
        {5.0f, 1.9, false},  // above 2 acts as 2
        {5.0f, 2.1, true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.collect);
        mServices.mAcks.clear();
        ZyCircuitData* c = mTable.addCircuitData(kPeerA, 0);
        mClock.advance(1.0);
        c->collectRAck(1);
        mClock.advance(k.age);
        mTable.sendAcks(k.collect);
        EXPECT_EQ(mServices.mAcks.size(), k.sent ? 1u : 0u);
        EXPECT_EQ(mTable.getSendAckMap().size(), k.sent ? 0u : 1u);
        mTable.removeCircuitData(kPeerA);
    }
}

TEST_F(CircuitTableTest, AcksThatRodeOnPacketsLeaveWithoutAMessage)
{
    ZyCircuitData* c = mTable.addCircuitData(kPeerA, 0);
    mClock.advance(1.0);
    c->collectRAck(1);
    c->collectRAck(2);
    EXPECT_EQ(mTable.getSendAckMap().size(), 1u);
    c->collectRAck(3);
    c->removeAcks(3);
    mTable.sendAcks(1.0f);
    EXPECT_TRUE(mServices.mAcks.empty());
    EXPECT_TRUE(mTable.getSendAckMap().empty());
}

TEST_F(CircuitTableTest, ResendPassSumsTheUnackedCircuits)
{
    ZyCircuitData* a = mTable.addCircuitData(kPeerA, 0);
    ZyCircuitData* b = mTable.addCircuitData(kPeerB, 0);
    std::vector<std::uint8_t> bytes(100, 0);
    for (ZyCircuitData* c : {a, b})
    {
        ZyReliablePacketParams params(c->getHost(), 2, false, 1.0f, nullptr, nullptr, nullptr);
        mTable.addUnackedCircuit(c);
        for (std::uint8_t id = 1; id <= 2; ++id)
        {
            bytes[4] = id;
            ASSERT_TRUE(c->addReliablePacket(3, bytes.data(), 100, &params));
        }
    }
    mClock.advance(1.5);
    std::int32_t count = -1, size = -1;
    mTable.resendUnackedPackets(count, size);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(size, 400);
    EXPECT_EQ(mServices.mDatagrams.size(), 4u);
    a->ackReliablePacket(1);
    a->ackReliablePacket(2);
    mTable.removeUnackedCircuit(kPeerA);
    mTable.resendUnackedPackets(count, size);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 200);

    mTable.dumpResends();
    EXPECT_TRUE(logged("Circuit: 127.0.0.1:13001 resent 2 packets"));
    EXPECT_TRUE(logged("Circuit: 127.0.0.2:13001 resent 2 packets"));
    clearLog();
    mTable.dumpResends();
    EXPECT_FALSE(logged(" resent ")) << "the counts start again from 0";
}

TEST_F(CircuitTableTest, DumpListsEveryCircuit)
{
    mTable.addCircuitData(kPeerB, 0);
    mTable.addCircuitData(kPeerA, 0);
    std::ostringstream dump;
    dump << mTable;
    std::string text = dump.str();
    EXPECT_EQ(text.rfind("Circuit Info:\nCircuit 127.0.0.1:13001", 0), 0u) << text;
    EXPECT_NE(text.find("\n\nCircuit 127.0.0.2:13001"), std::string::npos) << text;
}
