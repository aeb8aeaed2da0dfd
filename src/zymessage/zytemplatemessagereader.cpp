// The binary template reader: message number, bans, field-by-field decode bounded by the
// received bytes, and the typed getters with their size and finiteness checks.
#include "zytemplatemessagereader.h"

#include "zybyteorder.h"
#include "zyerror.h"
#include "zyfasttimer.h"
#include "zyfinitevalues.h"
#include "zymessagebuilder.h"
#include "zymessagetemplate.h"
#include "zymsgdata.h"
#include "zypacketlayout.h"
#include "zyquaternion.h"
#include "zytimer.h"
#include "zyuuid.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

using namespace zybyteorder;

static ZyTrace::BlockTimerStatHandle FTM_PROCESS_MESSAGES("Process Messages", "");

namespace
{
constexpr std::int32_t MAX_STRING = 1200;
} // namespace

ZyTemplateMessageReader::ZyTemplateMessageReader(message_template_number_map_t& numbers) : mMessageNumbers(numbers)
{
}

ZyTemplateMessageReader::~ZyTemplateMessageReader()
{
    delete mCurrentRMessageData;
}

void ZyTemplateMessageReader::clearMessage()
{
    mReceiveSize = -1;
    mCurrentRMessageTemplate = nullptr;
    delete mCurrentRMessageData;
    mCurrentRMessageData = nullptr;
}

const char* ZyTemplateMessageReader::getMessageName() const
{
    return mCurrentRMessageTemplate ? mCurrentRMessageTemplate->mName : "";
}

bool ZyTemplateMessageReader::isTrusted() const
{
    return mCurrentRMessageTemplate && mCurrentRMessageTemplate->getTrust() == ZyMessageTemplate::MT_TRUST;
}

void ZyTemplateMessageReader::getData(const char* blockname, const char* varname, void* datap, std::int32_t size,
                                      std::int32_t blocknum, std::int32_t max_size)
{
    if (mReceiveSize == -1)
    {
        ZY_ERRS() << "No message waiting for decode 2!" << ZY_ENDL;
        return;
    }
    if (!mCurrentRMessageData)
    {
        ZY_ERRS() << "Invalid mCurrentMessageData in getData!" << ZY_ENDL;
        return;
    }
    auto block = mCurrentRMessageData->mMemberBlocks.find(ZyMsgBlkKey{blockname, blocknum});
    if (block == mCurrentRMessageData->mMemberBlocks.end())
    {
        ZY_ERRS() << "Block " << blockname << " #" << blocknum << " not in message " << mCurrentRMessageData->mName
                  << ZY_ENDL;
        return;
    }
    auto var = block->second->mMemberVarData.find(varname);
    if (var == block->second->mMemberVarData.end())
    {
        ZY_ERRS() << "Variable " << varname << " not in message " << mCurrentRMessageData->mName << " block "
                  << blockname << ZY_ENDL;
        return;
    }
    const std::int32_t vardata_size = var->getSize();
    if (size && size != vardata_size)
    {
        if (var->getType() == MVT_VARIABLE)
        {
            // The peer chose this length: a refusal, not the end of the program.
            ZY_WARNS() << "Msg " << mCurrentRMessageData->mName << " variable " << varname << " is size "
                       << vardata_size << " but copying into buffer of size " << size << ZY_ENDL;
            memset(datap, 0, static_cast<size_t>(size));
            return;
        }
        ZY_ERRS() << "Msg " << mCurrentRMessageData->mName << " variable " << varname << " is size " << vardata_size
                  << " but copying into buffer of size " << size << ZY_ENDL;
        return;
    }
    std::int32_t copy = vardata_size;
    if (vardata_size > max_size)
    {
        ZY_WARNS() << "Msg " << mCurrentRMessageData->mName << " variable " << varname << " is size " << vardata_size
                   << " but truncated to max size of " << max_size << ZY_ENDL;
        copy = max_size;
    }
    if (copy > 0 && var->getData())
    {
        memcpy(datap, var->getData(), static_cast<size_t>(copy));
    }
}

