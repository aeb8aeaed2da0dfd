// QxXXH64 and QxXXH128 over the xxHash library's XXH3 functions.
#include "qxxxh.h"

#include "zyerror.h"

#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace
{
XXH3_state_t* newState()
{
    // XXH3_createState gives the 64-byte alignment the state needs.
    XXH3_state_t* state = XXH3_createState();
    if (state)
    {
        XXH3_64bits_reset(state);
    }
    else
    {
        ZY_WARNS() << "Failed to initialize state !" << ZY_ENDL;
    }
    return state;
}

XXH3_state_t* asState(void* state)
{
    return static_cast<XXH3_state_t*>(state);
}

void writeLE64(std::uint8_t* out, std::uint64_t value)
{
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = std::uint8_t(value >> (8 * i));
    std::memcpy(out, b, 8);
}

ZyUUID toUUID(const XXH128_hash_t& hash)
{
    ZyUUID id;
    writeLE64(id.mData, hash.low64);
    writeLE64(id.mData + 8, hash.high64);
    return id;
}
} // namespace

QxXXH64::QxXXH64()
{
    init();
}

QxXXH64::~QxXXH64()
{
    XXH3_freeState(asState(mState));
}

std::uint64_t QxXXH64::digest(const void* buffer, std::size_t length)
{
    return XXH3_64bits(buffer, length);
}

void QxXXH64::init()
{
    mDigest = 0;
    XXH3_freeState(asState(mState));
    mState = newState();
}

void QxXXH64::update(const void* buffer, std::size_t length)
{
    if (!mState)
    {
        ZY_WARNS() << "Cannot update a finalized digest !" << ZY_ENDL;
        return;
    }
    XXH3_64bits_update(asState(mState), buffer, length);
}

void QxXXH64::update(const std::string& text)
{
    update(text.data(), text.size());
}

void QxXXH64::finalize()
{
    if (!mState)
    {
        ZY_WARNS() << "Already finalized !" << ZY_ENDL;
        return;
    }
    mDigest = XXH3_64bits_digest(asState(mState));
    XXH3_freeState(asState(mState));
    mState = nullptr;
}

std::uint64_t QxXXH64::digest() const
{
    return mState ? XXH3_64bits_digest(asState(mState)) : mDigest;
}

QxXXH128::QxXXH128()
{
    init();
}

QxXXH128::~QxXXH128()
{
    XXH3_freeState(asState(mState));
}

ZyUUID QxXXH128::digest(const void* buffer, std::size_t length)
{
    return toUUID(XXH3_128bits(buffer, length));
}

void QxXXH128::digest(ZyUUID& result, const void* buffer, std::size_t length)
{
    result = digest(buffer, length);
}

void QxXXH128::digest(ZyUUID& result, const std::string& text)
{
    result = digest(text.data(), text.size());
}

void QxXXH128::init()
{
    XXH3_freeState(asState(mState));
    mState = newState();
    if (mState)
        XXH3_128bits_reset(asState(mState));
}

void QxXXH128::update(const void* buffer, std::size_t length)
{
    if (!mState)
    {
        ZY_WARNS() << "Cannot update a finalized digest !" << ZY_ENDL;
        return;
    }
    XXH3_128bits_update(asState(mState), buffer, length);
}

void QxXXH128::update(const std::string& text)
{
    update(text.data(), text.size());
}

ZyUUID QxXXH128::digest() const
{
    if (mState)
        mDigest = toUUID(XXH3_128bits_digest(asState(mState)));
    return mDigest;
}
