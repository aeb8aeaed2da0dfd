// Pseudo-random numbers: one lagged Fibonacci generator per thread, seeded once per thread.
#include "zyrand.h"

#include "zyuuid.h"

#include <boost/random/lagged_fibonacci.hpp>

#include <cmath>

namespace
{
boost::lagged_fibonacci2281& generator()
{
    // Each thread has its own, so drawing takes no lock.
    static thread_local boost::lagged_fibonacci2281 gRandomGenerator(ZyUUID::getRandomSeed());
    return gRandomGenerator;
}

// One draw in [0, 1); a value outside is folded back by its remainder modulo 1.
double draw()
{
    double x = generator()();
    if (!(x >= 0.0 && x < 1.0))
        x = std::fmod(x, 1.0);
    return x;
}
} // namespace

float zy_frand()
{
    float x = float(draw());
    if (!(x >= 0.0f && x < 1.0f))
        x = std::fmod(x, 1.0f);
    return x;
}

float zy_frand(float val)
{
    const float product = float(draw()) * val;
    if (val > 0.0f ? product >= val : product <= val)
        return 0.0f;
    return product;
}

std::int32_t zy_rand()
{
    return zy_rand(2147483647);
}

std::int32_t zy_rand(std::int32_t val)
{
    const std::int32_t result = std::int32_t(draw() * double(val));
    return result == val ? 0 : result;
}
