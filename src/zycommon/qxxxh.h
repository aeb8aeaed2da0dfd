// XXH3 hashing (seed 0, default secret) in one shot or incrementally: 64-bit digests, and
// 128-bit digests delivered as ZyUUIDs (low half first, each half little-endian). Cache keys
// and identifiers only; not for security.
#pragma once

#include "zyuuid.h"

#include <cstddef>
#include <cstdint>
#include <string>

class QxXXH64
{
public:
    QxXXH64();
    ~QxXXH64();
    QxXXH64(const QxXXH64&) = delete;
    QxXXH64& operator=(const QxXXH64&) = delete;

    static std::uint64_t digest(const void* buffer, std::size_t length);

    /// Clears the digest and starts a fresh state.
    void init();
    void update(const void* buffer, std::size_t length);
    void update(const std::string& text);
    /// Stores the digest of everything given and frees the state; there is no way back.
    void finalize();
    /// The stored digest once finalised; before that, the digest of everything given so far.
    std::uint64_t digest() const;

private:
    void* mState = nullptr; ///< an XXH3 state, none once finalised
    std::uint64_t mDigest = 0;
};

class QxXXH128
{
public:
    QxXXH128();
    ~QxXXH128();
    QxXXH128(const QxXXH128&) = delete;
    QxXXH128& operator=(const QxXXH128&) = delete;

    static ZyUUID digest(const void* buffer, std::size_t length);
    static void digest(ZyUUID& result, const void* buffer, std::size_t length);
    static void digest(ZyUUID& result, const std::string& text);

    /// Starts a fresh state (the stored digest stays as it was).
    void init();
    void update(const void* buffer, std::size_t length);
    void update(const std::string& text);
    /// The digest of everything given so far, stored and returned; the state stays open.
    ZyUUID digest() const;

private:
    void* mState = nullptr; ///< an XXH3 state
    mutable ZyUUID mDigest;
};
