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

// Most field types come in a pair: the Fast form takes names already interned, the plain form
// interns them first. One macro a direction writes both.
#define ZY_ADD_ACCESSORS(Name, Type)                                                                 \
    void ZyMessageSystem::add##Name##Fast(const char* varname, Type v)                               \
    {                                                                                                \
        mMessageBuilder->add##Name(varname, v);                                                      \
    }                                                                                                \
    void ZyMessageSystem::add##Name(const char* varname, Type v)                                     \
    {                                                                                                \
        mMessageBuilder->add##Name(intern(varname), v);                                              \
    }

#define ZY_GET_ACCESSORS(Name, Type)                                                                 \
    void ZyMessageSystem::get##Name##Fast(const char* block, const char* var, Type& v, int32_t blocknum) \
    {                                                                                                \
        mMessageReader->get##Name(block, var, v, blocknum);                                          \
    }                                                                                                \
    void ZyMessageSystem::get##Name(const char* block, const char* var, Type& v, int32_t blocknum)   \
    {                                                                                                \
        get##Name##Fast(intern(block), intern(var), v, blocknum);                                    \
    }

void ZyMessageSystem::addBinaryDataFast(const char* varname, const void* data, int32_t size)
{
    mMessageBuilder->addBinaryData(varname, data, size);
}

void ZyMessageSystem::addBinaryData(const char* varname, const void* data, int32_t size)
{
    mMessageBuilder->addBinaryData(intern(varname), data, size);
}

ZY_ADD_ACCESSORS(S8, int8_t)
ZY_ADD_ACCESSORS(U8, uint8_t)

void ZyMessageSystem::addS16Fast(const char* varname, int16_t v)
{
    mMessageBuilder->addS16(varname, v);
}

void ZyMessageSystem::addU16Fast(const char* varname, uint16_t v)
{
    mMessageBuilder->addU16(varname, v);
}

ZY_ADD_ACCESSORS(S32, int32_t)
ZY_ADD_ACCESSORS(U32, uint32_t)
ZY_ADD_ACCESSORS(U64, uint64_t)
ZY_ADD_ACCESSORS(F32, float)

void ZyMessageSystem::addF64Fast(const char* varname, double v)
{
    mMessageBuilder->addF64(varname, v);
}

ZY_ADD_ACCESSORS(BOOL, bool)

void ZyMessageSystem::addIPAddrFast(const char* varname, uint32_t v)
{
    mMessageBuilder->addIPAddr(varname, v);
}

ZY_ADD_ACCESSORS(String, const char*)
ZY_ADD_ACCESSORS(String, const std::string&)
ZY_ADD_ACCESSORS(Vector3, const ZyVector3&)

void ZyMessageSystem::addVector3d(const char* varname, const ZyVector3d& v)
{
    mMessageBuilder->addVector3d(intern(varname), v);
}

void ZyMessageSystem::addQuatFast(const char* varname, const ZyQuaternion& v)
{
    mMessageBuilder->addQuat(varname, v);
}

ZY_ADD_ACCESSORS(UUID, const ZyUUID&)

ZY_GET_ACCESSORS(S8, int8_t)
ZY_GET_ACCESSORS(U8, uint8_t)
ZY_GET_ACCESSORS(BOOL, bool)

void ZyMessageSystem::getS16Fast(const char* block, const char* var, int16_t& v, int32_t blocknum)
{
    mMessageReader->getS16(block, var, v, blocknum);
}

void ZyMessageSystem::getU16Fast(const char* block, const char* var, uint16_t& v, int32_t blocknum)
{
    mMessageReader->getU16(block, var, v, blocknum);
}

ZY_GET_ACCESSORS(S32, int32_t)
ZY_GET_ACCESSORS(U32, uint32_t)
ZY_GET_ACCESSORS(U64, uint64_t)
ZY_GET_ACCESSORS(F32, float)

void ZyMessageSystem::getF64Fast(const char* block, const char* var, double& v, int32_t blocknum)
{
    mMessageReader->getF64(block, var, v, blocknum);
}

ZY_GET_ACCESSORS(Vector3, ZyVector3)

void ZyMessageSystem::getVector4Fast(const char* block, const char* var, ZyVector4& v, int32_t blocknum)
{
    mMessageReader->getVector4(block, var, v, blocknum);
}

void ZyMessageSystem::getVector3d(const char* block, const char* var, ZyVector3d& v, int32_t blocknum)
{
    mMessageReader->getVector3d(intern(block), intern(var), v, blocknum);
}

ZY_GET_ACCESSORS(Quat, ZyQuaternion)
ZY_GET_ACCESSORS(UUID, ZyUUID)

void ZyMessageSystem::getIPAddrFast(const char* block, const char* var, uint32_t& v, int32_t blocknum)
{
    mMessageReader->getIPAddr(block, var, v, blocknum);
}

void ZyMessageSystem::getIPPortFast(const char* block, const char* var, uint16_t& v, int32_t blocknum)
{
    mMessageReader->getIPPort(block, var, v, blocknum);
}

ZY_GET_ACCESSORS(String, std::string)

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

#undef ZY_ADD_ACCESSORS
#undef ZY_GET_ACCESSORS
