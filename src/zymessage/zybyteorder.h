// Little- and big-endian loads and stores of integers and reals at unaligned byte positions,
// through memcpy: message fields are little-endian, ports and message numbers big-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zybyteorder
{
template <typename T> T byteswap(T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::uint8_t bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
    {
        const std::uint8_t b = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = b;
    }
    memcpy(&value, bytes, sizeof(T));
    return value;
}

template <typename T> void storeLE(void* dest, T value)
{
    if constexpr (std::endian::native == std::endian::big)
    {
        value = byteswap(value);
    }
    memcpy(dest, &value, sizeof(T));
}

template <typename T> T loadLE(const void* src)
{
    T value;
    memcpy(&value, src, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
    {
        value = byteswap(value);
    }
    return value;
}

template <typename T> void storeBE(void* dest, T value)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        value = byteswap(value);
    }
    memcpy(dest, &value, sizeof(T));
}

template <typename T> T loadBE(const void* src)
{
    T value;
    memcpy(&value, src, sizeof(T));
    if constexpr (std::endian::native == std::endian::little)
    {
        value = byteswap(value);
    }
    return value;
}

/// Little-endian bytes of a run of count values (vector components).
template <typename T> void storeLEArray(std::uint8_t* dest, const T* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        storeLE(dest + i * sizeof(T), values[i]);
    }
}

template <typename T> void loadLEArray(T* values, const std::uint8_t* src, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        values[i] = loadLE<T>(src + i * sizeof(T));
    }
}
} // namespace zybyteorder
