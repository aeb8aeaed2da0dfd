// Lookups into a structured-data message and the conversions of its values back to field types.
#include "zysdmessagereader.h"

#include "zyerror.h"
#include "zyfinitevalues.h"
#include "zymessagebuilder.h"
#include "zyquaternion.h"
#include "zysdmath.h"
#include "zysdutil.h"
#include "zyuuid.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const ZySD sUndefined;

// Byte size of one value as getSize reports it.
std::int32_t getElementSize(const ZySD& value)
{
    switch (value.type())
    {
    case ZySD::TypeBoolean:
        return 1;
    case ZySD::TypeInteger:
        return 4;
    case ZySD::TypeReal:
        return 8;
    case ZySD::TypeString:
        return static_cast<std::int32_t>(value.asStringRef().size());
    case ZySD::TypeUUID:
        return 16;
    case ZySD::TypeDate:
        return 8;
    case ZySD::TypeBinary:
        return static_cast<std::int32_t>(value.asBinary().size());
    case ZySD::TypeURI:
        return static_cast<std::int32_t>(value.asString().size());
    default:
        return 0;
    }
}
} // namespace

void ZySDMessageReader::setMessage(const char* name, const ZySD& message)
{
    mMessageName = name;
    mMessage = message;
}

const ZySD& ZySDMessageReader::getZySD(const char* block, const char* var, std::int32_t blocknum) const
{
    if (!block)
    {
        ZY_ERRS() << "NULL block name" << ZY_ENDL;
        return sUndefined;
    }
    if (!var)
    {
        ZY_ERRS() << "NULL var name" << ZY_ENDL;
        return sUndefined;
    }
    const ZySD& block_data = mMessage[block];
    if (block_data.isArray())
    {
        const ZySD& value = block_data[blocknum][var];
        if (value.isUndefined())
        {
            ZY_WARNS() << "var " << var << " not found" << ZY_ENDL;
        }
        return value;
    }
    ZY_WARNS() << "block " << block << " not found" << ZY_ENDL;
    return sUndefined;
}

void ZySDMessageReader::getBinaryData(const char* block, const char* var, void* datap, std::int32_t size,
                                      std::int32_t blocknum, std::int32_t max_size)
{
    const ZySD& value = getZySD(block, var, blocknum);
    if (!value.isBinary())
    {
        return;
    }
    const ZySD::Binary& bytes = value.asBinary();
    const std::int32_t count = static_cast<std::int32_t>(bytes.size());
    if (size && size != count)
    {
        return;
    }
    const std::int32_t copy = std::min(count, max_size);
    if (copy > 0)
    {
        memcpy(datap, bytes.data(), static_cast<size_t>(copy));
    }
}

void ZySDMessageReader::getBOOL(const char* block, const char* var, bool& data, std::int32_t blocknum)
{
    data = getZySD(block, var, blocknum).asBoolean();
}

void ZySDMessageReader::getS8(const char* block, const char* var, std::int8_t& data, std::int32_t blocknum)
{
    data = static_cast<std::int8_t>(getZySD(block, var, blocknum).asInteger());
}

void ZySDMessageReader::getU8(const char* block, const char* var, std::uint8_t& data, std::int32_t blocknum)
{
    data = static_cast<std::uint8_t>(getZySD(block, var, blocknum).asInteger());
}

void ZySDMessageReader::getS16(const char* block, const char* var, std::int16_t& data, std::int32_t blocknum)
{
    data = static_cast<std::int16_t>(getZySD(block, var, blocknum).asInteger());
}

void ZySDMessageReader::getU16(const char* block, const char* var, std::uint16_t& data, std::int32_t blocknum)
{
    data = static_cast<std::uint16_t>(getZySD(block, var, blocknum).asInteger());
}

void ZySDMessageReader::getS32(const char* block, const char* var, std::int32_t& data, std::int32_t blocknum)
{
    data = getZySD(block, var, blocknum).asInteger();
}

void ZySDMessageReader::getF32(const char* block, const char* var, float& data, std::int32_t blocknum)
{
    data = static_cast<float>(getZySD(block, var, blocknum).asReal());
    if (!std::isfinite(data))
    {
        ZY_WARNS() << "non-finite in getF32Fast " << block << " " << var << ZY_ENDL;
        data = 0.f;
    }
}

void ZySDMessageReader::getU32(const char* block, const char* var, std::uint32_t& data, std::int32_t blocknum)
{
    data = zy_U32_from_sd(getZySD(block, var, blocknum));
}