void ZyTemplateMessageReader::getBinaryData(const char* blockname, const char* varname, void* datap,
                                            std::int32_t size, std::int32_t blocknum, std::int32_t max_size)
{
    getData(blockname, varname, datap, size, blocknum, max_size);
}

void ZyTemplateMessageReader::getBOOL(const char* block, const char* var, bool& data, std::int32_t blocknum)
{
    std::uint8_t value = 0;
    getData(block, var, &value, 1, blocknum);
    data = value != 0;
}

template <typename T>
void ZyTemplateMessageReader::getLEValues(const char* blockname, const char* varname, T* out, int count,
                                          std::int32_t blocknum)
{
    std::uint8_t bytes[4 * sizeof(T)] = {};
    ZY_ASSERT(count >= 1 && std::size_t(count) <= 4);
    getData(blockname, varname, bytes, std::int32_t(sizeof(T)) * count, blocknum);
    loadLEArray(out, bytes, std::size_t(count));
}

void ZyTemplateMessageReader::getS8(const char* block, const char* var, std::int8_t& data, std::int32_t blocknum)
{
    getData(block, var, &data, 1, blocknum);
}

void ZyTemplateMessageReader::getU8(const char* block, const char* var, std::uint8_t& data, std::int32_t blocknum)
{
    getData(block, var, &data, 1, blocknum);
}

void ZyTemplateMessageReader::getS16(const char* block, const char* var, std::int16_t& data, std::int32_t blocknum)
{
    getLEValues(block, var, &data, 1, blocknum);
}

void ZyTemplateMessageReader::getU16(const char* block, const char* var, std::uint16_t& data, std::int32_t blocknum)
{
    getLEValues(block, var, &data, 1, blocknum);
}

void ZyTemplateMessageReader::getS32(const char* block, const char* var, std::int32_t& data, std::int32_t blocknum)
{
    getLEValues(block, var, &data, 1, blocknum);
}

void ZyTemplateMessageReader::getU32(const char* block, const char* var, std::uint32_t& data, std::int32_t blocknum)
{
    getLEValues(block, var, &data, 1, blocknum);
}

void ZyTemplateMessageReader::getU64(const char* block, const char* var, std::uint64_t& data, std::int32_t blocknum)
{
    getLEValues(block, var, &data, 1, blocknum);
}

void ZyTemplateMessageReader::getF32(const char* block, const char* var, float& data, std::int32_t blocknum)
{
    getLEValues(block, var, &data, 1, blocknum);
    if (!std::isfinite(data))
    {
        ZY_WARNS() << "non-finite in getF32Fast " << block << " " << var << ZY_ENDL;
        data = 0.f;
    }
}

void ZyTemplateMessageReader::getF64(const char* block, const char* var, double& data, std::int32_t blocknum)
{
    getLEValues(block, var, &data, 1, blocknum);
    if (!std::isfinite(data))
    {
        ZY_WARNS() << "non-finite in getF64Fast " << block << " " << var << ZY_ENDL;
        data = 0.0;
    }
}

void ZyTemplateMessageReader::getVector3(const char* block, const char* var, ZyVector3& vec, std::int32_t blocknum)
{
    getLEValues(block, var, vec.mV, 3, blocknum);
    if (!zyAllFinite(vec.mV, 3))
    {
        ZY_WARNS() << "non-finite in getVector3Fast " << block << " " << var << ZY_ENDL;
        vec.clear();
    }
}

void ZyTemplateMessageReader::getVector4(const char* block, const char* var, ZyVector4& vec, std::int32_t blocknum)
{
    getLEValues(block, var, vec.mV, 4, blocknum);
    if (!zyAllFinite(vec.mV, 4))
    {
        ZY_WARNS() << "non-finite in getVector4Fast " << block << " " << var << ZY_ENDL;
        vec.mV[0] = vec.mV[1] = vec.mV[2] = vec.mV[3] = 0.f;
    }
}

