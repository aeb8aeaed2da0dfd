// ZySmoothInterpolation: frame-rate independent blend factors. A value moved towards its target
// by getInterpolant(τ) of the remaining distance each frame halves that distance every τ seconds,
// however the time is cut into frames. Main thread only.
#pragma once

#include "zyframetimer.h"

#include <utility>
#include <vector>

class ZySmoothInterpolation
{
public:
    /// Once per frame, after the frame clock advanced: fixes the frame's length and refreshes
    /// every cached factor.
    static void updateInterpolants();
    /// 1 − 2^(−Δ/τ) clamped to [0, 1]; 1 for τ = 0, 0 for τ < 0.
    static float getInterpolant(float timeConstant, bool useCache = true);

    /// The frame length fixed by the last updateInterpolants.
    static float getTimeDelta() { return sTimeDelta; }
    /// Number of distinct cached time constants.
    static std::size_t getCacheSize() { return sInterpolants.size(); }

private:
    static float calcInterpolant(float timeConstant);

    static ZyFrameTimer sInternalTimer; // marks the frame time of the previous update
    static float sTimeDelta;
    static std::vector<std::pair<float, float>> sInterpolants;
};
