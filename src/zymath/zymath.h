// Shared constants and scalar helpers of the math library: pi and its multiples, the thresholds
// below which a length counts as zero, and small clamps and interpolations.
#pragma once

#include <cmath>

constexpr float F_PI = 3.1415926535897932384626433832795f;
constexpr float F_TWO_PI = 6.283185307179586476925286766559f;
constexpr float F_PI_BY_TWO = 1.5707963267948966192313216916398f;
constexpr float F_SQRT_TWO_PI = 2.506628274631000502415765284811f;
constexpr float F_SQRT2 = 1.4142135623730950488016887242097f;
constexpr float F_SQRT3 = 1.73205080756888288657986402541f;
constexpr float DEG_TO_RAD = 0.017453292519943295769236907684886f;
constexpr float RAD_TO_DEG = 57.295779513082320876798154814105f;
constexpr float GRAVITY = -9.8f;

/// Below this length a vector or quaternion is treated as zero.
constexpr float FP_MAG_THRESHOLD = 0.0000001f;
constexpr float F_APPROXIMATELY_ZERO = 0.00001f;
/// 2^-23: elements of a rotation block smaller than this are noise.
constexpr float F_ALMOST_ZERO = 1.1920929e-7f;

/// 1/255 in single precision, the step between two 8-bit colour levels.
constexpr float OO_255 = 0.003921569f;

template <typename T>
inline T zy_clamp(T value, T lo, T hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

inline float lerp(float a, float b, float u)
{
    return a + (b - a) * u;
}

inline bool is_approx_equal(float a, float b, float tolerance = F_APPROXIMATELY_ZERO)
{
    return std::fabs(a - b) <= tolerance;
}

inline bool is_approx_zero(float value)
{
    return std::fabs(value) < F_APPROXIMATELY_ZERO;
}
