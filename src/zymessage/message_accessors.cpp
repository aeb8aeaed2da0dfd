// The field accessors of the message system: adds go to the builder of the message being
// built, gets to the reader of the message being read. Plain forms intern their names first.
#include "message.h"

#include "zyerror.h"
#include "zymessagebuilder.h"
#include "zymessagereader.h"
#include "zymessagestringtable.h"
#include "zyquaternion.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyvector4.h"

namespace
{
const char* intern(const char* name)
{
    return ZyMessageStringTable::getInstance()->getString(name);
}
} // namespace

void ZyMessageSystem::addBinaryDataFast(const char* varname, const void* data, int32_t size)
{
    mMessageBuilder->addBinaryData(varname, data, size);
}

void ZyMessageSystem::addBinaryData(const char* varname, const void* data, int32_t size)
{
    mMessageBuilder->addBinaryData(intern(varname), data, size);
}

void ZyMessageSystem::addS8Fast(const char* varname, int8_t v)
{
    mMessageBuilder->addS8(varname, v);
}

void ZyMessageSystem::addS8(const char* varname, int8_t v)
{
    mMessageBuilder->addS8(intern(varname), v);
}

void ZyMessageSystem::addU8Fast(const char* varname, uint8_t v)
{
    mMessageBuilder->addU8(varname, v);
}

void ZyMessageSystem::addU8(const char* varname, uint8_t v)
{
    mMessageBuilder->addU8(intern(varname), v);
}

void ZyMessageSystem::addS16Fast(const char* varname, int16_t v)
{
    mMessageBuilder->addS16(varname, v);
}

void ZyMessageSystem::addU16Fast(const char* varname, uint16_t v)
{
    mMessageBuilder->addU16(varname, v);
}

void ZyMessageSystem::addS32Fast(const char* varname, int32_t v)
{
    mMessageBuilder->addS32(varname, v);
}

void ZyMessageSystem::addS32(const char* varname, int32_t v)
{
    mMessageBuilder->addS32(intern(varname), v);
}

void ZyMessageSystem::addU32Fast(const char* varname, uint32_t v)
{
    mMessageBuilder->addU32(varname, v);
}

void ZyMessageSystem::addU32(const char* varname, uint32_t v)
{
    mMessageBuilder->addU32(intern(varname), v);
}

void ZyMessageSystem::addU64Fast(const char* varname, uint64_t v)
{
    mMessageBuilder->addU64(varname, v);
}

void ZyMessageSystem::addU64(const char* varname, uint64_t v)
{
    mMessageBuilder->addU64(intern(varname), v);
}

void ZyMessageSystem::addF32Fast(const char* varname, float v)
{
    mMessageBuilder->addF32(varname, v);
}

void ZyMessageSystem::addF32(const char* varname, float v)
{
    mMessageBuilder->addF32(intern(varname), v);
}

void ZyMessageSystem::addF64Fast(const char* varname, double v)
{
    mMessageBuilder->addF64(varname, v);
}

void ZyMessageSystem::addBOOLFast(const char* varname, bool v)
{
    mMessageBuilder->addBOOL(varname, v);
}

void ZyMessageSystem::addBOOL(const char* varname, bool v)
{
    mMessageBuilder->addBOOL(intern(varname), v);
}

void ZyMessageSystem::addIPAddrFast(const char* varname, uint32_t v)
{
    mMessageBuilder->addIPAddr(varname, v);
}

void ZyMessageSystem::addStringFast(const char* varname, const char* v)
{
    mMessageBuilder->addString(varname, v);
}

void ZyMessageSystem::addString(const char* varname, const char* v)
{
    mMessageBuilder->addString(intern(varname), v);
}

void ZyMessageSystem::addStringFast(const char* varname, const std::string& v)
{
    mMessageBuilder->addString(varname, v);
}

void ZyMessageSystem::addString(const char* varname, const std::string& v)
{
    mMessageBuilder->addString(intern(varname), v);
}

void ZyMessageSystem::addVector3Fast(const char* varname, const ZyVector3& v)
{
    mMessageBuilder->addVector3(varname, v);
}

void ZyMessageSystem::addVector3(const char* varname, const ZyVector3& v)
{
    mMessageBuilder->addVector3(intern(varname), v);
}

void ZyMessageSystem::addVector3d(const char* varname, const ZyVector3d& v)
{
    mMessageBuilder->addVector3d(intern(varname), v);
}

void ZyMessageSystem::addQuatFast(const char* varname, const ZyQuaternion& v)
{
    mMessageBuilder->addQuat(varname, v);
}

void ZyMessageSystem::addUUIDFast(const char* varname, const ZyUUID& v)
{
    mMessageBuilder->addUUID(varname, v);
}

void ZyMessageSystem::addUUID(const char* varname, const ZyUUID& v)
{
    mMessageBuilder->addUUID(intern(varname), v);
}

void ZyMessageSystem::getS8Fast(const char* block, const char* var, int8_t& v, int32_t blocknum)
{
    mMessageReader->getS8(block, var, v, blocknum);
}

