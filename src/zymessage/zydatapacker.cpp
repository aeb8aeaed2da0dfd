// Binary and text data packers.
#include "zydatapacker.h"

#include "zycolor4.h"
#include "zycolor4u.h"
#include "zyerror.h"
#include "zyformat.h"
#include "zyuuid.h"
#include "zyvector2.h"
#include "zyvector3.h"
#include "zyvector4.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::int32_t VALUE_STR_SIZE = 512;

// Little-endian byte order, whatever the host's.
void putLE(std::uint8_t* out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
}

std::uint64_t getLE(const std::uint8_t* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(in[i]) << (8 * i);
    return value;
}

std::uint32_t floatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float bitsFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Packs `count` floats little-endian into `out`.
void putFloats(std::uint8_t* out, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        putLE(out + 4 * i, floatBits(values[i]), 4);
}

void getFloats(const std::uint8_t* in, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = bitsFloat(std::uint32_t(getLE(in + 4 * i, 4)));
}

const char* nameOf(const char* name)
{
    return name ? name : "";
}

} // namespace

// ---------------------------------------------------------------------------------------------
void ZyDataPacker::reset()
{
    ZY_ERRS() << "Using unimplemented datapacker reset!" << ZY_ENDL;
}

void ZyDataPacker::dumpBufferToLog()
{
    ZY_ERRS() << "dumpBufferToLog not implemented for this type!" << ZY_ENDL;
}

bool ZyDataPacker::unpackFixed(float& value, const char* name, bool is_signed, std::uint32_t int_bits,
                               std::uint32_t frac_bits)
{
    const std::uint64_t total_bits = std::uint64_t(int_bits) + frac_bits + (is_signed ? 1 : 0);
    bool ok = false;
    float raw = 0.f;
    if (total_bits <= 8)
    {
        std::uint8_t v = 0;
        ok = unpackU8(v, name);
        raw = float(v);
    }
    else if (total_bits <= 16)
    {
        std::uint16_t v = 0;
        ok = unpackU16(v, name);
        raw = float(v);
    }
    else if (total_bits <= 31)
    {
        std::uint32_t v = 0;
        ok = unpackU32(v, name);
        raw = float(v);
    }
    else
    {
        ZY_ERRS() << "Bad bit count: " << total_bits << ZY_ENDL;
        return false;
    }
    float result = raw / float(std::uint32_t(1) << frac_bits);
    if (is_signed)
        result -= float(std::uint32_t(1) << int_bits);
    value = result;
    return ok;
}

// ---------------------------------------------------------------------------------------------
ZyDataPackerBinaryBuffer::ZyDataPackerBinaryBuffer(std::uint8_t* buffer, std::int32_t size)
    : mBufferp(buffer), mBufferSize(size)
{
    mWriteEnabled = true;
}

ZyDataPackerBinaryBuffer::ZyDataPackerBinaryBuffer() = default;

ZyDataPackerBinaryBuffer::~ZyDataPackerBinaryBuffer() = default;

ZyDataPackerBinaryBuffer& ZyDataPackerBinaryBuffer::operator=(const ZyDataPackerBinaryBuffer& other)
{
    if (this == &other)
        return *this;
    if (other.mBufferSize > mBufferSize)
    {
        ZY_ERRS() << "Trying to do an assignment with not enough room in the target." << ZY_ENDL;
    }
    if (other.mBufferSize > 0 && other.mBufferp && mBufferp)
        std::memcpy(mBufferp, other.mBufferp, std::size_t(other.mBufferSize));
    return *this;
}

bool ZyDataPackerBinaryBuffer::verifyLength(std::int32_t data_size, const char* name)
{
    if (!mWriteEnabled)
        return true;
    if (data_size < 0 || mCurrentOffset > std::int64_t(mBufferSize) - data_size)
    {
        ZY_WARNS() << "Buffer overflow in BinaryBuffer length verify, field name " << nameOf(name) << "!"
                   << ZY_ENDL;
        ZY_WARNS() << "Current pos: " << mCurrentOffset << " Buffer size: " << mBufferSize
                   << " Data size: " << data_size << ZY_ENDL;
        return false;
    }
    return true;
}

void ZyDataPackerBinaryBuffer::reset()
{
    mCurrentOffset = 0;
    mWriteEnabled = mBufferp != nullptr;
}

bool ZyDataPackerBinaryBuffer::hasNext() const
{
    return mCurrentOffset < mBufferSize;
}

