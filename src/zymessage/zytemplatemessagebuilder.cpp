// The binary template builder: block repetitions and fields held per interned name, then laid
// out in template order into a packet and zero-coded.
#include "zytemplatemessagebuilder.h"

#include "zybyteorder.h"
#include "zyerror.h"
#include "zymsgdata.h"
#include "zypacketlayout.h"
#include "zyquaternion.h"
#include "zyuuid.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <cstring>

using namespace zybyteorder;

namespace
{
constexpr std::int32_t MAX_VARIABLE_BLOCKS = 255;

// The coding buffer, shared by all builders; a coded packet is used at once by the sender.
std::uint8_t sEncodedSendBuffer[ZY_ZERO_CODE_BUFFER_SIZE];

void addPlaceholders(ZyMsgBlkData* block_data, const ZyMessageBlock* block)
{
    for (const ZyMessageVariable* var : block->mMemberVariables)
    {
        block_data->addVariable(var->getName(), var->getType());
    }
}
} // namespace

ZyTemplateMessageBuilder::ZyTemplateMessageBuilder(const message_template_name_map_t& templates)
    : mMessageTemplates(templates)
{
}

ZyTemplateMessageBuilder::~ZyTemplateMessageBuilder()
{
    delete mCurrentSMessageData;
}

void ZyTemplateMessageBuilder::newMessage(const char* name)
{
    mbSBuilt = false;
    mbSClear = false;
    mCurrentSendTotal = 0;
    delete mCurrentSMessageData;
    mCurrentSMessageData = nullptr;

    auto it = mMessageTemplates.find(name);
    if (it == mMessageTemplates.end() || !it->second)
    {
        ZY_ERRS() << "newMessage - Message " << (name ? name : "(null)") << " not registered" << ZY_ENDL;
        return;
    }
    mCurrentSMessageTemplate = it->second;
    mCurrentSMessageData = new ZyMsgData(name);
    mCurrentSMessageName = name;
    mCurrentSDataBlock = nullptr;
    mCurrentSBlockName = nullptr;

    if (mCurrentSMessageTemplate->getDeprecation() != ZyMessageTemplate::MD_NOTDEPRECATED)
    {
        ZY_WARNS() << "Sending deprecated message " << name << ZY_ENDL;
    }
    for (const ZyMessageBlock* block : mCurrentSMessageTemplate->mMemberBlocks)
    {
        mCurrentSMessageData->addBlock(new ZyMsgBlkData(block->mName, 0), 0);
    }
}

void ZyTemplateMessageBuilder::clearMessage()
{
    mbSBuilt = false;
    mbSClear = true;
    mCurrentSendTotal = 0;
    mCurrentSMessageTemplate = nullptr;
    delete mCurrentSMessageData;
    mCurrentSMessageData = nullptr;
    mCurrentSMessageName = nullptr;
    mCurrentSDataBlock = nullptr;
    mCurrentSBlockName = nullptr;
}

void ZyTemplateMessageBuilder::nextBlock(const char* blockname)
{
    if (!mCurrentSMessageTemplate)
    {
        ZY_ERRS() << "newMessage not called prior to setBlock" << ZY_ENDL;
        return;
    }
    const ZyMessageBlock* template_data = mCurrentSMessageTemplate->getBlock(blockname);
    if (!template_data)
    {
        ZY_ERRS() << "ZyTemplateMessageBuilder::nextBlock " << (blockname ? blockname : "(null)")
                  << " not a block in " << mCurrentSMessageTemplate->mName << ZY_ENDL;
        return;
    }

    auto first = mCurrentSMessageData->mMemberBlocks.find(ZyMsgBlkKey{blockname, 0});
    ZY_ASSERT(first != mCurrentSMessageData->mMemberBlocks.end());
    ZyMsgBlkData* block_data = first->second;
    if (block_data->mBlockNumber == 0)
    {
        block_data->mBlockNumber = 1;
        mCurrentSDataBlock = block_data;
        mCurrentSBlockName = blockname;
        addPlaceholders(block_data, template_data);
        return;
    }

    if (template_data->mType == MBT_SINGLE)
    {
        ZY_ERRS() << "ZyTemplateMessageBuilder::nextBlock called multiple times"
                  << " for " << blockname << " but is type MBT_SINGLE" << ZY_ENDL;
        return;
    }
    if (template_data->mType == MBT_MULTIPLE && block_data->mBlockNumber == template_data->mNumber)
    {
        ZY_ERRS() << "ZyTemplateMessageBuilder::nextBlock called " << block_data->mBlockNumber << " times for "
                  << blockname << " exceeding " << template_data->mNumber << " specified in type MBT_MULTIPLE."
                  << ZY_ENDL;
        return;
    }
    const std::int32_t count = block_data->mBlockNumber;
    if (count >= MAX_VARIABLE_BLOCKS)
    {
        ZY_ERRS() << "Trying to pack too many blocks into MBT_VARIABLE type "
                  << "(limited to " << MAX_VARIABLE_BLOCKS << ")" << ZY_ENDL;
        return;
    }
    block_data->mBlockNumber = count + 1;
    ZyMsgBlkData* next = new ZyMsgBlkData(blockname, count);
    addPlaceholders(next, template_data);
    mCurrentSMessageData->addBlock(next, count);
    mCurrentSDataBlock = next;
    mCurrentSBlockName = blockname;
}

