// The interface of a symmetric cipher over byte buffers.
#pragma once

#include <cstdint>

class ZyCipher
{
public:
    virtual ~ZyCipher() = default;
    /// Bytes written to dst, or 0 when nothing was written.
    virtual std::uint32_t encrypt(const std::uint8_t* src, std::uint32_t src_len, std::uint8_t* dst,
                                  std::uint32_t dst_len) = 0;
    virtual std::uint32_t decrypt(const std::uint8_t* src, std::uint32_t src_len, std::uint8_t* dst,
                                  std::uint32_t dst_len) = 0;
    /// The output size needed for `len` input bytes.
    virtual std::uint32_t requiredEncryptionSpace(std::uint32_t len) const = 0;
};
