// The message time that circuits and throttles measure against: a function the message system
// installs (its cached per-frame clock) or a test installs (a clock it steps by hand).
#pragma once

#include <cstdint>

/// Reads message time in seconds; update asks a caching source to refresh from the process
/// clock first.
using ZyMessageClockSource = double (*)(bool update);

/// Installs the source of message time; null restores the process clock (totalTime), which is
/// also what is read before anything is installed.
void zy_set_message_clock(ZyMessageClockSource source);
/// The installed source, or null for the process clock.
ZyMessageClockSource zy_get_message_clock();

/// Message time in seconds.
double zy_message_time_seconds(bool update = false);
/// The same time in microseconds, truncated.
std::uint64_t zy_message_time_usecs(bool update = false);
