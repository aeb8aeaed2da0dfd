// One circuit's state: sequence numbers, losses and duplicates, reliable packets with their
// resends and callbacks, pings and blocking, stepped through a hand-set clock.
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zyfakecircuitservices.h"
#include "zylogcapture.h"
#include "zytestmessageclock.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace
{
const ZyHost kPeer("127.0.0.1", 13000);

// A datagram with the given sequence number and size (at least the 6-byte header).
std::vector<std::uint8_t> datagram(std::uint32_t id, std::size_t size = 32)
{
    std::vector<std::uint8_t> bytes(size, 0xAB);
    bytes[0] = 0x40;
    bytes[1] = std::uint8_t(id >> 24);
    bytes[2] = std::uint8_t(id >> 16);
    bytes[3] = std::uint8_t(id >> 8);
    bytes[4] = std::uint8_t(id);
    bytes[5] = 0;
    return bytes;
}

// Collects the codes a reliable packet's callback is told.
void record_code(void* data, std::int32_t code)
{
    static_cast<std::vector<std::int32_t>*>(data)->push_back(code);
}

class CircuitDataTest : public ZyLogTest
{
protected:
    ZyTestMessageClock mClock;
    ZyFakeCircuitServices mServices;
    std::vector<std::int32_t> mCodes; // before the table: its circuits report here when it goes
    ZyCircuit mTable{5.0f, 100.0f, &mServices};

    ZyCircuitData* circuit(std::uint32_t in_id = 0) { return mTable.addCircuitData(kPeer, in_id); }

    void addReliable(ZyCircuitData* c, std::uint32_t id, std::int32_t retries, bool ping_based, float timeout,
                     std::size_t size = 32)
    {
        std::vector<std::uint8_t> bytes = datagram(id, size);
        ZyReliablePacketParams params(kPeer, retries, ping_based, timeout, &record_code, &mCodes, nullptr);
        ASSERT_TRUE(c->addReliablePacket(7, bytes.data(), std::int32_t(bytes.size()), &params));
    }
};
} // namespace

TEST_F(CircuitDataTest, OutgoingIdsCountFromOneAndWrapInTwentyFourBits)
{
    ZyCircuitData* c = circuit();
    EXPECT_EQ(c->nextPacketOutID(), 1u);
    EXPECT_EQ(c->nextPacketOutID(), 2u);
    c->setPacketInID(40); // sets the wrap id too
    ASSERT_EQ(c->getWrapID(), 40u);
    while (c->getPacketOutID() != ZY_MAX_PACKET_ID)
    {
        (void)c->nextPacketOutID();
    }
    EXPECT_EQ(c->getWrapID(), 40u);
    EXPECT_EQ(c->nextPacketOutID(), 0u);
    EXPECT_EQ(c->getWrapID(), 0u);
    EXPECT_EQ(c->getPacketsOut(), ZY_MAX_PACKET_ID + 1);
}

