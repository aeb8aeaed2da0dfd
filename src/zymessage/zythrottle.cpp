// Token buckets of outgoing traffic and the once-a-second rebalancing of a throttle group.
#include "zythrottle.h"

#include "zymessageclock.h"

#include <algorithm>

const float gThrottleDefaultBPS[TC_EOF] = {100000.0f, 4000.0f, 4000.0f, 4000.0f,
                                           4000.0f,   4000.0f, 100000.0f};
const float gThrottleMinimumBPS[TC_EOF] = {10000.0f, 10000.0f, 4000.0f, 4000.0f,
                                           20000.0f, 10000.0f, 10000.0f};

namespace
{
constexpr double kAdjustPeriod = 1.0;
constexpr float kHistoryWeightOld = 0.75f;
constexpr float kHistoryWeightNew = 0.25f;
constexpr float kBusyFraction = 0.75f;
constexpr float kIdleFraction = 0.7f;
constexpr float kReleaseFraction = 0.25f;
constexpr float kPoolFraction = 0.9f;
constexpr float kMaximumFactor = 4.0f;

// Credit of a bucket at now: elapsed time in double precision, turned to float before the rate
// multiplies it.
float available(double now, double last, float rate, float budget)
{
    return static_cast<float>(now - last) * rate + budget;
}
} // namespace

ZyThrottle::ZyThrottle(float rate) : mRate(rate), mLastTime(zy_message_time_seconds(true)) {}

void ZyThrottle::setRate(float rate)
{
    double now = zy_message_time_seconds();
    mBudget = available(now, mLastTime, mRate, mBudget);
    mLastTime = now;
    mRate = rate;
}

bool ZyThrottle::checkOverflow(float amount) const
{
    float look_ahead_bits = mRate * mLookAhead;
    float bits = available(zy_message_time_seconds(), mLastTime, mRate, mBudget);
    return bits < look_ahead_bits && bits <= amount;
}

bool ZyThrottle::throttleOverflow(float amount)
{
    float look_ahead_bits = mRate * mLookAhead;
    double now = zy_message_time_seconds();
    float bits = available(now, mLastTime, mRate, mBudget);
    mLastTime = now;
    if (bits >= look_ahead_bits)
    {
        // Credit beyond the look-ahead is not kept.
        mBudget = look_ahead_bits - amount;
        return false;
    }
    mBudget = bits - amount;
    return bits <= amount;
}

ZyThrottleGroup::ZyThrottleGroup()
{
    double now = zy_message_time_seconds();
    for (int i = 0; i < TC_EOF; ++i)
    {
        mNominalBPS[i] = gThrottleDefaultBPS[i];
        mCurrentBPS[i] = mNominalBPS[i];
        mBitsAvailable[i] = mNominalBPS[i];
        mBitsSentThisPeriod[i] = 0.0f;
        mBitsSentHistory[i] = 0.0f;
        mLastSendTime[i] = now;
    }
    mDynamicAdjustTime = now;
}

bool ZyThrottleGroup::checkOverflow(int category, float amount)
{
    float look_ahead_bits = mCurrentBPS[category];
    float bits = available(zy_message_time_seconds(), mLastSendTime[category], mCurrentBPS[category],
                           mBitsAvailable[category]);
    if (bits >= look_ahead_bits)
    {
        mBitsAvailable[category] = look_ahead_bits;
        return false;
    }
    return bits <= amount;
}

bool ZyThrottleGroup::throttleOverflow(int category, float amount)
{
    float look_ahead_bits = mCurrentBPS[category];
    double now = zy_message_time_seconds();
    float bits = available(now, mLastSendTime[category], mCurrentBPS[category], mBitsAvailable[category]);
    mLastSendTime[category] = now;
    mBitsSentThisPeriod[category] += amount;
    if (bits >= look_ahead_bits)
    {
        mBitsAvailable[category] = look_ahead_bits - amount;
        return false;
    }
    mBitsAvailable[category] = bits - amount;
    return bits <= amount;
}