void ZyDataPackerBinaryBuffer::adoptBuffer(std::uint8_t* buffer, std::int32_t size)
{
    if (mBufferp && mBufferp != buffer)
        delete[] mBufferp;
    mBufferp = buffer;
    mCurrentOffset = 0;
    mBufferSize = size;
    mWriteEnabled = true;
}

void ZyDataPackerBinaryBuffer::releaseBuffer()
{
    delete[] mBufferp;
    mBufferp = nullptr;
    mCurrentOffset = 0;
    mBufferSize = 0;
    mWriteEnabled = false;
}

void ZyDataPackerBinaryBuffer::dumpBufferToLog()
{
    ZY_WARNS() << "Binary Buffer Dump, size: " << mBufferSize << ZY_ENDL;
    std::string line;
    std::int32_t line_start = 0;
    for (std::int32_t i = 0; i < mBufferSize && mBufferp; ++i)
    {
        line += zyformat("%02x ", mBufferp[i]);
        if ((i + 1) % 16 == 0 || i + 1 == mBufferSize)
        {
            ZY_WARNS() << "Offset:" << zyformat("%x", unsigned(line_start)) << " Data:" << line << ZY_ENDL;
            line.clear();
            line_start = i + 1;
        }
    }
}

bool ZyDataPackerBinaryBuffer::packBytes(const void* data, std::int32_t n, const char* name)
{
    if (!verifyLength(n, name))
        return false;
    if (mWriteEnabled && n > 0)
        std::memcpy(mBufferp + mCurrentOffset, data, std::size_t(n));
    mCurrentOffset += n;
    return true;
}

bool ZyDataPackerBinaryBuffer::unpackBytes(void* data, std::int32_t n, const char* name)
{
    // A counting packer has nothing to read.
    if (!mBufferp)
    {
        ZY_WARNS() << "Nothing to unpack " << nameOf(name) << " from: the packer has no buffer" << ZY_ENDL;
        return false;
    }
    if (!verifyLength(n, name))
        return false;
    if (n > 0)
        std::memcpy(data, mBufferp + mCurrentOffset, std::size_t(n));
    mCurrentOffset += n;
    return true;
}

bool ZyDataPackerBinaryBuffer::packString(const std::string& value, const char* name)
{
    // The text up to its first zero byte, then the zero.
    const std::size_t length = std::strlen(value.c_str());
    return packBytes(value.c_str(), std::int32_t(length + 1), name);
}

bool ZyDataPackerBinaryBuffer::unpackString(std::string& value, const char* name)
{
    if (!mBufferp)
        return unpackBytes(nullptr, 0, name);
    // The scan for the zero stops at the end of the buffer; without one the length check fails.
    std::int64_t end = std::max<std::int64_t>(mCurrentOffset, 0);
    while (end < mBufferSize && mBufferp[end] != 0)
        ++end;
    const std::int64_t length = end - mCurrentOffset + 1;
    if (!verifyLength(std::int32_t(std::min<std::int64_t>(length, INT32_MAX)), name))
        return false;
    value.assign(reinterpret_cast<const char*>(mBufferp + mCurrentOffset), std::size_t(length - 1));
    mCurrentOffset += length;
    return true;
}

bool ZyDataPackerBinaryBuffer::packBinaryData(const std::uint8_t* value, std::int32_t size, const char* name)
{
    if (size < 0 || (size > 0 && !value))
    {
        ZY_WARNS() << "ZyDataPackerBinaryBuffer::packBinaryData refused length " << size << " for " << nameOf(name)
                   << ZY_ENDL;
        return false;
    }
    if (size > INT32_MAX - 4 || !verifyLength(size + 4, name))
        return false;
    std::uint8_t length[4];
    putLE(length, std::uint32_t(size), 4);
    const bool ok = packBytes(length, 4, name);
    return packBytes(value, size, name) && ok;
}

