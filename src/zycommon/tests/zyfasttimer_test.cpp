// Fast timers: the per-thread timer tree built from who called whom, its walks, the dump of the
// last frame's times and the performance log's per-frame records.
#include "zyerror.h"
#include "zyfasttimer.h"
#include "zyfasttimerlogthread.h"
#include "zysdserialize.h"
#include "zymutex.h"
#include "zytimer.h"
#include "zytracerecording.h"
#include "zytracethreadrecorder.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace ZyTrace;

namespace
{
std::uint64_t gMono = 1000000;
std::uint64_t testMono() { return gMono; }
std::uint64_t testWall() { return 1700000000000000ull; }
const ZyClockSource kTestSource{&testMono, &testWall};

void advanceMs(double ms)
{
    gMono += std::uint64_t(std::llround(ms * 1e3));
}

// Registered before any recorder exists, as timers must be.
BlockTimerStatHandle sA("ft A", "");
BlockTimerStatHandle sB("ft B", "");
BlockTimerStatHandle sC("ft C", "");
BlockTimerStatHandle sD("ft D", "");
BlockTimerStatHandle sE("ft E", "");

class FastTimerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        set_clock_source(&kTestSource);
        mRecorder = std::make_unique<ThreadRecorder>();
        set_master_thread_recorder(mRecorder.get());
        get_frame_recording(); // the frame recording runs from here on
        ZyError::setTagLevel("FastTimers", ZyError::LEVEL_DEBUG);
        mLog.emplace();
    }
    void TearDown() override
    {
        mLog.reset(); // also resets the log configuration
        BlockTimer::sLog = false;
        set_master_thread_recorder(nullptr);
        mRecorder.reset();
        set_clock_source(nullptr);
    }
    int count(const std::string& text) const { return mLog->count(text); }
    // Runs `inner` for `ms` milliseconds inside a timer on `outer`.
    static void timeIn(BlockTimerStatHandle& outer, double before, BlockTimerStatHandle* inner = nullptr, double ms = 0)
    {
        BlockTimer timer(outer);
        advanceMs(before);
        if (inner)
        {
            BlockTimer nested(*inner);
            advanceMs(ms);
        }
    }
    static std::vector<std::string> names(const std::vector<BlockTimerStatHandle*>& timers)
    {
        std::vector<std::string> out;
        for (BlockTimerStatHandle* timer : timers)
            out.push_back(timer->getName());
        return out;
    }

    std::unique_ptr<ThreadRecorder> mRecorder;
    std::optional<ZyLogCapture> mLog;
};

class FastTimerDeathTest : public FastTimerTest
{
};
} // namespace

TEST_F(FastTimerTest, TimerHangsUnderItsCallerAfterOnePass)
{
    BlockTimerStatHandle& root = BlockTimer::getRootTimeBlock();
    EXPECT_EQ(sB.getParent(), &root) << "the tree starts flat";
    timeIn(sA, 1, &sB, 2);
    BlockTimer::processTimes();
    EXPECT_EQ(sA.getParent(), &root);
    EXPECT_EQ(sB.getParent(), &sA);
    EXPECT_EQ(names(sA.getChildren()), (std::vector<std::string>{"ft B"}));
    EXPECT_EQ(AccumulatorBuffer<TimeBlockAccumulator>::current(sB.getIndex()).mParent, &sA);
    EXPECT_EQ(AccumulatorBuffer<TimeBlockAccumulator>::current(sB.getIndex()).mLastCaller, nullptr)
        << "cleared after each pass";
    EXPECT_EQ(count("Moving "), 0);
}

TEST_F(FastTimerTest, TimerCalledFromElsewhereClimbsOneLevelPerPass)
{
    BlockTimerStatHandle& root = BlockTimer::getRootTimeBlock();
    timeIn(sA, 1, &sB, 1);
    timeIn(sC, 1);
    BlockTimer::processTimes();
    ASSERT_EQ(sB.getParent(), &sA);
    timeIn(sC, 1, &sB, 1); // B runs while A does not
    BlockTimer::processTimes();
    EXPECT_EQ(sB.getParent(), &root);
    EXPECT_EQ(count("Moving ft B from child of ft A to child of root"), 1);
    EXPECT_TRUE(sA.getChildren().empty());
    BlockTimer::processTimes(); // the root was skipped in the pass that moved B: sorted now
    EXPECT_EQ(sB.getParent(), &root) << "not called since: stays";
    EXPECT_EQ(names(root.getChildren()), (std::vector<std::string>{"Process FastTimer Times", "ft A", "ft B", "ft C"}))
        << "children sorted by name, bytewise";
    EXPECT_EQ(count("Moving "), 1);
}

