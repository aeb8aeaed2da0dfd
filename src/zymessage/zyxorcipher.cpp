// Exclusive-or with a repeating pad.
#include "zyxorcipher.h"

#include "zyerror.h"

ZyXORCipher::ZyXORCipher(const std::uint8_t* pad, std::uint32_t pad_len)
{
    if (pad && pad_len)
        mPad.assign(pad, pad + pad_len);
}

ZyXORCipher::~ZyXORCipher() = default;

std::uint32_t ZyXORCipher::encrypt(const std::uint8_t* src, std::uint32_t src_len, std::uint8_t* dst,
                                   std::uint32_t dst_len)
{
    if (!src || !src_len || !dst || !dst_len || mPad.empty())
        return 0;
    if (dst_len < src_len)
    {
        // Writing src_len bytes would run past the caller's buffer.
        ZY_WARNS() << "ZyXORCipher refused " << src_len << " bytes for a destination of " << dst_len << ZY_ENDL;
        return 0;
    }
    for (std::uint32_t i = 0; i < src_len; ++i)
    {
        dst[i] = src[i] ^ mPad[mHead];
        if (++mHead == mPad.size())
            mHead = 0;
    }
    return src_len;
}

std::uint32_t ZyXORCipher::decrypt(const std::uint8_t* src, std::uint32_t src_len, std::uint8_t* dst,
                                   std::uint32_t dst_len)
{
    return encrypt(src, src_len, dst, dst_len);
}
