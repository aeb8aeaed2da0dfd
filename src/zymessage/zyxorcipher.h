// A cipher that combines bytes with a repeating pad by exclusive-or. The pad position carries
// over from call to call: the cipher is a running stream, and applying it twice from the same
// pad position gives the input back.
#pragma once

#include "zycipher.h"

#include <vector>

class ZyXORCipher : public ZyCipher
{
public:
    /// Copies the pad; a null pad or a length of 0 gives a cipher without a pad, which writes nothing.
    ZyXORCipher(const std::uint8_t* pad, std::uint32_t pad_len);
    ~ZyXORCipher() override;

    /// src_len, or 0 (nothing written) for a missing or empty buffer, a destination shorter than
    /// the source, or a cipher without a pad. Source and destination may be the same buffer.
    std::uint32_t encrypt(const std::uint8_t* src, std::uint32_t src_len, std::uint8_t* dst,
                          std::uint32_t dst_len) override;
    /// The same operation, continuing from the same pad position.
    std::uint32_t decrypt(const std::uint8_t* src, std::uint32_t src_len, std::uint8_t* dst,
                          std::uint32_t dst_len) override;
    std::uint32_t requiredEncryptionSpace(std::uint32_t len) const override { return len; }

private:
    std::vector<std::uint8_t> mPad;
    std::size_t mHead = 0;
};
