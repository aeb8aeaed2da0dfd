// Recordings, periodic recordings and their play controls.
#include "zytracerecording.h"

#include "zytracethreadrecorder.h"
#include "zyerror.h"

#include <algorithm>
#include <cmath>
#include <memory>

void ZyStopWatchControlsMixinCommon::start()
{
    switch (mPlayState)
    {
    case STOPPED:
        handleReset();
        handleStart();
        mPlayState = STARTED;
        break;
    case PAUSED:
        handleStart();
        mPlayState = STARTED;
        break;
    case STARTED:
        break;
    }
}

void ZyStopWatchControlsMixinCommon::stop()
{
    if (mPlayState == STARTED)
        handleStop();
    mPlayState = STOPPED;
}

void ZyStopWatchControlsMixinCommon::pause()
{
    if (mPlayState == STARTED)
    {
        handleStop();
        mPlayState = PAUSED;
    }
}

void ZyStopWatchControlsMixinCommon::resume()
{
    if (mPlayState != STARTED)
    {
        handleStart();
        mPlayState = STARTED;
    }
}

void ZyStopWatchControlsMixinCommon::restart()
{
    if (mPlayState == STARTED)
    {
        handleReset();
        return;
    }
    handleReset();
    handleStart();
    mPlayState = STARTED;
}

void ZyStopWatchControlsMixinCommon::reset()
{
    handleReset();
}

void ZyStopWatchControlsMixinCommon::setPlayState(EPlayState state)
{
    switch (state)
    {
    case STOPPED:
    case PAUSED:
        if (mPlayState == STARTED)
            handleStop();
        mPlayState = state;
        break;
    case STARTED:
        start();
        break;
    }
}