bool ZyDataPackerBinaryBuffer::unpackBinaryData(std::uint8_t* value, std::int32_t& size, const char* name)
{
    const std::int32_t capacity = size;
    if (!mBufferp || !verifyLength(4, name))
    {
        ZY_WARNS() << "ZyDataPackerBinaryBuffer::unpackBinaryData would unpack invalid data, aborting!" << ZY_ENDL;
        return false;
    }
    const std::int32_t length = std::int32_t(std::uint32_t(getLE(mBufferp + mCurrentOffset, 4)));
    size = length;
    if (length < 0)
    {
        ZY_WARNS() << "ZyDataPackerBinaryBuffer::unpackBinaryData unpacked invalid size, aborting!" << ZY_ENDL;
        return false;
    }
    mCurrentOffset += 4;
    if (!verifyLength(length, name))
    {
        ZY_WARNS() << "ZyDataPackerBinaryBuffer::unpackBinaryData would unpack invalid data, aborting!" << ZY_ENDL;
        return false;
    }
    if (length > capacity || (length > 0 && !value))
    {
        // The stored length comes from the data: it must fit the caller's destination too.
        ZY_WARNS() << "ZyDataPackerBinaryBuffer::unpackBinaryData length " << length << " of " << nameOf(name)
                   << " exceeds the destination's " << capacity << " bytes, aborting!" << ZY_ENDL;
        return false;
    }
    return unpackBytes(value, length, name);
}

bool ZyDataPackerBinaryBuffer::packBinaryDataFixed(const std::uint8_t* value, std::int32_t size, const char* name)
{
    if (size > 0 && !value)
        return false;
    return packBytes(value, size, name);
}

bool ZyDataPackerBinaryBuffer::unpackBinaryDataFixed(std::uint8_t* value, std::int32_t size, const char* name)
{
    if (size > 0 && !value)
        return false;
    return unpackBytes(value, size, name);
}

bool ZyDataPackerBinaryBuffer::packU8(std::uint8_t value, const char* name)
{
    return packBytes(&value, 1, name);
}

bool ZyDataPackerBinaryBuffer::unpackU8(std::uint8_t& value, const char* name)
{
    return unpackBytes(&value, 1, name);
}

bool ZyDataPackerBinaryBuffer::packU16(std::uint16_t value, const char* name)
{
    std::uint8_t bytes[2];
    putLE(bytes, value, 2);
    return packBytes(bytes, 2, name);
}

bool ZyDataPackerBinaryBuffer::unpackU16(std::uint16_t& value, const char* name)
{
    std::uint8_t bytes[2];
    if (!unpackBytes(bytes, 2, name))
        return false;
    value = std::uint16_t(getLE(bytes, 2));
    return true;
}

bool ZyDataPackerBinaryBuffer::packS16(std::int16_t value, const char* name)
{
    // Unlike the other types, the cursor moves by 2 even when the check fails.
    const bool ok = verifyLength(2, name);
    if (ok && mWriteEnabled)
        putLE(mBufferp + mCurrentOffset, std::uint16_t(value), 2);
    mCurrentOffset += 2;
    return ok;
}

bool ZyDataPackerBinaryBuffer::unpackS16(std::int16_t& value, const char* name)
{
    const bool ok = mBufferp && verifyLength(2, name);
    if (ok)
        value = std::int16_t(std::uint16_t(getLE(mBufferp + mCurrentOffset, 2)));
    mCurrentOffset += 2;
    return ok;
}

bool ZyDataPackerBinaryBuffer::packU32(std::uint32_t value, const char* name)
{
    std::uint8_t bytes[4];
    putLE(bytes, value, 4);
    return packBytes(bytes, 4, name);
}

bool ZyDataPackerBinaryBuffer::unpackU32(std::uint32_t& value, const char* name)
{
    std::uint8_t bytes[4];
    if (!unpackBytes(bytes, 4, name))
        return false;
    value = std::uint32_t(getLE(bytes, 4));
    return true;
}

bool ZyDataPackerBinaryBuffer::packS32(std::int32_t value, const char* name)
{
    return packU32(std::uint32_t(value), name);
}

bool ZyDataPackerBinaryBuffer::unpackS32(std::int32_t& value, const char* name)
{
    std::uint32_t v = 0;
    if (!unpackU32(v, name))
        return false;
    value = std::int32_t(v);
    return true;
}

bool ZyDataPackerBinaryBuffer::packF32(float value, const char* name)
{
    return packU32(floatBits(value), name);
}

bool ZyDataPackerBinaryBuffer::unpackF32(float& value, const char* name)
{
    std::uint32_t bits = 0;
    if (!unpackU32(bits, name))
        return false;
    value = bitsFloat(bits);
    return true;
}

bool ZyDataPackerBinaryBuffer::packColor4(const ZyColor4& value, const char* name)
{
    std::uint8_t bytes[16];
    putFloats(bytes, value.mV, 4);
    return packBytes(bytes, 16, name);
}

