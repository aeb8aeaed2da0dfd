// The interface of incoming message readers: typed getters of the current message's fields by
// interned block and variable name, with a block number for repeated blocks. Implemented for
// binary template packets and for structured data that arrived over HTTP.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>

class ZyMessageBuilder;
class ZyMessageTemplate;
class ZyQuaternion;
class ZyUUID;
class ZyVector3;
class ZyVector3d;
class ZyVector4;

/// The message system's templates by message number.
typedef std::map<std::uint32_t, ZyMessageTemplate*> message_template_number_map_t;

class ZyMessageReader
{
public:
    static constexpr std::int32_t MAX_SIZE = std::numeric_limits<std::int32_t>::max();

    virtual ~ZyMessageReader() = default;

    /// Copies a field: size 0 takes any size; at most max_size bytes reach datap.
    virtual void getBinaryData(const char* blockname, const char* varname, void* datap, std::int32_t size,
                               std::int32_t blocknum = 0, std::int32_t max_size = MAX_SIZE) = 0;
    virtual void getBOOL(const char* block, const char* var, bool& data, std::int32_t blocknum = 0) = 0;
    virtual void getS8(const char* block, const char* var, std::int8_t& data, std::int32_t blocknum = 0) = 0;
    virtual void getU8(const char* block, const char* var, std::uint8_t& data, std::int32_t blocknum = 0) = 0;
    virtual void getS16(const char* block, const char* var, std::int16_t& data, std::int32_t blocknum = 0) = 0;
    virtual void getU16(const char* block, const char* var, std::uint16_t& data, std::int32_t blocknum = 0) = 0;
    virtual void getS32(const char* block, const char* var, std::int32_t& data, std::int32_t blocknum = 0) = 0;
    /// Never hands out an infinity or a NaN: those read as 0 with a warning.
    virtual void getF32(const char* block, const char* var, float& data, std::int32_t blocknum = 0) = 0;
    virtual void getU32(const char* block, const char* var, std::uint32_t& data, std::int32_t blocknum = 0) = 0;
    virtual void getU64(const char* block, const char* var, std::uint64_t& data, std::int32_t blocknum = 0) = 0;
    virtual void getF64(const char* block, const char* var, double& data, std::int32_t blocknum = 0) = 0;
    virtual void getVector3(const char* block, const char* var, ZyVector3& vec, std::int32_t blocknum = 0) = 0;
    virtual void getVector4(const char* block, const char* var, ZyVector4& vec, std::int32_t blocknum = 0) = 0;
    virtual void getVector3d(const char* block, const char* var, ZyVector3d& vec, std::int32_t blocknum = 0) = 0;
    virtual void getQuat(const char* block, const char* var, ZyQuaternion& q, std::int32_t blocknum = 0) = 0;
    virtual void getUUID(const char* block, const char* var, ZyUUID& uuid, std::int32_t blocknum = 0) = 0;
    /// The address stays in network byte order.
    virtual void getIPAddr(const char* block, const char* var, std::uint32_t& ip, std::int32_t blocknum = 0) = 0;
    /// In host byte order.
    virtual void getIPPort(const char* block, const char* var, std::uint16_t& port, std::int32_t blocknum = 0) = 0;
    /// Always zero-terminated within buffer_size bytes.
    virtual void getString(const char* block, const char* var, std::int32_t buffer_size, char* buffer,
                           std::int32_t blocknum = 0) = 0;
    virtual void getString(const char* block, const char* var, std::string& outstr, std::int32_t blocknum = 0) = 0;

    virtual std::int32_t getNumberOfBlocks(const char* blockname) = 0;
    /// Size of a field of a single block: -1 no such block, -2 no such variable, -3 no message.
    virtual std::int32_t getSize(const char* blockname, const char* varname) = 0;
    virtual std::int32_t getSize(const char* blockname, std::int32_t blocknum, const char* varname) = 0;

    virtual void clearMessage() = 0;
    virtual const char* getMessageName() const = 0;
    virtual std::int32_t getMessageSize() const = 0;
    /// Replays the current message into a builder so it can be sent on unchanged.
    virtual void copyToBuilder(ZyMessageBuilder& builder) const = 0;

    /// Decode timing: off unless switched on; decodes slower than the threshold are logged.
    static void setTimeDecodes(bool b) { sTimeDecodes = b; }
    static bool getTimeDecodes() { return sTimeDecodes; }
    static void setTimeDecodesSpamThreshold(float seconds) { sTimeDecodesSpamThreshold = seconds; }
    static float getTimeDecodesSpamThreshold() { return sTimeDecodesSpamThreshold; }

private:
    static inline bool sTimeDecodes = false;
    static inline float sTimeDecodesSpamThreshold = 0.05f;
};