void ZyTemplateMessageReader::getVector3d(const char* block, const char* var, ZyVector3d& vec, std::int32_t blocknum)
{
    getLEValues(block, var, vec.mdV, 3, blocknum);
    if (!zyAllFinite(vec.mdV, 3))
    {
        ZY_WARNS() << "non-finite in getVector3dFast " << block << " " << var << ZY_ENDL;
        vec.mdV[0] = vec.mdV[1] = vec.mdV[2] = 0.0;
    }
}

void ZyTemplateMessageReader::getQuat(const char* block, const char* var, ZyQuaternion& q, std::int32_t blocknum)
{
    ZyVector3 vec;
    getLEValues(block, var, vec.mV, 3, blocknum);
    if (zyAllFinite(vec.mV, 3))
    {
        q.unpackFromVector3(vec);
    }
    else
    {
        ZY_WARNS() << "non-finite in getQuatFast " << block << " " << var << ZY_ENDL;
        q = ZyQuaternion(0.f, 0.f, 0.f, 1.f);
    }
}

void ZyTemplateMessageReader::getUUID(const char* block, const char* var, ZyUUID& uuid, std::int32_t blocknum)
{
    getData(block, var, uuid.mData, 16, blocknum);
}

void ZyTemplateMessageReader::getIPAddr(const char* block, const char* var, std::uint32_t& ip, std::int32_t blocknum)
{
    std::uint8_t bytes[4] = {};
    getData(block, var, bytes, 4, blocknum);
    memcpy(&ip, bytes, 4);
}

void ZyTemplateMessageReader::getIPPort(const char* block, const char* var, std::uint16_t& port, std::int32_t blocknum)
{
    std::uint8_t bytes[2] = {};
    getData(block, var, bytes, 2, blocknum);
    port = loadBE<std::uint16_t>(bytes);
}

void ZyTemplateMessageReader::getString(const char* block, const char* var, std::int32_t buffer_size, char* s,
                                        std::int32_t blocknum)
{
    if (buffer_size <= 0)
    {
        ZY_WARNS() << "buffer_size <= 0" << ZY_ENDL;
        return;
    }
    s[0] = 0;
    getData(block, var, s, 0, blocknum, buffer_size);
    s[buffer_size - 1] = 0;
}

void ZyTemplateMessageReader::getString(const char* block, const char* var, std::string& outstr, std::int32_t blocknum)
{
    char s[MAX_STRING + 1] = {};
    getData(block, var, s, 0, blocknum, MAX_STRING);
    outstr = s;
}

std::int32_t ZyTemplateMessageReader::getNumberOfBlocks(const char* blockname)
{
    if (mReceiveSize == -1)
    {
        ZY_ERRS() << "No message waiting for decode 3!" << ZY_ENDL;
        return -1;
    }
    if (!mCurrentRMessageData)
    {
        ZY_ERRS() << "Invalid mCurrentRMessageData in getData!" << ZY_ENDL;
        return -1;
    }
    auto it = mCurrentRMessageData->mMemberBlocks.find(ZyMsgBlkKey{blockname, 0});
    return it == mCurrentRMessageData->mMemberBlocks.end() ? 0 : it->second->mBlockNumber;
}

