// Block timers: a scoped ZyTrace::BlockTimer on a static ZyTrace::BlockTimerStatHandle measures a
// block of code into the thread's time-block accumulators (total time, self time, calls); the
// per-thread stack record knows the innermost running timer. Also the process-wide log queue
// of per-frame records written by the performance log.
//   static ZyTrace::BlockTimerStatHandle sUpdate("Update", "object updates");
//   { ZyTrace::BlockTimer timer(sUpdate); ... }
#pragma once

#include "zysd.h"
#include "zytrace.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

class ZyMutex;

namespace ZyTrace
{
class BlockTimer;

struct TimeBlockTreeNode;

class BlockTimerStatHandle : public StatType<TimeBlockAccumulator>
{
public:
    typedef std::vector<BlockTimerStatHandle*>::iterator child_iter;

    BlockTimerStatHandle(const char* name, const char* description = nullptr) : StatType(name, description) {}

    /// This timer's place in the calling thread's tree; null on a thread without a recorder.
    TimeBlockTreeNode* getTreeNode() const;
    BlockTimerStatHandle* getParent() const;
    std::vector<BlockTimerStatHandle*>& getChildren();
    child_iter beginChildren();
    child_iter endChildren();
};

/// The innermost running timer of a thread and the time spent in timers nested inside it.
struct BlockTimerStackRecord
{
    BlockTimer* mActiveTimer = nullptr;
    BlockTimerStatHandle* mTimeBlock = nullptr;
    std::uint64_t mChildTime = 0;
};

/// A timer's place in the calling thread's tree of timers.
struct TimeBlockTreeNode
{
    BlockTimerStatHandle* mBlock = nullptr;
    BlockTimerStatHandle* mParent = nullptr;
    std::vector<BlockTimerStatHandle*> mChildren;
    bool mCollapsed = true;
    bool mNeedsSorting = false;

    /// Moves the timer under `parent` (appended to its children, which then need sorting).
    void setParent(BlockTimerStatHandle* parent);
};

/// Orders timers by name, comparing bytes.
struct SortTimerByName
{
    bool operator()(const BlockTimerStatHandle* a, const BlockTimerStatHandle* b) const
    {
        return a->getName() < b->getName();
    }
};

class BlockTimer
{
public:
    explicit BlockTimer(BlockTimerStatHandle& timer);
    ~BlockTimer();
    BlockTimer(const BlockTimer&) = delete;
    BlockTimer& operator=(const BlockTimer&) = delete;

    /// The handle at the root of every thread's tree.
    static BlockTimerStatHandle& getRootTimeBlock();
    /// Ticks per second of getCPUClockCount64().
    static std::uint64_t countsPerSecond();
    static std::uint64_t getCPUClockCount64();
    /// Credits the timers still running on this thread up to now.
    static void updateTimes();

    /// Rebuilds the calling thread's timer tree from who called whom since the last pass.
    static void processTimes();
    /// Hangs timers still under the root beneath their last caller.
    static void bootstrapTimerTree();
    /// Sorts children and moves each timer called from outside its parent one level up.
    static void incrementalUpdateTimerTree();
    /// Queues this frame's totals for the performance log (only while sLog is set).
    static void logStats();
    /// Logs the tree's times of the last frame, one line per timer above 0.1 ms.
    static void dumpCurTimes();

    /// Appends a copy of the record to the log queue (under the log lock when set).
    static void pushLog(const ZySD& record);
    static void setLogLock(ZyMutex* lock);
    /// Writes every queued record as an XML document, oldest first, removing each once written.
    /// Only one thread may call it.
    static void writeLog(std::ostream& out);

    static bool sLog;
    static bool sMetricLog;
    static std::string sLogName;

private:
    friend class ThreadRecorder;
    std::uint64_t mStartTime = 0;
    BlockTimerStackRecord mParentTimerData;
};

/// The calling thread's stack record; null on a thread without a recorder.
BlockTimerStackRecord*& block_timer_stack_record();

/// Times the processing of the timer tree itself.
extern BlockTimerStatHandle FTM_PROCESS_TIMES;

/// Walks of the calling thread's timer tree from a timer, children in their stored order.
/// Pre-order: a timer before its children; skipDescendants() passes over the current's subtree.
class BlockTimerTreeDFIter
{
public:
    BlockTimerTreeDFIter() = default;
    explicit BlockTimerTreeDFIter(BlockTimerStatHandle* root);
    BlockTimerStatHandle* operator*() const { return mPending.back(); }
    BlockTimerTreeDFIter& operator++();
    void skipDescendants();
    bool operator==(const BlockTimerTreeDFIter& other) const { return mPending == other.mPending; }

private:
    std::vector<BlockTimerStatHandle*> mPending;
};

/// Post-order: children before their parent; skipAncestors() drops the current's pending
/// ancestors, which are then not visited.
class BlockTimerTreeDFPostIter
{
public:
    BlockTimerTreeDFPostIter() = default;
    explicit BlockTimerTreeDFPostIter(BlockTimerStatHandle* root);
    BlockTimerStatHandle* operator*() const { return mPending.back().first; }
    BlockTimerTreeDFPostIter& operator++();
    void skipAncestors();
    bool operator==(const BlockTimerTreeDFPostIter& other) const { return mPending == other.mPending; }

private:
    void descend();
    // Each pending timer, and whether its children have been pushed (then it is an ancestor of
    // whatever lies above it).
    std::vector<std::pair<BlockTimerStatHandle*, bool>> mPending;
};

BlockTimerTreeDFIter begin_block_timer_tree_df(BlockTimerStatHandle& root);
BlockTimerTreeDFIter begin_timer_tree(BlockTimerStatHandle& root);
BlockTimerTreeDFIter end_block_timer_tree_df();
BlockTimerTreeDFPostIter begin_block_timer_tree_df_post(BlockTimerStatHandle& root);
BlockTimerTreeDFPostIter end_block_timer_tree_df_post();
} // namespace ZyTrace
