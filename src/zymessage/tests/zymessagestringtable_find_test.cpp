// Tests of the find-only lookup of the message string table: known names come back as their
// interned pointer, unknown ones as null without taking a slot.
#include "zymessagestringtable.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZyMessageStringTableFind, FindsInternedNamesAndAddsNothing)
{
    ZyMessageStringTable* table = ZyMessageStringTable::getInstance();
    const char* interned = table->getString("FindOnlyKnownName");
    const uint32_t used = table->getUsed();

    struct Case
    {
        std::string name;
        const char* expected;
    };
    const Case cases[] = {
        {"FindOnlyKnownName", interned},
        {"FindOnlyUnknownName", nullptr},
        {"findonlyknownname", nullptr}, // the comparison is exact
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table->findString(c.name.c_str()), c.expected);
    }
    EXPECT_EQ(table->findString(nullptr), nullptr);
    // Many names a peer might send: none of them takes a slot.
    for (int i = 0; i < 500; ++i)
    {
        std::string name = "PeerSentName" + std::to_string(i);
        EXPECT_EQ(table->findString(name.c_str()), nullptr);
    }
    EXPECT_EQ(table->getUsed(), used);
}
