// The field data of one message being built or decoded: message, block instances and fields.
#pragma once

#include "zyindexedvector.h"
#include "zymessagetemplate.h"

#include <cstdint>
#include <functional>
#include <map>

class ZyMsgVarData
{
public:
    ZyMsgVarData() = default;
    ZyMsgVarData(const char* name, e_message_variable_type type) : mName(name), mType(type) {}
    ~ZyMsgVarData() { delete[] mData; }
    ZyMsgVarData(const ZyMsgVarData& other);
    ZyMsgVarData& operator=(const ZyMsgVarData& other);
    /// Moving hands the bytes over, so growing a block's field array copies no field data.
    ZyMsgVarData(ZyMsgVarData&& other) noexcept
        : mName(other.mName), mSize(other.mSize), mDataSize(other.mDataSize), mData(other.mData), mType(other.mType)
    {
        other.mData = nullptr;
    }
    ZyMsgVarData& operator=(ZyMsgVarData&& other) noexcept
    {
        if (this != &other)
        {
            delete[] mData;
            mName = other.mName;
            mSize = other.mSize;
            mDataSize = other.mDataSize;
            mData = other.mData;
            mType = other.mType;
            other.mData = nullptr;
        }
        return *this;
    }

    /// Stores a copy of one field's bytes; a size that does not fit the field's type is fatal.
    void addData(const void* indata, int32_t size, e_message_variable_type type, int32_t data_size = -1);

    const char* getName() const { return mName; }
    int32_t getSize() const { return mSize; }
    int32_t getDataSize() const { return mDataSize; }
    const uint8_t* getData() const { return mData; }
    e_message_variable_type getType() const { return mType; }

private:
    const char* mName = nullptr;
    int32_t mSize = -1;
    int32_t mDataSize = -1;
    uint8_t* mData = nullptr;
    e_message_variable_type mType = MVT_U8;
};

class ZyMsgBlkData
{
public:
    typedef ZyIndexedVector<const char*, ZyMsgVarData, 8> msg_var_data_map_t;

    ZyMsgBlkData(const char* name, int32_t blocknum) : mBlockNumber(blocknum), mName(name) {}

    void addVariable(const char* name, e_message_variable_type type)
    {
        mMemberVarData[name] = ZyMsgVarData(name, type);
    }

    int32_t mBlockNumber;
    msg_var_data_map_t mMemberVarData;
    const char* mName;
    int32_t mTotalSize = -1;
};

/// A block instance is filed under its interned name and its index, so the instances of one
/// block follow each other in index order.
struct ZyMsgBlkKey
{
    const char* mName;
    int32_t mIndex;
    bool operator<(const ZyMsgBlkKey& other) const
    {
        if (mName != other.mName)
        {
            return std::less<const char*>()(mName, other.mName);
        }
        return mIndex < other.mIndex;
    }
};

class ZyMsgData
{
public:
    typedef std::map<ZyMsgBlkKey, ZyMsgBlkData*> msg_blk_data_map_t;

    explicit ZyMsgData(const char* name) : mName(name) {}
    ~ZyMsgData();
    ZyMsgData(const ZyMsgData&) = delete;
    ZyMsgData& operator=(const ZyMsgData&) = delete;

    /// Files a block instance under its name and index; the message owns it from now on.
    void addBlock(ZyMsgBlkData* blockp, int32_t index);

    msg_blk_data_map_t mMemberBlocks;
    const char* mName;
    int32_t mTotalSize = -1;
};
