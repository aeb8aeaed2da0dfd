// ZyBBoxLocal: a plain axis-aligned box of two corners, without an empty state.
#pragma once

#include "zyvector3.h"

class ZyBBoxLocal
{
public:
    ZyBBoxLocal() = default;
    ZyBBoxLocal(const ZyVector3& min, const ZyVector3& max) : mMin(min), mMax(max) {}

    const ZyVector3& getMin() const { return mMin; }
    const ZyVector3& getMax() const { return mMax; }
    void setMin(const ZyVector3& v) { mMin = v; }
    void setMax(const ZyVector3& v) { mMax = v; }

    void addPoint(const ZyVector3& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (p.mV[i] < mMin.mV[i])
            {
                mMin.mV[i] = p.mV[i];
            }
            if (p.mV[i] > mMax.mV[i])
            {
                mMax.mV[i] = p.mV[i];
            }
        }
    }

private:
    ZyVector3 mMin;
    ZyVector3 mMax;
};