std::int32_t ZyTemplateMessageReader::getSize(const char* blockname, const char* varname)
{
    if (mReceiveSize == -1)
    {
        ZY_ERRS() << "No message waiting for decode 4!" << ZY_ENDL;
        return -3;
    }
    if (!mCurrentRMessageData)
    {
        ZY_ERRS() << "Invalid mCurrentRMessageData in getData!" << ZY_ENDL;
        return -3;
    }
    auto it = mCurrentRMessageData->mMemberBlocks.find(ZyMsgBlkKey{blockname, 0});
    if (it == mCurrentRMessageData->mMemberBlocks.end())
    {
        ZY_INFOS() << "Block " << blockname << " not in message " << mCurrentRMessageData->mName << ZY_ENDL;
        return -1;
    }
    auto var = it->second->mMemberVarData.find(varname);
    if (var == it->second->mMemberVarData.end())
    {
        ZY_INFOS() << "Variable " << varname << " not in message " << mCurrentRMessageData->mName << " block "
                   << blockname << ZY_ENDL;
        return -2;
    }
    const ZyMessageBlock* template_block =
        mCurrentRMessageTemplate ? mCurrentRMessageTemplate->getBlock(blockname) : nullptr;
    if (template_block && template_block->mType != MBT_SINGLE)
    {
        ZY_ERRS() << "Block " << blockname << " isn't type MBT_SINGLE, use getSize with blocknum argument!" << ZY_ENDL;
        return -3;
    }
    return var->getSize();
}

std::int32_t ZyTemplateMessageReader::getSize(const char* blockname, std::int32_t blocknum, const char* varname)
{
    if (mReceiveSize == -1)
    {
        ZY_ERRS() << "No message waiting for decode 5!" << ZY_ENDL;
        return -3;
    }
    if (!mCurrentRMessageData)
    {
        ZY_ERRS() << "Invalid mCurrentRMessageData in getData!" << ZY_ENDL;
        return -3;
    }
    auto it = mCurrentRMessageData->mMemberBlocks.find(ZyMsgBlkKey{blockname, blocknum});
    if (it == mCurrentRMessageData->mMemberBlocks.end())
    {
        ZY_INFOS() << "Block " << blockname << " not in message " << mCurrentRMessageData->mName << ZY_ENDL;
        return -1;
    }
    auto var = it->second->mMemberVarData.find(varname);
    if (var == it->second->mMemberVarData.end())
    {
        ZY_INFOS() << "Variable " << varname << " not in message " << mCurrentRMessageData->mName << " block "
                   << blockname << ZY_ENDL;
        return -2;
    }
    return var->getSize();
}

bool ZyTemplateMessageReader::decodeTemplate(const std::uint8_t* buffer, std::int32_t buffer_size,
                                             ZyMessageTemplate** msg_template)
{
    if (buffer_size <= 0)
    {
        ZY_WARNS() << "No message waiting for decode!" << ZY_ENDL;
        return false;
    }
    if (buffer_size <= PHL_NAME)
    {
        // Not even the first byte of a message number.
        ZY_WARNS() << "Packet with unusable length received (too short): " << buffer_size << ZY_ENDL;
        return false;
    }
    std::uint32_t num = 0;
    if (buffer[PHL_NAME] != 255)
    {
        num = buffer[PHL_NAME];
    }
    else if (buffer_size < PHL_NAME + 2)
    {
        ZY_WARNS() << "Packet with unusable length received (too short): " << buffer_size << ZY_ENDL;
        return false;
    }
    else if (buffer[PHL_NAME + 1] != 255)
    {
        num = 0xFF00 | buffer[PHL_NAME + 1];
    }
    else if (buffer_size < PHL_NAME + 4)
    {
        ZY_WARNS() << "Packet with unusable length received (too short): " << buffer_size << ZY_ENDL;
        return false;
    }
    else
    {
        num = 0xFFFF0000u | loadBE<std::uint16_t>(buffer + PHL_NAME + 2);
    }

    auto it = mMessageNumbers.find(num);
    if (it != mMessageNumbers.end() && it->second)
    {
        *msg_template = it->second;
        return true;
    }
    std::ostringstream hex;
    hex << std::hex << num;
    ZY_WARNS_ONCE() << "Message #" << hex.str() << " received but not registered!" << ZY_ENDL;
    return false;
}