bool ZyTemplateMessageBuilder::removeLastBlock()
{
    if (!mCurrentSBlockName || !mCurrentSMessageData || !mCurrentSMessageTemplate)
    {
        return false;
    }
    auto first = mCurrentSMessageData->mMemberBlocks.find(ZyMsgBlkKey{mCurrentSBlockName, 0});
    if (first == mCurrentSMessageData->mMemberBlocks.end())
    {
        return false;
    }
    ZyMsgBlkData* block_data = first->second;
    const std::int32_t count = block_data->mBlockNumber;
    if (count <= 0)
    {
        return false;
    }
    if (count == 1)
    {
        ZY_WARNS() << "not blowing away the only block of message " << mCurrentSMessageName
                   << ". Block: " << mCurrentSBlockName << ". Number: " << count << ZY_ENDL;
        return false;
    }
    const ZyMessageBlock* template_data = mCurrentSMessageTemplate->getBlock(mCurrentSBlockName);
    for (const ZyMessageVariable* var : template_data->mMemberVariables)
    {
        mCurrentSendTotal -= var->getSize();
    }
    auto last = mCurrentSMessageData->mMemberBlocks.find(ZyMsgBlkKey{mCurrentSBlockName, count - 1});
    if (last != mCurrentSMessageData->mMemberBlocks.end())
    {
        if (mCurrentSDataBlock == last->second)
        {
            // The removed repetition was current; fields go nowhere until the next nextBlock.
            mCurrentSDataBlock = nullptr;
        }
        delete last->second;
        mCurrentSMessageData->mMemberBlocks.erase(last);
    }
    block_data->mBlockNumber = count - 1;
    return true;
}

void ZyTemplateMessageBuilder::addData(const char* varname, const void* data, e_message_variable_type type,
                                       std::int32_t size)
{
    if (!mCurrentSMessageTemplate)
    {
        ZY_ERRS() << "newMessage not called prior to addData" << ZY_ENDL;
        return;
    }
    if (!mCurrentSDataBlock)
    {
        ZY_ERRS() << "setBlock not called prior to addData" << ZY_ENDL;
        return;
    }
    const ZyMessageBlock* template_block = mCurrentSMessageTemplate->getBlock(mCurrentSBlockName);
    const ZyMessageVariable* var_data = template_block ? template_block->getVariable(varname) : nullptr;
    if (!var_data)
    {
        ZY_ERRS() << (varname ? varname : "(null)") << " not a variable in block " << mCurrentSBlockName << " of "
                  << mCurrentSMessageTemplate->mName << ZY_ENDL;
        return;
    }

    auto field = mCurrentSDataBlock->mMemberVarData.find(varname);
    ZY_ASSERT(field != mCurrentSDataBlock->mMemberVarData.end());

    if (var_data->getType() == MVT_VARIABLE)
    {
        const std::int32_t width = var_data->getSize();
        if (width == 1 && size > 255)
        {
            ZY_WARNS() << "Field " << varname << " is a Variable 1 but program "
                       << "attempted to stuff more than 255 bytes in "
                       << "(" << size << ").  Clamping size and truncating data." << ZY_ENDL;
            std::uint8_t truncated[255];
            memcpy(truncated, data, 254);
            truncated[254] = 0;
            field->addData(truncated, 255, type, width);
            mCurrentSendTotal += 255;
            return;
        }
        field->addData(data, size, type, width);
        mCurrentSendTotal += size;
        return;
    }
    if (size != var_data->getSize())
    {
        ZY_ERRS() << varname << " is type MVT_FIXED but request size " << size << " doesn't match template size "
                  << var_data->getSize() << ZY_ENDL;
        return;
    }
    field->addData(data, size, type);
    mCurrentSendTotal += size;
}