namespace ZyTrace
{
namespace
{
constexpr double kFloatMax = 3.40282347e38;
constexpr double kFloatMinNormal = 1.17549435e-38;

double smaller(double a, double b)
{
    return a < b ? a : b;
}
double larger(double a, double b)
{
    return a > b ? a : b;
}
} // namespace

Recording::Recording(EPlayState state) : mBuffers(new AccumulatorBufferGroup())
{
    setPlayState(state);
}

Recording::Recording(const Recording& other) : mBuffers(new AccumulatorBufferGroup())
{
    *this = other;
}

Recording& Recording::operator=(const Recording& other)
{
    if (this == &other)
        return *this;
    if (isStarted())
        handleStop();
    mPlayState = PAUSED;
    const_cast<Recording&>(other).update();
    mBuffers = other.mBuffers;
    mStayUnique = other.mStayUnique;
    // A group that its recording is writing into is never shared.
    if (mStayUnique)
        mBuffers.makeUnique();
    mElapsedSeconds = other.mElapsedSeconds;
    mSamplingTimer = other.mSamplingTimer;
    setPlayState(other.getPlayState());
    return *this;
}

Recording::~Recording()
{
    if (isStarted() && get_thread_recorder())
        get_thread_recorder()->deactivate(&buffers());
}

AccumulatorBufferGroup& Recording::buffers()
{
    mBuffers.makeUnique();
    return *mBuffers;
}

void Recording::update()
{
    if (!isStarted())
        return;
    mElapsedSeconds += mSamplingTimer.getElapsedTimeF64();
    ThreadRecorder* recorder = get_thread_recorder();
    // A recording started later is innermost: fold its data into ours and become innermost.
    if (recorder && mActiveBuffers && !mActiveBuffers->isCurrent())
    {
        recorder->deactivate(&buffers());
        mActiveBuffers = recorder->activate(&buffers());
    }
    else if (recorder && mActiveBuffers)
    {
        // Fold the innermost partial data in as well, so that everything that reads or copies
        // this recording's buffers (appending, assignment, periods) sees all of it.
        (void)recorder->bringUpToDate(&buffers()); // active, so it is found
    }
    mSamplingTimer.reset();
}

void Recording::handleStart()
{
    mSamplingTimer.reset();
    mBuffers.makeUnique();
    mStayUnique = true;
    ThreadRecorder* recorder = get_thread_recorder();
    ZY_ASSERT(recorder);
    mActiveBuffers = recorder ? recorder->activate(&buffers()) : nullptr;
}

void Recording::handleStop()
{
    mElapsedSeconds += mSamplingTimer.getElapsedTimeF64();
    if (ThreadRecorder* recorder = get_thread_recorder())
        recorder->deactivate(&buffers());
    mActiveBuffers = nullptr;
    mBuffers.makeUnique();
    mStayUnique = false;
}

void Recording::handleReset()
{
    // Data still in the partial group belongs to the span being discarded; older recordings
    // of the thread keep their share of it.
    if (mActiveBuffers)
    {
        if (ThreadRecorder* recorder = get_thread_recorder())
            (void)recorder->bringUpToDate(&buffers()); // active, so it is found
    }
    buffers().reset();
    mElapsedSeconds = 0.0;
    mSamplingTimer.reset();
}

void Recording::handleSplitTo(Recording& other)
{
    buffers().handOffTo(other.buffers());
}

void Recording::appendRecording(Recording& other)
{
    update();
    other.update();
    buffers().append(*other.mBuffers);
    mElapsedSeconds += other.mElapsedSeconds;
}

// While a recording runs, its values sit partly in its own group and partly in the partial
// group the thread recorder gave it; readers fold both. update() has already moved everything
// into the group, and reset the partial group to carry only last values.

double Recording::getSum(const StatType<CountAccumulator>& stat)
{
    update();
    const std::size_t i = stat.getIndex();
    double sum = i < mBuffers->mCounts.size() ? mBuffers->mCounts[i].getSum() : 0.0;
    if (active() && i < active()->mCounts.size())
        sum += active()->mCounts[i].getSum();
    return sum;
}

double Recording::getPerSec(const StatType<CountAccumulator>& stat)
{
    const double sum = getSum(stat);
    return sum / mElapsedSeconds;
}

std::int32_t Recording::getSampleCount(const StatType<CountAccumulator>& stat)
{
    update();
    const std::size_t i = stat.getIndex();
    std::int32_t count = i < mBuffers->mCounts.size() ? mBuffers->mCounts[i].getSampleCount() : 0;
    if (active() && i < active()->mCounts.size())
        count += active()->mCounts[i].getSampleCount();
    return count;
}

namespace
{
template <typename ACCUMULATOR> struct Parts
{
    ACCUMULATOR buffer;
    ACCUMULATOR active;
    bool hasActive = false;
};

template <typename ACCUMULATOR>
Parts<ACCUMULATOR> partsOf(const AccumulatorBuffer<ACCUMULATOR>& buffer, const AccumulatorBuffer<ACCUMULATOR>* active,
                           std::size_t index)
{
    Parts<ACCUMULATOR> parts;
    if (index < buffer.size())
        parts.buffer = buffer[index];
    if (active && index < active->size())
    {
        parts.active = (*active)[index];
        parts.hasActive = true;
    }
    return parts;
}
} // namespace

bool Recording::hasValue(const StatType<EventAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mEvents, active() ? &active()->mEvents : nullptr, stat.getIndex());
    return p.buffer.hasValue() || (p.hasActive && p.active.hasValue());
}

double Recording::getSum(const StatType<EventAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mEvents, active() ? &active()->mEvents : nullptr, stat.getIndex());
    return p.buffer.getSum() + (p.hasActive && p.active.hasValue() ? p.active.getSum() : 0.0);
}

double Recording::getMin(const StatType<EventAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mEvents, active() ? &active()->mEvents : nullptr, stat.getIndex());
    // A part without samples takes no part in the minimum, so that it cannot invent a value.
    if (!(p.hasActive && p.active.hasValue()))
        return p.buffer.hasValue() ? p.buffer.getMin() : smaller(p.buffer.getMin(), kFloatMax);
    if (!p.buffer.hasValue())
        return p.active.getMin();
    return smaller(p.buffer.getMin(), p.active.getMin());
}

