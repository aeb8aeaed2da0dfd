// Statistics: accumulator formulas, handles and units, buffers and groups, recordings,
// periodic recordings, thread recorders and block timers, under a clock the test moves.
#include "zyerror.h"
#include "zyfasttimer.h"
#include "zytrace.h"
#include "zytracerecording.h"
#include "zytracethreadrecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ZyTrace;

namespace
{
std::uint64_t gMono = 1000000;
std::uint64_t testMono() { return gMono; }
std::uint64_t testWall() { return 1700000000000000ull; }
const ZyClockSource kTestSource{&testMono, &testWall};

void advance(double seconds)
{
    gMono += std::uint64_t(std::llround(seconds * 1e6));
}

CountStatHandle<> sPackets("test packets", "packets counted");
EventStatHandle<> sLatency("test latency", nullptr);
SampleStatHandle<> sLevel("test level", "a level");
SampleStatHandle<ZyUnits::F64Megabytes> sMemory("test memory", "memory in use");
SampleStatHandle<bool> sFlag("test flag");
BlockTimerStatHandle sOuter("test outer", "outer block");
BlockTimerStatHandle sInner("test inner", "inner block");

class TraceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        set_clock_source(&kTestSource);
        mRecorder = std::make_unique<ThreadRecorder>();
        set_master_thread_recorder(mRecorder.get());
    }
    void TearDown() override
    {
        set_master_thread_recorder(nullptr);
        mRecorder.reset();
        set_clock_source(nullptr);
    }
    std::unique_ptr<ThreadRecorder> mRecorder;
};
} // namespace

TEST(TraceAccumulatorTest, EventRecordAndMerge)
{
    EventAccumulator a;
    a.record(1);
    a.record(3);
    EXPECT_EQ(a.getMean(), 2.0);
    EXPECT_EQ(a.getSum(), 4.0);
    EXPECT_EQ(a.getMin(), 1.0);
    EXPECT_EQ(a.getMax(), 3.0);
    EXPECT_EQ(a.getLastValue(), 3.0);
    EXPECT_EQ(a.getSampleCount(), 2);
    EXPECT_EQ(a.getSumOfSquares(), 2.0) << "(1-2)^2 + (3-2)^2";

    EventAccumulator b;
    b.record(10);
    b.record(-4);
    EventAccumulator merged = a, appended = a;
    merged.addSamples(b, NON_SEQUENTIAL);
    appended.addSamples(b, SEQUENTIAL);
    EXPECT_EQ(merged.getLastValue(), 3.0) << "a merge keeps the receiver's last value";
    EXPECT_EQ(appended.getLastValue(), -4.0) << "an append takes the appended one's";
    EXPECT_EQ(merged.getSampleCount(), 4);
    EXPECT_EQ(merged.getSum(), 10.0);
    EXPECT_EQ(merged.getMin(), -4.0);
    EXPECT_EQ(merged.getMax(), 10.0);
    EXPECT_DOUBLE_EQ(merged.getMean(), 2.5);

    EventAccumulator empty;
    empty.addSamples(b, NON_SEQUENTIAL);
    EXPECT_EQ(empty.getLastValue(), -4.0) << "an empty side becomes a copy";
    merged.reset(&b);
    EXPECT_EQ(merged.getSampleCount(), 0);
    EXPECT_TRUE(std::isnan(merged.getMean()));
    EXPECT_EQ(merged.getLastValue(), -4.0);
    merged.reset(nullptr);
    EXPECT_TRUE(std::isnan(merged.getLastValue()));
}

