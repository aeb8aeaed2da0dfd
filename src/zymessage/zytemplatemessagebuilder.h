// Builds an outgoing message into the binary packet body its template prescribes.
#pragma once

#include "zymessagebuilder.h"
#include "zymessagetemplate.h"

class ZyMsgBlkData;

class ZyTemplateMessageBuilder : public ZyMessageBuilder
{
public:
    explicit ZyTemplateMessageBuilder(const message_template_name_map_t& templates);
    ~ZyTemplateMessageBuilder() override;
    ZyTemplateMessageBuilder(const ZyTemplateMessageBuilder&) = delete;
    ZyTemplateMessageBuilder& operator=(const ZyTemplateMessageBuilder&) = delete;

    void newMessage(const char* name) override;
    void nextBlock(const char* blockname) override;
    bool removeLastBlock() override;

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

    bool isMessageFull(const char* blockname) const override;
    void compressMessage(std::uint8_t*& buf_ptr, std::uint32_t& buffer_length) override;
    std::int32_t getMessageSize() override { return mCurrentSendTotal; }

    bool isBuilt() const override { return mbSBuilt; }
    bool isClear() const override { return mbSClear; }
    std::uint32_t buildMessage(std::uint8_t* buffer, std::uint32_t buffer_size, std::uint8_t offset_to_data) override;
    void clearMessage() override;
    void setBuilt(bool b) override { mbSBuilt = b; }

    const char* getMessageName() const override { return mCurrentSMessageName; }

    void copyFromMessageData(const ZyMsgData& data) override;
    void copyFromZySD(const ZySD&) override {}

private:
    void addData(const char* varname, const void* data, e_message_variable_type type, std::int32_t size);
    /// Adds `count` values of type T, stored little-endian, as one field of the given type.
    template <typename T>
    void addLEValues(const char* varname, const T* values, int count, e_message_variable_type type);
    /// Writes one block's count and repetitions; returns the bytes written.
    std::int32_t buildBlock(std::uint8_t* buffer, std::int32_t buffer_size, const ZyMessageBlock* template_data);

    ZyMsgData* mCurrentSMessageData = nullptr;
    const ZyMessageTemplate* mCurrentSMessageTemplate = nullptr;
    ZyMsgBlkData* mCurrentSDataBlock = nullptr;
    const char* mCurrentSMessageName = nullptr;
    const char* mCurrentSBlockName = nullptr;
    bool mbSBuilt = false;
    bool mbSClear = true;
    std::int32_t mCurrentSendTotal = 0;
    const message_template_name_map_t& mMessageTemplates;
};