template <typename T>
void ZyTemplateMessageBuilder::addLEValues(const char* varname, const T* values, int count,
                                           e_message_variable_type type)
{
    std::uint8_t bytes[4 * sizeof(T)];
    ZY_ASSERT(count >= 1 && std::size_t(count) <= 4);
    storeLEArray(bytes, values, std::size_t(count));
    addData(varname, bytes, type, std::int32_t(sizeof(T)) * count);
}

void ZyTemplateMessageBuilder::addBinaryData(const char* varname, const void* data, std::int32_t size)
{
    addData(varname, data, MVT_FIXED, size);
}

void ZyTemplateMessageBuilder::addBOOL(const char* varname, bool b)
{
    const std::uint8_t value = b ? 1 : 0;
    addData(varname, &value, MVT_BOOL, 1);
}

void ZyTemplateMessageBuilder::addS8(const char* varname, std::int8_t s)
{
    addData(varname, &s, MVT_S8, 1);
}

void ZyTemplateMessageBuilder::addU8(const char* varname, std::uint8_t u)
{
    addData(varname, &u, MVT_U8, 1);
}

void ZyTemplateMessageBuilder::addS16(const char* varname, std::int16_t i)
{
    addLEValues(varname, &i, 1, MVT_S16);
}

void ZyTemplateMessageBuilder::addU16(const char* varname, std::uint16_t i)
{
    addLEValues(varname, &i, 1, MVT_U16);
}

void ZyTemplateMessageBuilder::addF32(const char* varname, float f)
{
    addLEValues(varname, &f, 1, MVT_F32);
}

void ZyTemplateMessageBuilder::addS32(const char* varname, std::int32_t s)
{
    addLEValues(varname, &s, 1, MVT_S32);
}

void ZyTemplateMessageBuilder::addU32(const char* varname, std::uint32_t u)
{
    addLEValues(varname, &u, 1, MVT_U32);
}

void ZyTemplateMessageBuilder::addU64(const char* varname, std::uint64_t lu)
{
    addLEValues(varname, &lu, 1, MVT_U64);
}

void ZyTemplateMessageBuilder::addF64(const char* varname, double d)
{
    addLEValues(varname, &d, 1, MVT_F64);
}

void ZyTemplateMessageBuilder::addVector3(const char* varname, const ZyVector3& vec)
{
    addLEValues(varname, vec.mV, 3, MVT_ZYVECTOR3);
}

void ZyTemplateMessageBuilder::addVector4(const char* varname, const ZyVector4& vec)
{
    addLEValues(varname, vec.mV, 4, MVT_ZYVECTOR4);
}

void ZyTemplateMessageBuilder::addVector3d(const char* varname, const ZyVector3d& vec)
{
    addLEValues(varname, vec.mdV, 3, MVT_ZYVECTOR3D);
}

void ZyTemplateMessageBuilder::addQuat(const char* varname, const ZyQuaternion& quat)
{
    const ZyVector3 packed = quat.packToVector3();
    addLEValues(varname, packed.mV, 3, MVT_ZYQUATERNION);
}

void ZyTemplateMessageBuilder::addUUID(const char* varname, const ZyUUID& uuid)
{
    addData(varname, uuid.mData, MVT_ZYUUID, 16);
}

void ZyTemplateMessageBuilder::addIPAddr(const char* varname, std::uint32_t ip)
{
    // Held in network order already: its bytes go out as they are stored.
    std::uint8_t bytes[4];
    memcpy(bytes, &ip, 4);
    addData(varname, bytes, MVT_IP_ADDR, 4);
}

void ZyTemplateMessageBuilder::addIPPort(const char* varname, std::uint16_t port)
{
    std::uint8_t bytes[2];
    storeBE(bytes, port);
    addData(varname, bytes, MVT_IP_PORT, 2);
}