bool ZyDataPackerBinaryBuffer::unpackColor4(ZyColor4& value, const char* name)
{
    std::uint8_t bytes[16];
    if (!unpackBytes(bytes, 16, name))
        return false;
    getFloats(bytes, value.mV, 4);
    return true;
}

bool ZyDataPackerBinaryBuffer::packColor4U(const ZyColor4U& value, const char* name)
{
    return packBytes(value.mV, 4, name);
}

bool ZyDataPackerBinaryBuffer::unpackColor4U(ZyColor4U& value, const char* name)
{
    return unpackBytes(value.mV, 4, name);
}

bool ZyDataPackerBinaryBuffer::packVector2(const ZyVector2& value, const char* name)
{
    std::uint8_t bytes[8];
    putFloats(bytes, value.mV, 2);
    return packBytes(bytes, 8, name);
}

bool ZyDataPackerBinaryBuffer::unpackVector2(ZyVector2& value, const char* name)
{
    std::uint8_t bytes[8];
    if (!unpackBytes(bytes, 8, name))
        return false;
    getFloats(bytes, value.mV, 2);
    return true;
}

bool ZyDataPackerBinaryBuffer::packVector3(const ZyVector3& value, const char* name)
{
    std::uint8_t bytes[12];
    putFloats(bytes, value.mV, 3);
    return packBytes(bytes, 12, name);
}

bool ZyDataPackerBinaryBuffer::unpackVector3(ZyVector3& value, const char* name)
{
    std::uint8_t bytes[12];
    if (!unpackBytes(bytes, 12, name))
        return false;
    getFloats(bytes, value.mV, 3);
    return true;
}

bool ZyDataPackerBinaryBuffer::packVector4(const ZyVector4& value, const char* name)
{
    std::uint8_t bytes[16];
    putFloats(bytes, value.mV, 4);
    return packBytes(bytes, 16, name);
}

bool ZyDataPackerBinaryBuffer::unpackVector4(ZyVector4& value, const char* name)
{
    std::uint8_t bytes[16];
    if (!unpackBytes(bytes, 16, name))
        return false;
    getFloats(bytes, value.mV, 4);
    return true;
}

bool ZyDataPackerBinaryBuffer::packUUID(const ZyUUID& value, const char* name)
{
    return packBytes(value.mData, 16, name);
}

bool ZyDataPackerBinaryBuffer::unpackUUID(ZyUUID& value, const char* name)
{
    return unpackBytes(value.mData, 16, name);
}

// ---------------------------------------------------------------------------------------------
ZyDataPackerAsciiBuffer::ZyDataPackerAsciiBuffer(char* buffer, std::int32_t size)
    : mBufferp(buffer), mBufferSize(buffer ? std::max(size, 0) : 0)
{
    mWriteEnabled = buffer != nullptr;
}

void ZyDataPackerAsciiBuffer::reset()
{
    mCurrentOffset = 0;
    mWriteEnabled = mBufferp != nullptr;
}

bool ZyDataPackerAsciiBuffer::hasNext() const
{
    return mCurrentOffset + 1 < mBufferSize;
}

std::int32_t ZyDataPackerAsciiBuffer::spaceLeft() const
{
    return std::int32_t(std::max<std::int64_t>(mBufferSize - mCurrentOffset - 1, 0));
}

bool ZyDataPackerAsciiBuffer::writeText(const std::string& text)
{
    if (!mBufferp)
        return false;
    const std::int32_t space = spaceLeft();
    char* cursor = mBufferp + mCurrentOffset;
    if (std::int64_t(text.size()) < space)
    {
        std::memcpy(cursor, text.data(), text.size());
        cursor[text.size()] = 0;
        mCurrentOffset += std::int64_t(text.size());
        return true;
    }
    // Cut to the space left less one character, zero-terminated; the cursor takes the space.
    if (space > 0)
    {
        std::memcpy(cursor, text.data(), std::size_t(space - 1));
        cursor[space - 1] = 0;
    }
    mCurrentOffset += space;
    return false;
}

void ZyDataPackerAsciiBuffer::writeIndentedName(const char* name)
{
    if (!mIncludeNames)
        return;
    if (!writeText(std::string(nameOf(name)) + "\t"))
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::writeIndentedName: truncated: " << ZY_ENDL;
}