bool ZyThrottleGroup::dynamicAdjust()
{
    double now = zy_message_time_seconds();
    if (now - mDynamicAdjustTime < kAdjustPeriod)
    {
        return false;
    }
    mDynamicAdjustTime = now;

    for (int i = 0; i < TC_EOF; ++i)
    {
        if (mBitsSentHistory[i] == 0.0f)
        {
            // A first busy period counts whole rather than a quarter of it.
            mBitsSentHistory[i] = mBitsSentThisPeriod[i];
        }
        else
        {
            mBitsSentHistory[i] =
                kHistoryWeightOld * mBitsSentHistory[i] + kHistoryWeightNew * mBitsSentThisPeriod[i];
        }
        mBitsSentThisPeriod[i] = 0.0f;
    }

    bool busy[TC_EOF];
    bool idle[TC_EOF];
    bool any_busy = false;
    float busy_nominal = 0.0f;
    for (int i = 0; i < TC_EOF; ++i)
    {
        busy[i] = mBitsSentHistory[i] >= kBusyFraction * mCurrentBPS[i];
        idle[i] = mBitsSentHistory[i] < kIdleFraction * mCurrentBPS[i] && mBitsAvailable[i] > 0.0f;
        if (busy[i])
        {
            any_busy = true;
            busy_nominal += mNominalBPS[i];
        }
    }

    if (!any_busy)
    {
        // Light traffic: release a quarter of every excess towards those below nominal.
        float transfer = 0.0f;
        for (int i = 0; i < TC_EOF; ++i)
        {
            if (mCurrentBPS[i] > mNominalBPS[i])
            {
                float delta = (mCurrentBPS[i] - mNominalBPS[i]) * kReleaseFraction;
                mCurrentBPS[i] -= delta;
                transfer += delta;
            }
        }
        float total = 0.0f;
        for (int i = 0; i < TC_EOF; ++i)
        {
            if (mCurrentBPS[i] < mNominalBPS[i])
            {
                total += mNominalBPS[i];
            }
        }
        for (int i = 0; i < TC_EOF; ++i)
        {
            if (mCurrentBPS[i] < mNominalBPS[i])
            {
                mCurrentBPS[i] += mNominalBPS[i] / total * transfer;
            }
        }
        return true;
    }

    float pool = 0.0f;
    for (int i = 0; i < TC_EOF; ++i)
    {
        bool above_nominal = mCurrentBPS[i] > mNominalBPS[i];
        if (!idle[i] && !above_nominal)
        {
            continue;
        }
        float used = std::max(gThrottleMinimumBPS[i], mBitsSentHistory[i]);
        float spare = above_nominal ? std::max(mCurrentBPS[i] - mNominalBPS[i], mCurrentBPS[i] - used)
                                    : mCurrentBPS[i] - used;
        if (spare >= 0.0f)
        {
            mCurrentBPS[i] -= kPoolFraction * spare;
            pool += kPoolFraction * spare;
        }
    }

    float excess = 0.0f;
    for (int i = 0; i < TC_EOF; ++i)
    {
        if (!busy[i])
        {
            continue;
        }
        mCurrentBPS[i] += mNominalBPS[i] / busy_nominal * pool;
        if (mCurrentBPS[i] > kMaximumFactor * mNominalBPS[i])
        {
            excess += mCurrentBPS[i] - kMaximumFactor * mNominalBPS[i];
            mCurrentBPS[i] = kMaximumFactor * mNominalBPS[i];
        }
        if (mCurrentBPS[i] < gThrottleMinimumBPS[i])
        {
            mCurrentBPS[i] = gThrottleMinimumBPS[i];
        }
    }
    if (excess > 0.0f)
    {
        // What the busy ones cannot take goes to tasks, past their own ceiling if need be.
        mCurrentBPS[TC_TASK] += excess;
    }
    return true;
}
