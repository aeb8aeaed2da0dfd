// Token buckets metering outgoing traffic in bits against the message clock: a single bucket
// with a quarter second of look-ahead, and a group of seven categories whose rates move towards
// the busy ones once a second.
#pragma once

#include <cstdint>

/// One bucket. Callers ask whether a send would overflow, then charge what they sent.
class ZyThrottle
{
public:
    explicit ZyThrottle(float rate = 1.0f);

    /// Credits the budget at the old rate up to now (no look-ahead cap), then takes the new rate.
    void setRate(float rate);
    /// Whether sending amount bits now would overflow; changes nothing.
    [[nodiscard]] bool checkOverflow(float amount) const;
    /// Charges amount bits; returns whether the charge overflowed.
    bool throttleOverflow(float amount);

    float getRate() const { return mRate; }
    float getBudget() const { return mBudget; }

private:
    float mLookAhead = 0.25f;
    float mRate;
    float mBudget = 0.0f;
    double mLastTime;
};

enum EThrottleCategory
{
    TC_RESEND = 0,
    TC_LAND = 1,
    TC_WIND = 2,
    TC_CLOUD = 3,
    TC_TASK = 4,
    TC_TEXTURE = 5,
    TC_ASSET = 6,
    TC_EOF = 7
};

extern const float gThrottleDefaultBPS[TC_EOF];
extern const float gThrottleMinimumBPS[TC_EOF];

/// Seven buckets, one per traffic category, each with one second of look-ahead.
class ZyThrottleGroup
{
public:
    ZyThrottleGroup();

    /// Whether sending amount bits in the category now would overflow; may reset the stored
    /// budget to one second of credit.
    [[nodiscard]] bool checkOverflow(int category, float amount);
    /// Charges the category; returns whether the charge overflowed.
    bool throttleOverflow(int category, float amount);
    /// Moves rates between categories when a second or more has passed; true when a pass ran.
    bool dynamicAdjust();

    float getNominalRate(int category) const { return mNominalBPS[category]; }
    float getCurrentRate(int category) const { return mCurrentBPS[category]; }
    float getBudget(int category) const { return mBitsAvailable[category]; }
    float getSentInPeriod(int category) const { return mBitsSentThisPeriod[category]; }
    float getSentAverage(int category) const { return mBitsSentHistory[category]; }

private:
    float mNominalBPS[TC_EOF];
    float mCurrentBPS[TC_EOF];
    float mBitsAvailable[TC_EOF];
    float mBitsSentThisPeriod[TC_EOF];
    float mBitsSentHistory[TC_EOF];
    double mLastSendTime[TC_EOF];
    double mDynamicAdjustTime;
};
