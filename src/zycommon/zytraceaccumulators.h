// The accumulators behind statistics: one per statistic in each buffer, of four kinds (counts,
// events, samples, block times), with their update, merge and reset rules; the per-kind buffers
// and the groups of four buffers that recordings share.
#pragma once

#include "zypointer.h"
#include "zyrefcount.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace ZyTrace
{
class BlockTimerStatHandle;

enum EBufferAppendType
{
    SEQUENTIAL = 0,
    NON_SEQUENTIAL = 1,
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class CountAccumulator
{
public:
    void add(double value)
    {
        ++mNumSamples;
        mSum += value;
    }
    void addSamples(const CountAccumulator& other, EBufferAppendType)
    {
        mSum += other.mSum;
        mNumSamples += other.mNumSamples;
    }
    void reset(const CountAccumulator*)
    {
        mSum = 0.0;
        mNumSamples = 0;
    }
    void sync(double) {}

    double getSum() const { return mSum; }
    std::int32_t getSampleCount() const { return mNumSamples; }
    bool hasValue() const { return true; }

private:
    double mSum = 0.0;
    std::int32_t mNumSamples = 0;
};

class EventAccumulator
{
public:
    void record(double value);
    void addSamples(const EventAccumulator& other, EBufferAppendType type);
    void reset(const EventAccumulator* other);
    void sync(double) {}

    double getSum() const { return mSum; }
    double getMin() const { return mMin; }
    double getMax() const { return mMax; }
    double getLastValue() const { return mLastValue; }
    double getMean() const { return mMean; }
    double getSumOfSquares() const { return mSumOfSquares; }
    std::int32_t getSampleCount() const { return mNumSamples; }
    bool hasValue() const { return mNumSamples > 0; }

    /// The sum of squares of a and b taken together.
    static double mergeSumsOfSquares(const EventAccumulator& a, const EventAccumulator& b);

private:
    double mSum = 0.0;
    double mLastValue = kNaN;
    double mMean = kNaN;
    double mSumOfSquares = 0.0;
    double mMin = kNaN;
    double mMax = kNaN;
    std::int32_t mNumSamples = 0;
};

class SampleAccumulator
{
public:
    /// Records a value at `time` (seconds).
    void sample(double value, double time);
    void addSamples(const SampleAccumulator& other, EBufferAppendType type);
    void reset(const SampleAccumulator* other, double time);
    /// Weights the value held so far up to `time`.
    void sync(double time);

    double getSum() const { return mSum; }
    double getMin() const { return mMin; }
    double getMax() const { return mMax; }
    double getLastValue() const { return mLastValue; }
    double getMean() const { return mMean; }
    double getSumOfSquares() const { return mSumOfSquares; }
    double getSamplingTime() const { return mTotalSamplingTime; }
    std::int32_t getSampleCount() const { return mNumSamples; }
    bool hasValue() const { return mHasValue; }

private:
    void weightUpTo(double time);

    double mSum = 0.0;
    double mLastValue = kNaN;
    double mMean = kNaN;
    double mSumOfSquares = 0.0;
    double mLastSampleTimeStamp = 0.0;
    double mTotalSamplingTime = 0.0;
    double mMin = kNaN;
    double mMax = kNaN;
    std::int32_t mNumSamples = 0;
    bool mHasValue = false;
};

class TimeBlockAccumulator
{
public:
    /// Views of a block timer's slot that read its self time or its call count.
    struct SelfTimeFacet
    {
    };
    struct CallCountFacet
    {
    };

    void addSamples(const TimeBlockAccumulator& other, EBufferAppendType);
    void reset(const TimeBlockAccumulator* other);
    void sync(double) {}
    bool hasValue() const { return true; }

    std::uint64_t mTotalTimeCounter = 0;
    std::uint64_t mSelfTimeCounter = 0;
    std::int32_t mCalls = 0;
    BlockTimerStatHandle* mParent = nullptr;
    BlockTimerStatHandle* mLastCaller = nullptr;
    std::uint16_t mActiveCount = 0;
    bool mMoveUpTree = false;
};

/// One accumulator per registered statistic of a kind.
template <typename ACCUMULATOR> class AccumulatorBuffer : public ZyRefCount
{
public:
    /// Sized to the statistics registered so far, starting from the default buffer's values.
    AccumulatorBuffer();
    AccumulatorBuffer(const AccumulatorBuffer& other);
    ~AccumulatorBuffer() override;
    AccumulatorBuffer& operator=(const AccumulatorBuffer&) = delete;

    ACCUMULATOR& operator[](std::size_t index) { return mStorage[index]; }
    const ACCUMULATOR& operator[](std::size_t index) const { return mStorage[index]; }
    std::size_t size() const { return mStorageSize; }

    /// Grows to n fresh slots (keeping the existing ones); never shrinks.
    void resize(std::size_t n);

    void addSamples(const AccumulatorBuffer& other, EBufferAppendType type);
    void copyFrom(const AccumulatorBuffer& other);
    void reset(const AccumulatorBuffer* other);
    void sync(double time);

    /// Makes this buffer the calling thread's current storage of its kind.
    void makeCurrent();
    bool isCurrent() const { return sPrimaryStorage == mStorage; }
    static void clearCurrent();

    /// The accumulator of `index` in the calling thread's current storage, or in the default
    /// buffer when the thread has none (or its storage predates the statistic).
    static ACCUMULATOR& current(std::size_t index);

    static AccumulatorBuffer& getDefaultBuffer();
    /// The number of statistics of this kind ever registered.
    static std::size_t getNumIndices() { return sNextStorageSlot; }
    /// Registers one more statistic: its slot index.
    static std::size_t allocateSlot();

private:
    struct DefaultTag
    {
    };
    explicit AccumulatorBuffer(DefaultTag);

    ACCUMULATOR* mStorage = nullptr;
    std::size_t mStorageSize = 0;
    bool mIsDefault = false;

    static inline std::size_t sNextStorageSlot = 0;
    static inline thread_local ACCUMULATOR* sPrimaryStorage = nullptr;
    static inline thread_local std::size_t sPrimaryStorageSize = 0;
};

/// The four buffers of a recording: counts, samples, events, block times.
class AccumulatorBufferGroup : public ZyRefCount
{
public:
    AccumulatorBufferGroup() = default;
    AccumulatorBufferGroup(const AccumulatorBufferGroup& other);
    AccumulatorBufferGroup& operator=(const AccumulatorBufferGroup&) = delete;

    void handOffTo(AccumulatorBufferGroup& other);
    void makeCurrent();
    bool isCurrent() const;
    static void clearCurrent();

    /// A later span of the same thread.
    void append(const AccumulatorBufferGroup& other);
    /// Counts and events of another thread.
    void merge(const AccumulatorBufferGroup& other);
    void reset(AccumulatorBufferGroup* other = nullptr);
    void sync();

    AccumulatorBuffer<CountAccumulator> mCounts;
    AccumulatorBuffer<SampleAccumulator> mSamples;
    AccumulatorBuffer<EventAccumulator> mEvents;
    AccumulatorBuffer<TimeBlockAccumulator> mStackTimers;
};
} // namespace ZyTrace
