// Instant-message packing: the one message every instant message travels in, the constants
// its senders and receivers share, and the flags byte of classified ads.
#pragma once

#include <cstdint>
#include <string>

class ZyMessageSystem;
class ZyUUID;
class ZyVector3;

/// "Offline" field values.
constexpr std::uint8_t IM_ONLINE = 0;
constexpr std::uint8_t IM_OFFLINE = 1;

/// The bucket sent when a sender has none: a single zero byte.
extern const std::uint8_t EMPTY_BINARY_BUCKET[];
constexpr std::int32_t EMPTY_BINARY_BUCKET_SIZE = 1;
/// "Timestamp" of a message sent now.
constexpr std::uint32_t NO_TIMESTAMP = 0;
/// The sender name shown for messages from the service itself.
extern const char SYSTEM_FROM[];
/// The sender name that marks interactive messages from the service.
extern const char INTERACTIVE_SYSTEM_FROM[];

/// The dialog kind of an instant message, sent as one byte; its values belong to the callers.
typedef std::uint8_t EInstantMessage;

/// Classified flag bits.
constexpr std::uint8_t CLASSIFIED_FLAG_MATURE = 0x02;
constexpr std::uint8_t CLASSIFIED_FLAG_GENERAL = 0x04;
constexpr std::uint8_t CLASSIFIED_FLAG_MATURE_CONTENT = 0x08;
constexpr std::uint8_t CLASSIFIED_FLAG_AUTO_RENEW = 0x20;
constexpr std::uint8_t CLASSIFIED_FLAG_FOURTH = 0x40;

/// Longest text plus bucket an instant message carries, the text's terminating zero not counted.
constexpr std::int32_t MAX_MSG_BUF_SIZE = 1200;

/// Starts an "ImprovedInstantMessage" and fills it; the caller sends it. `binary_bucket` may be
/// null (the one-byte empty bucket is sent).
void pack_instant_message(ZyMessageSystem* msg, const ZyUUID& from_id, bool from_group, const ZyUUID& session_id,
                          const ZyUUID& to_id, const std::string& name, const std::string& message,
                          std::uint8_t offline, EInstantMessage dialog, const ZyUUID& id,
                          std::uint32_t parent_estate_id, const ZyUUID& region_id, const ZyVector3& position,
                          std::uint32_t timestamp, const std::uint8_t* binary_bucket, std::int32_t binary_bucket_size);
/// Adds the message's two blocks to an "ImprovedInstantMessage" the caller has started.
void pack_instant_message_block(ZyMessageSystem* msg, const ZyUUID& from_id, bool from_group,
                                const ZyUUID& session_id, const ZyUUID& to_id, const std::string& name,
                                const std::string& message, std::uint8_t offline, EInstantMessage dialog,
                                const ZyUUID& id, std::uint32_t parent_estate_id, const ZyUUID& region_id,
                                const ZyVector3& position, std::uint32_t timestamp, const std::uint8_t* binary_bucket,
                                std::int32_t binary_bucket_size);

/// The flags a classified update sends.
std::uint8_t pack_classified_flags_request(bool auto_renew, bool general, bool mature, bool fourth);
bool is_cf_mature(std::uint8_t flags);
bool is_cf_auto_renew(std::uint8_t flags);
