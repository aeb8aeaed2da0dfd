// The structured-data builder: each setter converts its value to the form that travels over
// HTTP and stores it in the repetition last opened.
#include "zysdmessagebuilder.h"

#include "zybyteorder.h"
#include "zyerror.h"
#include "zymsgdata.h"
#include "zyquaternion.h"
#include "zysdmath.h"
#include "zysdserialize.h"
#include "zysdutil.h"
#include "zyuuid.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <arpa/inet.h>
#include <cstring>

ZySDMessageBuilder::ZySDMessageBuilder() : mCurrentMessage(ZySD::emptyMap())
{
}

void ZySDMessageBuilder::newMessage(const char* name)
{
    mbSBuilt = false;
    mbSClear = false;
    mCurrentMessage = ZySD::emptyMap();
    mMessageName = name ? name : "";
    mCurrentBlockName.clear();
    mCurrentBlockIndex = -1;
}

void ZySDMessageBuilder::clearMessage()
{
    mbSBuilt = false;
    mbSClear = true;
    mCurrentMessage = ZySD::emptyMap();
    mMessageName.clear();
    mCurrentBlockName.clear();
    mCurrentBlockIndex = -1;
}

void ZySDMessageBuilder::nextBlock(const char* blockname)
{
    if (!blockname)
    {
        // The message itself is always a map, never an array of repetitions.
        ZY_ERRS() << "existing block not array" << ZY_ENDL;
        return;
    }
    ZySD& block = mCurrentMessage[blockname];
    if (block.isUndefined())
    {
        block = ZySD::emptyArray();
        block.append(ZySD::emptyMap());
    }
    else if (block.isArray())
    {
        block.append(ZySD::emptyMap());
    }
    else
    {
        ZY_ERRS() << "existing block not array" << ZY_ENDL;
        return;
    }
    mCurrentBlockName = blockname;
    mCurrentBlockIndex = block.size() - 1;
}

ZySD* ZySDMessageBuilder::field(const char* varname)
{
    if (mCurrentBlockIndex < 0)
    {
        // Writing now would land in a message that newMessage or clearMessage replaced.
        ZY_WARNS() << "No block open in message " << mMessageName << " for field " << (varname ? varname : "")
                   << ZY_ENDL;
        return nullptr;
    }
    ZySD& repetition = mCurrentMessage[mCurrentBlockName][mCurrentBlockIndex];
    return varname ? &repetition[varname] : &repetition;
}

void ZySDMessageBuilder::addBinaryData(const char* varname, const void* data, std::int32_t size)
{
    if (ZySD* v = field(varname))
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        *v = ZySD(size > 0 && bytes ? ZySD::Binary(bytes, bytes + size) : ZySD::Binary());
    }
}

void ZySDMessageBuilder::addBOOL(const char* varname, bool b)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(b);
    }
}

void ZySDMessageBuilder::addS8(const char* varname, std::int8_t s)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(static_cast<ZySD::Integer>(s));
    }
}

void ZySDMessageBuilder::addU8(const char* varname, std::uint8_t u)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(static_cast<ZySD::Integer>(u));
    }
}

void ZySDMessageBuilder::addS16(const char* varname, std::int16_t i)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(static_cast<ZySD::Integer>(i));
    }
}

void ZySDMessageBuilder::addU16(const char* varname, std::uint16_t i)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(static_cast<ZySD::Integer>(i));
    }
}

void ZySDMessageBuilder::addF32(const char* varname, float f)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(static_cast<ZySD::Real>(f));
    }
}

void ZySDMessageBuilder::addS32(const char* varname, std::int32_t s)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(static_cast<ZySD::Integer>(s));
    }
}

void ZySDMessageBuilder::addU32(const char* varname, std::uint32_t u)
{
    if (ZySD* v = field(varname))
    {
        *v = zy_sd_from_U32(u);
    }
}

void ZySDMessageBuilder::addU64(const char* varname, std::uint64_t lu)
{
    if (ZySD* v = field(varname))
    {
        *v = zy_sd_from_U64(lu);
    }
}

void ZySDMessageBuilder::addF64(const char* varname, double d)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(static_cast<ZySD::Real>(d));
    }
}

void ZySDMessageBuilder::addVector3(const char* varname, const ZyVector3& vec)
{
    if (ZySD* v = field(varname))
    {
        *v = zy_sd_from_vector3(vec);
    }
}

void ZySDMessageBuilder::addVector4(const char* varname, const ZyVector4& vec)
{
    if (ZySD* v = field(varname))
    {
        *v = zy_sd_from_vector4(vec);
    }
}

void ZySDMessageBuilder::addVector3d(const char* varname, const ZyVector3d& vec)
{
    if (ZySD* v = field(varname))
    {
        *v = zy_sd_from_vector3d(vec);
    }
}

void ZySDMessageBuilder::addQuat(const char* varname, const ZyQuaternion& quat)
{
    if (ZySD* v = field(varname))
    {
        *v = zy_sd_from_quaternion(quat);
    }
}

void ZySDMessageBuilder::addUUID(const char* varname, const ZyUUID& uuid)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(uuid);
    }
}

void ZySDMessageBuilder::addIPAddr(const char* varname, std::uint32_t ip)
{
    if (ZySD* v = field(varname))
    {
        *v = zy_sd_from_ipaddr(ip);
    }
}

void ZySDMessageBuilder::addIPPort(const char* varname, std::uint16_t port)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(static_cast<ZySD::Integer>(port));
    }
}

