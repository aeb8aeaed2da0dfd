// Recordings read statistics over spans of time: a Recording gathers what every statistic
// received while it ran, a PeriodicRecording keeps a ring of consecutive periods and answers
// over the last N of them, an ExtendablePeriodicRecording holds tentative periods that are
// either accepted or dropped. Recordings are started, read and stopped on one thread, which
// must have a ZyTrace::ThreadRecorder.
#pragma once

#include "zyfasttimer.h"
#include "zypointer.h"
#include "zytimer.h"
#include "zytrace.h"

#include <cstdint>
#include <deque>
#include <vector>

class ZyStopWatchControlsMixinCommon
{
public:
    enum EPlayState
    {
        STOPPED = 0,
        PAUSED = 1,
        STARTED = 2,
    };

    virtual ~ZyStopWatchControlsMixinCommon() = default;

    void start();
    void stop();
    void pause();
    void resume();
    void restart();
    void reset();
    void setPlayState(EPlayState state);

    EPlayState getPlayState() const { return mPlayState; }
    bool isStarted() const { return mPlayState == STARTED; }
    bool isStopped() const { return mPlayState == STOPPED; }
    bool isPaused() const { return mPlayState == PAUSED; }

protected:
    ZyStopWatchControlsMixinCommon() = default;

    virtual void handleStart() = 0;
    virtual void handleStop() = 0;
    virtual void handleReset() = 0;

    EPlayState mPlayState = STOPPED;
};

template <typename DERIVED> class ZyStopWatchControlsMixin : public ZyStopWatchControlsMixinCommon
{
public:
    /// Stops this one and lets `other` continue from its last values in this one's state.
    void splitTo(DERIVED& other)
    {
        const EPlayState state = getPlayState();
        stop();
        other.handleReset();
        handleSplitTo(other);
        other.setPlayState(state);
    }
    void splitFrom(DERIVED& other) { other.handleSplitTo(static_cast<DERIVED&>(*this)); }

protected:
    virtual void handleSplitTo(DERIVED& other) = 0;
};

namespace ZyTrace
{
class Recording : public ZyStopWatchControlsMixin<Recording>
{
public:
    explicit Recording(EPlayState state = STOPPED);
    Recording(const Recording& other);
    Recording& operator=(const Recording& other);
    ~Recording() override;

    /// Folds the data gathered so far into this recording and advances its elapsed time.
    void update();

    double getDuration() const { return mElapsedSeconds; }
    bool hasActive() const { return mActiveBuffers != nullptr; }

    // Counts
    double getSum(const StatType<CountAccumulator>& stat);
    double getPerSec(const StatType<CountAccumulator>& stat);
    std::int32_t getSampleCount(const StatType<CountAccumulator>& stat);
    // Events
    bool hasValue(const StatType<EventAccumulator>& stat);
    double getSum(const StatType<EventAccumulator>& stat);
    double getMin(const StatType<EventAccumulator>& stat);
    double getMax(const StatType<EventAccumulator>& stat);
    double getMean(const StatType<EventAccumulator>& stat);
    double getStandardDeviation(const StatType<EventAccumulator>& stat);
    double getLastValue(const StatType<EventAccumulator>& stat);
    std::int32_t getSampleCount(const StatType<EventAccumulator>& stat);
    // Samples
    bool hasValue(const StatType<SampleAccumulator>& stat);
    double getMin(const StatType<SampleAccumulator>& stat);
    double getMax(const StatType<SampleAccumulator>& stat);
    double getMean(const StatType<SampleAccumulator>& stat);
    double getLastValue(const StatType<SampleAccumulator>& stat);
    std::int32_t getSampleCount(const StatType<SampleAccumulator>& stat);
    // Block times, in seconds
    bool hasValue(const StatType<TimeBlockAccumulator>&) { return true; }
    double getSum(const StatType<TimeBlockAccumulator>& stat);
    double getSum(const StatType<TimeBlockAccumulator::SelfTimeFacet>& stat);
    std::int32_t getSum(const StatType<TimeBlockAccumulator::CallCountFacet>& stat);

protected:
    friend class PeriodicRecording;
    friend class ZyStopWatchControlsMixin<Recording>;
    void handleStart() override;
    void handleStop() override;
    void handleReset() override;
    void handleSplitTo(Recording& other) override;

    /// Appends another recording's data and time (a later span of the same thread).
    void appendRecording(Recording& other);

private:
    AccumulatorBufferGroup& buffers();
    const AccumulatorBufferGroup* active() const { return mActiveBuffers; }

