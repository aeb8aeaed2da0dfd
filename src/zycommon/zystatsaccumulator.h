// Running statistics of single-precision samples: count, sum, sum of squares, minimum and
// maximum, with a number of coming samples to drop (settling readings). Not locked.
#pragma once

#include <cmath>
#include <cstdint>

class ZyStatsAccumulator
{
public:
    void push(float value)
    {
        if (mCountOfNextUpdatesToIgnore > 0)
        {
            --mCountOfNextUpdatesToIgnore;
            return;
        }
        if (mCount == 0)
        {
            mMinValue = value;
            mMaxValue = value;
        }
        else if (value < mMinValue)
            mMinValue = value;
        else if (value > mMaxValue)
            mMaxValue = value;
        ++mCount;
        mSum += value;
        mSumOfSquares += value * value;
    }

    void reset() { *this = ZyStatsAccumulator(); }

    std::uint32_t getCount() const { return mCount; }
    float getSum() const { return mSum; }
    float getSumOfSquares() const { return mSumOfSquares; }
    float getMinValue() const { return mMinValue; }
    float getMaxValue() const { return mMaxValue; }
    float getMean() const { return mCount ? mSum / static_cast<float>(mCount) : 0.0f; }
    /// Population standard deviation.
    float getStdDev() const
    {
        if (!mCount)
            return 0.0f;
        const float mean = getMean();
        const float variance = mSumOfSquares / static_cast<float>(mCount) - mean * mean;
        return variance > 0.0f ? std::sqrt(variance) : 0.0f;
    }

    void setCountOfNextUpdatesToIgnore(std::uint32_t count) { mCountOfNextUpdatesToIgnore = count; }
    std::uint32_t getCountOfNextUpdatesToIgnore() const { return mCountOfNextUpdatesToIgnore; }

private:
    std::uint32_t mCount = 0;
    float mSum = 0.0f;
    float mSumOfSquares = 0.0f;
    float mMinValue = 0.0f;
    float mMaxValue = 0.0f;
    std::uint32_t mCountOfNextUpdatesToIgnore = 0;
};