double Recording::getMax(const StatType<EventAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mEvents, active() ? &active()->mEvents : nullptr, stat.getIndex());
    if (!(p.hasActive && p.active.hasValue()))
        return p.buffer.hasValue() ? p.buffer.getMax() : larger(p.buffer.getMax(), kFloatMinNormal);
    if (!p.buffer.hasValue())
        return p.active.getMax();
    return larger(p.buffer.getMax(), p.active.getMax());
}

double Recording::getMean(const StatType<EventAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mEvents, active() ? &active()->mEvents : nullptr, stat.getIndex());
    if (!(p.hasActive && p.active.hasValue()))
        return p.buffer.getMean();
    const double total = double(p.active.getSampleCount()) + double(p.buffer.getSampleCount());
    const double weight = total > 0.0 ? double(p.active.getSampleCount()) / total : 0.0;
    if (!p.buffer.hasValue())
        return p.active.getMean();
    return p.buffer.getMean() + (p.active.getMean() - p.buffer.getMean()) * weight;
}

double Recording::getStandardDeviation(const StatType<EventAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mEvents, active() ? &active()->mEvents : nullptr, stat.getIndex());
    if (p.hasActive && p.active.hasValue())
    {
        const double n = double(p.active.getSampleCount()) + double(p.buffer.getSampleCount());
        return std::sqrt(EventAccumulator::mergeSumsOfSquares(p.buffer, p.active) / n);
    }
    return std::sqrt(p.buffer.getSumOfSquares() / double(p.buffer.getSampleCount()));
}

double Recording::getLastValue(const StatType<EventAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mEvents, active() ? &active()->mEvents : nullptr, stat.getIndex());
    return p.hasActive ? p.active.getLastValue() : p.buffer.getLastValue();
}

std::int32_t Recording::getSampleCount(const StatType<EventAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mEvents, active() ? &active()->mEvents : nullptr, stat.getIndex());
    return p.buffer.getSampleCount() + (p.hasActive ? p.active.getSampleCount() : 0);
}

bool Recording::hasValue(const StatType<SampleAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mSamples, active() ? &active()->mSamples : nullptr, stat.getIndex());
    return p.buffer.hasValue() || (p.hasActive && p.active.hasValue());
}

double Recording::getMin(const StatType<SampleAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mSamples, active() ? &active()->mSamples : nullptr, stat.getIndex());
    if (!(p.hasActive && p.active.hasValue()))
        return p.buffer.hasValue() ? p.buffer.getMin() : smaller(p.buffer.getMin(), kFloatMax);
    if (!p.buffer.hasValue())
        return p.active.getMin();
    return smaller(p.buffer.getMin(), p.active.getMin());
}

double Recording::getMax(const StatType<SampleAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mSamples, active() ? &active()->mSamples : nullptr, stat.getIndex());
    if (!(p.hasActive && p.active.hasValue()))
        return p.buffer.hasValue() ? p.buffer.getMax() : larger(p.buffer.getMax(), kFloatMinNormal);
    if (!p.buffer.hasValue())
        return p.active.getMax();
    return larger(p.buffer.getMax(), p.active.getMax());
}

double Recording::getMean(const StatType<SampleAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mSamples, active() ? &active()->mSamples : nullptr, stat.getIndex());
    if (!(p.hasActive && p.active.hasValue()))
        return p.buffer.getMean();
    if (!p.buffer.hasValue())
        return p.active.getMean();
    const double total = double(p.active.getSampleCount()) + double(p.buffer.getSampleCount());
    const double weight = total > 0.0 ? double(p.active.getSampleCount()) / total : 0.0;
    return p.buffer.getMean() + (p.active.getMean() - p.buffer.getMean()) * weight;
}

double Recording::getLastValue(const StatType<SampleAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mSamples, active() ? &active()->mSamples : nullptr, stat.getIndex());
    return p.hasActive && p.active.hasValue() ? p.active.getLastValue() : p.buffer.getLastValue();
}

