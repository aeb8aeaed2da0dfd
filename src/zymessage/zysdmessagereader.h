// Reads a message that arrived over HTTP as one structured-data value through the same typed
// getters as a template message. Values a peer sent in the wrong form read as 0 or empty.
#pragma once

#include "zymessagereader.h"
#include "zysd.h"

class ZySDMessageReader : public ZyMessageReader
{
public:
    ZySDMessageReader() = default;
    ~ZySDMessageReader() override = default;

    /// Holds an interned name and a copy of the message for the handler about to run.
    void setMessage(const char* name, const ZySD& message);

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

    /// Asking for an absent block adds it to the held message as an undefined entry.
    std::int32_t getNumberOfBlocks(const char* blockname) override;
    std::int32_t getSize(const char* blockname, const char* varname) override;
    std::int32_t getSize(const char* blockname, std::int32_t blocknum, const char* varname) override;

    void clearMessage() override { mMessage = ZySD(); }
    const char* getMessageName() const override { return mMessageName ? mMessageName : ""; }
    std::int32_t getMessageSize() const override { return 0; }
    void copyToBuilder(ZyMessageBuilder& builder) const override;

private:
    const ZySD& getZySD(const char* block, const char* var, std::int32_t blocknum) const;

    const char* mMessageName = nullptr;
    ZySD mMessage;
};