bool ZyDataPackerAsciiBuffer::packLine(const std::string& line, const char* name, const char* warning)
{
    if (!mBufferp)
    {
        ZY_WARNS() << "ZyDataPackerAsciiBuffer has no buffer to pack " << nameOf(name) << " into" << ZY_ENDL;
        return false;
    }
    writeIndentedName(name);
    if (writeText(line))
        return true;
    ZY_WARNS() << warning << ZY_ENDL;
    return false;
}

bool ZyDataPackerAsciiBuffer::getValueStr(const char* name, char* out, std::int32_t out_size)
{
    if (!mBufferp || out_size <= 0)
        return false;
    // The line, bounded by the buffer whether or not the text is zero-terminated.
    const char* cursor = mBufferp + mCurrentOffset;
    const std::int64_t limit = std::max<std::int64_t>(mBufferSize - mCurrentOffset, 0);
    std::int64_t n = 0;
    while (n < limit && cursor[n] != '\n' && cursor[n] != 0)
        ++n;
    if (n > VALUE_STR_SIZE - 1)
        ZY_WARNS() << "Data packer line for " << nameOf(name) << " longer than " << VALUE_STR_SIZE - 1
                   << " characters; the rest is skipped" << ZY_ENDL;
    std::string line(cursor, std::size_t(std::min<std::int64_t>(n, VALUE_STR_SIZE - 1)));
    mCurrentOffset = std::min<std::int64_t>(mCurrentOffset + n + 1, mBufferSize);

    std::string value = line;
    if (mIncludeNames)
    {
        const std::size_t word_start = line.find_first_not_of(" \t\r\f\v");
        const std::size_t word_end = line.find_first_of(" \t\r\f\v", word_start);
        const std::string keyword =
            word_start == std::string::npos ? std::string() : line.substr(word_start, word_end - word_start);
        const std::size_t value_start =
            word_end == std::string::npos ? std::string::npos : line.find_first_not_of(" \t\r\f\v", word_end);
        value = value_start == std::string::npos ? std::string() : line.substr(value_start);
        if (keyword != nameOf(name))
        {
            ZY_WARNS() << "Data packer expecting keyword of type " << nameOf(name) << ", got " << keyword
                       << " instead!" << ZY_ENDL;
            return false;
        }
    }
    const std::size_t copied = std::min<std::size_t>(std::size_t(out_size), value.size() + 1);
    std::memcpy(out, value.data(), std::min(copied, value.size()));
    out[copied - 1] = 0;
    return true;
}

bool ZyDataPackerAsciiBuffer::packString(const std::string& value, const char* name)
{
    const std::string text = nameOf(value.c_str());
    if (!mBufferp)
        return packLine(text + "\n", name, "ZyDataPackerAsciiBuffer::packString: no buffer");
    writeIndentedName(name);
    if (!writeText(text + "\n"))
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::packString: string truncated: " << text << ZY_ENDL;
    return true;
}

bool ZyDataPackerAsciiBuffer::unpackString(std::string& value, const char* name)
{
    char valuestr[VALUE_STR_SIZE];
    if (!getValueStr(name, valuestr, VALUE_STR_SIZE))
        return false;
    value = valuestr;
    return true;
}

bool ZyDataPackerAsciiBuffer::packBinaryData(const std::uint8_t* value, std::int32_t size, const char* name)
{
    if (!mBufferp || size < 0 || (size > 0 && !value))
    {
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::packBinaryData refused length " << size << " for " << nameOf(name)
                   << ZY_ENDL;
        return false;
    }
    writeIndentedName(name);
    if (!writeText(zyformat("%010d ", size)))
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::packBinaryData: number truncated: " << size << ZY_ENDL;
    for (std::int32_t i = 0; i < size; ++i)
    {
        if (!writeText(zyformat("%02x ", value[i])))
        {
            ZY_WARNS() << "ZyDataPackerAsciiBuffer::packBinaryData: data truncated: " << ZY_ENDL;
            return true;
        }
    }
    if (!writeText("\n"))
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::packBinaryData: newline truncated: " << ZY_ENDL;
    return true;
}

namespace {

// Parses `count` two-digit hex bytes found every three characters from `first`; false when the
// text ends first or a pair is no hex number.
bool parseHexBytes(const char* text, std::size_t first, std::int32_t count, std::uint8_t* out)
{
    const std::size_t length = std::strlen(text);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::size_t at = first + 3 * std::size_t(i);
        unsigned int byte = 0;
        if (at + 2 > length || std::sscanf(text + at, "%02x", &byte) != 1)
            return false;
        out[i] = std::uint8_t(byte);
    }
    return true;
}

} // namespace

