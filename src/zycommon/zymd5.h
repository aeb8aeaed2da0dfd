// The MD5 message digest (RFC 1321), used to derive identifiers and cache names, not for security.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ZyMD5
{
public:
    ZyMD5();
    /// Hashes the NUL-terminated string's bytes and finalises at once.
    explicit ZyMD5(const unsigned char* text);

    void update(const unsigned char* input, std::size_t length);
    void update(const std::string& text);
    void finalize();

    /// Copies the 16-byte digest; before finalisation only sets the first byte to 0.
    void raw_digest(unsigned char* out) const;
    /// Writes 32 lower-case hexadecimal digits and a NUL into 33 bytes (an empty string before
    /// finalisation).
    void hex_digest(char* out) const;

    bool isFinalized() const { return mFinalized; }

private:
    void transform(const std::uint8_t block[64]);

    std::uint32_t mState[4];
    std::uint64_t mCount = 0; ///< bits hashed so far
    std::uint8_t mBuffer[64] = {};
    std::uint8_t mDigest[16] = {};
    bool mFinalized = false;
};
