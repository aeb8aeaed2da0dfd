// Statistic handles' names.
#include "zytrace.h"

#include <atomic>
#include <cstdio>

namespace ZyTrace
{
StatBase::StatBase(const char* name, const char* description)
    : mName(name ? name : ""), mDescription(description ? description : "")
{
}

std::string make_auto_stat_name()
{
    static std::atomic<int> sCounter{0};
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "auto_name_%d", sCounter++);
    return buffer;
}
} // namespace ZyTrace
