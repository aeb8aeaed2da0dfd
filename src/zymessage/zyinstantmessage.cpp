// Instant-message packing and classified flags.
#include "zyinstantmessage.h"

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
