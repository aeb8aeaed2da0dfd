// Base64 text (RFC 4648 standard alphabet, "=" padding, no line breaks) of byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ZyBase64
{
public:
    ZyBase64() = delete;

    /// The text of the bytes; empty for no buffer or no bytes.
    static std::string encode(const std::uint8_t* input, std::size_t length);
    /// The decoded bytes up to, not including, the first zero byte.
    static std::string decodeAsString(const std::string& input);
    /// All decoded bytes; decoding stops at the first character outside the alphabet.
    static std::string decode(const std::string& input);
};
