// Message numbers on the wire and zero coding of packets.
#include "zypacketlayout.h"

#include "zyerror.h"

#include <algorithm>
#include <cstring>

int zy_write_message_number(std::uint8_t* buffer, ZyMessageTemplate::EMsgFrequency frequency, std::uint32_t number)
{
    switch (frequency)
    {
    case ZyMessageTemplate::MFT_HIGH:
        buffer[0] = static_cast<std::uint8_t>(number & 0xFF);
        return 1;
    case ZyMessageTemplate::MFT_MEDIUM:
        buffer[0] = 0xFF;
        buffer[1] = static_cast<std::uint8_t>(number & 0xFF);
        return 2;
    case ZyMessageTemplate::MFT_LOW:
        buffer[0] = 0xFF;
        buffer[1] = 0xFF;
        buffer[2] = static_cast<std::uint8_t>((number >> 8) & 0xFF);
        buffer[3] = static_cast<std::uint8_t>(number & 0xFF);
        return 4;
    }
    return 0;
}

int zy_message_number_size(ZyMessageTemplate::EMsgFrequency frequency)
{
    switch (frequency)
    {
    case ZyMessageTemplate::MFT_HIGH:
        return 1;
    case ZyMessageTemplate::MFT_MEDIUM:
        return 2;
    case ZyMessageTemplate::MFT_LOW:
        return 4;
    }
    return 0;
}

std::int32_t zy_zero_code(const std::uint8_t* in, std::int32_t size, std::uint8_t* out)
{
    if (size <= ZY_PACKET_HEADER_SIZE)
    {
        memcpy(out, in, static_cast<size_t>(std::max(size, 0)));
        return std::max(size, 0);
    }
    memcpy(out, in, ZY_PACKET_HEADER_SIZE);
    std::uint8_t* o = out + ZY_PACKET_HEADER_SIZE;
    const std::uint8_t* i = in + ZY_PACKET_HEADER_SIZE;
    const std::uint8_t* const end = in + size;
    while (i < end)
    {
        if (*i)
        {
            *o++ = *i++;
            continue;
        }
        // A run of zeros: at most 255 to one count byte.
        std::uint32_t run = 0;
        while (i < end && !*i && run < 255)
        {
            ++run;
            ++i;
        }
        *o++ = 0;
        *o++ = static_cast<std::uint8_t>(run);
    }
    return static_cast<std::int32_t>(o - out);
}

EZeroCodeExpand zy_zero_code_expand(const std::uint8_t* in, std::int32_t size, std::uint8_t* out,
                                    std::int32_t& out_size)
{
    out_size = 0;
    if (size < ZY_MINIMUM_VALID_PACKET_SIZE)
    {
        ZY_WARNS() << "zeroCodeExpand() called with data_size of " << size << ZY_ENDL;
    }
    if (size < 1 || !(in[PHL_FLAGS] & ZY_ZERO_CODE_FLAG))
    {
        return ZCE_NOT_CODED;
    }

    const std::int32_t header = std::min(size, ZY_PACKET_HEADER_SIZE);
    memset(out, 0, ZY_PACKET_HEADER_SIZE);
    memcpy(out, in, static_cast<size_t>(header));
    out[PHL_FLAGS] &= static_cast<std::uint8_t>(~ZY_ZERO_CODE_FLAG);

    constexpr std::int32_t last = MAX_BUFFER_SIZE - 1;
    std::int32_t pos = ZY_PACKET_HEADER_SIZE;
    std::int32_t i = header;
    int overflow = 0;
    while (i < size && !overflow)
    {
        const std::uint8_t b = in[i++];
        if (pos > last)
        {
            overflow = 1;
            break;
        }
        out[pos++] = b;
        if (b)
        {
            continue;
        }
        // Count bytes after a zero: each 0 stands for 256 zeros, the first other value c ends the
        // run with c zeros in all counting the one written.
        while (i < size)
        {
            const std::uint8_t c = in[i++];
            if (!c)
            {
                if (pos > MAX_BUFFER_SIZE - 1 - 256)
                {
                    overflow = 2;
                    break;
                }
                memset(out + pos, 0, 256);
                pos += 256;
                continue;
            }
            if (pos > MAX_BUFFER_SIZE - c)
            {
                overflow = 3;
                break;
            }
            memset(out + pos, 0, c - 1u);
            pos += c - 1;
            break;
        }
    }
    if (overflow)
    {
        ZY_WARNS() << "attempt to write past reasonable encoded buffer size " << overflow << ZY_ENDL;
        out_size = 0;
        return ZCE_OVERFLOW;
    }
    out_size = pos;
    return ZCE_EXPANDED;
}
