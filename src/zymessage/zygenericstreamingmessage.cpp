// The streaming form of a generic message.
#include "zygenericstreamingmessage.h"

#include "message.h"
#include "message_prehash.h"

#include <algorithm>

void ZyGenericStreamingMessage::unpack(ZyMessageSystem* msg)
{
    msg->getU16Fast(_PREHASH_MethodData, _PREHASH_Method, mMethod);
    mData.clear();
    const std::int32_t size = msg->getSizeFast(_PREHASH_DataBlock, _PREHASH_Data);
    if (size <= 0)
        return;
    mData.resize(std::size_t(std::min(size, MAX_DATA_BYTES)));
    msg->getBinaryDataFast(_PREHASH_DataBlock, _PREHASH_Data, mData.data(), 0, 0, MAX_DATA_BYTES);
}