void ZySDMessageBuilder::addString(const char* varname, const char* s)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(std::string(s ? s : ""));
    }
}

void ZySDMessageBuilder::addString(const char* varname, const std::string& s)
{
    if (ZySD* v = field(varname))
    {
        *v = ZySD(s);
    }
}

std::int32_t ZySDMessageBuilder::getMessageSize()
{
    return mCurrentMessage.size() > 0 ? 1 : 0;
}

void ZySDMessageBuilder::copyFromMessageData(const ZyMsgData& data)
{
    std::int32_t block_count = 0;
    const char* block_name = nullptr;
    for (const auto& entry : data.mMemberBlocks)
    {
        const ZyMsgBlkData* mbci = entry.second;
        if (!mbci)
        {
            continue;
        }
        if (block_count == 0)
        {
            block_count = mbci->mBlockNumber;
            block_name = mbci->mName;
        }
        if (block_count <= 0)
        {
            // A block that was never opened has nothing to copy.
            block_count = 0;
            continue;
        }
        --block_count;
        nextBlock(block_name);

        for (const ZyMsgVarData& mvci : mbci->mMemberVarData)
        {
            const char* varname = mvci.getName();
            const std::uint8_t* bytes = mvci.getData();
            const std::int32_t size = mvci.getSize();
            // A field a peer left short holds fewer bytes than its type: it reads as zeros.
            auto fixed = [&](void* out, std::int32_t want)
            {
                memset(out, 0, static_cast<size_t>(want));
                if (bytes && size >= want)
                {
                    memcpy(out, bytes, static_cast<size_t>(want));
                }
            };
            // A little-endian number of the type of `zero`.
            auto scalar = [&](auto zero)
            {
                using T = decltype(zero);
                std::uint8_t b[sizeof(T)];
                fixed(b, std::int32_t(sizeof(T)));
                return zybyteorder::loadLE<T>(b);
            };
            switch (mvci.getType())
            {
            case MVT_FIXED:
            case MVT_S16ARRAY:
                addBinaryData(varname, bytes, size > 0 ? size : 0);
                break;
            case MVT_U16VEC3:
            {
                std::uint8_t b[6];
                fixed(b, 6);
                addBinaryData(varname, b, 6);
                break;
            }
            case MVT_U16QUAT:
            {
                std::uint8_t b[8];
                fixed(b, 8);
                addBinaryData(varname, b, 8);
                break;
            }
            case MVT_VARIABLE:
                // An empty field has no last byte to test: it becomes binary.
                if (mvci.getDataSize() == 1 && size > 0 && bytes && bytes[size - 1] == 0)
                {
                    addString(varname, std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size - 1)));
                }
                else
                {
                    addBinaryData(varname, bytes, size > 0 ? size : 0);
                }
                break;
            case MVT_U8:
                addU8(varname, scalar(std::uint8_t{}));
                break;
            case MVT_U16:
                addU16(varname, scalar(std::uint16_t{}));
                break;
            case MVT_U32:
                addU32(varname, scalar(std::uint32_t{}));
                break;
            case MVT_U64:
                addU64(varname, scalar(std::uint64_t{}));
                break;
            case MVT_S8:
                addS8(varname, scalar(std::int8_t{}));
                break;
            case MVT_S16:
                addS16(varname, scalar(std::int16_t{}));
                break;
            case MVT_S32:
                addS32(varname, scalar(std::int32_t{}));
                break;
            case MVT_S64:
                addS32(varname,
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(scalar(std::int64_t{}) & 0xFFFFFFFF)));
                break;
            case MVT_F32:
                addF32(varname, scalar(float{}));
                break;
            case MVT_F64:
                addF64(varname, scalar(double{}));
                break;
            case MVT_ZYVECTOR3:
            {
                ZyVector3 v;
                fixed(v.mV, 12);
                addVector3(varname, v);
                break;
            }
            case MVT_ZYVECTOR3D:
            {
                ZyVector3d v;
                fixed(v.mdV, 24);
                addVector3d(varname, v);
                break;
            }
            case MVT_ZYVECTOR4:
            {
                ZyVector4 v;
                fixed(v.mV, 16);
                addVector4(varname, v);
                break;
            }
            case MVT_ZYQUATERNION:
            {
                ZyVector3 packed;
                fixed(packed.mV, 12);
                ZyQuaternion q;
                q.unpackFromVector3(packed);
                addQuat(varname, q);
                break;
            }
            case MVT_ZYUUID:
            {
                ZyUUID id;
                fixed(id.mData, 16);
                addUUID(varname, id);
                break;
            }
            case MVT_BOOL:
                addBOOL(varname, scalar(std::uint8_t{}) != 0);
                break;
            case MVT_IP_ADDR:
            {
                std::uint32_t v;
                fixed(&v, 4);
                addIPAddr(varname, v);
                break;
            }
            case MVT_IP_PORT:
            {
                std::uint8_t b[2];
                fixed(b, 2);
                addIPPort(varname, zybyteorder::loadBE<std::uint16_t>(b));
                break;
            }
            default:
                ZY_WARNS() << "Unknown type in conversion of message to ZySD" << ZY_ENDL;
                break;
            }
        }
    }
}

void ZySDMessageBuilder::copyFromZySD(const ZySD& msg)
{
    mCurrentMessage = msg;
    ZY_DEBUGS() << ZySDOStreamer<ZySDNotationFormatter>(mCurrentMessage) << ZY_ENDL;
}
