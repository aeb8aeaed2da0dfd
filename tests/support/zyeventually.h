// Test support: waiting on another thread's work with a generous limit, polling every
// millisecond, for the few tests that must let a real thread run.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

/// True as soon as the predicate holds; false once `limit` has passed without it.
inline bool zyEventually(const std::function<bool()>& predicate,
                         std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