void ZySDMessageReader::getU64(const char* block, const char* var, std::uint64_t& data, std::int32_t blocknum)
{
    data = zy_U64_from_sd(getZySD(block, var, blocknum));
}

void ZySDMessageReader::getF64(const char* block, const char* var, double& data, std::int32_t blocknum)
{
    data = getZySD(block, var, blocknum).asReal();
    if (!std::isfinite(data))
    {
        ZY_WARNS() << "non-finite in getF64Fast " << block << " " << var << ZY_ENDL;
        data = 0.0;
    }
}

void ZySDMessageReader::getVector3(const char* block, const char* var, ZyVector3& vec, std::int32_t blocknum)
{
    vec = zy_vector3_from_sd(getZySD(block, var, blocknum));
    if (!zyAllFinite(vec.mV, 3))
    {
        ZY_WARNS() << "non-finite in getVector3Fast " << block << " " << var << ZY_ENDL;
        vec.clear();
    }
}

void ZySDMessageReader::getVector4(const char* block, const char* var, ZyVector4& vec, std::int32_t blocknum)
{
    vec = zy_vector4_from_sd(getZySD(block, var, blocknum));
    if (!zyAllFinite(vec.mV, 4))
    {
        ZY_WARNS() << "non-finite in getVector4Fast " << block << " " << var << ZY_ENDL;
        vec.mV[0] = vec.mV[1] = vec.mV[2] = vec.mV[3] = 0.f;
    }
}

void ZySDMessageReader::getVector3d(const char* block, const char* var, ZyVector3d& vec, std::int32_t blocknum)
{
    vec = zy_vector3d_from_sd(getZySD(block, var, blocknum));
    if (!zyAllFinite(vec.mdV, 3))
    {
        ZY_WARNS() << "non-finite in getVector3dFast " << block << " " << var << ZY_ENDL;
        vec.mdV[0] = vec.mdV[1] = vec.mdV[2] = 0.0;
    }
}

void ZySDMessageReader::getQuat(const char* block, const char* var, ZyQuaternion& q, std::int32_t blocknum)
{
    q = zy_quaternion_from_sd(getZySD(block, var, blocknum));
    if (!zyAllFinite(q.mQ, 4))
    {
        ZY_WARNS() << "non-finite in getQuatFast " << block << " " << var << ZY_ENDL;
        q = ZyQuaternion(0.f, 0.f, 0.f, 1.f);
    }
}

void ZySDMessageReader::getUUID(const char* block, const char* var, ZyUUID& uuid, std::int32_t blocknum)
{
    uuid = getZySD(block, var, blocknum).asUUID();
}

void ZySDMessageReader::getIPAddr(const char* block, const char* var, std::uint32_t& ip, std::int32_t blocknum)
{
    ip = zy_ipaddr_from_sd(getZySD(block, var, blocknum));
}

void ZySDMessageReader::getIPPort(const char* block, const char* var, std::uint16_t& port, std::int32_t blocknum)
{
    port = static_cast<std::uint16_t>(getZySD(block, var, blocknum).asInteger());
}

void ZySDMessageReader::getString(const char* block, const char* var, std::int32_t buffer_size, char* buffer,
                                  std::int32_t blocknum)
{
    if (buffer_size <= 0)
    {
        ZY_WARNS() << "buffer_size <= 0" << ZY_ENDL;
        return;
    }
    const std::string text = getZySD(block, var, blocknum).asString();
    const std::size_t copy = std::min(text.size(), static_cast<std::size_t>(buffer_size - 1));
    memcpy(buffer, text.data(), copy);
    buffer[copy] = 0;
}

void ZySDMessageReader::getString(const char* block, const char* var, std::string& outstr, std::int32_t blocknum)
{
    outstr = getZySD(block, var, blocknum).asString();
}

std::int32_t ZySDMessageReader::getNumberOfBlocks(const char* blockname)
{
    return mMessage[blockname].size();
}

std::int32_t ZySDMessageReader::getSize(const char* blockname, const char* varname)
{
    return getElementSize(mMessage[blockname][0][varname]);
}

std::int32_t ZySDMessageReader::getSize(const char* blockname, std::int32_t blocknum, const char* varname)
{
    return getElementSize(mMessage[blockname][blocknum][varname]);
}

void ZySDMessageReader::copyToBuilder(ZyMessageBuilder& builder) const
{
    builder.copyFromZySD(mMessage);
}
