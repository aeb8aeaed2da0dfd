// Instant-message constants and the classified flags byte.
#include "zyinstantmessage.h"

#include "zyuuid.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ZyClassifiedFlags, RequestFlagsAndTheirReaders)
{
    struct Case
    {
        bool autoRenew, general, mature, fourth;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {true, false, true, false, 0x28}, {false, true, false, false, 0x06}, {false, false, false, true, 0x40},
        {false, true, true, false, 0x0C}, {false, false, false, false, 0x00}, {true, true, true, true, 0x6C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pack_classified_flags_request(c.autoRenew, c.general, c.mature, c.fourth), c.flags)
            << int(c.flags);

    const std::pair<std::uint8_t, bool> mature[] = {{0x02, true},  {0x08, true},  {0x0A, true},
                                                    {0x04, false}, {0x20, false}, {0x40, false}};
    for (const auto& [flags, expected] : mature)
        EXPECT_EQ(is_cf_mature(flags), expected) << int(flags);
    for (int flags = 0; flags < 256; ++flags)
        EXPECT_EQ(is_cf_auto_renew(std::uint8_t(flags)), (flags & 0x20) != 0) << flags;
}

TEST(ZyInstantMessage, SharedConstants)
{
    EXPECT_EQ(EMPTY_BINARY_BUCKET[0], 0);
    EXPECT_EQ(EMPTY_BINARY_BUCKET_SIZE, 1);
    EXPECT_STREQ(SYSTEM_FROM, "Orvanta");
    // A fixed text in the identifier's form, mixed case.
    ASSERT_EQ(std::strlen(INTERACTIVE_SYSTEM_FROM), 36u);
    ZyUUID parsed;
    EXPECT_TRUE(parsed.set(INTERACTIVE_SYSTEM_FROM, false));
    EXPECT_NE(parsed, ZyUUID());
}
