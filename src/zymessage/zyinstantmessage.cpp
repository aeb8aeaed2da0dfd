// Instant-message packing and classified flags.
#include "zyinstantmessage.h"

#include "message.h"
#include "message_prehash.h"
#include "zyerror.h"
#include "zyuuid.h"
#include "zyvector3.h"

#include <algorithm>
#include <cstring>

const std::uint8_t EMPTY_BINARY_BUCKET[] = {0};
const char SYSTEM_FROM[] = "Orvanta";
const char INTERACTIVE_SYSTEM_FROM[] = "A05BeE39-82D9-422f-8c77-8B0e417B4569";

std::uint8_t pack_classified_flags_request(bool auto_renew, bool general, bool mature, bool fourth)
{
    std::uint8_t flags = 0;
    if (general)
        flags |= CLASSIFIED_FLAG_GENERAL;
    if (mature)
        flags |= CLASSIFIED_FLAG_MATURE_CONTENT;
    // The older single mature bit still marks a general ad that is not mature.
    if (general && !mature)
        flags |= CLASSIFIED_FLAG_MATURE;
    if (fourth)
        flags |= CLASSIFIED_FLAG_FOURTH;
    if (auto_renew)
        flags |= CLASSIFIED_FLAG_AUTO_RENEW;
    return flags;
}

bool is_cf_mature(std::uint8_t flags)
{
    return (flags & (CLASSIFIED_FLAG_MATURE | CLASSIFIED_FLAG_MATURE_CONTENT)) != 0;
}

bool is_cf_auto_renew(std::uint8_t flags)
{
    return (flags & CLASSIFIED_FLAG_AUTO_RENEW) != 0;
}

void pack_instant_message(ZyMessageSystem* msg, const ZyUUID& from_id, bool from_group, const ZyUUID& session_id,
                          const ZyUUID& to_id, const std::string& name, const std::string& message,
                          std::uint8_t offline, EInstantMessage dialog, const ZyUUID& id,
                          std::uint32_t parent_estate_id, const ZyUUID& region_id, const ZyVector3& position,
                          std::uint32_t timestamp, const std::uint8_t* binary_bucket, std::int32_t binary_bucket_size)
{
    ZY_DEBUGS() << "pack_instant_message()" << ZY_ENDL;
    msg->newMessageFast(_PREHASH_ImprovedInstantMessage);
    pack_instant_message_block(msg, from_id, from_group, session_id, to_id, name, message, offline, dialog, id,
                               parent_estate_id, region_id, position, timestamp, binary_bucket, binary_bucket_size);
}

void pack_instant_message_block(ZyMessageSystem* msg, const ZyUUID& from_id, bool from_group,
                                const ZyUUID& session_id, const ZyUUID& to_id, const std::string& name,
                                const std::string& message, std::uint8_t offline, EInstantMessage dialog,
                                const ZyUUID& id, std::uint32_t parent_estate_id, const ZyUUID& region_id,
                                const ZyVector3& position, std::uint32_t timestamp, const std::uint8_t* binary_bucket,
                                std::int32_t binary_bucket_size)
{
    msg->nextBlockFast(_PREHASH_AgentData);
    msg->addUUIDFast(_PREHASH_AgentID, from_id);
    msg->addUUIDFast(_PREHASH_SessionID, session_id);
    msg->nextBlockFast(_PREHASH_MessageBlock);
    msg->addBOOLFast(_PREHASH_FromGroup, from_group);
    msg->addUUIDFast(_PREHASH_ToAgentID, to_id);
    msg->addU32Fast(_PREHASH_ParentEstateID, parent_estate_id);
    msg->addUUIDFast(_PREHASH_RegionID, region_id);
    msg->addVector3Fast(_PREHASH_Position, position);
    msg->addU8Fast(_PREHASH_Offline, offline);
    msg->addU8Fast(_PREHASH_Dialog, dialog);
    msg->addUUIDFast(_PREHASH_ID, id);
    msg->addU32Fast(_PREHASH_Timestamp, timestamp);
    msg->addStringFast(_PREHASH_FromAgentName, name);

    // Text and bucket share MAX_MSG_BUF_SIZE bytes; the text goes first.
    std::int32_t bytes_left = MAX_MSG_BUF_SIZE;
    const std::size_t text_length = std::strlen(message.c_str());
    if (text_length == 0)
    {
        msg->addStringFast(_PREHASH_Message, std::string());
    }
    else
    {
        std::size_t sent = text_length;
        if (text_length >= std::size_t(MAX_MSG_BUF_SIZE))
        {
            ZY_WARNS() << "pack_instant_message_block: message truncated: " << message << ZY_ENDL;
            sent = std::size_t(MAX_MSG_BUF_SIZE - 1);
        }
        msg->addStringFast(_PREHASH_Message, std::string(message.c_str(), sent));
        bytes_left -= std::int32_t(sent);
    }

    if (binary_bucket)
    {
        const std::int32_t size = std::max(0, std::min(binary_bucket_size, bytes_left));
        msg->addBinaryDataFast(_PREHASH_BinaryBucket, binary_bucket, size);
    }
    else
    {
        msg->addBinaryDataFast(_PREHASH_BinaryBucket, EMPTY_BINARY_BUCKET, EMPTY_BINARY_BUCKET_SIZE);
    }
}