bool ZyTemplateMessageReader::validateMessage(const std::uint8_t* buffer, std::int32_t buffer_size,
                                              const ZyHost& sender, bool trusted)
{
    mReceiveSize = buffer_size;
    mCurrentRMessageTemplate = nullptr;
    if (!decodeTemplate(buffer, buffer_size, &mCurrentRMessageTemplate))
    {
        return false;
    }
    ZyMessageTemplate* msg = mCurrentRMessageTemplate;
    ++msg->mReceiveCount;
    if (trusted ? msg->mBanFromTrusted : msg->mBanFromUntrusted)
    {
        ZY_WARNS("Messaging") << "ZyMessageSystem::checkMessages "
                              << "received banned message " << msg->mName << " from "
                              << (trusted ? "trusted " : "untrusted ") << sender << ZY_ENDL;
        return false;
    }
    if (msg->getDeprecation() == ZyMessageTemplate::MD_UDPBLACKLISTED)
    {
        ZY_WARNS() << "Received UDP black listed message " << msg->mName << " from " << sender << ZY_ENDL;
        return false;
    }
    return true;
}

bool ZyTemplateMessageReader::readMessage(const std::uint8_t* buffer, const ZyHost& sender)
{
    return decodeData(buffer, sender);
}

void ZyTemplateMessageReader::logRanOffEndOfPacket(const ZyHost& sender, std::int32_t where, std::int32_t wanted)
{
    ZY_WARNS() << "Ran off end of packet " << getMessageName() << " from " << sender << " trying to read " << wanted
               << " bytes at position " << where << " going past packet end at " << mReceiveSize << ZY_ENDL;
    if (mRanOffEnd)
    {
        mRanOffEnd(sender);
    }
}

