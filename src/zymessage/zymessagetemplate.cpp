// Templates and blocks: filing blocks and variables by interned name and keeping their sizes.
#include "zymessagetemplate.h"

#include "zyerror.h"

ZyMessageBlock::ZyMessageBlock(const char* name, EMsgBlockType type, int32_t number)
    : mName(name), mType(type), mNumber(number)
{
    if (mType != MBT_MULTIPLE)
    {
        mNumber = 1;
    }
}

ZyMessageBlock::~ZyMessageBlock()
{
    for (ZyMessageVariable* var : mMemberVariables)
    {
        delete var;
    }
}

void ZyMessageBlock::addVariable(const char* name, e_message_variable_type type, int32_t size)
{
    if (mMemberVariables.find(name) != mMemberVariables.end())
    {
        ZY_ERRS() << name << " has already been used as a variable name!" << ZY_ENDL;
        return;
    }
    mMemberVariables[name] = new ZyMessageVariable(name, type, size);
    if (type == MVT_VARIABLE)
    {
        mTotalSize = -1;
    }
    else if (mTotalSize != -1)
    {
        mTotalSize += size;
    }
}

const ZyMessageVariable* ZyMessageBlock::getVariable(const char* name) const
{
    auto it = mMemberVariables.find(name);
    return it == mMemberVariables.end() ? nullptr : *it;
}

ZyMessageTemplate::ZyMessageTemplate(const char* name, uint32_t message_number, EMsgFrequency freq)
    : mName(name), mFrequency(freq), mMessageNumber(message_number)
{
}

ZyMessageTemplate::~ZyMessageTemplate()
{
    for (ZyMessageBlock* block : mMemberBlocks)
    {
        delete block;
    }
}

void ZyMessageTemplate::addBlock(ZyMessageBlock* blockp)
{
    if (mMemberBlocks.find(blockp->mName) != mMemberBlocks.end())
    {
        ZY_ERRS() << "Block " << blockp->mName << "has already been used as a block name!" << ZY_ENDL;
        return;
    }
    mMemberBlocks[blockp->mName] = blockp;
    if (mTotalSize != -1)
    {
        if (blockp->mTotalSize == -1 || blockp->mType == MBT_VARIABLE)
        {
            mTotalSize = -1;
        }
        else
        {
            mTotalSize += blockp->mTotalSize * blockp->mNumber;
        }
    }
}

const ZyMessageBlock* ZyMessageTemplate::getBlock(const char* name) const
{
    auto it = mMemberBlocks.find(name);
    return it == mMemberBlocks.end() ? nullptr : *it;
}

const char* ZyMessageTemplate::deprecationName(EMsgDeprecation d)
{
    switch (d)
    {
    case MD_NOTDEPRECATED:
        return "NotDeprecated";
    case MD_UDPDEPRECATED:
        return "UDPDeprecated";
    case MD_UDPBLACKLISTED:
        return "UDPBlackListed";
    case MD_DEPRECATED:
        return "Deprecated";
    }
    return "";
}

void ZyMessageTemplate::banUdp()
{
    if (mDeprecation == MD_DEPRECATED)
    {
        ZY_INFOS() << mName << " is already more deprecated than UDPBlackListed" << ZY_ENDL;
        return;
    }
    ZY_INFOS() << "Setting " << mName << " to UDPBlackListed was " << deprecationName(mDeprecation)
               << ZY_ENDL;
    mDeprecation = MD_UDPBLACKLISTED;
}
