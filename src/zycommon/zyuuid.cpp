// ZyUUID text forms, comparison and hashing. Generation lives in zyuuidgenerate.cpp.
#include "zyuuid.h"

#include "zyerror.h"
#include "zystring.h"

#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

const ZyUUID ZyUUID::null;
const ZyTransactionID ZyTransactionID::tnull;

namespace
{
std::uint32_t readLE32(const std::uint8_t* bytes)
{
    std::uint8_t b[4];
    std::memcpy(b, bytes, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::uint64_t readLE64(const std::uint8_t* bytes)
{
    return std::uint64_t(readLE32(bytes)) | std::uint64_t(readLE32(bytes + 4)) << 32;
}

/// Value of a hexadecimal digit of either case, or -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Text position of byte i's first digit; the dash before the last group is absent in the
/// 35-character form.
std::size_t digitPosition(std::size_t byte, bool standard)
{
    std::size_t pos = byte * 2;
    if (byte >= 4)
        ++pos;
    if (byte >= 6)
        ++pos;
    if (byte >= 8)
        ++pos;
    if (byte >= 10 && standard)
        ++pos;
    return pos;
}
} // namespace

ZyUUID::ZyUUID(const std::string& text)
{
    if (!text.empty())
        (void)set(text, true);
}

ZyUUID::ZyUUID(const char* text)
{
    if (text && *text)
        (void)set(std::string(text), true);
}

bool ZyUUID::set(const char* text, bool emit)
{
    return set(zy_safe_string(text), emit);
}

bool ZyUUID::set(const std::string& text, bool emit)
{
    const std::size_t len = text.size();
    if (len == 0)
    {
        setNull();
        return true;
    }
    const bool standard = len == UUID_STR_SIZE;
    if (len == UUID_STR_SIZE - 1)
    {
        if (emit)
            ZY_WARNS() << "Warning! Using broken UUID string format" << ZY_ENDL;
    }
    else if (!standard)
    {
        if (emit)
            ZY_WARNS() << "Bad UUID string: " << text << ZY_ENDL;
        setNull();
        return false;
    }

    std::uint8_t parsed[UUID_BYTES];
    for (std::size_t i = 0; i < UUID_BYTES; ++i)
    {
        const std::size_t pos = digitPosition(i, standard);
        const int high = hexValue(text[pos]);
        const int low = hexValue(text[pos + 1]);
        if (high < 0 || low < 0)
        {
            if (emit)
                ZY_WARNS() << "Invalid UUID string character" << ZY_ENDL;
            setNull();
            return false;
        }
        parsed[i] = std::uint8_t(high << 4 | low);
    }
    std::memcpy(mData, parsed, UUID_BYTES);
    return true;
}

void ZyUUID::setNull()
{
    std::memset(mData, 0, UUID_BYTES);
}

bool ZyUUID::validate(const std::string& text)
{
    const std::size_t len = text.size();
    if (len != UUID_STR_SIZE && len != UUID_STR_SIZE - 1)
        return false;
    const bool standard = len == UUID_STR_SIZE;
    for (std::size_t i = 0; i < UUID_BYTES; ++i)
    {
        const std::size_t pos = digitPosition(i, standard);
        if (hexValue(text[pos]) < 0 || hexValue(text[pos + 1]) < 0)
            return false;
    }
    return true;
}

bool ZyUUID::parseUUID(const std::string& text, ZyUUID* out)
{
    if (!out || text.empty())
        return false;
    std::string trimmed = text;
    ZyStringUtil::trimHead(trimmed);
    ZyStringUtil::trimTail(trimmed);
    if (!validate(trimmed))
        return false;
    return out->set(trimmed, true);
}

void ZyUUID::toString(std::string& out) const
{
    // Lower-case hexadecimal in 8-4-4-4-12 groups; written by hand, as text forms write many.
    static const char kHex[] = "0123456789abcdef";
    char buffer[UUID_STR_SIZE];
    char* p = buffer;
    for (std::size_t i = 0; i < UUID_BYTES; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *p++ = '-';
        *p++ = kHex[mData[i] >> 4];
        *p++ = kHex[mData[i] & 15];
    }
    out.assign(buffer, UUID_STR_SIZE);
}

std::string ZyUUID::getString() const
{
    std::string out;
    toString(out);
    return out;
}

std::string ZyUUID::asString() const
{
    return getString();
}

bool ZyUUID::operator==(const ZyUUID& rhs) const
{
    return std::memcmp(mData, rhs.mData, UUID_BYTES) == 0;
}

bool ZyUUID::operator<(const ZyUUID& rhs) const
{
    // memcmp compares as unsigned char, which is the order wanted.
    return std::memcmp(mData, rhs.mData, UUID_BYTES) < 0;
}

ZyUUID ZyUUID::operator^(const ZyUUID& rhs) const
{
    ZyUUID result;
    for (std::size_t i = 0; i < UUID_BYTES; ++i)
        result.mData[i] = mData[i] ^ rhs.mData[i];
    return result;
}

bool ZyUUID::isNull() const
{
    return *this == null;
}

std::uint32_t ZyUUID::getCRC32() const
{
    return readLE32(mData) + readLE32(mData + 4) + readLE32(mData + 8) + readLE32(mData + 12);
}

std::size_t ZyUUID::hash() const
{
    return std::size_t(readLE64(mData) ^ readLE64(mData + 8));
}

std::ostream& operator<<(std::ostream& s, const ZyUUID& uuid)
{
    return s << uuid.asString();
}

std::istream& operator>>(std::istream& s, ZyUUID& uuid)
{
    // A stream that ends early hands over only the characters it gave, so a short text fails
    // on its length instead of parsing leftovers.
    std::string text;
    text.reserve(ZyUUID::UUID_STR_SIZE);
    for (std::size_t i = 0; i < ZyUUID::UUID_STR_SIZE; ++i)
    {
        char c;
        if (!(s >> c))
            break;
        text.push_back(c);
    }
    (void)uuid.set(text, true); // bad text leaves the null UUID, with a warning
    return s;
}