TEST_F(CircuitDataTest, IncomingSequenceTracking)
{
    struct Packet
    {
        std::uint32_t id;
        bool resent;
    };
    struct Case
    {
        const char* what;
        std::vector<Packet> packets;
        std::uint32_t expected;
        std::vector<std::uint32_t> lost;
        const char* logLine; // or null for no out-of-order line
    } cases[] = {
        {"first packet", {{50, false}}, 51, {}, nullptr},
        {"small gap", {{9, false}, {13, false}}, 14, {10, 11, 12}, nullptr},
        {"gap then late arrival", {{9, false}, {13, false}, {11, false}}, 14, {10, 12}, nullptr},
        {"big jump", {{9, false}, {30, false}}, 31, {}, "packet_out_of_order - got packet 30 expecting 10"},
        {"late packet above the wrap id", {{6, false}, {7, false}, {8, false}, {9, false}, {7, false}},
         8, {}, "packet_out_of_order - got packet 7 expecting 10"},
        {"late packet below the wrap id", {{7, false}, {8, false}, {9, false}, {7, false}}, 10, {}, nullptr},
        {"resend neither expected nor lost", {{9, false}, {20, true}}, 10, {}, nullptr},
        {"resend of a lost id recovers it", {{9, false}, {12, false}, {10, true}}, 13, {11}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        ZyCircuitData data(kPeer, 0, 5.0f, 100.0f);
        for (const Packet& p : c.packets)
        {
            data.checkPacketInID(p.id, p.resent);
        }
        EXPECT_EQ(data.getPacketInID(), c.expected);
        EXPECT_EQ(data.getPacketsIn(), c.packets.size());
        std::vector<std::uint32_t> lost;
        for (const auto& [id, time] : data.getPotentialLostPackets())
        {
            lost.push_back(id);
        }
        EXPECT_EQ(lost, c.lost);
        EXPECT_EQ(logged("packet_out_of_order"), c.logLine != nullptr);
        if (c.logLine)
        {
            EXPECT_TRUE(logged(c.logLine));
        }
    }
}

TEST_F(CircuitDataTest, HighestIncomingIdFollowsTheWrap)
{
    struct Case
    {
        std::uint32_t highest, received, expected;
    } cases[] = {
        {0xFFFFF0, 5, 5},        // the peer wrapped
        {5, 0xFFFFF0, 5},        // a stale id from before the wrap
        {100, 200, 200},
        {200, 100, 200},
    };
    for (const Case& c : cases)
    {
        ZyCircuitData data(kPeer, c.highest, 5.0f, 100.0f);
        data.checkPacketInID(c.received, false);
        EXPECT_EQ(data.getHighestPacketInID(), c.expected) << c.highest << " then " << c.received;
    }
}

TEST_F(CircuitDataTest, RepeatsAreDuplicatesWhateverTheirFlags)
{
    ZyCircuitData* c = circuit();
    c->addRecentlyReceived(42);
    struct Case
    {
        std::uint32_t id;
        bool reliable, resent, duplicate;
    } cases[] = {
        {42, true, true, true},
        {42, true, false, true}, // a repeat that forgot its resent flag is still a repeat
        {42, false, true, true},
        {42, false, false, false},
        {43, true, true, false},
        {43, true, false, false},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(c->isDuplicate(k.id, k.reliable, k.resent), k.duplicate)
            << k.id << " reliable " << k.reliable << " resent " << k.resent;
    }
    EXPECT_TRUE(c->isDuplicateResend(42));
    c->setPacketInID(7);
    EXPECT_FALSE(c->isDuplicateResend(42)) << "a reset empties the list";
}

TEST_F(CircuitDataTest, DuplicateListIsPrunedByThePeersOldestUnacked)
{
    ZyCircuitData* c = circuit(0);
    c->checkPacketInID(100, false); // highest 100
    for (std::uint32_t id : {10u, 50u, 90u})
    {
        c->addRecentlyReceived(id);
    }
    c->addRecentlyReceived(0xFFFFF0); // from before the peer wrapped, received 61 s ago
    mClock.advance(61.0);
    c->addRecentlyReceived(150); // above the highest by less than 100: suspicious, but young
    c->clearDuplicateList(60);
    std::vector<std::uint32_t> left;
    for (const auto& [id, time] : c->getRecentlyReceivedReliablePackets())
    {
        left.push_back(id);
    }
    EXPECT_EQ(left, (std::vector<std::uint32_t>{90, 150}));
    EXPECT_TRUE(logged("Probably incorrectly timing out non-wrapped packets!"));
    EXPECT_TRUE(logged("Clearing 16777200 from recent list"));
}

TEST_F(CircuitDataTest, ReliablePacketIsResentTwiceThenFails)
{
    ZyCircuitData* c = circuit();
    addReliable(c, 1, 2, true, 1.0f);
    EXPECT_EQ(c->getUnackedPacketCount(), 1);
    EXPECT_EQ(c->getUnackedPacketBytes(), 32);

    mClock.advance(0.5);
    EXPECT_EQ(c->resendUnackedPackets(mClock.now()), 1);
    EXPECT_TRUE(mServices.mDatagrams.empty()) << "not due yet";

    double expiry = mClock.now() + 0.5; // registered at 1000 with a 1-second timeout
    for (int resend = 1; resend <= 2; ++resend)
    {
        mClock.set(expiry + 0.01);
        EXPECT_EQ(c->resendUnackedPackets(mClock.now()), 1);
        ASSERT_EQ(mServices.mDatagrams.size(), std::size_t(resend));
        const auto& sent = mServices.mDatagrams.back();
        EXPECT_EQ(sent.bytes[0] & ZY_RESENT_FLAG, ZY_RESENT_FLAG);
        EXPECT_EQ(sent.socket, 7);
        EXPECT_EQ(sent.host, kPeer);
        // Ping-based: at least a second, here 5 x the 1000 ms initial average.
        expiry = mClock.now() + 5.0;
        mClock.advance(4.9);
        (void)c->resendUnackedPackets(mClock.now());
        EXPECT_EQ(mServices.mDatagrams.size(), std::size_t(resend)) << "the new expiry holds";
    }
    EXPECT_EQ(mServices.mResent, 2);
    EXPECT_TRUE(mCodes.empty());
    mClock.set(expiry + 0.01);
    EXPECT_EQ(c->resendUnackedPackets(mClock.now()), 0);
    EXPECT_EQ(mServices.mDatagrams.size(), 2u) << "the last try is not resent";
    EXPECT_EQ(mCodes, (std::vector<std::int32_t>{ZY_RELIABLE_TIMEOUT}));
    EXPECT_EQ(mServices.mFailed, 1);
    EXPECT_EQ(c->getUnackedPacketBytes(), 0);
}

TEST_F(CircuitDataTest, AcknowledgementOutcomes)
{
    ZyCircuitData* c = circuit();
    addReliable(c, 1, 3, false, 2.0f);
    addReliable(c, 2, 0, false, -1.0f); // no retries: no copy kept, final list
    EXPECT_EQ(c->getUnackedPacketCount(), 2);
    EXPECT_EQ(c->getUnackedPacketBytes(), 32);
    c->ackReliablePacket(1);
    c->ackReliablePacket(1);
    c->ackReliablePacket(99);
    c->ackReliablePacket(2);
    EXPECT_EQ(mCodes, (std::vector<std::int32_t>{ZY_RELIABLE_ACKED, ZY_RELIABLE_TIMEOUT}));
    EXPECT_EQ(c->getUnackedPacketCount(), 0);
    EXPECT_EQ(c->getUnackedPacketBytes(), 0);
}

TEST_F(CircuitDataTest, AnOutstandingIdIsNotOverwritten)
{
    ZyCircuitData* c = circuit();
    addReliable(c, 5, 3, false, 2.0f);
    std::vector<std::uint8_t> again = datagram(5);
    ZyReliablePacketParams params(kPeer, 3, false, 2.0f, &record_code, &mCodes, nullptr);
    EXPECT_FALSE(c->addReliablePacket(7, again.data(), 32, &params));
    EXPECT_EQ(mCodes, (std::vector<std::int32_t>{ZY_RELIABLE_TIMEOUT})) << "the refused one is told";
    EXPECT_EQ(c->getUnackedPacketCount(), 1);
    c->ackReliablePacket(5);
    EXPECT_EQ(mCodes.size(), 2u);
}

TEST_F(CircuitDataTest, UnderThrottleOverflowWithTooMuchOutstandingDuePacketsFail)
{
    ZyCircuitData* c = circuit();
    for (std::uint32_t id = 1; id <= 75; ++id)
    {
        addReliable(c, id, 3, false, 1.0f, 8000); // 600000 bytes outstanding
    }
    mClock.advance(1.5);
    (void)c->getThrottleGroup().throttleOverflow(TC_RESEND, 1000000.0f); // deep in debt
    mClock.advance(0.5);
    EXPECT_EQ(c->resendUnackedPackets(mClock.now()), 0);
    EXPECT_TRUE(mServices.mDatagrams.empty());
    EXPECT_EQ(mCodes, std::vector<std::int32_t>(75, ZY_RELIABLE_TIMEOUT));
}

TEST_F(CircuitDataTest, UnderThrottleOverflowResendsWait)
{
    ZyCircuitData* c = circuit();
    addReliable(c, 1, 3, false, 1.0f);
    mClock.advance(1.5);
    (void)c->getThrottleGroup().throttleOverflow(TC_RESEND, 1000000.0f);
    mClock.advance(0.5);
    EXPECT_EQ(c->resendUnackedPackets(mClock.now()), 1);
    EXPECT_TRUE(mServices.mDatagrams.empty());
    mClock.advance(10.0); // the debt is repaid
    EXPECT_EQ(c->resendUnackedPackets(mClock.now()), 1);
    EXPECT_EQ(mServices.mDatagrams.size(), 1u);
}

TEST_F(CircuitDataTest, DeletingACircuitAbortsEachPacketOnce)
{
    ZyCircuitData* c = circuit();
    addReliable(c, 1, 3, true, 1.0f);
    addReliable(c, 2, 0, true, 1.0f);
    mServices.mVerbose = true;
    mTable.removeCircuitData(kPeer);
    EXPECT_EQ(mCodes, std::vector<std::int32_t>(2, ZY_RELIABLE_CIRCUIT_GONE));
    EXPECT_EQ(mServices.mFailed, 2);
    ASSERT_EQ(mServices.mTransferCleanups.size(), 1u);
    EXPECT_EQ(mServices.mTransferCleanups[0], kPeer);
    EXPECT_TRUE(logged("\tABORTING RELIABLE:\t1 2 "));
}

TEST_F(CircuitDataTest, PingDelayCountsThePingsSentAfterTheOneAnswered)
{
    struct Case
    {
        int pingsSent;
        std::uint8_t answered;
        std::uint32_t delay;
    } cases[] = {
        {1, 1, 250},  // the latest ping, 0.25 s later
        {2, 1, 5250}, // the one before it: one interval more
    };
    for (const Case& k : cases)
    {
        ZyCircuitData* c = circuit();
        for (int i = 0; i < k.pingsSent; ++i)
        {
            if (i)
            {
                mClock.advance(5.0);
            }
            ASSERT_TRUE(c->updateWatchDogTimers());
        }
        mClock.advance(0.25);
        c->pingTimerStop(k.answered);
        EXPECT_EQ(c->getPingDelay(), k.delay);
        EXPECT_GE(c->getPingDelayAveragedRaw(), ZY_AVERAGED_PING_MIN);
        EXPECT_LE(c->getPingDelayAveragedRaw(), ZY_AVERAGED_PING_MAX);
        EXPECT_LE(c->getPingDelayAveraged(), ZY_AVERAGED_PING_MAX);
        EXPECT_EQ(c->getLastPingReceivedTime(), mClock.now());
        mTable.removeCircuitData(kPeer);
    }
}

TEST_F(CircuitDataTest, FourUnansweredPingsBlockAndAReplyUnblocks)
{
    ZyCircuitData* c = circuit();
    for (int i = 1; i <= 4; ++i)
    {
        mClock.advance(5.0);
        ASSERT_TRUE(c->updateWatchDogTimers());
        EXPECT_EQ(c->isBlocked(), i == 4) << i << " pings";
    }
    ASSERT_EQ(mServices.mPings.size(), 4u);
    EXPECT_EQ(mServices.mPings[3].id, 4);
    mClock.advance(0.1);
    c->pingTimerStop(2); // two later pings still in transit
    EXPECT_EQ(c->getPingsInTransit(), 2);
    EXPECT_FALSE(c->isBlocked());
    EXPECT_EQ(c->getPingDelayAveragedRaw(), ZY_AVERAGED_PING_MAX);
}

TEST_F(CircuitDataTest, OldestUnackedIdAllowsForTheWrap)
{
    struct Case
    {
        std::uint32_t outgoing;
        std::vector<std::uint32_t> unacked, final_list;
        std::uint32_t oldest;
    } cases[] = {
        {100, {90, 95}, {}, 90},
        {5, {3, 16777200}, {}, 16777200},
        {100, {}, {}, 100},
        {5, {3}, {16777200}, 16777200},
        {100, {95}, {90}, 90},
    };
    for (const Case& k : cases)
    {
        ZyCircuitData* c = circuit();
        while (c->getPacketOutID() != k.outgoing)
        {
            (void)c->nextPacketOutID();
        }
        for (std::uint32_t id : k.unacked)
        {
            addReliable(c, id, 2, true, 1.0f);
        }
        for (std::uint32_t id : k.final_list)
        {
            addReliable(c, id, 0, true, 1.0f);
        }
        EXPECT_EQ(c->getOldestUnackedID(), k.oldest) << "outgoing " << k.outgoing;
        ASSERT_TRUE(c->updateWatchDogTimers());
        EXPECT_EQ(mServices.mPings.back().oldestUnacked, k.oldest);
        mTable.removeCircuitData(kPeer);
    }
}

TEST_F(CircuitDataTest, MissingIdsCountAsLostFiveSecondsAfterTheGap)
{
    ZyCircuitData* c = circuit();
    c->checkPacketInID(9, false);
    c->checkPacketInID(12, false); // 10 and 11 missing
    mClock.advance(4.0);
    ASSERT_TRUE(c->updateWatchDogTimers());
    EXPECT_EQ(c->getPacketsLost(), 0);
    mClock.advance(1.5);
    mServices.mVerbose = true;
    ASSERT_TRUE(c->updateWatchDogTimers());
    EXPECT_EQ(c->getPacketsLost(), 2);
    EXPECT_EQ(mServices.mDropped, 2);
    EXPECT_TRUE(c->getPotentialLostPackets().empty());
    EXPECT_TRUE(logged("\tLOST PACKET:\t10"));
}

TEST_F(CircuitDataTest, SilencePastTheTimeoutKillsTheCircuit)
{
    ZyCircuitData* c = circuit();
    (void)c->nextPacketOutID();
    mClock.advance(100.0);
    EXPECT_TRUE(c->checkCircuitTimeout());
    mClock.advance(1.5);
    EXPECT_FALSE(c->checkCircuitTimeout());
    EXPECT_FALSE(c->isAlive());
    EXPECT_EQ(c->getPacketOutID(), 0u) << "a change of life restarts the sequence";
    EXPECT_TRUE(logged("ZyCircuitData::checkCircuitTimeout for 127.0.0.1:13000 last ping 101.5s seconds ago."));
    EXPECT_TRUE(logged("ZyCircuitData::checkCircuitTimeout for 127.0.0.1:13000 still dead, dropping."));
    c->setAlive(true);
    EXPECT_TRUE(c->isAlive());
    EXPECT_TRUE(c->checkCircuitTimeout());
}

TEST_F(CircuitDataTest, BandwidthPeriodsAndTheDump)
{
    ZyCircuitData* c = circuit();
    c->addBytesIn(10240);
    c->addBytesOut(2048);
    mClock.advance(4.0);
    c->checkPeriodTime();
    EXPECT_EQ(c->getLastPeriodLength(), -1.0f) << "not five seconds yet";
    mClock.advance(6.0); // a 10-second period
    c->checkPeriodTime();
    EXPECT_FLOAT_EQ(c->getLastPeriodLength(), 10.0f);
    EXPECT_EQ(c->getBytesInLastPeriod(), 10240);
    EXPECT_EQ(c->getBytesInThisPeriod(), 0);
    EXPECT_FLOAT_EQ(c->getPeakBPSIn(), 8192.0f);
    EXPECT_FLOAT_EQ(c->getPeakBPSOut(), 1638.4f);

    std::ostringstream dump;
    dump << *c;
    std::string text = dump.str();
    EXPECT_NE(text.find("Circuit 127.0.0.1:13000 00000000-0000-0000-0000-000000000000 Alive Timeout Allowed\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" Packets Lost: 0 Measured Ping: 1000ms Averaged Ping: 1000ms\n"), std::string::npos);
    EXPECT_NE(text.find("Global In/Out 10 sec KBytes: 10/2 Kbps: 8/1 Packets: 0/0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Recent In/Out   10s KBytes: 10/2 Kbps: 8/1 Peak kbps: 8/1\n"), std::string::npos) << text;
}
