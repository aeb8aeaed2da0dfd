// Pseudo-random numbers from one generator per thread.
#pragma once

#include <cstdint>

/// A float in [0, 1).
float zy_frand();
/// A float in [0, val) for positive val, (val, 0] for negative val, 0 for 0.
float zy_frand(float val);
/// An integer from 0 to 2147483646.
std::int32_t zy_rand();
/// An integer in [0, val) for positive val, (val, 0] for negative val, 0 for 0.
std::int32_t zy_rand(std::int32_t val);
