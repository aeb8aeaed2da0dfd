// Block timers and the performance log queue.
#include "zyfasttimer.h"

#include "zymutex.h"
#include "zysdserialize.h"

#include <deque>
#include <ostream>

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
