// ZyColor4U: a colour of four 8-bit channels in red, green, blue, alpha byte order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class ZyColor4U
{
public:
    std::uint8_t mV[4] = {0, 0, 0, 255};

    static const ZyColor4U white;
    static const ZyColor4U black;

    constexpr ZyColor4U() = default;
    constexpr ZyColor4U(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
        : mV{r, g, b, a}
    {
    }

    void set(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
    {
        mV[0] = r;
        mV[1] = g;
        mV[2] = b;
        mV[3] = a;
    }

    /// Reads "%u, %u, %u, %u" (or, after one value, "%u %u %u %u"); four values of at most 255
    /// set out and return true, anything else leaves it untouched.
    [[nodiscard]] static bool parseColor4U(const std::string& text, ZyColor4U* out);
};

inline bool operator==(const ZyColor4U& a, const ZyColor4U& b)
{
    return a.mV[0] == b.mV[0] && a.mV[1] == b.mV[1] && a.mV[2] == b.mV[2] && a.mV[3] == b.mV[3];
}
inline bool operator!=(const ZyColor4U& a, const ZyColor4U& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& s, const ZyColor4U& c);
