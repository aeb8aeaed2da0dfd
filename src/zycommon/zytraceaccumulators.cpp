// Accumulator formulas, buffers and buffer groups.
#include "zytraceaccumulators.h"

#include "zyfasttimer.h"
#include "zytimer.h"
#include "zytracethreadrecorder.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace ZyTrace
{
void EventAccumulator::record(double value)
{
    if (mNumSamples == 0)
    {
        mSum = mMean = mMin = mMax = value;
    }
    else
    {
        mSum += value;
        const double delta = value - mMean;
        mMean += delta / double(mNumSamples + 1);
        mSumOfSquares += (value - mMean) * delta;
        if (value < mMin)
            mMin = value;
        else if (value > mMax)
            mMax = value;
    }
    ++mNumSamples;
    mLastValue = value;
}

double EventAccumulator::mergeSumsOfSquares(const EventAccumulator& a, const EventAccumulator& b)
{
    if (a.mNumSamples == 0 || b.mNumSamples == 0)
        return a.mSumOfSquares;
    const double na = a.mNumSamples, nb = b.mNumSamples;
    const double va = a.mSumOfSquares / na, vb = b.mSumOfSquares / nb;
    const double ma = a.mMean, mb = b.mMean;
    return na * ((na - 1.0) * va + (nb - 1.0) * vb + (na * nb / (na + nb)) * (ma * ma + mb * mb - 2.0 * ma * mb)) /
           (na + nb - 1.0);
}

void EventAccumulator::addSamples(const EventAccumulator& other, EBufferAppendType type)
{
    if (other.mNumSamples == 0)
        return;
    if (mNumSamples == 0)
    {
        *this = other;
        return;
    }
    mSum += other.mSum;
    if (other.mMin < mMin)
        mMin = other.mMin;
    if (other.mMax > mMax)
        mMax = other.mMax;
    mSumOfSquares = mergeSumsOfSquares(*this, other);
    const double before = mNumSamples;
    mNumSamples += other.mNumSamples;
    const double weight = before / double(mNumSamples);
    mMean = mMean * weight + (1.0 - weight) * other.mMean;
    if (type == SEQUENTIAL)
        mLastValue = other.mLastValue;
}

void EventAccumulator::reset(const EventAccumulator* other)
{
    mNumSamples = 0;
    mSum = 0.0;
    mMin = mMax = mMean = kNaN;
    mSumOfSquares = 0.0;
    mLastValue = other ? other->mLastValue : kNaN;
}

void SampleAccumulator::weightUpTo(double time)
{
    // An undefined time stamp counts as different from any time.
    if (!mHasValue || time == mLastSampleTimeStamp)
        return;
    const double delta = time - mLastSampleTimeStamp;
    mSum += delta * mLastValue;
    mTotalSamplingTime += delta;
    const double oldMean = mMean;
    const double newMean = oldMean + (delta / mTotalSamplingTime) * (mLastValue - oldMean);
    mSumOfSquares += delta * (mLastValue - oldMean) * (mLastValue - newMean);
    mMean = newMean;
}

void SampleAccumulator::sample(double value, double time)
{
    if (mHasValue)
    {
        weightUpTo(time);
        mLastSampleTimeStamp = time;
        if (value < mMin)
            mMin = value;
        else if (value > mMax)
            mMax = value;
    }
    else
    {
        mHasValue = true;
        mMin = mMax = mMean = value;
        mLastSampleTimeStamp = time;
    }
    mLastValue = value;
    ++mNumSamples;
}

void SampleAccumulator::sync(double time)
{
    weightUpTo(time);
    mLastSampleTimeStamp = time;
}

void SampleAccumulator::addSamples(const SampleAccumulator& other, EBufferAppendType)
{
    if (!mHasValue)
    {
        *this = other;
        return;
    }
    if (!other.mHasValue)
        return;
    mSum += other.mSum;
    if (other.mMin < mMin)
        mMin = other.mMin;
    if (other.mMax > mMax)
        mMax = other.mMax;
    const double epsilon = 0.0000001;
    const double ta = mTotalSamplingTime, tb = other.mTotalSamplingTime;
    const double ma = mMean, mb = other.mMean;
    if (ta > epsilon && tb > epsilon)
    {
        mSumOfSquares = ta * ((ta - epsilon) * (mSumOfSquares / ta) + (tb - epsilon) * (other.mSumOfSquares / tb) +
                              (ta * tb / (ta + tb)) * (ma * ma + mb * mb - 2.0 * ma * mb)) /
                        (ta + tb - epsilon);
    }
    // The appended span describes the same statistic later on: the mean is weighted by the
    // time each side sampled (by sample count when neither has sampling time yet), and times
    // and counts add up, so a recording reads the whole of what was appended into it.
    const double total = ta + tb;
    if (total > 0.0)
    {
        mMean = (ma * ta + mb * tb) / total;
    }
    else if (mNumSamples + other.mNumSamples > 0)
    {
        mMean = (ma * mNumSamples + mb * other.mNumSamples) / double(mNumSamples + other.mNumSamples);
    }
    mTotalSamplingTime = total;
    mNumSamples += other.mNumSamples;
    mLastValue = other.mLastValue;
    mLastSampleTimeStamp = other.mLastSampleTimeStamp;
}

void SampleAccumulator::reset(const SampleAccumulator* other, double time)
{
    mLastValue = other ? other->mLastValue : kNaN;
    mHasValue = other ? other->mHasValue : false;
    mNumSamples = 0;
    mSum = 0.0;
    mMin = mMax = mMean = mLastValue;
    mSumOfSquares = 0.0;
    mLastSampleTimeStamp = time;
    mTotalSamplingTime = 0.0;
}

void TimeBlockAccumulator::addSamples(const TimeBlockAccumulator& other, EBufferAppendType)
{
    mTotalTimeCounter += other.mTotalTimeCounter;
    mSelfTimeCounter += other.mSelfTimeCounter;
    mCalls += other.mCalls;
    mLastCaller = other.mLastCaller;
    mActiveCount = other.mActiveCount;
    mMoveUpTree = other.mMoveUpTree;
    mParent = other.mParent;
}

void TimeBlockAccumulator::reset(const TimeBlockAccumulator* other)
{
    mTotalTimeCounter = 0;
    mSelfTimeCounter = 0;
    mCalls = 0;
    if (other)
    {
        mLastCaller = other->mLastCaller;
        mActiveCount = other->mActiveCount;
        mMoveUpTree = other->mMoveUpTree;
        mParent = other->mParent;
    }
}

namespace
{
// Time-block arrays are aligned for the block timers' update path.
template <typename ACCUMULATOR> ACCUMULATOR* allocateArray(std::size_t n)
{
    if (n == 0)
        return nullptr;
    if constexpr (std::is_same_v<ACCUMULATOR, TimeBlockAccumulator>)
    {
        void* raw = ::operator new[](n * sizeof(ACCUMULATOR), std::align_val_t(32));
        ACCUMULATOR* array = static_cast<ACCUMULATOR*>(raw);
        for (std::size_t i = 0; i < n; ++i)
            new (&array[i]) ACCUMULATOR();
        return array;
    }
    else
    {
        return new ACCUMULATOR[n];
    }
}

template <typename ACCUMULATOR> void freeArray(ACCUMULATOR* array)
{
    if (!array)
        return;
    if constexpr (std::is_same_v<ACCUMULATOR, TimeBlockAccumulator>)
        ::operator delete[](array, std::align_val_t(32));
    else
        delete[] array;
}

constexpr std::size_t kDefaultSlots = 32;

template <typename ACCUMULATOR> void resetOne(ACCUMULATOR& target, const ACCUMULATOR* source, double time)
{
    if constexpr (std::is_same_v<ACCUMULATOR, SampleAccumulator>)
        target.reset(source, time);
    else
        target.reset(source);
}
} // namespace

template <typename ACCUMULATOR> AccumulatorBuffer<ACCUMULATOR>::AccumulatorBuffer(DefaultTag) : mIsDefault(true)
{
    resize(kDefaultSlots);
}

template <typename ACCUMULATOR> AccumulatorBuffer<ACCUMULATOR>::AccumulatorBuffer()
{
    const AccumulatorBuffer& defaults = getDefaultBuffer();
    resize(sNextStorageSlot);
    const std::size_t n = std::min(sNextStorageSlot, defaults.mStorageSize);
    std::copy(defaults.mStorage, defaults.mStorage + n, mStorage);
}

template <typename ACCUMULATOR>
AccumulatorBuffer<ACCUMULATOR>::AccumulatorBuffer(const AccumulatorBuffer& other) : ZyRefCount()
{
    resize(std::max(sNextStorageSlot, other.mStorageSize));
    std::copy(other.mStorage, other.mStorage + other.mStorageSize, mStorage);
}

template <typename ACCUMULATOR> AccumulatorBuffer<ACCUMULATOR>::~AccumulatorBuffer()
{
    if (mStorage && sPrimaryStorage == mStorage)
        clearCurrent();
    freeArray(mStorage);
}

template <typename ACCUMULATOR> AccumulatorBuffer<ACCUMULATOR>& AccumulatorBuffer<ACCUMULATOR>::getDefaultBuffer()
{
    // Lives for the whole process: values fed on threads without a recorder land here.
    static AccumulatorBuffer* sDefault = new AccumulatorBuffer(DefaultTag());
    return *sDefault;
}

template <typename ACCUMULATOR> std::size_t AccumulatorBuffer<ACCUMULATOR>::allocateSlot()
{
    AccumulatorBuffer& defaults = getDefaultBuffer();
    const std::size_t index = sNextStorageSlot++;
    if (index >= defaults.mStorageSize)
        defaults.resize(defaults.mStorageSize + defaults.mStorageSize / 2);
    return index;
}

template <typename ACCUMULATOR> void AccumulatorBuffer<ACCUMULATOR>::resize(std::size_t n)
{
    if (mStorageSize >= n)
        return;
    ACCUMULATOR* grown = allocateArray<ACCUMULATOR>(n);
    std::copy(mStorage, mStorage + mStorageSize, grown);
    const bool wasCurrent = mStorage && sPrimaryStorage == mStorage;
    freeArray(mStorage);
    mStorage = grown;
    mStorageSize = n;
    if (wasCurrent)
        makeCurrent();
    if (!mIsDefault && sNextStorageSlot < n)
        getDefaultBuffer().resize(n);
}

template <typename ACCUMULATOR> void AccumulatorBuffer<ACCUMULATOR>::makeCurrent()
{
    sPrimaryStorage = mStorage;
    sPrimaryStorageSize = mStorageSize;
}

template <typename ACCUMULATOR> void AccumulatorBuffer<ACCUMULATOR>::clearCurrent()
{
    sPrimaryStorage = nullptr;
    sPrimaryStorageSize = 0;
}

template <typename ACCUMULATOR> ACCUMULATOR& AccumulatorBuffer<ACCUMULATOR>::current(std::size_t index)
{
    if (sPrimaryStorage && index < sPrimaryStorageSize)
        return sPrimaryStorage[index];
    return getDefaultBuffer().mStorage[index];
}

template <typename ACCUMULATOR>
void AccumulatorBuffer<ACCUMULATOR>::addSamples(const AccumulatorBuffer& other, EBufferAppendType type)
{
    resize(other.mStorageSize);
    const std::size_t n = std::min(mStorageSize, other.mStorageSize);
    for (std::size_t i = 0; i < n; ++i)
        mStorage[i].addSamples(other.mStorage[i], type);
}

template <typename ACCUMULATOR> void AccumulatorBuffer<ACCUMULATOR>::copyFrom(const AccumulatorBuffer& other)
{
    resize(other.mStorageSize);
    std::copy(other.mStorage, other.mStorage + other.mStorageSize, mStorage);
}

template <typename ACCUMULATOR> void AccumulatorBuffer<ACCUMULATOR>::reset(const AccumulatorBuffer* other)
{
    if (other)
        resize(other->mStorageSize);
    const double time = std::is_same_v<ACCUMULATOR, SampleAccumulator> ? ZyTimer::getTotalSeconds() : 0.0;
    for (std::size_t i = 0; i < mStorageSize; ++i)
    {
        const ACCUMULATOR* source = other && i < other->mStorageSize ? &other->mStorage[i] : nullptr;
        resetOne(mStorage[i], source, time);
    }
}

template <typename ACCUMULATOR> void AccumulatorBuffer<ACCUMULATOR>::sync(double time)
{
    for (std::size_t i = 0; i < mStorageSize; ++i)
        mStorage[i].sync(time);
}

template class AccumulatorBuffer<CountAccumulator>;
template class AccumulatorBuffer<EventAccumulator>;
template class AccumulatorBuffer<SampleAccumulator>;
template class AccumulatorBuffer<TimeBlockAccumulator>;

AccumulatorBufferGroup::AccumulatorBufferGroup(const AccumulatorBufferGroup& other)
    : ZyRefCount(), mCounts(other.mCounts), mSamples(other.mSamples), mEvents(other.mEvents),
      mStackTimers(other.mStackTimers)
{
}

void AccumulatorBufferGroup::handOffTo(AccumulatorBufferGroup& other)
{
    other.mCounts.reset(&mCounts);
    other.mSamples.reset(&mSamples);
    other.mEvents.reset(&mEvents);
    other.mStackTimers.reset(&mStackTimers);
}

void AccumulatorBufferGroup::makeCurrent()
{
    mCounts.makeCurrent();
    mSamples.makeCurrent();
    mEvents.makeCurrent();
    mStackTimers.makeCurrent();

    // Running timers keep the place in the tree that this thread has given them.
    if (ThreadRecorder* recorder = get_thread_recorder())
    {
        for (std::size_t i = 0; i < mStackTimers.size(); ++i)
        {
            if (TimeBlockTreeNode* node = recorder->getTimeBlockTreeNode(i))
                mStackTimers[i].mParent = node->mParent;
        }
    }
}

bool AccumulatorBufferGroup::isCurrent() const
{
    return mCounts.isCurrent();
}

void AccumulatorBufferGroup::clearCurrent()
{
    AccumulatorBuffer<CountAccumulator>::clearCurrent();
    AccumulatorBuffer<SampleAccumulator>::clearCurrent();
    AccumulatorBuffer<EventAccumulator>::clearCurrent();
    AccumulatorBuffer<TimeBlockAccumulator>::clearCurrent();
}

void AccumulatorBufferGroup::append(const AccumulatorBufferGroup& other)
{
    mCounts.addSamples(other.mCounts, SEQUENTIAL);
    mSamples.addSamples(other.mSamples, SEQUENTIAL);
    mEvents.addSamples(other.mEvents, SEQUENTIAL);
    mStackTimers.addSamples(other.mStackTimers, SEQUENTIAL);
}

void AccumulatorBufferGroup::merge(const AccumulatorBufferGroup& other)
{
    mCounts.addSamples(other.mCounts, NON_SEQUENTIAL);
    mEvents.addSamples(other.mEvents, NON_SEQUENTIAL);
}

void AccumulatorBufferGroup::reset(AccumulatorBufferGroup* other)
{
    mCounts.reset(other ? &other->mCounts : nullptr);
    mSamples.reset(other ? &other->mSamples : nullptr);
    mEvents.reset(other ? &other->mEvents : nullptr);
    mStackTimers.reset(other ? &other->mStackTimers : nullptr);
}

void AccumulatorBufferGroup::sync()
{
    if (isCurrent())
        mSamples.sync(ZyTimer::getTotalSeconds());
}
} // namespace ZyTrace