TEST(TraceAccumulatorTest, SampleTimeWeighting)
{
    SampleAccumulator s;
    s.sample(4, 10.0);
    EXPECT_EQ(s.getMin(), 4.0);
    EXPECT_EQ(s.getMax(), 4.0);
    EXPECT_EQ(s.getMean(), 4.0);
    EXPECT_EQ(s.getSum(), 0.0) << "the first value has not been held for any time yet";
    s.sample(8, 11.0);
    EXPECT_EQ(s.getSum(), 4.0);
    EXPECT_EQ(s.getSamplingTime(), 1.0);
    s.sample(2, 11.0); // same time: no weighting
    EXPECT_EQ(s.getSum(), 4.0);
    EXPECT_EQ(s.getSamplingTime(), 1.0);
    EXPECT_EQ(s.getSampleCount(), 3);
    EXPECT_EQ(s.getMin(), 2.0);
    s.sync(14.0); // 2 held for 3 s
    EXPECT_EQ(s.getSum(), 10.0);
    EXPECT_EQ(s.getSamplingTime(), 4.0);
    EXPECT_DOUBLE_EQ(s.getMean(), 2.5) << "time-weighted: (4*1 + 2*3) / 4";

    SampleAccumulator next;
    next.reset(&s, 20.0);
    EXPECT_TRUE(next.hasValue());
    EXPECT_EQ(next.getLastValue(), 2.0);
    EXPECT_EQ(next.getMean(), 2.0);
    EXPECT_EQ(next.getSampleCount(), 0);
    next.reset(nullptr, 20.0);
    EXPECT_FALSE(next.hasValue());
    EXPECT_TRUE(std::isnan(next.getLastValue()));
}

TEST(TraceAccumulatorTest, SampleAppendCombinesSpans)
{
    SampleAccumulator a, b;
    a.sample(2, 0.0);
    a.sync(2.0); // 2 for 2 s
    b.sample(6, 2.0);
    b.sync(4.0); // 6 for 2 s
    const double squaresBefore = a.getSumOfSquares();
    SampleAccumulator tiny;
    tiny.sample(100, 4.0); // no sampling time yet
    SampleAccumulator withTiny = a;
    withTiny.addSamples(tiny, SEQUENTIAL);
    EXPECT_EQ(withTiny.getSumOfSquares(), squaresBefore) << "a side of at most 1e-7 s leaves it";

    a.addSamples(b, SEQUENTIAL);
    EXPECT_EQ(a.getSum(), 16.0);
    EXPECT_EQ(a.getMin(), 2.0);
    EXPECT_EQ(a.getMax(), 6.0);
    EXPECT_EQ(a.getLastValue(), 6.0);
    EXPECT_DOUBLE_EQ(a.getMean(), 4.0);
    EXPECT_EQ(a.getSamplingTime(), 4.0);
    EXPECT_EQ(a.getSampleCount(), 2);
}

TEST(TraceHandleTest, DefaultBufferGrowsByHalf)
{
    // Register until the default buffer of a fresh kind's worth of slots has grown twice.
    typedef AccumulatorBuffer<CountAccumulator> Buffer;
    std::deque<CountStatHandle<>> handles;
    std::vector<std::pair<std::size_t, std::size_t>> growth; // (slots registered, buffer size)
    std::size_t lastSize = Buffer::getDefaultBuffer().size();
    for (int i = 0; Buffer::getNumIndices() < 80; ++i)
    {
        handles.emplace_back(("grow " + std::to_string(i)).c_str(), "");
        if (Buffer::getDefaultBuffer().size() != lastSize)
        {
            lastSize = Buffer::getDefaultBuffer().size();
            growth.emplace_back(Buffer::getNumIndices(), lastSize);
        }
    }
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{33, 48}, {49, 72}, {73, 108}};
    EXPECT_EQ(growth, expected);
    EXPECT_EQ(CountStatHandle<>::getInstance("grow 3")->getIndex(), handles[3].getIndex());
}

