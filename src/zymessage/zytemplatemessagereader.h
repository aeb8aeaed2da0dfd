// Decodes a received binary packet against its template into field data, calls the message's
// handler, and serves the handler's typed getters. Nothing a peer sends ends the program: short
// or malformed packets are warned about and refused or zero-filled.
#pragma once

#include "zyhost.h"
#include "zymessagereader.h"

#include <functional>

class ZyMessageSystem;
class ZyMsgData;

class ZyTemplateMessageReader : public ZyMessageReader
{
public:
    /// Raised once for every field that runs past the end of a packet.
    typedef std::function<void(const ZyHost& sender)> ran_off_end_func_t;

    explicit ZyTemplateMessageReader(message_template_number_map_t& numbers);
    ~ZyTemplateMessageReader() override;
    ZyTemplateMessageReader(const ZyTemplateMessageReader&) = delete;
    ZyTemplateMessageReader& operator=(const ZyTemplateMessageReader&) = delete;

    /// Passed to every handler; the viewer's message system sets itself.
    void setMessageSystem(ZyMessageSystem* system) { mMessageSystem = system; }
    /// The message system raises its ran-off-end exception callback here.
    void setRanOffEndCallback(ran_off_end_func_t callback) { mRanOffEnd = std::move(callback); }

    void getBinaryData(const char* blockname, const char* varname, void* datap, std::int32_t size,
                       std::int32_t blocknum = 0, std::int32_t max_size = MAX_SIZE) override;
    void getBOOL(const char* block, const char* var, bool& data, std::int32_t blocknum = 0) override;
    void getS8(const char* block, const char* var, std::int8_t& data, std::int32_t blocknum = 0) override;
    void getU8(const char* block, const char* var, std::uint8_t& data, std::int32_t blocknum = 0) override;
    void getS16(const char* block, const char* var, std::int16_t& data, std::int32_t blocknum = 0) override;
    void getU16(const char* block, const char* var, std::uint16_t& data, std::int32_t blocknum = 0) override;
    void getS32(const char* block, const char* var, std::int32_t& data, std::int32_t blocknum = 0) override;
    void getF32(const char* block, const char* var, float& data, std::int32_t blocknum = 0) override;
    void getU32(const char* block, const char* var, std::uint32_t& data, std::int32_t blocknum = 0) override;
    void getU64(const char* block, const char* var, std::uint64_t& data, std::int32_t blocknum = 0) override;
    void getF64(const char* block, const char* var, double& data, std::int32_t blocknum = 0) override;
    void getVector3(const char* block, const char* var, ZyVector3& vec, std::int32_t blocknum = 0) override;
    void getVector4(const char* block, const char* var, ZyVector4& vec, std::int32_t blocknum = 0) override;
    void getVector3d(const char* block, const char* var, ZyVector3d& vec, std::int32_t blocknum = 0) override;
    void getQuat(const char* block, const char* var, ZyQuaternion& q, std::int32_t blocknum = 0) override;
    void getUUID(const char* block, const char* var, ZyUUID& uuid, std::int32_t blocknum = 0) override;
    void getIPAddr(const char* block, const char* var, std::uint32_t& ip, std::int32_t blocknum = 0) override;
    void getIPPort(const char* block, const char* var, std::uint16_t& port, std::int32_t blocknum = 0) override;
    void getString(const char* block, const char* var, std::int32_t buffer_size, char* buffer,
                   std::int32_t blocknum = 0) override;
    void getString(const char* block, const char* var, std::string& outstr, std::int32_t blocknum = 0) override;

    std::int32_t getNumberOfBlocks(const char* blockname) override;
    std::int32_t getSize(const char* blockname, const char* varname) override;
    std::int32_t getSize(const char* blockname, std::int32_t blocknum, const char* varname) override;

    void clearMessage() override;
    const char* getMessageName() const override;
    std::int32_t getMessageSize() const override { return mReceiveSize; }
    void copyToBuilder(ZyMessageBuilder& builder) const override;

    /// Records the size, finds the template by number, counts it and applies the bans; false
    /// for an unknown or too short number and for a banned or black-listed message.
    [[nodiscard]] bool validateMessage(const std::uint8_t* buffer, std::int32_t buffer_size, const ZyHost& sender,
                                       bool trusted = false);
    /// Decodes the validated packet and calls its handler; false when the packet is refused.
    [[nodiscard]] bool readMessage(const std::uint8_t* buffer, const ZyHost& sender);
    /// The current template is Trusted (only meaningful after a true validateMessage).
    bool isTrusted() const;

    const ZyMessageTemplate* getTemplate() const { return mCurrentRMessageTemplate; }
    const ZyMsgData* getMessageData() const { return mCurrentRMessageData; }

private:
    bool decodeTemplate(const std::uint8_t* buffer, std::int32_t buffer_size, ZyMessageTemplate** msg_template);
    bool decodeData(const std::uint8_t* buffer, const ZyHost& sender);
    void logRanOffEndOfPacket(const ZyHost& sender, std::int32_t where, std::int32_t wanted);
    void getData(const char* blockname, const char* varname, void* datap, std::int32_t size = 0,
                 std::int32_t blocknum = 0, std::int32_t max_size = MAX_SIZE);
    /// `count` little-endian values of type T of the field into `out` (zeros where the field is
    /// short or missing).
    template <typename T>
    void getLEValues(const char* blockname, const char* varname, T* out, int count, std::int32_t blocknum);

    std::int32_t mReceiveSize = 0;
    ZyMessageTemplate* mCurrentRMessageTemplate = nullptr;
    ZyMsgData* mCurrentRMessageData = nullptr;
    message_template_number_map_t& mMessageNumbers;
    ZyMessageSystem* mMessageSystem = nullptr;
    ran_off_end_func_t mRanOffEnd;
};