bool ZyDataPackerAsciiBuffer::unpackBinaryData(std::uint8_t* value, std::int32_t& size, const char* name)
{
    const std::int32_t capacity = size;
    char valuestr[VALUE_STR_SIZE];
    if (!getValueStr(name, valuestr, VALUE_STR_SIZE))
        return false;
    int length = 0;
    if (std::sscanf(valuestr, "%010d", &length) != 1)
    {
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::unpackBinaryData: no length in the line of " << nameOf(name)
                   << ZY_ENDL;
        return false;
    }
    size = length;
    if (length < 0 || length > capacity || (length > 0 && !value))
    {
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::unpackBinaryData: length " << length << " of " << nameOf(name)
                   << " does not fit the destination's " << capacity << " bytes" << ZY_ENDL;
        return false;
    }
    if (!parseHexBytes(valuestr, 11, length, value))
    {
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::unpackBinaryData: the line of " << nameOf(name)
                   << " holds fewer than " << length << " bytes" << ZY_ENDL;
        return false;
    }
    return true;
}

bool ZyDataPackerAsciiBuffer::packBinaryDataFixed(const std::uint8_t* value, std::int32_t size, const char* name)
{
    if (!mBufferp || size < 0 || (size > 0 && !value))
    {
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::packBinaryDataFixed refused length " << size << " for "
                   << nameOf(name) << ZY_ENDL;
        return false;
    }
    writeIndentedName(name);
    for (std::int32_t i = 0; i < size; ++i)
    {
        if (!writeText(zyformat("%02x ", value[i])))
        {
            ZY_WARNS() << "ZyDataPackerAsciiBuffer::packBinaryDataFixed: data truncated: " << ZY_ENDL;
            return true;
        }
    }
    if (!writeText("\n"))
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::packBinaryDataFixed: newline truncated: " << ZY_ENDL;
    return true;
}

bool ZyDataPackerAsciiBuffer::unpackBinaryDataFixed(std::uint8_t* value, std::int32_t size, const char* name)
{
    char valuestr[VALUE_STR_SIZE];
    if (!getValueStr(name, valuestr, VALUE_STR_SIZE))
        return false;
    if (size < 0 || (size > 0 && !value) || !parseHexBytes(valuestr, 0, size, value))
    {
        ZY_WARNS() << "ZyDataPackerAsciiBuffer::unpackBinaryDataFixed: the line of " << nameOf(name)
                   << " holds fewer than " << size << " bytes" << ZY_ENDL;
        return false;
    }
    return true;
}

// Numbers, colours and vectors: a cut line is warned about and still reported as packed.
#define ZY_ASCII_PACK(warning, ...)                                                                  \
    do                                                                                               \
    {                                                                                                \
        if (!mBufferp)                                                                               \
            return packLine(std::string(), name, warning);                                           \
        writeIndentedName(name);                                                                     \
        if (!writeText(zyformat(__VA_ARGS__)))                                                       \
            ZY_WARNS() << warning << ZY_ENDL;                                                        \
        return true;                                                                                 \
    } while (false)

bool ZyDataPackerAsciiBuffer::packU8(std::uint8_t value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packU8: val truncated: ", "%d\n", int(value));
}

bool ZyDataPackerAsciiBuffer::packU16(std::uint16_t value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packU16: val truncated: ", "%d\n", int(value));
}

bool ZyDataPackerAsciiBuffer::packS16(std::int16_t value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packS16: val truncated: ", "%d\n", int(value));
}

bool ZyDataPackerAsciiBuffer::packU32(std::uint32_t value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packU32: val truncated: ", "%u\n", value);
}

bool ZyDataPackerAsciiBuffer::packS32(std::int32_t value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packS32: val truncated: ", "%d\n", value);
}

bool ZyDataPackerAsciiBuffer::packF32(float value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packF32: val truncated: ", "%f\n", double(value));
}

bool ZyDataPackerAsciiBuffer::packColor4(const ZyColor4& value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packColor4: truncated: ", "%f %f %f %f\n", double(value.mV[0]),
                  double(value.mV[1]), double(value.mV[2]), double(value.mV[3]));
}