bool ZyTemplateMessageReader::decodeData(const std::uint8_t* buffer, const ZyHost& sender)
{
    ZyTrace::BlockTimer timer(FTM_PROCESS_MESSAGES);
    ZY_ASSERT(mCurrentRMessageTemplate);
    ZyMessageTemplate* msg = mCurrentRMessageTemplate;

    delete mCurrentRMessageData;
    mCurrentRMessageData = new ZyMsgData(msg->mName);

    const std::int32_t number_size = zy_message_number_size(msg->mFrequency);
    std::int32_t decode_pos = PHL_NAME + number_size + (mReceiveSize > PHL_OFFSET ? buffer[PHL_OFFSET] : 0);

    for (const ZyMessageBlock* block : msg->mMemberBlocks)
    {
        std::int32_t repeat_number = 0;
        switch (block->mType)
        {
        case MBT_SINGLE:
            repeat_number = 1;
            break;
        case MBT_MULTIPLE:
            repeat_number = block->mNumber;
            break;
        case MBT_VARIABLE:
            if (decode_pos < mReceiveSize)
            {
                repeat_number = buffer[decode_pos];
                ++decode_pos;
            }
            break;
        default:
            ZY_ERRS() << "Unknown block type" << ZY_ENDL;
            return false;
        }

        for (std::int32_t i = 0; i < repeat_number; ++i)
        {
            ZyMsgBlkData* cur_data_block = new ZyMsgBlkData(block->mName, repeat_number);
            mCurrentRMessageData->addBlock(cur_data_block, i);

            // All placeholders first, so the fields' storage never moves once it holds bytes.
            for (const ZyMessageVariable* var : block->mMemberVariables)
            {
                cur_data_block->addVariable(var->getName(), var->getType());
            }
            auto field_it = cur_data_block->mMemberVarData.begin();
            for (const ZyMessageVariable* var : block->mMemberVariables)
            {
                ZyMsgVarData& field = *field_it++;
                if (var->getType() == MVT_VARIABLE)
                {
                    const std::int32_t data_size = var->getSize();
                    std::uint32_t tsize = 0;
                    if (decode_pos + data_size > mReceiveSize)
                    {
                        logRanOffEndOfPacket(sender, decode_pos, data_size);
                    }
                    else if (data_size == 1)
                    {
                        tsize = buffer[decode_pos];
                    }
                    else if (data_size == 2)
                    {
                        tsize = loadLE<std::uint16_t>(buffer + decode_pos);
                    }
                    else if (data_size == 4)
                    {
                        tsize = loadLE<std::uint32_t>(buffer + decode_pos);
                    }
                    else
                    {
                        ZY_ERRS() << "Attempting to read variable field with unknown size of " << data_size << ZY_ENDL;
                        return false;
                    }
                    decode_pos += data_size;
                    // A length beyond what the packet still holds is never copied: the packet
                    // is refused.
                    if (tsize > static_cast<std::uint32_t>(std::max(mReceiveSize - decode_pos, 0)))
                    {
                        logRanOffEndOfPacket(sender, decode_pos, static_cast<std::int32_t>(std::min<std::uint32_t>(
                                                                     tsize, static_cast<std::uint32_t>(MAX_SIZE))));
                        ZY_WARNS() << "Refusing message " << msg->mName << " from " << sender << ": field "
                                   << var->getName() << " announces " << tsize << " bytes but only "
                                   << std::max(mReceiveSize - decode_pos, 0) << " remain" << ZY_ENDL;
                        ++msg->mReceiveInvalid;
                        return false;
                    }
                    field.addData(buffer + decode_pos, static_cast<std::int32_t>(tsize), var->getType(), data_size);
                    decode_pos += static_cast<std::int32_t>(tsize);
                }
                else
                {
                    const std::int32_t size = var->getSize();
                    if (decode_pos + size > mReceiveSize)
                    {
                        logRanOffEndOfPacket(sender, decode_pos, size);
                        std::vector<std::uint8_t> zeros(static_cast<size_t>(size), 0);
                        field.addData(zeros.data(), size, var->getType());
                    }
                    else
                    {
                        field.addData(buffer + decode_pos, size, var->getType());
                    }
                    decode_pos += size;
                }
            }
        }
    }

    if (mCurrentRMessageData->mMemberBlocks.empty() && !msg->mMemberBlocks.empty())
    {
        ZY_DEBUGS() << "Empty message '" << msg->mName << "' (no blocks)" << ZY_ENDL;
        return false;
    }

    std::optional<ZyTimer> decode_timer;
    if (ZyMessageReader::getTimeDecodes())
    {
        decode_timer.emplace();
    }
    if (msg->mHandlerFunc)
    {
        msg->mHandlerFunc(mMessageSystem, msg->mUserData);
    }
    else
    {
        ZY_WARNS() << "Message from " << sender << " with no handler function received: " << msg->mName << ZY_ENDL;
    }

    if (decode_timer)
    {
        const double decode_time = decode_timer->getElapsedTimeF32();
        msg->mDecodeTimeThisFrame += decode_time;
        msg->mTotalDecoded++;
        msg->mTotalDecodeTime += decode_time;
        if (msg->mMaxDecodeTimePerMsg < decode_time)
        {
            msg->mMaxDecodeTimePerMsg = decode_time;
        }
        if (decode_time > ZyMessageReader::getTimeDecodesSpamThreshold())
        {
            ZY_DEBUGS() << "--------- Message " << msg->mName << " decode took " << decode_time << " seconds. ("
                        << msg->mMaxDecodeTimePerMsg << " max, " << (msg->mTotalDecodeTime / msg->mTotalDecoded)
                        << " avg)" << ZY_ENDL;
        }
    }
    return true;
}

void ZyTemplateMessageReader::copyToBuilder(ZyMessageBuilder& builder) const
{
    if (!mCurrentRMessageTemplate || !mCurrentRMessageData)
    {
        return;
    }
    builder.copyFromMessageData(*mCurrentRMessageData);
}
