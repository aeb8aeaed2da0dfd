// ZySmoothInterpolation: the per-frame delta and the cache of factors by time constant.
#include "zycriticaldamp.h"

#include <algorithm>
#include <cmath>

ZyFrameTimer ZySmoothInterpolation::sInternalTimer;
float ZySmoothInterpolation::sTimeDelta = 0.f;
std::vector<std::pair<float, float>> ZySmoothInterpolation::sInterpolants;

void ZySmoothInterpolation::updateInterpolants()
{
    sTimeDelta = sInternalTimer.getElapsedTimeF32();
    sInternalTimer.reset();
    for (auto& entry : sInterpolants)
    {
        entry.second = calcInterpolant(entry.first);
    }
}

float ZySmoothInterpolation::calcInterpolant(float timeConstant)
{
    const float factor = 1.f - std::pow(2.f, -sTimeDelta / timeConstant);
    return std::clamp(factor, 0.f, 1.f);
}

float ZySmoothInterpolation::getInterpolant(float timeConstant, bool useCache)
{
    if (timeConstant == 0.f)
    {
        return 1.f;
    }
    if (!useCache)
    {
        return calcInterpolant(timeConstant);
    }
    auto it = std::lower_bound(sInterpolants.begin(), sInterpolants.end(), timeConstant,
                               [](const std::pair<float, float>& e, float t) { return e.first < t; });
    if (it != sInterpolants.end() && it->first == timeConstant)
    {
        return it->second;
    }
    const float factor = calcInterpolant(timeConstant);
    sInterpolants.insert(it, std::make_pair(timeConstant, factor));
    return factor;
}