TEST_F(FastTimerTest, WalksVisitInPreAndPostOrderAndSkip)
{
    BlockTimerStatHandle& root = BlockTimer::getRootTimeBlock();
    // root -> {A -> {B, C}, D}
    for (auto [child, parent] : std::vector<std::pair<BlockTimerStatHandle*, BlockTimerStatHandle*>>{
             {&sA, &root}, {&sB, &sA}, {&sC, &sA}, {&sD, &root}})
        child->getTreeNode()->setParent(parent);
    struct Case
    {
        const char* what;
        bool post;
        const char* skipAt;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"pre-order", false, "", {"root", "ft A", "ft B", "ft C", "ft D"}},
        {"pre-order skipping A's subtree", false, "ft A", {"root", "ft A", "ft D"}},
        {"post-order", true, "", {"ft B", "ft C", "ft A", "ft D", "root"}},
        {"post-order dropping B's ancestors", true, "ft B", {"ft B", "ft C", "ft D"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> seen;
        if (c.post)
        {
            for (auto it = begin_block_timer_tree_df_post(root); it != end_block_timer_tree_df_post();)
            {
                seen.push_back((*it)->getName());
                if ((*it)->getName() == c.skipAt)
                    it.skipAncestors();
                else
                    ++it;
            }
        }
        else
        {
            for (auto it = begin_block_timer_tree_df(root); it != end_block_timer_tree_df();)
            {
                seen.push_back((*it)->getName());
                if ((*it)->getName() == c.skipAt)
                    it.skipDescendants();
                else
                    ++it;
            }
        }
        EXPECT_EQ(seen, c.expect) << c.what;
    }
}

TEST_F(FastTimerTest, DumpIndentsByDepthAndSkipsShortTimersButNotTheirChildren)
{
    // The tree: root -> A -> {B -> C, E}.
    {
        BlockTimer a(sA);
        timeIn(sB, 1, &sC, 1);
        timeIn(sE, 1);
    }
    BlockTimer::processTimes(); // A under root, B and E under A
    BlockTimer::processTimes(); // C under B (its caller hung under the root until now)
    ASSERT_EQ(sC.getParent(), &sB);
    get_frame_recording().nextPeriod();
    // The frame dumped: B is short, C (still hanging under B) is called from A directly.
    {
        BlockTimer a(sA);
        advanceMs(2);
        timeIn(sB, 0.05);
        timeIn(sC, 1);
        timeIn(sE, 1.5);
    }
    get_frame_recording().nextPeriod();
    BlockTimer::dumpCurTimes();
    EXPECT_EQ(count(" : \tft A 4.55 ms, 1 calls"), 1);
    EXPECT_EQ(count("ft B "), 0) << "0.05 ms is below the threshold";
    EXPECT_EQ(count(" : \t\t\tft C 1 ms, 1 calls"), 1);
    EXPECT_EQ(count(" : \t\tft E 1.5 ms, 1 calls"), 1);
}

TEST_F(FastTimerTest, LogStatsQueuesFrameTotalsOnlyWhenLogging)
{
    ZyMutex lock;
    BlockTimer::setLogLock(&lock);
    timeIn(sA, 3);
    get_frame_recording().nextPeriod();
    BlockTimer::logStats();
    std::ostringstream nothing;
    BlockTimer::writeLog(nothing);
    EXPECT_TRUE(nothing.str().empty()) << "logging off: nothing queued";

    BlockTimer::sLog = true;
    BlockTimer::logStats();
    EXPECT_EQ(count("countsPerSecond: 1000000"), 1) << "the first call logs the clock";
    BlockTimer::logStats();
    EXPECT_EQ(count("countsPerSecond: "), 1) << "then every 100th";
    std::ostringstream out;
    BlockTimer::writeLog(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("<key>ft A</key><map><key>Calls</key><integer>1</integer><key>Time</key><real>0.003"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<key>Total</key>"), std::string::npos);
    BlockTimer::setLogLock(nullptr);
}

TEST_F(FastTimerDeathTest, ReparentingToItselfOrNothingIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            sA.getTreeNode()->setParent(&sA);
        },
        "ASSERT \\(parent != mBlock\\)");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            sA.getTreeNode()->setParent(nullptr);
        },
        "ASSERT \\(parent != NULL\\)");
}

TEST_F(FastTimerTest, LogThreadDrainsTheQueueIntoTheLogFileUntilItQuits)
{
    ZyMutex lock;
    BlockTimer::setLogLock(&lock);
    const std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    struct Case
    {
        const char* what;
        std::string logsDir;
        bool written;
    };
    const Case cases[] = {{"logs folder exists", tmp, true},
                          {"logs folder missing", tmp + "/no such folder", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BlockTimer::pushLog(ZySD().with("frame", 1));
        auto thread = std::make_unique<ZyFastTimerLogThread>("performance", c.logsDir);
        EXPECT_EQ(c.logsDir + "/performance.vuv", thread->getFileName());
        EXPECT_EQ("fast timer log", thread->getName());
        thread->start();
        // Queued while the thread runs, and possibly just before it quits: still written.
        BlockTimer::pushLog(ZySD().with("frame", 2));
        thread->shutdown();
        EXPECT_TRUE(thread->isStopped());

        std::ostringstream rest;
        BlockTimer::writeLog(rest);
        EXPECT_TRUE(rest.str().empty()) << "the queue is consumed even when the file cannot be opened";

        std::ifstream file(thread->getFileName());
        EXPECT_EQ(c.written, bool(file));
        if (!c.written)
            continue;
        std::vector<int> frames;
        for (ZySD record; ZySDSerialize::fromXMLEmbedded(record, file, false) > 0;)
            frames.push_back(int(record["frame"].asInteger()));
        EXPECT_EQ((std::vector<int>{1, 2}), frames);
    }
    BlockTimer::setLogLock(nullptr);
}
