// Direct reads from an input stream buffer's get area, for parsers that scan bytes in bulk:
// the bytes already buffered can be examined and consumed without a call per byte. Anything
// beyond the buffered bytes is still read through the buffer's ordinary interface.
#pragma once

#include <climits>
#include <cstddef>
#include <streambuf>

class ZyStreamBufAccess : private std::streambuf
{
public:
    /// The buffered bytes not yet consumed: [first(sb), last(sb)).
    static const char* first(std::streambuf* sb) { return (sb->*&ZyStreamBufAccess::gptr)(); }
    static const char* last(std::streambuf* sb) { return (sb->*&ZyStreamBufAccess::egptr)(); }
    static std::size_t buffered(std::streambuf* sb)
    {
        return static_cast<std::size_t>(last(sb) - first(sb));
    }
    /// Consumes `n` of the buffered bytes (n must not exceed buffered(sb)). The buffer moves its
    /// position by an int at a time, so a larger count goes in steps.
    static void consume(std::streambuf* sb, std::size_t n)
    {
        for (; n > static_cast<std::size_t>(INT_MAX); n -= static_cast<std::size_t>(INT_MAX))
            (sb->*&ZyStreamBufAccess::gbump)(INT_MAX);
        (sb->*&ZyStreamBufAccess::gbump)(static_cast<int>(n));
    }
};