std::int32_t Recording::getSampleCount(const StatType<SampleAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mSamples, active() ? &active()->mSamples : nullptr, stat.getIndex());
    return p.buffer.getSampleCount() + (p.hasActive && p.active.hasValue() ? p.active.getSampleCount() : 0);
}

double Recording::getSum(const StatType<TimeBlockAccumulator>& stat)
{
    update();
    auto p = partsOf(mBuffers->mStackTimers, active() ? &active()->mStackTimers : nullptr, stat.getIndex());
    const std::uint64_t ticks = p.buffer.mTotalTimeCounter + (p.hasActive ? p.active.mTotalTimeCounter : 0);
    return double(ticks) / double(BlockTimer::countsPerSecond());
}

double Recording::getSum(const StatType<TimeBlockAccumulator::SelfTimeFacet>& stat)
{
    update();
    auto p = partsOf(mBuffers->mStackTimers, active() ? &active()->mStackTimers : nullptr, stat.getIndex());
    const std::uint64_t ticks = p.buffer.mSelfTimeCounter + (p.hasActive ? p.active.mSelfTimeCounter : 0);
    return double(ticks) / double(BlockTimer::countsPerSecond());
}

std::int32_t Recording::getSum(const StatType<TimeBlockAccumulator::CallCountFacet>& stat)
{
    update();
    auto p = partsOf(mBuffers->mStackTimers, active() ? &active()->mStackTimers : nullptr, stat.getIndex());
    return p.buffer.mCalls + (p.hasActive ? p.active.mCalls : 0);
}

PeriodicRecording::PeriodicRecording(std::size_t periods, EPlayState state)
    : mRecordingPeriods(std::max<std::size_t>(periods, 1)), mAutoResize(periods == 0)
{
    setPlayState(state);
}

PeriodicRecording::~PeriodicRecording()
{
    // The running period leaves the thread's active recordings with its data folded in.
    if (isStarted())
        getCurRecording().stop();
}

Recording& PeriodicRecording::getPrevRecording(std::size_t offset)
{
    const std::size_t count = mRecordingPeriods.size();
    const std::size_t back = std::min(offset, count - 1);
    return mRecordingPeriods[(count + mCurPeriod - back) % count];
}

double PeriodicRecording::getDuration() const
{
    double duration = 0.0;
    for (const Recording& period : mRecordingPeriods)
        duration += period.getDuration();
    return duration;
}

void PeriodicRecording::nextPeriod()
{
    if (mAutoResize)
        mRecordingPeriods.emplace_back();
    Recording& old = mRecordingPeriods[mCurPeriod];
    mCurPeriod = (mCurPeriod + 1) % mRecordingPeriods.size();
    old.splitTo(mRecordingPeriods[mCurPeriod]);
    mNumRecordedPeriods = std::min(mNumRecordedPeriods + 1, mRecordingPeriods.size() - 1);
}

void PeriodicRecording::appendRecording(Recording& recording)
{
    getCurRecording().appendRecording(recording);
    nextPeriod();
}

void PeriodicRecording::appendPeriodicRecording(PeriodicRecording& other)
{
    if (other.mRecordingPeriods.empty())
        return;
    getCurRecording().update();
    other.getCurRecording().update();

    const std::size_t available = other.getAvailableCount();
    const std::size_t otherCount = other.mRecordingPeriods.size();
    std::size_t index = (otherCount + other.mCurPeriod - std::min(available, otherCount - 1)) % otherCount;

    getCurRecording().appendRecording(other.mRecordingPeriods[index]);
    index = (index + 1) % otherCount;

    if (mAutoResize)
    {
        for (; index != other.mCurPeriod; index = (index + 1) % otherCount)
            mRecordingPeriods.push_back(other.mRecordingPeriods[index]);
        if (available > 1)
            mRecordingPeriods.push_back(other.getCurRecording());
        mCurPeriod = mRecordingPeriods.size() - 1;
        mNumRecordedPeriods = mRecordingPeriods.size() - 1;
    }
    else
    {
        const std::size_t count = mRecordingPeriods.size();
        const std::size_t k = std::min(available, count);
        if (k > 1)
        {
            for (std::size_t i = 1; i < k; ++i)
            {
                mRecordingPeriods[(mCurPeriod + i) % count] = other.mRecordingPeriods[index];
                index = (index + 1) % otherCount;
            }
            mCurPeriod = (mCurPeriod + k - 1) % count;
            mNumRecordedPeriods = std::min(mNumRecordedPeriods + k - 1, count - 1);
        }
    }
    nextPeriod();
    getCurRecording().setPlayState(getPlayState());
}

