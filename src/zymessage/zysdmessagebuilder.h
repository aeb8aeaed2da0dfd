// Builds an outgoing message as one structured-data value (block name to an array of
// repetitions, each a map of variable name to value) for delivery over HTTP.
#pragma once

#include "zymessagebuilder.h"
#include "zysd.h"

#include <string>

class ZySDMessageBuilder : public ZyMessageBuilder
{
public:
    ZySDMessageBuilder();
    ~ZySDMessageBuilder() override = default;

    void newMessage(const char* name) override;
    void nextBlock(const char* blockname) override;
    bool removeLastBlock() override { return false; }

    void addBinaryData(const char* varname, const void* data, std::int32_t size) override;
    void addBOOL(const char* varname, bool b) override;
    void addS8(const char* varname, std::int8_t s) override;
    void addU8(const char* varname, std::uint8_t u) override;
    void addS16(const char* varname, std::int16_t i) override;
    void addU16(const char* varname, std::uint16_t i) override;
    void addF32(const char* varname, float f) override;
    void addS32(const char* varname, std::int32_t s) override;
    void addU32(const char* varname, std::uint32_t u) override;
    void addU64(const char* varname, std::uint64_t lu) override;
    void addF64(const char* varname, double d) override;
    void addVector3(const char* varname, const ZyVector3& vec) override;
    void addVector4(const char* varname, const ZyVector4& vec) override;
    void addVector3d(const char* varname, const ZyVector3d& vec) override;
    void addQuat(const char* varname, const ZyQuaternion& quat) override;
    void addUUID(const char* varname, const ZyUUID& uuid) override;
    void addIPAddr(const char* varname, std::uint32_t ip) override;
    void addIPPort(const char* varname, std::uint16_t port) override;
    void addString(const char* varname, const char* s) override;
    void addString(const char* varname, const std::string& s) override;

    bool isMessageFull(const char*) const override { return false; }
    void compressMessage(std::uint8_t*&, std::uint32_t&) override {}
    /// 1 once the message has a block, else 0.
    std::int32_t getMessageSize() override;

    bool isBuilt() const override { return mbSBuilt; }
    bool isClear() const override { return mbSClear; }
    std::uint32_t buildMessage(std::uint8_t*, std::uint32_t, std::uint8_t) override { return 0; }
    void clearMessage() override;
    void setBuilt(bool b) override { mbSBuilt = b; }

    const char* getMessageName() const override { return mMessageName.c_str(); }

    void copyFromMessageData(const ZyMsgData& data) override;
    /// Takes the message as it stands; name, flags and the open block stay as they were.
    void copyFromZySD(const ZySD& msg) override;

    const ZySD& getMessage() const { return mCurrentMessage; }

private:
    /// The value a field setter writes to; none (with a warning) while no block is open.
    ZySD* field(const char* varname);

    ZySD mCurrentMessage;
    /// Block and repetition that fields go to; -1 while none is open in this message.
    std::string mCurrentBlockName;
    int mCurrentBlockIndex = -1;
    std::string mMessageName;
    bool mbSBuilt = false;
    bool mbSClear = true;
};