TEST(TraceHandleTest, UnitsAndLabels)
{
    const struct
    {
        const StatBase& stat;
        const char* label;
    } cases[] = {
        {sPackets, ""},
        {sMemory, "MB"},
        {SampleStatHandle<ZyUnits::F64Seconds>("u s"), "s"},
        {SampleStatHandle<ZyUnits::F64Milliseconds>("u ms"), "ms"},
        {SampleStatHandle<ZyUnits::F64Percent>("u pct"), "%"},
        {SampleStatHandle<ZyUnits::F64Kilotriangles>("u ktris"), "ktris"},
        {SampleStatHandle<ZyUnits::U64Bytes>("u b"), "B"},
        {SampleStatHandle<ZyUnits::F64Kilobytes>("u kb"), "KB"},
        {SampleStatHandle<ZyUnits::F64Meters>("u m"), "m"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.stat.getUnitLabel(), c.label) << c.stat.getName();
    EXPECT_EQ(sLatency.getDescription(), "") << "a null description";

    EXPECT_DOUBLE_EQ(ZyUnits::F64Megabytes(ZyUnits::F64Kilobytes(2048.0)).value(), 2.0);
    EXPECT_DOUBLE_EQ(ZyUnits::F64Milliseconds(ZyUnits::F64Seconds(1.5)).value(), 1500.0);
    EXPECT_DOUBLE_EQ(ZyUnits::F64Percent(ZyUnits::F64Ratio(0.25)).value(), 25.0);
    EXPECT_DOUBLE_EQ(ZyUnits::F64Megabytes(ZyUnits::U64Bytes(3145728)).value(), 3.0);
    std::ostringstream text;
    text << ZyUnits::F64Megahertz(2400.0);
    EXPECT_EQ(text.str(), "2400MHz");

    DCCountStatHandle<> a, b;
    EXPECT_EQ(a.getName().rfind("auto_name_", 0), 0u);
    EXPECT_NE(a.getName(), b.getName());
}

TEST(TraceBufferTest, NewBuffersStartFromTheDefaultBuffer)
{
    // No recorder on this thread: values go to the default buffer.
    ASSERT_EQ(get_thread_recorder(), nullptr);
    add(sPackets, 3);
    AccumulatorBuffer<CountAccumulator> buffer;
    EXPECT_EQ(buffer[sPackets.getIndex()].getSum(), 3.0);
    AccumulatorBufferGroup group;
    EXPECT_EQ(group.mCounts[sPackets.getIndex()].getSum(), 3.0);
    AccumulatorBuffer<CountAccumulator>::getDefaultBuffer()[sPackets.getIndex()].reset(nullptr);
}

TEST_F(TraceTest, ValuesReachTheRunningRecording)
{
    Recording recording(Recording::STARTED);
    add(sPackets, 2);
    add(sPackets, 5);
    record(sLatency, 1);
    record(sLatency, 3);
    sample(sMemory, ZyUnits::F64Kilobytes(1024.0));
    sample(sFlag, true);
    advance(2.0);
    EXPECT_EQ(recording.getSum(sPackets), 7.0);
    EXPECT_EQ(recording.getSampleCount(sPackets), 2);
    EXPECT_DOUBLE_EQ(recording.getPerSec(sPackets), 3.5);
    EXPECT_EQ(recording.getMean(sLatency), 2.0);
    EXPECT_EQ(recording.getLastValue(sMemory), 1.0) << "kilobytes to a megabyte statistic";
    EXPECT_EQ(recording.getLastValue(sFlag), 1.0);
    recording.stop();
    add(sPackets, 100);
    EXPECT_EQ(recording.getSum(sPackets), 7.0) << "a stopped recording sees nothing new";
    EXPECT_DOUBLE_EQ(recording.getDuration(), 2.0);
}

TEST_F(TraceTest, ReadingAnOuterRecordingFoldsInnerData)
{
    Recording a(Recording::STARTED);
    add(sPackets, 1);
    Recording b(Recording::STARTED);
    add(sPackets, 10);
    EXPECT_EQ(a.getSum(sPackets), 11.0);
    EXPECT_EQ(b.getSum(sPackets), 10.0);
    add(sPackets, 100);
    EXPECT_EQ(b.getSum(sPackets), 110.0);
    EXPECT_EQ(a.getSum(sPackets), 111.0);
    b.stop();
    add(sPackets, 1000);
    EXPECT_EQ(a.getSum(sPackets), 1111.0);
    EXPECT_EQ(b.getSum(sPackets), 110.0);
}

TEST_F(TraceTest, PlayControls)
{
    Recording r;
    EXPECT_TRUE(r.isStopped());
    r.start();
    add(sPackets, 1);
    r.stop();
    r.resume(); // no reset
    add(sPackets, 1);
    EXPECT_EQ(r.getSum(sPackets), 2.0);
    r.restart(); // resets and keeps running
    EXPECT_TRUE(r.isStarted());
    add(sPackets, 4);
    EXPECT_EQ(r.getSum(sPackets), 4.0);
    r.pause();
    EXPECT_TRUE(r.isPaused());
    add(sPackets, 4);
    r.start(); // from paused: no reset
    EXPECT_EQ(r.getSum(sPackets), 4.0);
    r.stop();
    r.start(); // from stopped: reset
    EXPECT_EQ(r.getSum(sPackets), 0.0);
}

TEST_F(TraceTest, AssigningToAStartedRecording)
{
    Recording source;
    source.start();
    add(sPackets, 3);
    source.stop();
    Recording target(Recording::STARTED);
    add(sPackets, 50);
    target = source;
    EXPECT_TRUE(target.isStopped()) << "takes the source's play state";
    EXPECT_EQ(target.getSum(sPackets), 3.0);
    add(sPackets, 1);
    EXPECT_EQ(source.getSum(sPackets), 3.0);
}

TEST_F(TraceTest, MinAndMaxOfStoppedRecordings)
{
    Recording r(Recording::STARTED);
    record(sLatency, -5);
    record(sLatency, -2);
    r.stop();
    // Values that are all negative have a negative maximum; nothing is invented.
    EXPECT_EQ(r.getMax(sLatency), -2.0);
    EXPECT_EQ(r.getMin(sLatency), -5.0);
    Recording none;
    EXPECT_FALSE(none.hasValue(sLatency));
}

TEST_F(TraceTest, PeriodCounts)
{
    const struct
    {
        std::size_t periods;
        int nexts;
        std::size_t recorded;
        std::size_t periodCount;
    } cases[] = {
        {200, 250, 199, 200},
        {3, 1, 1, 3},
        {0, 5, 5, 6}, // grows by one period per nextPeriod
    };
    for (const auto& c : cases)
    {
        PeriodicRecording recording(c.periods, PeriodicRecording::STARTED);
        for (int i = 0; i < c.nexts; ++i)
            recording.nextPeriod();
        EXPECT_EQ(recording.getNumRecordedPeriods(), c.recorded) << c.periods;
        EXPECT_EQ(recording.getPeriodCount(), c.periodCount) << c.periods;
        EXPECT_EQ(recording.getAvailableCount(), c.recorded);
        recording.stop();
        EXPECT_EQ(recording.getAvailableCount(), c.recorded + 1);
    }
    PeriodicRecording single(1);
    EXPECT_EQ(&single.getLastRecording(), &single.getCurRecording());
}

TEST_F(TraceTest, PeriodReaders)
{
    PeriodicRecording recording(10, PeriodicRecording::STARTED);
    const double values[] = {-3, -1, -8};
    for (double v : values)
    {
        record(sLatency, v);
        add(sPackets, 2);
        sample(sLevel, -v);
        advance(1.0);
        recording.nextPeriod();
    }
    EXPECT_EQ(recording.getPeriodMin(sLatency), -8.0);
    EXPECT_EQ(recording.getPeriodMax(sLatency), -1.0) << "a negative maximum stays negative";
    EXPECT_DOUBLE_EQ(recording.getPeriodMean(sLatency), -4.0);
    EXPECT_DOUBLE_EQ(recording.getPeriodMean(sLatency, 2), -4.5);
    EXPECT_EQ(recording.getPeriodMedian(sLevel), 3.0);
    EXPECT_EQ(recording.getPeriodMedianPerSec(sPackets), 2.0);
    EXPECT_EQ(recording.getLastRecording().getSum(sPackets), 2.0);

    PeriodicRecording empty(5, PeriodicRecording::STARTED);
    empty.nextPeriod();
    EXPECT_TRUE(std::isnan(empty.getPeriodMean(sLatency)));
    EXPECT_TRUE(std::isnan(empty.getPeriodMin(sLatency)));
    EXPECT_EQ(empty.getPeriodMedian(sLevel), 0.0);
    EXPECT_TRUE(std::isnan(empty.getPeriodMean(sLatency, 0)));
}

TEST_F(TraceTest, NextPeriodCarriesLastValues)
{
    PeriodicRecording recording(4, PeriodicRecording::STARTED);
    sample(sLevel, 7);
    recording.nextPeriod();
    advance(1.0);
    EXPECT_EQ(recording.getCurRecording().getLastValue(sLevel), 7.0);
    EXPECT_EQ(recording.getCurRecording().getSampleCount(sLevel), 0);
}

TEST_F(TraceTest, AppendPeriodicIntoFixedSize)
{
    PeriodicRecording source(3, PeriodicRecording::STARTED);
    for (int i = 1; i <= 3; ++i)
    {
        add(sPackets, i);
        source.nextPeriod();
    }
    add(sPackets, 100); // the running period of the source
    source.stop();
    // The source holds periods with 2, 3 and 100 (its oldest kept period holds 2).
    PeriodicRecording target(5, PeriodicRecording::STARTED);
    add(sPackets, 1000);
    target.appendPeriodicRecording(source);
    EXPECT_EQ(target.getPrevRecording(3).getSum(sPackets), 1002.0) << "oldest appended into current";
    EXPECT_EQ(target.getPrevRecording(2).getSum(sPackets), 3.0);
    EXPECT_EQ(target.getPrevRecording(1).getSum(sPackets), 100.0);
    EXPECT_TRUE(target.getCurRecording().isStarted()) << "moved on to a fresh period";
    EXPECT_EQ(target.getCurRecording().getSum(sPackets), 0.0);
}

TEST_F(TraceTest, ExtendAcceptsPotentialPeriods)
{
    ExtendablePeriodicRecording recording;
    recording.start();
    add(sPackets, 5);
    recording.extend();
    add(sPackets, 7);
    recording.stop();
    PeriodicRecording& accepted = recording.getAcceptedRecording();
    double total = 0.0;
    for (std::size_t i = 0; i < accepted.getPeriodCount(); ++i)
        total += accepted.getPrevRecording(i).getSum(sPackets);
    EXPECT_EQ(total, 5.0) << "only what was accepted";
    EXPECT_EQ(recording.getPotentialRecording().getCurRecording().getSum(sPackets), 7.0);
}

TEST_F(TraceTest, FrameRecordingStartsOnFirstUse)
{
    PeriodicRecording& frames = get_frame_recording();
    EXPECT_EQ(&frames, &get_frame_recording());
    EXPECT_TRUE(frames.isStarted());
    EXPECT_EQ(frames.getPeriodCount(), 200u);
    add(sPackets, 9);
    frames.nextPeriod();
    EXPECT_EQ(frames.getLastRecording().getSum(sPackets), 9.0);
    frames.stop();
}

TEST_F(TraceTest, BlockTimesSplitIntoSelfAndChildren)
{
    Recording recording(Recording::STARTED);
    {
        BlockTimer outer(sOuter);
        advance(0.001);
        {
            BlockTimer inner(sInner);
            advance(0.004);
        }
        advance(0.002);
    }
    {
        BlockTimer outer(sOuter);
        {
            BlockTimer recursive(sOuter);
            EXPECT_EQ(AccumulatorBuffer<TimeBlockAccumulator>::current(sOuter.getIndex()).mActiveCount, 2);
            advance(0.003);
        }
    }
    recording.stop();
    const StatType<TimeBlockAccumulator::SelfTimeFacet> outerSelf(sOuter), innerSelf(sInner);
    const StatType<TimeBlockAccumulator::CallCountFacet> outerCalls(sOuter);
    EXPECT_DOUBLE_EQ(recording.getSum(sInner), 0.004);
    EXPECT_DOUBLE_EQ(recording.getSum(innerSelf), 0.004);
    EXPECT_DOUBLE_EQ(recording.getSum(sOuter), 0.007 + 0.003 + 0.003) << "a recursive call counts its time again";
    EXPECT_DOUBLE_EQ(recording.getSum(outerSelf), 0.003 + 0.003) << "nested time excluded";
    EXPECT_EQ(recording.getSum(outerCalls), 3);
    const TimeBlockAccumulator& inner = AccumulatorBuffer<TimeBlockAccumulator>::current(sInner.getIndex());
    EXPECT_EQ(inner.mLastCaller, &sOuter);
}

TEST_F(TraceTest, RunningTimersAreCreditedWhenRead)
{
    Recording recording(Recording::STARTED);
    BlockTimer outer(sOuter);
    advance(0.010);
    Recording inner(Recording::STARTED); // folds the time so far into the outer recording's part
    advance(0.005);
    EXPECT_DOUBLE_EQ(recording.getSum(sOuter), 0.015);
    EXPECT_DOUBLE_EQ(inner.getSum(sOuter), 0.005);
    inner.stop();
}

TEST_F(TraceTest, TreeNodesStartUnderTheRoot)
{
    TimeBlockTreeNode* node = mRecorder->getTimeBlockTreeNode(sInner.getIndex());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->mBlock, &sInner);
    EXPECT_EQ(node->mParent, &BlockTimer::getRootTimeBlock());
    EXPECT_EQ(mRecorder->getTimeBlockTreeNode(mRecorder->getNumTimeBlockTreeNodes()), nullptr);
    EXPECT_EQ(AccumulatorBuffer<TimeBlockAccumulator>::current(BlockTimer::getRootTimeBlock().getIndex()).mActiveCount,
              1);
}

