#include "zymd5.h"
#include "zyuuid.h"
#include "qxxxh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace
{
// A clock the tests set: it returns `sNow` and, when `sStep` is set, moves on by one
// microsecond every `sStep` readings so that waiting loops end.
std::atomic<std::uint64_t> sNow{1700000000000000ull};
std::atomic<std::uint64_t> sReads{0};
std::uint64_t sStep = 0;

std::uint64_t testClock()
{
    const std::uint64_t reads = ++sReads;
    if (sStep && reads % sStep == 0)
        ++sNow;
    return sNow;
}

class GenerateTest : public testing::Test
{
protected:
    void TearDown() override { ZyUUID::setClockFunction(nullptr); }
};

std::uint64_t combine(const uuid_time_t& t)
{
    return std::uint64_t(t.high) << 32 | t.low;
}
} // namespace

TEST_F(GenerateTest, TightLoopGivesDistinctIdentifiers)
{
    std::unordered_set<ZyUUID> seen;
    for (int i = 0; i < 20000; ++i)
    {
        const ZyUUID id = ZyUUID::generateNewID("");
        EXPECT_TRUE(id.notNull());
        ASSERT_TRUE(seen.insert(id).second) << "duplicate after " << i;
    }
}

TEST_F(GenerateTest, ThreadsGeneratingAtOnceNeverCollide)
{
    constexpr int THREADS = 4;
    constexpr int EACH = 5000;
    std::vector<std::vector<ZyUUID>> made(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < EACH; ++i)
                made[t].push_back(ZyUUID::generateNewID());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::unordered_set<ZyUUID> all;
    for (const auto& list : made)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), std::size_t(THREADS * EACH));
}

TEST_F(GenerateTest, StandingClockCountsThenWaits)
{
    sStep = 3000; // the clock moves on only every 3,000 readings
    ZyUUID::setClockFunction(&testClock);
    uuid_time_t t;
    ZyUUID::getCurrentTime(&t); // the first reading waits for a fresh microsecond
    const std::uint64_t base = combine(t);
    std::vector<std::uint64_t> stamps;
    for (int i = 0; i < 1100; ++i)
    {
        ZyUUID::getCurrentTime(&t);
        stamps.push_back(combine(t));
    }
    // 1,024 stamps above the tick, then the reader waits for the clock (10 units a microsecond).
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(stamps[i], base + 1 + i) << i;
    EXPECT_EQ(stamps[1024], base + 10);
    EXPECT_EQ(stamps[1025], base + 11);
}

TEST_F(GenerateTest, ClockGoingBackStillGivesNewIdentifiers)
{
    sStep = 0;
    ZyUUID::setClockFunction(&testClock);
    std::set<ZyUUID> seen;
    // A clock that returns to a value it had: the same timestamp comes round again and only the
    // clock sequence keeps the identifiers apart.
    const std::uint64_t values[] = {5000, 6000, 5000, 4000, 6000, 5000};
    sNow = 1;
    sStep = 1;
    ZyUUID warmup = ZyUUID::generateNewID(); // first use: waits for the clock to move
    sStep = 0;
    seen.insert(warmup);
    for (std::uint64_t v : values)
    {
        sNow = 1700000000000000ull + v;
        ASSERT_TRUE(seen.insert(ZyUUID::generateNewID()).second) << v;
    }
}

TEST_F(GenerateTest, NameBasedIdentifiersAreTheTextsDigest)
{
    ZyUUID a, b;
    a.generate("some name");
    b.generate("some name");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, QxXXH128::digest("some name", 9));
    EXPECT_EQ(ZyUUID::generateNewID("some name"), a);
    b.generate("some other name");
    EXPECT_NE(a, b);
}

TEST_F(GenerateTest, AssetIdIsTheDigestOfBothIds)
{
    const ZyTransactionID transaction("0123abcd-ef45-6789-abcd-ef0123456789");
    const ZyUUID session("fedcba98-7654-3210-fedc-ba9876543210");
    ZyMD5 md5;
    md5.update(transaction.mData, 16);
    md5.update(session.mData, 16);
    md5.finalize();
    ZyUUID expected;
    md5.raw_digest(expected.mData);
    EXPECT_EQ(transaction.makeAssetID(session), expected);
    EXPECT_NE(transaction.makeAssetID(ZyUUID::null), expected);
    EXPECT_TRUE(ZyTransactionID::tnull.makeAssetID(session).isNull());
    EXPECT_TRUE(ZyTransactionID().makeAssetID(ZyUUID::null).isNull());
}

TEST_F(GenerateTest, NodeIdAndSeed)
{
    unsigned char node[6] = {};
    const std::int32_t found = ZyUUID::getNodeID(node);
    EXPECT_GE(found, -1);
    EXPECT_LE(found, 1);
    if (found == 1)
    {
        const unsigned char zeros[6] = {};
        EXPECT_NE(std::memcmp(node, zeros, 6), 0);
    }
    EXPECT_EQ(ZyUUID::getNodeID(nullptr), found == 1 ? 0 : found);

    sStep = 0;
    ZyUUID::setClockFunction(&testClock);
    sNow = 1700000000000000ull;
    const std::uint32_t first = ZyUUID::getRandomSeed();
    EXPECT_EQ(ZyUUID::getRandomSeed(), first) << "same clock, same process: same seed";
    ++sNow;
    EXPECT_NE(ZyUUID::getRandomSeed(), first);
}
