// Data packers: write a sequence of named, typed values into a caller's buffer and read them
// back in the same order. The binary form is compact little-endian with no names or padding
// (and only counts when made without a buffer); the text form writes one value a line, with
// its name in front when names are on.
#pragma once

#include <cstdint>
#include <string>

class ZyColor4;
class ZyColor4U;
class ZyVector2;
class ZyVector3;
class ZyVector4;
class ZyUUID;

class ZyDataPacker
{
public:
    virtual ~ZyDataPacker() = default;

    virtual void reset();
    virtual void dumpBufferToLog();
    virtual bool hasNext() const = 0;

    [[nodiscard]] virtual bool packString(const std::string& value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackString(std::string& value, const char* name) = 0;
    /// Stores the length, then the bytes.
    [[nodiscard]] virtual bool packBinaryData(const std::uint8_t* value, std::int32_t size, const char* name) = 0;
    /// `size` holds the destination's capacity on entry and the stored length on return; a
    /// stored length beyond the capacity (or the data left) is refused and nothing is copied.
    [[nodiscard]] virtual bool unpackBinaryData(std::uint8_t* value, std::int32_t& size, const char* name) = 0;
    /// The bytes alone; both sides know the length.
    [[nodiscard]] virtual bool packBinaryDataFixed(const std::uint8_t* value, std::int32_t size, const char* name) = 0;
    [[nodiscard]] virtual bool unpackBinaryDataFixed(std::uint8_t* value, std::int32_t size, const char* name) = 0;
    [[nodiscard]] virtual bool packU8(std::uint8_t value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackU8(std::uint8_t& value, const char* name) = 0;
    [[nodiscard]] virtual bool packU16(std::uint16_t value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackU16(std::uint16_t& value, const char* name) = 0;
    [[nodiscard]] virtual bool packS16(std::int16_t value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackS16(std::int16_t& value, const char* name) = 0;
    [[nodiscard]] virtual bool packU32(std::uint32_t value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackU32(std::uint32_t& value, const char* name) = 0;
    [[nodiscard]] virtual bool packS32(std::int32_t value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackS32(std::int32_t& value, const char* name) = 0;
    [[nodiscard]] virtual bool packF32(float value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackF32(float& value, const char* name) = 0;
    [[nodiscard]] virtual bool packColor4(const ZyColor4& value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackColor4(ZyColor4& value, const char* name) = 0;
    [[nodiscard]] virtual bool packColor4U(const ZyColor4U& value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackColor4U(ZyColor4U& value, const char* name) = 0;
    [[nodiscard]] virtual bool packVector2(const ZyVector2& value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackVector2(ZyVector2& value, const char* name) = 0;
    [[nodiscard]] virtual bool packVector3(const ZyVector3& value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackVector3(ZyVector3& value, const char* name) = 0;
    [[nodiscard]] virtual bool packVector4(const ZyVector4& value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackVector4(ZyVector4& value, const char* name) = 0;
    [[nodiscard]] virtual bool packUUID(const ZyUUID& value, const char* name) = 0;
    [[nodiscard]] virtual bool unpackUUID(ZyUUID& value, const char* name) = 0;

    /// A fixed-point number of `int_bits` + `frac_bits` (+ 1 sign bit) read as 8, 16 or 32 bits.
    [[nodiscard]] bool unpackFixed(float& value, const char* name, bool is_signed, std::uint32_t int_bits,
                                   std::uint32_t frac_bits);

protected:
    ZyDataPacker() = default;

    bool mWriteEnabled = false;
};

class ZyDataPackerBinaryBuffer : public ZyDataPacker
{
public:
    /// Packs into (and unpacks from) the caller's buffer.
    ZyDataPackerBinaryBuffer(std::uint8_t* buffer, std::int32_t size);
    /// A counting packer: packs store nothing and only measure.
    ZyDataPackerBinaryBuffer();
    ~ZyDataPackerBinaryBuffer() override;

    /// Copies the other packer's whole buffer to the start of this one's.
    ZyDataPackerBinaryBuffer& operator=(const ZyDataPackerBinaryBuffer& other);

    [[nodiscard]] bool verifyLength(std::int32_t data_size, const char* name);

    void reset() override;
    void dumpBufferToLog() override;
    bool hasNext() const override;

    [[nodiscard]] bool packString(const std::string& value, const char* name) override;
    [[nodiscard]] bool unpackString(std::string& value, const char* name) override;
    [[nodiscard]] bool packBinaryData(const std::uint8_t* value, std::int32_t size, const char* name) override;
    [[nodiscard]] bool unpackBinaryData(std::uint8_t* value, std::int32_t& size, const char* name) override;
    [[nodiscard]] bool packBinaryDataFixed(const std::uint8_t* value, std::int32_t size, const char* name) override;
    [[nodiscard]] bool unpackBinaryDataFixed(std::uint8_t* value, std::int32_t size, const char* name) override;
    [[nodiscard]] bool packU8(std::uint8_t value, const char* name) override;
    [[nodiscard]] bool unpackU8(std::uint8_t& value, const char* name) override;
    [[nodiscard]] bool packU16(std::uint16_t value, const char* name) override;
    [[nodiscard]] bool unpackU16(std::uint16_t& value, const char* name) override;
    [[nodiscard]] bool packS16(std::int16_t value, const char* name) override;
    [[nodiscard]] bool unpackS16(std::int16_t& value, const char* name) override;
    [[nodiscard]] bool packU32(std::uint32_t value, const char* name) override;
    [[nodiscard]] bool unpackU32(std::uint32_t& value, const char* name) override;
    [[nodiscard]] bool packS32(std::int32_t value, const char* name) override;
    [[nodiscard]] bool unpackS32(std::int32_t& value, const char* name) override;
    [[nodiscard]] bool packF32(float value, const char* name) override;
    [[nodiscard]] bool unpackF32(float& value, const char* name) override;
    [[nodiscard]] bool packColor4(const ZyColor4& value, const char* name) override;
    [[nodiscard]] bool unpackColor4(ZyColor4& value, const char* name) override;
    [[nodiscard]] bool packColor4U(const ZyColor4U& value, const char* name) override;
    [[nodiscard]] bool unpackColor4U(ZyColor4U& value, const char* name) override;
    [[nodiscard]] bool packVector2(const ZyVector2& value, const char* name) override;
    [[nodiscard]] bool unpackVector2(ZyVector2& value, const char* name) override;
    [[nodiscard]] bool packVector3(const ZyVector3& value, const char* name) override;
    [[nodiscard]] bool unpackVector3(ZyVector3& value, const char* name) override;
    [[nodiscard]] bool packVector4(const ZyVector4& value, const char* name) override;
    [[nodiscard]] bool unpackVector4(ZyVector4& value, const char* name) override;
    [[nodiscard]] bool packUUID(const ZyUUID& value, const char* name) override;
    [[nodiscard]] bool unpackUUID(ZyUUID& value, const char* name) override;

    std::int32_t getBufferSize() const { return mBufferSize; }
    const std::uint8_t* getBuffer() const { return mBufferp; }
    /// Bytes packed so far (in counting mode: the bytes the packs need).
    std::int32_t getPackedSize() const { return std::int32_t(mCurrentOffset); }
    /// Takes ownership of a buffer made with new[], freeing the one it held.
    void adoptBuffer(std::uint8_t* buffer, std::int32_t size);
    /// Frees the owned buffer; the packer then counts.
    void releaseBuffer();

private:
    // Stores or reads n bytes after the length check; the cursor moves on success.
    bool packBytes(const void* data, std::int32_t n, const char* name);
    bool unpackBytes(void* data, std::int32_t n, const char* name);

    std::uint8_t* mBufferp = nullptr;
    // The cursor, as an offset from the buffer start (a counting packer has no buffer to point into).
    std::int64_t mCurrentOffset = 0;
    std::int32_t mBufferSize = 0;
};

class ZyDataPackerAsciiBuffer : public ZyDataPacker
{
public:
    /// `size` counts one byte for the terminating zero.
    ZyDataPackerAsciiBuffer(char* buffer, std::int32_t size);

    void reset() override;
    bool hasNext() const override;
    void setIncludeNames(bool b) { mIncludeNames = b; }
    /// Bytes written so far, the terminating zero not counted.
    std::int32_t getCurrentSize() const { return std::int32_t(mCurrentOffset); }

    [[nodiscard]] bool packString(const std::string& value, const char* name) override;
    [[nodiscard]] bool unpackString(std::string& value, const char* name) override;
    [[nodiscard]] bool packBinaryData(const std::uint8_t* value, std::int32_t size, const char* name) override;
    [[nodiscard]] bool unpackBinaryData(std::uint8_t* value, std::int32_t& size, const char* name) override;
    [[nodiscard]] bool packBinaryDataFixed(const std::uint8_t* value, std::int32_t size, const char* name) override;
    [[nodiscard]] bool unpackBinaryDataFixed(std::uint8_t* value, std::int32_t size, const char* name) override;
    [[nodiscard]] bool packU8(std::uint8_t value, const char* name) override;
    [[nodiscard]] bool unpackU8(std::uint8_t& value, const char* name) override;
    [[nodiscard]] bool packU16(std::uint16_t value, const char* name) override;
    [[nodiscard]] bool unpackU16(std::uint16_t& value, const char* name) override;
    [[nodiscard]] bool packS16(std::int16_t value, const char* name) override;
    [[nodiscard]] bool unpackS16(std::int16_t& value, const char* name) override;
    [[nodiscard]] bool packU32(std::uint32_t value, const char* name) override;
    [[nodiscard]] bool unpackU32(std::uint32_t& value, const char* name) override;
    [[nodiscard]] bool packS32(std::int32_t value, const char* name) override;
    [[nodiscard]] bool unpackS32(std::int32_t& value, const char* name) override;
    [[nodiscard]] bool packF32(float value, const char* name) override;
    [[nodiscard]] bool unpackF32(float& value, const char* name) override;
    [[nodiscard]] bool packColor4(const ZyColor4& value, const char* name) override;
    [[nodiscard]] bool unpackColor4(ZyColor4& value, const char* name) override;
    [[nodiscard]] bool packColor4U(const ZyColor4U& value, const char* name) override;
    [[nodiscard]] bool unpackColor4U(ZyColor4U& value, const char* name) override;
    [[nodiscard]] bool packVector2(const ZyVector2& value, const char* name) override;
    [[nodiscard]] bool unpackVector2(ZyVector2& value, const char* name) override;
    [[nodiscard]] bool packVector3(const ZyVector3& value, const char* name) override;
    [[nodiscard]] bool unpackVector3(ZyVector3& value, const char* name) override;
    [[nodiscard]] bool packVector4(const ZyVector4& value, const char* name) override;
    [[nodiscard]] bool unpackVector4(ZyVector4& value, const char* name) override;
    [[nodiscard]] bool packUUID(const ZyUUID& value, const char* name) override;
    [[nodiscard]] bool unpackUUID(ZyUUID& value, const char* name) override;

    void writeIndentedName(const char* name);
    /// Reads the next line (at most 511 characters) into `out`, checking the name when names
    /// are on; false for a line under another name, which is consumed all the same.
    [[nodiscard]] bool getValueStr(const char* name, char* out, std::int32_t out_size);

private:
    std::int32_t spaceLeft() const;
    // Writes one formatted piece bounded by the space left; false when it was cut.
    bool writeText(const std::string& text);
    // Writes a value line (after its name); warns with `warning` when it was cut.
    bool packLine(const std::string& line, const char* name, const char* warning);

    char* mBufferp;
    std::int64_t mCurrentOffset = 0;
    std::int32_t mBufferSize;
    bool mIncludeNames = false;
};