    ZyTimer mSamplingTimer;
    double mElapsedSeconds = 0.0;
    ZyCopyOnWritePointer<AccumulatorBufferGroup> mBuffers;
    bool mStayUnique = false;
    AccumulatorBufferGroup* mActiveBuffers = nullptr;
};

class PeriodicRecording : public ZyStopWatchControlsMixin<PeriodicRecording>
{
public:
    /// max(periods, 1) periods; 0 periods grows by one period per nextPeriod().
    explicit PeriodicRecording(std::size_t periods, EPlayState state = STOPPED);
    ~PeriodicRecording() override;

    void nextPeriod();
    void appendRecording(Recording& recording);
    void appendPeriodicRecording(PeriodicRecording& other);

    std::size_t getNumRecordedPeriods() const { return mNumRecordedPeriods; }
    /// Recorded periods, plus the current one unless it is running.
    std::size_t getAvailableCount() const { return mNumRecordedPeriods + (isStarted() ? 0 : 1); }
    std::size_t getPeriodCount() const { return mRecordingPeriods.size(); }
    Recording& getCurRecording() { return mRecordingPeriods[mCurPeriod]; }
    Recording& getPrevRecording(std::size_t offset);
    Recording& getLastRecording() { return getPrevRecording(1); }
    double getDuration() const;

    template <typename STAT> double getPeriodMin(const STAT& stat, std::size_t periods = SIZE_MAX);
    template <typename STAT> double getPeriodMax(const STAT& stat, std::size_t periods = SIZE_MAX);
    template <typename STAT> double getPeriodMean(const STAT& stat, std::size_t periods = SIZE_MAX);
    double getPeriodMedian(const StatType<SampleAccumulator>& stat, std::size_t periods = SIZE_MAX);
    double getPeriodMedianPerSec(const StatType<CountAccumulator>& stat, std::size_t periods = SIZE_MAX);

protected:
    friend class ExtendablePeriodicRecording;
    friend class ZyStopWatchControlsMixin<PeriodicRecording>;
    void handleStart() override;
    void handleStop() override;
    void handleReset() override;
    void handleSplitTo(PeriodicRecording& other) override;

private:
    std::size_t cap(std::size_t periods) const { return periods < getAvailableCount() ? periods : getAvailableCount(); }

    // A deque: periods added at the end never move the running one.
    std::deque<Recording> mRecordingPeriods;
    const bool mAutoResize;
    std::size_t mCurPeriod = 0;
    std::size_t mNumRecordedPeriods = 0;
};

class ExtendablePeriodicRecording : public ZyStopWatchControlsMixin<ExtendablePeriodicRecording>
{
public:
    ExtendablePeriodicRecording();
    /// Accepts the tentative periods and starts a new tentative span.
    void extend();

    PeriodicRecording& getAcceptedRecording() { return mAcceptedRecording; }
    PeriodicRecording& getPotentialRecording() { return mPotentialRecording; }

protected:
    friend class ZyStopWatchControlsMixin<ExtendablePeriodicRecording>;
    void handleStart() override;
    void handleStop() override;
    void handleReset() override;
    void handleSplitTo(ExtendablePeriodicRecording& other) override;

private:
    PeriodicRecording mAcceptedRecording;
    PeriodicRecording mPotentialRecording;
};

/// The calling thread's frame recording: 200 periods, started on first use.
PeriodicRecording& get_frame_recording();

template <typename STAT> double PeriodicRecording::getPeriodMin(const STAT& stat, std::size_t periods)
{
    // The smallest value of the periods that hold one; NaN when none does.
    periods = cap(periods);
    bool any = false;
    double result = kNaN;
    for (std::size_t i = 1; i <= periods; ++i)
    {
        Recording& recording = getPrevRecording(i);
        if (!recording.hasValue(stat))
            continue;
        const double value = recording.getMin(stat);
        if (!any || value < result)
            result = value;
        any = true;
    }
    return result;
}

template <typename STAT> double PeriodicRecording::getPeriodMax(const STAT& stat, std::size_t periods)
{
    periods = cap(periods);
    bool any = false;
    double result = kNaN;
    for (std::size_t i = 1; i <= periods; ++i)
    {
        Recording& recording = getPrevRecording(i);
        if (!recording.hasValue(stat))
            continue;
        const double value = recording.getMax(stat);
        if (!any || value > result)
            result = value;
        any = true;
    }
    return result;
}

template <typename STAT> double PeriodicRecording::getPeriodMean(const STAT& stat, std::size_t periods)
{
    periods = cap(periods);
    if (periods == 0)
        return kNaN;
    double sum = 0.0;
    std::size_t counted = 0;
    for (std::size_t i = 1; i <= periods; ++i)
    {
        Recording& recording = getPrevRecording(i);
        if (!recording.hasValue(stat))
            continue;
        sum += recording.getMean(stat);
        ++counted;
    }
    return counted ? sum / double(counted) : kNaN;
}
} // namespace ZyTrace
