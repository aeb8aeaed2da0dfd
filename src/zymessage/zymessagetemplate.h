// The definition of one message of the UDP protocol, as read from the template file: its
// number, frequency, trust, encoding and deprecation, and its blocks of typed variables.
#pragma once

#include "zyindexedvector.h"

#include <cstdint>
#include <string>

class ZyMessageSystem;

enum e_message_variable_type
{
    MVT_NULL,
    MVT_FIXED,
    MVT_VARIABLE,
    MVT_U8,
    MVT_U16,
    MVT_U32,
    MVT_U64,
    MVT_S8,
    MVT_S16,
    MVT_S32,
    MVT_S64,
    MVT_F32,
    MVT_F64,
    MVT_ZYVECTOR3,
    MVT_ZYVECTOR3D,
    MVT_ZYVECTOR4,
    MVT_ZYQUATERNION,
    MVT_ZYUUID,
    MVT_BOOL,
    MVT_IP_ADDR,
    MVT_IP_PORT,
    MVT_U16VEC3,
    MVT_U16QUAT,
    MVT_S16ARRAY,
    MVT_EOL
};

enum EMsgBlockType
{
    MBT_NULL,
    MBT_SINGLE,
    MBT_MULTIPLE,
    MBT_VARIABLE,
    MBT_EOF
};

class ZyMessageVariable
{
public:
    ZyMessageVariable(const char* name, e_message_variable_type type, int32_t size)
        : mName(name), mType(type), mSize(size)
    {
    }

    const char* getName() const { return mName; }
    e_message_variable_type getType() const { return mType; }
    int32_t getSize() const { return mSize; }

private:
    const char* mName;
    e_message_variable_type mType;
    int32_t mSize;
};

class ZyMessageBlock
{
public:
    typedef ZyIndexedVector<const char*, ZyMessageVariable*, 8> message_variable_map_t;

    ZyMessageBlock(const char* name, EMsgBlockType type, int32_t number = 1);
    ~ZyMessageBlock();
    ZyMessageBlock(const ZyMessageBlock&) = delete;
    ZyMessageBlock& operator=(const ZyMessageBlock&) = delete;

    /// Adds a variable under its interned name; a repeated name is fatal.
    void addVariable(const char* name, e_message_variable_type type, int32_t size);

    const ZyMessageVariable* getVariable(const char* name) const;

    message_variable_map_t mMemberVariables;
    const char* mName;
    EMsgBlockType mType;
    int32_t mNumber;
    int32_t mTotalSize = 0;
};

class ZyMessageTemplate
{
public:
    enum EMsgFrequency
    {
        MFT_HIGH = 1,
        MFT_MEDIUM = 2,
        MFT_LOW = 4
    };
    enum EMsgTrust
    {
        MT_TRUST,
        MT_NOTRUST
    };
    enum EMsgEncoding
    {
        ME_UNENCODED,
        ME_ZEROCODED
    };
    enum EMsgDeprecation
    {
        MD_NOTDEPRECATED,
        MD_UDPDEPRECATED,
        MD_UDPBLACKLISTED,
        MD_DEPRECATED
    };

    typedef ZyIndexedVector<const char*, ZyMessageBlock*, 8> message_block_map_t;
    typedef void (*message_handler_func_t)(ZyMessageSystem* msgsystem, void* user_data);

    ZyMessageTemplate(const char* name, uint32_t message_number, EMsgFrequency freq);
    ~ZyMessageTemplate();
    ZyMessageTemplate(const ZyMessageTemplate&) = delete;
    ZyMessageTemplate& operator=(const ZyMessageTemplate&) = delete;

    /// Files a block under its name (a repeated name is fatal) and updates the total size.
    void addBlock(ZyMessageBlock* blockp);

    const ZyMessageBlock* getBlock(const char* name) const;

    void setTrust(EMsgTrust t) { mTrust = t; }
    EMsgTrust getTrust() const { return mTrust; }
    void setEncoding(EMsgEncoding e) { mEncoding = e; }
    EMsgEncoding getEncoding() const { return mEncoding; }
    void setDeprecation(EMsgDeprecation d) { mDeprecation = d; }
    EMsgDeprecation getDeprecation() const { return mDeprecation; }

    /// Marks the message as no longer accepted over UDP, unless it is already Deprecated.
    void banUdp();

    /// Keyword of a deprecation state as the template file writes it.
    static const char* deprecationName(EMsgDeprecation d);

    message_block_map_t mMemberBlocks;
    const char* mName;
    EMsgFrequency mFrequency;
    EMsgTrust mTrust = MT_NOTRUST;
    EMsgEncoding mEncoding = ME_ZEROCODED;
    EMsgDeprecation mDeprecation = MD_NOTDEPRECATED;
    uint32_t mMessageNumber;
    int32_t mTotalSize = 0;

    uint32_t mReceiveCount = 0;
    uint32_t mReceiveBytes = 0;
    uint32_t mReceiveInvalid = 0;
    double mDecodeTimeThisFrame = 0.0;
    uint32_t mTotalDecoded = 0;
    double mTotalDecodeTime = 0.0;
    double mMaxDecodeTimePerMsg = 0.0;
    bool mBanFromTrusted = false;
    bool mBanFromUntrusted = false;

    message_handler_func_t mHandlerFunc = nullptr;
    void* mUserData = nullptr;
};
