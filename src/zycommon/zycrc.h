// A running CRC-32 (IEEE 802.3) over bytes and whole files, for content checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ZyCRC
{
public:
    ZyCRC() = default;

    /// The checksum of everything given so far; the accumulator may go on.
    std::uint32_t getCRC() const { return ~mCurrent; }
    void update(const std::uint8_t* buffer, std::size_t length);
    /// Folds in the whole named file; a file that cannot be opened or is empty changes nothing.
    void update(const std::string& filename);

private:
    std::uint32_t mCurrent = 0xFFFFFFFF;
};
