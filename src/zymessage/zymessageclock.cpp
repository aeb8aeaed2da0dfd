// The message time source: the installed function, else the process clock.
#include "zymessageclock.h"

#include "zytimer.h"

namespace
{
ZyMessageClockSource sSource = nullptr;
}

void zy_set_message_clock(ZyMessageClockSource source)
{
    sSource = source;
}

ZyMessageClockSource zy_get_message_clock()
{
    return sSource;
}

double zy_message_time_seconds(bool update)
{
    if (sSource)
    {
        return sSource(update);
    }
    return static_cast<double>(totalTime()) / 1000000.0;
}

std::uint64_t zy_message_time_usecs(bool update)
{
    return static_cast<std::uint64_t>(zy_message_time_seconds(update) * 1000000.0);
}