void ZyTemplateMessageBuilder::addString(const char* varname, const char* s)
{
    if (s)
    {
        addData(varname, s, MVT_VARIABLE, static_cast<std::int32_t>(strlen(s)) + 1);
    }
    else
    {
        addData(varname, nullptr, MVT_VARIABLE, 0);
    }
}

void ZyTemplateMessageBuilder::addString(const char* varname, const std::string& s)
{
    if (s.empty())
    {
        addData(varname, nullptr, MVT_VARIABLE, 0);
    }
    else
    {
        addData(varname, s.c_str(), MVT_VARIABLE, static_cast<std::int32_t>(s.size()) + 1);
    }
}

bool ZyTemplateMessageBuilder::isMessageFull(const char* blockname) const
{
    if (mCurrentSendTotal > MTUBYTES)
    {
        return true;
    }
    if (!blockname || !mCurrentSMessageTemplate || !mCurrentSMessageData)
    {
        return false;
    }
    const ZyMessageBlock* template_data = mCurrentSMessageTemplate->getBlock(blockname);
    auto first = mCurrentSMessageData->mMemberBlocks.find(ZyMsgBlkKey{blockname, 0});
    if (!template_data || first == mCurrentSMessageData->mMemberBlocks.end())
    {
        // Not a block of this message: it can take nothing more.
        return true;
    }
    std::int32_t limit = 1;
    switch (template_data->mType)
    {
    case MBT_SINGLE:
        limit = 1;
        break;
    case MBT_MULTIPLE:
        limit = template_data->mNumber;
        break;
    case MBT_VARIABLE:
        limit = MAX_VARIABLE_BLOCKS;
        break;
    default:
        break;
    }
    return first->second->mBlockNumber >= limit;
}

std::int32_t ZyTemplateMessageBuilder::buildBlock(std::uint8_t* buffer, std::int32_t buffer_size,
                                                  const ZyMessageBlock* template_data)
{
    std::int32_t result = 0;
    auto it = mCurrentSMessageData->mMemberBlocks.find(ZyMsgBlkKey{template_data->mName, 0});
    if (it == mCurrentSMessageData->mMemberBlocks.end())
    {
        return 0;
    }
    const std::int32_t block_count = it->second->mBlockNumber;

    auto tooBig = [&](std::int32_t wanted)
    {
        ZY_ERRS() << "buildBlock failed. "
                  << "Attempted to pack " << wanted << " bytes into a buffer with size " << buffer_size << "."
                  << ZY_ENDL;
    };

    if (template_data->mType == MBT_MULTIPLE)
    {
        if (block_count != template_data->mNumber)
        {
            ZY_ERRS() << "Block " << template_data->mName << " is type MBT_MULTIPLE but only has data for "
                      << block_count << " out of its " << template_data->mNumber << " blocks" << ZY_ENDL;
            return 0;
        }
    }
    else if (template_data->mType == MBT_VARIABLE)
    {
        if (result + 1 > buffer_size)
        {
            tooBig(result + 1);
            return 0;
        }
        buffer[result++] = static_cast<std::uint8_t>(block_count);
    }
    else if (template_data->mType == MBT_SINGLE && block_count == 0)
    {
        return 0;
    }

    for (std::int32_t i = 0; i < block_count && it != mCurrentSMessageData->mMemberBlocks.end(); ++i, ++it)
    {
        const ZyMsgBlkData* mbci = it->second;
        for (const ZyMessageVariable* var : template_data->mMemberVariables)
        {
            auto field = mbci->mMemberVarData.find(var->getName());
            ZY_ASSERT(field != mbci->mMemberVarData.end());
            const ZyMsgVarData& mvci = *field;
            if (mvci.getSize() == -1)
            {
                ZY_ERRS() << "The variable " << mvci.getName() << " in block " << template_data->mName
                          << " of message " << mCurrentSMessageData->mName << " wasn't set prior to buildMessage call"
                          << ZY_ENDL;
                return 0;
            }
            const std::int32_t data_size = mvci.getDataSize();
            if (data_size > 0)
            {
                if (data_size != 1 && data_size != 2 && data_size != 4)
                {
                    ZY_ERRS() << "Attempting to build variable field with unknown size of " << mvci.getSize()
                              << ZY_ENDL;
                    return 0;
                }
                if (result + data_size > buffer_size)
                {
                    tooBig(result + data_size);
                    return 0;
                }
                const std::uint32_t size = static_cast<std::uint32_t>(mvci.getSize());
                if (data_size == 1)
                {
                    buffer[result] = static_cast<std::uint8_t>(size);
                }
                else if (data_size == 2)
                {
                    storeLE(buffer + result, static_cast<std::uint16_t>(size));
                }
                else
                {
                    storeLE(buffer + result, size);
                }
                result += data_size;
            }
            if (mvci.getData() && mvci.getSize() > 0)
            {
                if (result + mvci.getSize() < buffer_size)
                {
                    memcpy(buffer + result, mvci.getData(), static_cast<size_t>(mvci.getSize()));
                    result += mvci.getSize();
                }
                else
                {
                    tooBig(result + mvci.getSize());
                    return 0;
                }
            }
        }
    }
    return result;
}

