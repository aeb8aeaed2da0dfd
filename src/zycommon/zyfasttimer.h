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
#include <vector>

class ZyMutex;

namespace ZyTrace
{
class BlockTimer;

class BlockTimerStatHandle : public StatType<TimeBlockAccumulator>
{
public:
    BlockTimerStatHandle(const char* name, const char* description = nullptr) : StatType(name, description) {}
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
} // namespace ZyTrace
