// ZyBase64: our own encoder and decoder, with the decoder's tolerance of the common portable
// runtime's: it takes the longest prefix of alphabet characters and ignores the rest.
#include "zybase64.h"

#include <array>

namespace
{
const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// Six-bit value of each byte, 64 for bytes outside the alphabet.
constexpr std::array<std::uint8_t, 256> makeValues()
{
    std::array<std::uint8_t, 256> values{};
    for (auto& v : values)
        v = 64;
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(ALPHABET[i])] = std::uint8_t(i);
    return values;
}

constexpr std::array<std::uint8_t, 256> VALUES = makeValues();
} // namespace

std::string ZyBase64::encode(const std::uint8_t* input, std::size_t length)
{
    std::string out;
    if (!input || length == 0)
        return out;
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < length; i += 3)
    {
        const std::uint32_t group = std::uint32_t(input[i]) << 16 | std::uint32_t(input[i + 1]) << 8 | input[i + 2];
        out.push_back(ALPHABET[group >> 18]);
        out.push_back(ALPHABET[(group >> 12) & 0x3F]);
        out.push_back(ALPHABET[(group >> 6) & 0x3F]);
        out.push_back(ALPHABET[group & 0x3F]);
    }
    if (i < length)
    {
        const bool two = i + 1 < length;
        const std::uint32_t group = std::uint32_t(input[i]) << 16 | (two ? std::uint32_t(input[i + 1]) << 8 : 0);
        out.push_back(ALPHABET[group >> 18]);
        out.push_back(ALPHABET[(group >> 12) & 0x3F]);
        out.push_back(two ? ALPHABET[(group >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::string ZyBase64::decode(const std::string& input)
{
    std::size_t usable = 0;
    while (usable < input.size() && VALUES[static_cast<unsigned char>(input[usable])] < 64)
        ++usable;
    std::string out;
    out.reserve(usable / 4 * 3 + 2);
    std::uint32_t group = 0;
    int bits = 0;
    for (std::size_t i = 0; i < usable; ++i)
    {
        group = (group << 6) | VALUES[static_cast<unsigned char>(input[i])];
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out.push_back(char((group >> bits) & 0xFF));
        }
    }
    return out;
}

std::string ZyBase64::decodeAsString(const std::string& input)
{
    std::string bytes = decode(input);
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.erase(zero);
    return bytes;
}
