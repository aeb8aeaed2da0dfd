// Copies of field data with the size rules of each variable type.
#include "zymsgdata.h"

#include "zyerror.h"

#include <cstring>

ZyMsgVarData::ZyMsgVarData(const ZyMsgVarData& other)
    : mName(other.mName), mSize(other.mSize), mDataSize(other.mDataSize), mType(other.mType)
{
    if (other.mData && other.mSize > 0)
    {
        mData = new uint8_t[other.mSize];
        memcpy(mData, other.mData, other.mSize);
    }
}

ZyMsgVarData& ZyMsgVarData::operator=(const ZyMsgVarData& other)
{
    if (this != &other)
    {
        ZyMsgVarData copy(other);
        std::swap(mName, copy.mName);
        std::swap(mSize, copy.mSize);
        std::swap(mDataSize, copy.mDataSize);
        std::swap(mData, copy.mData);
        std::swap(mType, copy.mType);
    }
    return *this;
}

namespace
{
// Bytes a value of the type must have; 0 where any size goes, -2 for an even count.
int32_t requiredSize(e_message_variable_type type)
{
    switch (type)
    {
    case MVT_U16:
    case MVT_S16:
        return 2;
    case MVT_U32:
    case MVT_S32:
    case MVT_F32:
        return 4;
    case MVT_U64:
    case MVT_S64:
    case MVT_F64:
    case MVT_U16QUAT:
        return 8;
    case MVT_ZYVECTOR3:
    case MVT_ZYQUATERNION:
        return 12;
    case MVT_ZYVECTOR3D:
        return 24;
    case MVT_ZYVECTOR4:
        return 16;
    case MVT_U16VEC3:
        return 6;
    case MVT_S16ARRAY:
        return -2;
    default:
        return 0;
    }
}

bool isSized(e_message_variable_type type)
{
    return type == MVT_FIXED || type == MVT_VARIABLE;
}
} // namespace

void ZyMsgVarData::addData(const void* data, int32_t size, e_message_variable_type type, int32_t data_size)
{
    mSize = size;
    mDataSize = data_size;
    if (!isSized(type) && !isSized(mType) && type != mType)
    {
        ZY_WARNS() << "Type mismatch in ZyMsgVarData::addData for " << (mName ? mName : "") << ZY_ENDL;
    }
    if (size == 0)
    {
        return;
    }
    const int32_t required = requiredSize(mType);
    if (size < 0 || (required > 0 && size != required) || (required == -2 && size % 2))
    {
        ZY_ERRS() << "Size argument passed to htolememcpy doesn't match swizzle type size" << ZY_ENDL;
        return;
    }
    delete[] mData;
    mData = new uint8_t[size];
    memcpy(mData, data, size);
}

ZyMsgData::~ZyMsgData()
{
    for (auto& entry : mMemberBlocks)
    {
        delete entry.second;
    }
}

void ZyMsgData::addBlock(ZyMsgBlkData* blockp, int32_t index)
{
    auto [it, inserted] = mMemberBlocks.emplace(ZyMsgBlkKey{blockp->mName, index}, blockp);
    if (!inserted)
    {
        // A block instance filed again replaces the old one, which must not leak.
        delete it->second;
        it->second = blockp;
    }
}