void ZyMessageSystem::getS8(const char* block, const char* var, int8_t& v, int32_t blocknum)
{
    getS8Fast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getU8Fast(const char* block, const char* var, uint8_t& v, int32_t blocknum)
{
    mMessageReader->getU8(block, var, v, blocknum);
}

void ZyMessageSystem::getU8(const char* block, const char* var, uint8_t& v, int32_t blocknum)
{
    getU8Fast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getBOOLFast(const char* block, const char* var, bool& v, int32_t blocknum)
{
    mMessageReader->getBOOL(block, var, v, blocknum);
}

void ZyMessageSystem::getBOOL(const char* block, const char* var, bool& v, int32_t blocknum)
{
    getBOOLFast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getS16Fast(const char* block, const char* var, int16_t& v, int32_t blocknum)
{
    mMessageReader->getS16(block, var, v, blocknum);
}

void ZyMessageSystem::getU16Fast(const char* block, const char* var, uint16_t& v, int32_t blocknum)
{
    mMessageReader->getU16(block, var, v, blocknum);
}

void ZyMessageSystem::getS32Fast(const char* block, const char* var, int32_t& v, int32_t blocknum)
{
    mMessageReader->getS32(block, var, v, blocknum);
}

void ZyMessageSystem::getS32(const char* block, const char* var, int32_t& v, int32_t blocknum)
{
    getS32Fast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getU32Fast(const char* block, const char* var, uint32_t& v, int32_t blocknum)
{
    mMessageReader->getU32(block, var, v, blocknum);
}

void ZyMessageSystem::getU32(const char* block, const char* var, uint32_t& v, int32_t blocknum)
{
    getU32Fast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getU64Fast(const char* block, const char* var, uint64_t& v, int32_t blocknum)
{
    mMessageReader->getU64(block, var, v, blocknum);
}

void ZyMessageSystem::getU64(const char* block, const char* var, uint64_t& v, int32_t blocknum)
{
    getU64Fast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getF32Fast(const char* block, const char* var, float& v, int32_t blocknum)
{
    mMessageReader->getF32(block, var, v, blocknum);
}

void ZyMessageSystem::getF32(const char* block, const char* var, float& v, int32_t blocknum)
{
    getF32Fast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getF64Fast(const char* block, const char* var, double& v, int32_t blocknum)
{
    mMessageReader->getF64(block, var, v, blocknum);
}

void ZyMessageSystem::getVector3Fast(const char* block, const char* var, ZyVector3& v, int32_t blocknum)
{
    mMessageReader->getVector3(block, var, v, blocknum);
}

void ZyMessageSystem::getVector3(const char* block, const char* var, ZyVector3& v, int32_t blocknum)
{
    getVector3Fast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getVector4Fast(const char* block, const char* var, ZyVector4& v, int32_t blocknum)
{
    mMessageReader->getVector4(block, var, v, blocknum);
}

void ZyMessageSystem::getVector3d(const char* block, const char* var, ZyVector3d& v, int32_t blocknum)
{
    mMessageReader->getVector3d(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getQuatFast(const char* block, const char* var, ZyQuaternion& v, int32_t blocknum)
{
    mMessageReader->getQuat(block, var, v, blocknum);
}

void ZyMessageSystem::getQuat(const char* block, const char* var, ZyQuaternion& v, int32_t blocknum)
{
    getQuatFast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getUUIDFast(const char* block, const char* var, ZyUUID& v, int32_t blocknum)
{
    mMessageReader->getUUID(block, var, v, blocknum);
}

void ZyMessageSystem::getUUID(const char* block, const char* var, ZyUUID& v, int32_t blocknum)
{
    getUUIDFast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getIPAddrFast(const char* block, const char* var, uint32_t& v, int32_t blocknum)
{
    mMessageReader->getIPAddr(block, var, v, blocknum);
}

void ZyMessageSystem::getIPPortFast(const char* block, const char* var, uint16_t& v, int32_t blocknum)
{
    mMessageReader->getIPPort(block, var, v, blocknum);
}

void ZyMessageSystem::getStringFast(const char* block, const char* var, std::string& v, int32_t blocknum)
{
    mMessageReader->getString(block, var, v, blocknum);
}

void ZyMessageSystem::getString(const char* block, const char* var, std::string& v, int32_t blocknum)
{
    getStringFast(intern(block), intern(var), v, blocknum);
}

void ZyMessageSystem::getStringFast(const char* block, const char* var, int32_t buffer_size, char* buffer,
                                    int32_t blocknum)
{
    if (buffer_size <= 0)
    {
        ZY_WARNS("Messaging") << "buffer_size <= 0" << ZY_ENDL;
        return;
    }
    mMessageReader->getString(block, var, buffer_size, buffer, blocknum);
}

void ZyMessageSystem::getString(const char* block, const char* var, int32_t buffer_size, char* buffer,
                                int32_t blocknum)
{
    getStringFast(intern(block), intern(var), buffer_size, buffer, blocknum);
}

void ZyMessageSystem::getBinaryDataFast(const char* block, const char* var, void* datap, int32_t size,
                                        int32_t blocknum, int32_t max_size)
{
    mMessageReader->getBinaryData(block, var, datap, size, blocknum, max_size);
}

void ZyMessageSystem::getBinaryData(const char* block, const char* var, void* datap, int32_t size,
                                    int32_t blocknum, int32_t max_size)
{
    getBinaryDataFast(intern(block), intern(var), datap, size, blocknum, max_size);
}

int32_t ZyMessageSystem::getNumberOfBlocksFast(const char* blockname)
{
    return mMessageReader->getNumberOfBlocks(blockname);
}

int32_t ZyMessageSystem::getNumberOfBlocks(const char* blockname)
{
    return getNumberOfBlocksFast(intern(blockname));
}

int32_t ZyMessageSystem::getSizeFast(const char* blockname, const char* varname)
{
    return mMessageReader->getSize(blockname, varname);
}

int32_t ZyMessageSystem::getSize(const char* blockname, const char* varname)
{
    return getSizeFast(intern(blockname), intern(varname));
}

int32_t ZyMessageSystem::getSizeFast(const char* blockname, int32_t blocknum, const char* varname)
{
    return mMessageReader->getSize(blockname, blocknum, varname);
}

int32_t ZyMessageSystem::getSize(const char* blockname, int32_t blocknum, const char* varname)
{
    return getSizeFast(intern(blockname), blocknum, intern(varname));
}
