// The finite-value check the message readers apply to floating-point fields a peer sent.
#pragma once

#include <cmath>

/// True when none of the `count` values is a NaN or an infinity.
template <typename T> bool zyAllFinite(const T* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
        {
            return false;
        }
    }
    return true;
}