std::uint32_t ZyTemplateMessageBuilder::buildMessage(std::uint8_t* buffer, std::uint32_t buffer_size,
                                                     std::uint8_t offset_to_data)
{
    if (!mCurrentSMessageTemplate)
    {
        ZY_ERRS() << "newMessage not called prior to buildMessage" << ZY_ENDL;
        return 0;
    }
    if (buffer_size < static_cast<std::uint32_t>(PHL_NAME + 4))
    {
        ZY_ERRS() << "buildBlock failed. "
                  << "Attempted to pack " << PHL_NAME + 4 << " bytes into a buffer with size " << buffer_size << "."
                  << ZY_ENDL;
        return 0;
    }
    buffer[PHL_OFFSET] = offset_to_data;
    const int number_size = zy_write_message_number(buffer + PHL_NAME, mCurrentSMessageTemplate->mFrequency,
                                                    mCurrentSMessageTemplate->mMessageNumber);
    if (!number_size)
    {
        ZY_ERRS() << "unexpected message frequency in buildMessage" << ZY_ENDL;
        return 0;
    }
    std::uint32_t result = static_cast<std::uint32_t>(PHL_NAME + number_size) + offset_to_data;
    if (result > buffer_size)
    {
        ZY_ERRS() << "buildBlock failed. "
                  << "Attempted to pack " << result << " bytes into a buffer with size " << buffer_size << "."
                  << ZY_ENDL;
        return 0;
    }
    for (const ZyMessageBlock* block : mCurrentSMessageTemplate->mMemberBlocks)
    {
        const std::int32_t room = static_cast<std::int32_t>(buffer_size - result);
        result += static_cast<std::uint32_t>(buildBlock(buffer + result, room, block));
    }
    mbSBuilt = true;
    return result;
}

void ZyTemplateMessageBuilder::compressMessage(std::uint8_t*& buf_ptr, std::uint32_t& buffer_length)
{
    if (!mCurrentSMessageTemplate || mCurrentSMessageTemplate->getEncoding() != ZyMessageTemplate::ME_ZEROCODED)
    {
        return;
    }
    if (buffer_length <= static_cast<std::uint32_t>(ZY_PACKET_HEADER_SIZE) ||
        buffer_length > static_cast<std::uint32_t>(MAX_BUFFER_SIZE))
    {
        return;
    }
    const std::int32_t coded = zy_zero_code(buf_ptr, static_cast<std::int32_t>(buffer_length), sEncodedSendBuffer);
    if (coded < static_cast<std::int32_t>(buffer_length))
    {
        sEncodedSendBuffer[PHL_FLAGS] |= ZY_ZERO_CODE_FLAG;
        buf_ptr = sEncodedSendBuffer;
        buffer_length = static_cast<std::uint32_t>(coded);
    }
}

void ZyTemplateMessageBuilder::copyFromMessageData(const ZyMsgData& data)
{
    std::int32_t count = 0;
    const char* block_name = nullptr;
    for (const auto& entry : data.mMemberBlocks)
    {
        const ZyMsgBlkData* mbci = entry.second;
        if (!mbci)
        {
            continue;
        }
        if (count == 0)
        {
            count = mbci->mBlockNumber;
            block_name = mbci->mName;
        }
        if (count <= 0)
        {
            continue;
        }
        nextBlock(block_name);
        for (const ZyMsgVarData& var : mbci->mMemberVarData)
        {
            addData(var.getName(), var.getData(), var.getType(), var.getSize());
        }
        --count;
    }
}