TEST_F(TraceTest, ChildRecordersRegisterAndLeave)
{
    std::thread worker([this] {
        ThreadRecorder child(*mRecorder);
        EXPECT_EQ(get_thread_recorder(), &child);
        Recording r(Recording::STARTED);
        add(sPackets, 1);
        EXPECT_EQ(r.getSum(sPackets), 1.0);
    });
    worker.join();
    Recording mine(Recording::STARTED);
    mRecorder->pullFromChildren(); // the child has gone: nothing to pull, nothing dangling
    EXPECT_EQ(mine.getSum(sPackets), 0.0);
}

TEST_F(TraceTest, MasterRecorderIsPublished)
{
    EXPECT_EQ(get_master_thread_recorder(), mRecorder.get());
    EXPECT_EQ(get_thread_recorder(), mRecorder.get());
}

TEST(TraceRecorderDeathTest, StoppingOnAnotherThreadIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ThreadRecorder master;
            AccumulatorBufferGroup stray;
            master.deactivate(&stray);
        },
        "ASSERT \\(recording_it != mActiveRecordings.end\\(\\)\\)");
}

TEST(TraceLogTest, QueuedRecordsAreWrittenInOrderOnce)
{
    ZyMutex lock;
    BlockTimer::setLogLock(&lock);
    ZySD record;
    record["Total"]["Time"] = 1.5;
    BlockTimer::pushLog(record);
    record["Total"]["Time"] = 9.25; // the queue keeps its own copy of the first
    BlockTimer::pushLog(record);
    std::ostringstream out;
    BlockTimer::writeLog(out);
    const std::string text = out.str();
    const std::size_t first = text.find("1.5");
    const std::size_t second = text.find("9.25");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    std::ostringstream again;
    BlockTimer::writeLog(again);
    EXPECT_EQ(again.str(), "") << "written records leave the queue";
    BlockTimer::setLogLock(nullptr);
}