void PeriodicRecording::handleStart()
{
    getCurRecording().start();
}

void PeriodicRecording::handleStop()
{
    getCurRecording().pause();
}

void PeriodicRecording::handleReset()
{
    getCurRecording().stop();
    if (mAutoResize)
    {
        mRecordingPeriods.clear();
        mRecordingPeriods.emplace_back();
    }
    else
    {
        for (Recording& period : mRecordingPeriods)
            period.handleReset();
    }
    mCurPeriod = 0;
    mNumRecordedPeriods = 0;
    getCurRecording().setPlayState(getPlayState());
}

void PeriodicRecording::handleSplitTo(PeriodicRecording& other)
{
    getCurRecording().splitTo(other.getCurRecording());
}

double PeriodicRecording::getPeriodMedian(const StatType<SampleAccumulator>& stat, std::size_t periods)
{
    periods = cap(periods);
    std::vector<double> means;
    for (std::size_t i = 1; i <= periods; ++i)
    {
        Recording& recording = getPrevRecording(i);
        if (recording.getDuration() > 0.0 && recording.hasValue(stat))
            means.push_back(recording.getMean(stat));
    }
    if (means.empty())
        return 0.0;
    std::sort(means.begin(), means.end());
    const std::size_t n = means.size();
    return n % 2 ? means[n / 2] : (means[n / 2 - 1] + means[n / 2]) / 2.0;
}

double PeriodicRecording::getPeriodMedianPerSec(const StatType<CountAccumulator>& stat, std::size_t periods)
{
    periods = cap(periods);
    std::vector<double> rates;
    for (std::size_t i = 1; i <= periods; ++i)
    {
        Recording& recording = getPrevRecording(i);
        if (recording.getDuration() > 0.0)
            rates.push_back(recording.getPerSec(stat));
    }
    if (rates.empty())
        return 0.0;
    std::sort(rates.begin(), rates.end());
    const std::size_t n = rates.size();
    return n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2.0;
}

ExtendablePeriodicRecording::ExtendablePeriodicRecording() : mAcceptedRecording(0), mPotentialRecording(0)
{
}

void ExtendablePeriodicRecording::extend()
{
    mAcceptedRecording.appendPeriodicRecording(mPotentialRecording);
    mPotentialRecording.handleReset();
}

void ExtendablePeriodicRecording::handleStart()
{
    mPotentialRecording.start();
}

void ExtendablePeriodicRecording::handleStop()
{
    mPotentialRecording.pause();
}

void ExtendablePeriodicRecording::handleReset()
{
    mAcceptedRecording.handleReset();
    mPotentialRecording.handleReset();
}

void ExtendablePeriodicRecording::handleSplitTo(ExtendablePeriodicRecording& other)
{
    mPotentialRecording.splitTo(other.mPotentialRecording);
}

PeriodicRecording& get_frame_recording()
{
    static thread_local std::unique_ptr<PeriodicRecording> sFrameRecording;
    if (!sFrameRecording)
        sFrameRecording = std::make_unique<PeriodicRecording>(200, ZyStopWatchControlsMixinCommon::STARTED);
    return *sFrameRecording;
}
} // namespace ZyTrace
