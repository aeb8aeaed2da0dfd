// Block timers and the performance log queue.
#include "zyfasttimer.h"

#include "zyerror.h"
#include "zymutex.h"
#include "zysdserialize.h"
#include "zytracerecording.h"
#include "zytracethreadrecorder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace ZyTrace
{
bool BlockTimer::sLog = false;
bool BlockTimer::sMetricLog = false;
std::string BlockTimer::sLogName;

namespace
{
std::deque<ZySD>& logQueue()
{
    static std::deque<ZySD> sQueue;
    return sQueue;
}
ZyMutex* sLogLock = nullptr;
} // namespace

BlockTimerStatHandle FTM_PROCESS_TIMES("Process FastTimer Times", "");

namespace
{
TimeBlockAccumulator& accumulatorOf(const BlockTimerStatHandle& timer)
{
    return AccumulatorBuffer<TimeBlockAccumulator>::current(timer.getIndex());
}

TimeBlockTreeNode* treeNodeOf(const BlockTimerStatHandle& timer)
{
    ThreadRecorder* recorder = get_thread_recorder();
    return recorder ? recorder->getTimeBlockTreeNode(timer.getIndex()) : nullptr;
}

// Every registered timer, in registration-name order.
std::vector<BlockTimerStatHandle*> allTimers()
{
    std::vector<BlockTimerStatHandle*> timers;
    for (auto [name, handle] : StatType<TimeBlockAccumulator>::snapshot())
        timers.push_back(static_cast<BlockTimerStatHandle*>(handle.get()));
    return timers;
}

thread_local std::vector<BlockTimerStatHandle*> noChildren;
} // namespace

TimeBlockTreeNode* BlockTimerStatHandle::getTreeNode() const
{
    return treeNodeOf(*this);
}

BlockTimerStatHandle* BlockTimerStatHandle::getParent() const
{
    TimeBlockTreeNode* node = getTreeNode();
    return node ? node->mParent : nullptr;
}

std::vector<BlockTimerStatHandle*>& BlockTimerStatHandle::getChildren()
{
    TimeBlockTreeNode* node = getTreeNode();
    noChildren.clear();
    return node ? node->mChildren : noChildren;
}

BlockTimerStatHandle::child_iter BlockTimerStatHandle::beginChildren()
{
    return getChildren().begin();
}

BlockTimerStatHandle::child_iter BlockTimerStatHandle::endChildren()
{
    return getChildren().end();
}

void TimeBlockTreeNode::setParent(BlockTimerStatHandle* parent)
{
    ZY_ASSERT(parent != mBlock);
    ZY_ASSERT(parent != NULL);
    TimeBlockTreeNode* parentNode = treeNodeOf(*parent);
    if (!parentNode)
        return;
    if (mParent)
    {
        if (TimeBlockTreeNode* oldNode = treeNodeOf(*mParent))
        {
            auto found = std::find(oldNode->mChildren.begin(), oldNode->mChildren.end(), mBlock);
            if (found != oldNode->mChildren.end())
                oldNode->mChildren.erase(found);
        }
    }
    mParent = parent;
    accumulatorOf(*mBlock).mParent = parent;
    parentNode->mChildren.push_back(mBlock);
    parentNode->mNeedsSorting = true;
}

BlockTimerTreeDFIter::BlockTimerTreeDFIter(BlockTimerStatHandle* root)
{
    if (root)
        mPending.push_back(root);
}

BlockTimerTreeDFIter& BlockTimerTreeDFIter::operator++()
{
    BlockTimerStatHandle* current = mPending.back();
    mPending.pop_back();
    std::vector<BlockTimerStatHandle*>& children = current->getChildren();
    mPending.insert(mPending.end(), children.rbegin(), children.rend());
    return *this;
}

void BlockTimerTreeDFIter::skipDescendants()
{
    mPending.pop_back();
}

BlockTimerTreeDFPostIter::BlockTimerTreeDFPostIter(BlockTimerStatHandle* root)
{
    if (root)
    {
        mPending.emplace_back(root, false);
        descend();
    }
}

void BlockTimerTreeDFPostIter::descend()
{
    while (!mPending.empty() && !mPending.back().second)
    {
        mPending.back().second = true;
        std::vector<BlockTimerStatHandle*>& children = mPending.back().first->getChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            mPending.emplace_back(*child, false);
    }
}

BlockTimerTreeDFPostIter& BlockTimerTreeDFPostIter::operator++()
{
    mPending.pop_back();
    descend();
    return *this;
}

void BlockTimerTreeDFPostIter::skipAncestors()
{
    mPending.pop_back();
    // The expanded entries left are exactly the current timer's ancestors.
    std::erase_if(mPending, [](const std::pair<BlockTimerStatHandle*, bool>& entry) { return entry.second; });
    descend();
}

BlockTimerTreeDFIter begin_block_timer_tree_df(BlockTimerStatHandle& root)
{
    return BlockTimerTreeDFIter(&root);
}

BlockTimerTreeDFIter begin_timer_tree(BlockTimerStatHandle& root)
{
    return BlockTimerTreeDFIter(&root);
}

BlockTimerTreeDFIter end_block_timer_tree_df()
{
    return BlockTimerTreeDFIter();
}

BlockTimerTreeDFPostIter begin_block_timer_tree_df_post(BlockTimerStatHandle& root)
{
    return BlockTimerTreeDFPostIter(&root);
}

BlockTimerTreeDFPostIter end_block_timer_tree_df_post()
{
    return BlockTimerTreeDFPostIter();
}

void BlockTimer::bootstrapTimerTree()
{
    BlockTimerStatHandle& root = getRootTimeBlock();
    for (BlockTimerStatHandle* timer : allTimers())
    {
        if (timer == &root)
            continue;
        TimeBlockTreeNode* node = timer->getTreeNode();
        if (!node || node->mParent != &root)
            continue;
        TimeBlockAccumulator& accumulator = accumulatorOf(*timer);
        if (accumulator.mLastCaller && accumulator.mLastCaller != timer)
        {
            node->setParent(accumulator.mLastCaller);
            accumulator.mParent = accumulator.mLastCaller;
        }
        accumulator.mMoveUpTree = false;
    }
}

void BlockTimer::incrementalUpdateTimerTree()
{
    BlockTimerStatHandle& root = getRootTimeBlock();
    for (BlockTimerTreeDFPostIter it = begin_block_timer_tree_df_post(root), end = end_block_timer_tree_df_post();
         it != end;)
    {
        BlockTimerStatHandle* timer = *it;
        TimeBlockTreeNode* node = timer->getTreeNode();
        if (!node)
        {
            ++it;
            continue;
        }
        if (node->mNeedsSorting)
            std::sort(node->mChildren.begin(), node->mChildren.end(), SortTimerByName());
        TimeBlockAccumulator& accumulator = accumulatorOf(*timer);
        if (timer != &root && accumulator.mMoveUpTree && node->mParent)
        {
            BlockTimerStatHandle* parent = node->mParent;
            BlockTimerStatHandle* grandparent = parent->getParent();
            if (grandparent && grandparent != timer)
            {
                ZY_DEBUGS("FastTimers") << "Moving " << timer->getName() << " from child of " << parent->getName()
                                        << " to child of " << grandparent->getName() << ZY_ENDL;
                node->setParent(grandparent);
                accumulator.mParent = node->mParent;
                accumulator.mMoveUpTree = false;
                it.skipAncestors();
                continue;
            }
        }
        ++it;
    }
}

void BlockTimer::processTimes()
{
    BlockTimer timer(FTM_PROCESS_TIMES);
    bootstrapTimerTree();
    incrementalUpdateTimerTree();
    updateTimes();
    for (BlockTimerStatHandle* handle : allTimers())
    {
        TimeBlockAccumulator& accumulator = accumulatorOf(*handle);
        accumulator.mLastCaller = nullptr;
        accumulator.mMoveUpTree = false;
    }
}

void BlockTimer::logStats()
{
    if (!sLog)
        return;
    static std::uint64_t sCalls = 0;
    if (sCalls++ % 100 == 0)
    {
        const std::uint64_t ticks = getCPUClockCount64();
        const double megahertz = double(countsPerSecond()) / 1e6;
        ZY_DEBUGS("FastTimers") << "countsPerSecond: " << countsPerSecond() << ZY_ENDL;
        ZY_DEBUGS("FastTimers") << "ZyProcessorInfo().getCPUFrequency() " << megahertz << "MHz" << ZY_ENDL;
        ZY_DEBUGS("FastTimers") << "getCPUClockCount32() " << std::uint32_t(ticks >> 8) << ZY_ENDL;
        ZY_DEBUGS("FastTimers") << "getCPUClockCount64() " << ticks << ZY_ENDL;
        ZY_DEBUGS("FastTimers") << "elapsed sec " << double(ticks) / (megahertz * 1e6) << ZY_ENDL;
    }
    Recording& last = get_frame_recording().getLastRecording();
    ZySD record = ZySD::emptyMap();
    double total = 0.0;
    for (BlockTimerStatHandle* timer : allTimers())
    {
        const double seconds = last.getSum(*timer);
        const std::int32_t calls = last.getSum(StatType<TimeBlockAccumulator::CallCountFacet>(*timer));
        ZySD entry = ZySD::emptyMap();
        entry["Time"] = seconds;
        entry["Calls"] = calls;
        record[timer->getName()] = entry;
        total += seconds;
    }
    ZySD totals = ZySD::emptyMap();
    totals["Time"] = total;
    totals["Calls"] = 1;
    record["Total"] = totals;
    pushLog(record);
}

void BlockTimer::dumpCurTimes()
{
    Recording& last = get_frame_recording().getLastRecording();
    BlockTimerStatHandle& root = getRootTimeBlock();
    for (BlockTimerTreeDFIter it = begin_block_timer_tree_df(root), end = end_block_timer_tree_df(); it != end; ++it)
    {
        BlockTimerStatHandle* timer = *it;
        const double seconds = last.getSum(*timer);
        if (seconds < 0.0001)
            continue; // not printed, but its children still are
        const std::int32_t calls = last.getSum(StatType<TimeBlockAccumulator::CallCountFacet>(*timer));
        int depth = 0;
        for (BlockTimerStatHandle* at = timer; at && at->getParent() && at->getParent() != at; at = at->getParent())
            ++depth;
        std::ostringstream line;
        line << std::string(std::size_t(depth), '\t') << timer->getName() << " " << std::setprecision(3)
             << seconds * 1000.0 << " ms, " << calls << " calls";
        ZY_INFOS() << line.str() << ZY_ENDL;
    }
}

BlockTimerStackRecord*& block_timer_stack_record()
{
    static thread_local BlockTimerStackRecord* sRecord = nullptr;
    return sRecord;
}

BlockTimerStatHandle& BlockTimer::getRootTimeBlock()
{
    static BlockTimerStatHandle* sRoot = new BlockTimerStatHandle("root", "");
    return *sRoot;
}

std::uint64_t BlockTimer::countsPerSecond()
{
    // The ticks are the program's microsecond clock: monotonic, and steerable by tests.
    return 1000000;
}

std::uint64_t BlockTimer::getCPUClockCount64()
{
    return get_clock_count();
}

BlockTimer::BlockTimer(BlockTimerStatHandle& timer)
{
    BlockTimerStackRecord* record = block_timer_stack_record();
    if (!record)
        return;
    TimeBlockAccumulator& accumulator = AccumulatorBuffer<TimeBlockAccumulator>::current(timer.getIndex());
    ++accumulator.mActiveCount;
    if (accumulator.mParent)
    {
        const TimeBlockAccumulator& parent =
            AccumulatorBuffer<TimeBlockAccumulator>::current(accumulator.mParent->getIndex());
        accumulator.mMoveUpTree |= parent.mActiveCount == 0;
    }
    mParentTimerData = *record;
    record->mActiveTimer = this;
    record->mTimeBlock = &timer;
    record->mChildTime = 0;
    mStartTime = getCPUClockCount64();
}

BlockTimer::~BlockTimer()
{
    const std::uint64_t elapsed = getCPUClockCount64() - mStartTime;
    BlockTimerStackRecord* record = block_timer_stack_record();
    if (!record || !record->mTimeBlock)
        return;
    TimeBlockAccumulator& accumulator =
        AccumulatorBuffer<TimeBlockAccumulator>::current(record->mTimeBlock->getIndex());
    ++accumulator.mCalls;
    accumulator.mTotalTimeCounter += elapsed;
    accumulator.mSelfTimeCounter += elapsed - record->mChildTime;
    --accumulator.mActiveCount;
    accumulator.mLastCaller = mParentTimerData.mTimeBlock;
    mParentTimerData.mChildTime += elapsed;
    *record = mParentTimerData;
}

void BlockTimer::updateTimes()
{
    BlockTimerStackRecord* record = block_timer_stack_record();
    if (!record)
        return;
    const std::uint64_t now = getCPUClockCount64();
    BlockTimer* timer = record->mActiveTimer;
    // Walk outwards from the innermost timer; the root timer's saved record names itself.
    while (timer && timer != timer->mParentTimerData.mActiveTimer)
    {
        const std::uint64_t delta = now - timer->mStartTime;
        timer->mStartTime = now;
        TimeBlockAccumulator& accumulator =
            AccumulatorBuffer<TimeBlockAccumulator>::current(record->mTimeBlock->getIndex());
        accumulator.mTotalTimeCounter += delta;
        accumulator.mSelfTimeCounter += delta - record->mChildTime;
        record->mChildTime = 0;
        record = &timer->mParentTimerData;
        record->mChildTime += delta;
        timer = record->mActiveTimer;
        if (!record->mTimeBlock)
            break;
    }
}

void BlockTimer::pushLog(const ZySD& record)
{
    ZyMutexLock lock(sLogLock);
    logQueue().push_back(record);
}

void BlockTimer::setLogLock(ZyMutex* lock)
{
    sLogLock = lock;
}

void BlockTimer::writeLog(std::ostream& out)
{
    for (;;)
    {
        ZySD front;
        {
            ZyMutexLock lock(sLogLock);
            if (logQueue().empty())
                return;
            front = logQueue().front();
        }
        // Written without the lock, so producers are not held up by the stream.
        ZySDSerialize::toXML(front, out);
        ZyMutexLock lock(sLogLock);
        logQueue().pop_front();
    }
}
} // namespace ZyTrace