TEST(TraceBufferTest, GroupMergeResetAndHandOff)
{
    AccumulatorBufferGroup a, b;
    a.reset(); // new groups start from the default buffer's values: start clean
    b.reset();
    const std::size_t c = sPackets.getIndex(), e = sLatency.getIndex(), s = sLevel.getIndex();
    a.mCounts[c].add(1);
    a.mEvents[e].record(2);
    a.mSamples[s].sample(3, 1.0);
    b.mCounts[c].add(10);
    b.mEvents[e].record(20);
    b.mSamples[s].sample(30, 1.0);

    a.merge(b); // another thread's counts and events; samples stay
    EXPECT_EQ(a.mCounts[c].getSum(), 11.0);
    EXPECT_EQ(a.mEvents[e].getSampleCount(), 2);
    EXPECT_EQ(a.mEvents[e].getLastValue(), 2.0);
    EXPECT_EQ(a.mSamples[s].getLastValue(), 3.0);
    EXPECT_EQ(a.mSamples[s].getSampleCount(), 1);

    AccumulatorBufferGroup next;
    a.handOffTo(next); // a new span starts from the last values
    EXPECT_EQ(next.mCounts[c].getSum(), 0.0);
    EXPECT_EQ(next.mEvents[e].getSampleCount(), 0);
    EXPECT_EQ(next.mEvents[e].getLastValue(), 2.0);
    EXPECT_TRUE(next.mSamples[s].hasValue());
    EXPECT_EQ(next.mSamples[s].getLastValue(), 3.0);

    next.reset();
    EXPECT_TRUE(std::isnan(next.mEvents[e].getLastValue()));
    EXPECT_FALSE(next.mSamples[s].hasValue());
    EXPECT_FALSE(next.isCurrent());
}