bool ZyDataPackerAsciiBuffer::packColor4U(const ZyColor4U& value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packColor4U: truncated: ", "%d %d %d %d\n", int(value.mV[0]),
                  int(value.mV[1]), int(value.mV[2]), int(value.mV[3]));
}

bool ZyDataPackerAsciiBuffer::packVector2(const ZyVector2& value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packVector2: truncated: ", "%f %f\n", double(value.mV[0]),
                  double(value.mV[1]));
}

bool ZyDataPackerAsciiBuffer::packVector3(const ZyVector3& value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packVector3: truncated: ", "%f %f %f\n", double(value.mV[0]),
                  double(value.mV[1]), double(value.mV[2]));
}

bool ZyDataPackerAsciiBuffer::packVector4(const ZyVector4& value, const char* name)
{
    ZY_ASCII_PACK("ZyDataPackerAsciiBuffer::packVector4: truncated: ", "%f %f %f %f\n", double(value.mV[0]),
                  double(value.mV[1]), double(value.mV[2]), double(value.mV[3]));
}

#undef ZY_ASCII_PACK

bool ZyDataPackerAsciiBuffer::packUUID(const ZyUUID& value, const char* name)
{
    std::string text;
    value.toString(text);
    // The one text pack that reports a cut line as a failure.
    return packLine(text + "\n", name, "ZyDataPackerAsciiBuffer::packUUID: truncated: ");
}

namespace {

// The value text of one line, or false (the line consumed all the same).
template <class Parse> bool unpackAscii(ZyDataPackerAsciiBuffer& packer, const char* name, Parse parse)
{
    char valuestr[VALUE_STR_SIZE];
    if (!packer.getValueStr(name, valuestr, VALUE_STR_SIZE))
        return false;
    parse(valuestr);
    return true;
}

} // namespace

bool ZyDataPackerAsciiBuffer::unpackU8(std::uint8_t& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        int v = 0;
        std::sscanf(s, "%d", &v);
        value = std::uint8_t(v);
    });
}

bool ZyDataPackerAsciiBuffer::unpackU16(std::uint16_t& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        int v = 0;
        std::sscanf(s, "%d", &v);
        value = std::uint16_t(v);
    });
}

bool ZyDataPackerAsciiBuffer::unpackS16(std::int16_t& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        int v = 0;
        std::sscanf(s, "%d", &v);
        value = std::int16_t(std::uint16_t(v));
    });
}

bool ZyDataPackerAsciiBuffer::unpackU32(std::uint32_t& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        unsigned int v = 0;
        std::sscanf(s, "%u", &v);
        value = v;
    });
}

bool ZyDataPackerAsciiBuffer::unpackS32(std::int32_t& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        int v = 0;
        std::sscanf(s, "%d", &v);
        value = v;
    });
}

bool ZyDataPackerAsciiBuffer::unpackF32(float& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        float v = 0.f;
        std::sscanf(s, "%f", &v);
        value = v;
    });
}

bool ZyDataPackerAsciiBuffer::unpackColor4(ZyColor4& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        float v[4] = {};
        std::sscanf(s, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
        std::copy(v, v + 4, value.mV);
    });
}

bool ZyDataPackerAsciiBuffer::unpackColor4U(ZyColor4U& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        int v[4] = {};
        std::sscanf(s, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
        for (int i = 0; i < 4; ++i)
            value.mV[i] = std::uint8_t(v[i]);
    });
}

bool ZyDataPackerAsciiBuffer::unpackVector2(ZyVector2& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        float v[2] = {};
        std::sscanf(s, "%f %f", &v[0], &v[1]);
        std::copy(v, v + 2, value.mV);
    });
}

bool ZyDataPackerAsciiBuffer::unpackVector3(ZyVector3& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        float v[3] = {};
        std::sscanf(s, "%f %f %f", &v[0], &v[1], &v[2]);
        std::copy(v, v + 3, value.mV);
    });
}

bool ZyDataPackerAsciiBuffer::unpackVector4(ZyVector4& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        float v[4] = {};
        std::sscanf(s, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
        std::copy(v, v + 4, value.mV);
    });
}

bool ZyDataPackerAsciiBuffer::unpackUUID(ZyUUID& value, const char* name)
{
    return unpackAscii(*this, name, [&](const char* s) {
        char word[64] = {};
        std::sscanf(s, "%63s", word);
        if (!value.set(word))
            value = ZyUUID();
    });
}
