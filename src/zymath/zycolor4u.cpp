// ZyColor4U: constants, the text parser and stream output.
#include "zycolor4u.h"

#include <cstdio>
#include <ostream>

const ZyColor4U ZyColor4U::white(255, 255, 255, 255);
const ZyColor4U ZyColor4U::black(0, 0, 0, 255);

bool ZyColor4U::parseColor4U(const std::string& text, ZyColor4U* out)
{
    if (!out || text.empty())
    {
        return false;
    }
    unsigned v[4] = {0, 0, 0, 0};
    int count = std::sscanf(text.c_str(), "%u, %u, %u, %u", &v[0], &v[1], &v[2], &v[3]);
    if (count == 1)
    {
        count = std::sscanf(text.c_str(), "%u %u %u %u", &v[0], &v[1], &v[2], &v[3]);
    }
    if (count != 4)
    {
        return false;
    }
    for (unsigned c : v)
    {
        if (c > 255)
        {
            return false;
        }
    }
    out->set(static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
             static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3]));
    return true;
}

std::ostream& operator<<(std::ostream& s, const ZyColor4U& c)
{
    return s << "{ " << unsigned(c.mV[0]) << ", " << unsigned(c.mV[1]) << ", " << unsigned(c.mV[2])
             << ", " << unsigned(c.mV[3]) << " }";
}
