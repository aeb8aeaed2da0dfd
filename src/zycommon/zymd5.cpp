// ZyMD5: RFC 1321 block transform, padding and digest output. Misuse is reported on the
// standard error stream, never in the log.
#include "zymd5.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace
{
std::uint32_t readLE32(const std::uint8_t* bytes)
{
    std::uint8_t b[4];
    std::memcpy(b, bytes, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

void writeLE32(std::uint8_t* out, std::uint32_t value)
{
    const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                               std::uint8_t(value >> 24)};
    std::memcpy(out, b, 4);
}

std::uint32_t rotateLeft(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

/// The sine table of RFC 1321: the integer part of 2^32 * |sin(i + 1)|.
const std::array<std::uint32_t, 64>& sineTable()
{
    static const std::array<std::uint32_t, 64> table = [] {
        std::array<std::uint32_t, 64> t{};
        for (int i = 0; i < 64; ++i)
            t[i] = std::uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
        return t;
    }();
    return table;
}

constexpr int SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
} // namespace

ZyMD5::ZyMD5() : mState{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476}
{
}

ZyMD5::ZyMD5(const unsigned char* text) : ZyMD5()
{
    const std::size_t length = text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
    update(text, length);
    finalize();
}

void ZyMD5::update(const unsigned char* input, std::size_t length)
{
    if (mFinalized)
    {
        std::cerr << "ZyMD5::update:  Can't update a finalized digest!" << std::endl;
        return;
    }
    if (!input || length == 0)
    {
        std::cerr << "ZyMD5::update:  Invalid input!" << std::endl;
        return;
    }
    std::size_t index = std::size_t((mCount >> 3) & 0x3F);
    mCount += std::uint64_t(length) << 3;
    const std::size_t space = 64 - index;
    std::size_t i = 0;
    if (length >= space)
    {
        std::memcpy(mBuffer + index, input, space);
        transform(mBuffer);
        for (i = space; i + 63 < length; i += 64)
            transform(input + i);
        index = 0;
    }
    std::memcpy(mBuffer + index, input + i, length - i);
}

void ZyMD5::update(const std::string& text)
{
    update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void ZyMD5::finalize()
{
    if (mFinalized)
    {
        std::cerr << "ZyMD5::finalize:  Already finalized this digest!" << std::endl;
        return;
    }
    std::uint8_t bits[8];
    writeLE32(bits, std::uint32_t(mCount));
    writeLE32(bits + 4, std::uint32_t(mCount >> 32));

    static const std::uint8_t padding[64] = {0x80};
    const std::size_t index = std::size_t((mCount >> 3) & 0x3F);
    const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    update(padding, padLength);
    update(bits, 8);

    for (int i = 0; i < 4; ++i)
        writeLE32(mDigest + 4 * i, mState[i]);
    std::memset(mBuffer, 0, sizeof(mBuffer));
    mFinalized = true;
}

void ZyMD5::raw_digest(unsigned char* out) const
{
    if (!mFinalized)
    {
        std::cerr << "ZyMD5::raw_digest:  Can't get digest if you haven't "
                  << "finalized the digest!" << std::endl;
        out[0] = 0;
        return;
    }
    std::memcpy(out, mDigest, sizeof(mDigest));
}

void ZyMD5::hex_digest(char* out) const
{
    if (!mFinalized)
    {
        std::cerr << "ZyMD5::hex_digest:  Can't get digest if you haven't "
                  << "finalized the digest!" << std::endl;
        out[0] = 0;
        return;
    }
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", mDigest[i]);
    out[32] = 0;
}

void ZyMD5::transform(const std::uint8_t block[64])
{
    const std::array<std::uint32_t, 64>& sines = sineTable();
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = readLE32(block + 4 * i);

    std::uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    for (int i = 0; i < 64; ++i)
    {
        std::uint32_t f;
        int g;
        switch (i / 16)
        {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        const std::uint32_t rotated = rotateLeft(a + f + sines[i] + words[g], SHIFTS[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}
