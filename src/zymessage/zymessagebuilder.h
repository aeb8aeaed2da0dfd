// The interface through which the message system assembles an outgoing message: start it by
// name, open blocks, add typed fields, build and zero-code it. Implemented for binary template
// packets and for structured data sent over HTTP. All names are interned names.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ZyMsgData;
class ZyMessageTemplate;
class ZyQuaternion;
class ZySD;
class ZyUUID;
class ZyVector3;
class ZyVector3d;
class ZyVector4;

/// The message system's templates by interned name (ordered by pointer).
typedef std::map<const char*, ZyMessageTemplate*> message_template_name_map_t;

class ZyMessageBuilder
{
public:
    virtual ~ZyMessageBuilder() = default;

    virtual void newMessage(const char* name) = 0;
    virtual void nextBlock(const char* blockname) = 0;
    /// Removes the last repetition of the current block; false when there is none to remove.
    virtual bool removeLastBlock() = 0;

    virtual void addBinaryData(const char* varname, const void* data, std::int32_t size) = 0;
    virtual void addBOOL(const char* varname, bool b) = 0;
    virtual void addS8(const char* varname, std::int8_t s) = 0;
    virtual void addU8(const char* varname, std::uint8_t u) = 0;
    virtual void addS16(const char* varname, std::int16_t i) = 0;
    virtual void addU16(const char* varname, std::uint16_t i) = 0;
    virtual void addF32(const char* varname, float f) = 0;
    virtual void addS32(const char* varname, std::int32_t s) = 0;
    virtual void addU32(const char* varname, std::uint32_t u) = 0;
    virtual void addU64(const char* varname, std::uint64_t lu) = 0;
    virtual void addF64(const char* varname, double d) = 0;
    virtual void addVector3(const char* varname, const ZyVector3& vec) = 0;
    virtual void addVector4(const char* varname, const ZyVector4& vec) = 0;
    virtual void addVector3d(const char* varname, const ZyVector3d& vec) = 0;
    virtual void addQuat(const char* varname, const ZyQuaternion& quat) = 0;
    virtual void addUUID(const char* varname, const ZyUUID& uuid) = 0;
    /// address in network byte order, sent as it is held.
    virtual void addIPAddr(const char* varname, std::uint32_t ip) = 0;
    /// port in host byte order, sent big-endian.
    virtual void addIPPort(const char* varname, std::uint16_t port) = 0;
    virtual void addString(const char* varname, const char* s) = 0;
    virtual void addString(const char* varname, const std::string& s) = 0;

    /// Past the data limit of one packet, or (with a block) that block's repetitions exhausted.
    virtual bool isMessageFull(const char* blockname) const = 0;
    /// Zero-codes the built packet when its template asks for it and that makes it shorter;
    /// buf_ptr and buffer_length then name the coded copy.
    virtual void compressMessage(std::uint8_t*& buf_ptr, std::uint32_t& buffer_length) = 0;
    virtual std::int32_t getMessageSize() = 0;

    virtual bool isBuilt() const = 0;
    virtual bool isClear() const = 0;
    /// Writes the extra-header length, the message number and the body; returns the length.
    virtual std::uint32_t buildMessage(std::uint8_t* buffer, std::uint32_t buffer_size, std::uint8_t offset_to_data) = 0;
    virtual void clearMessage() = 0;
    virtual void setBuilt(bool b) = 0;

    virtual const char* getMessageName() const = 0;

    /// Replays a decoded template message into this builder.
    virtual void copyFromMessageData(const ZyMsgData& data) = 0;
    virtual void copyFromZySD(const ZySD& data) = 0;
};
