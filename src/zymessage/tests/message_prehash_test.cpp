// Prehashed names: interned before main in their fixed order, each holding its own text.
#include "message_prehash.h"
#include "zymessagestringtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
const char* intern(const char* name)
{
    return ZyMessageStringTable::getInstance()->getString(name);
}

// Slot of an interned pointer within the table.
std::ptrdiff_t slotOf(const char* interned)
{
    return (interned - _PREHASH_X) / static_cast<std::ptrdiff_t>(ZyMessageStringTable::MESSAGE_MAX_STRINGS_LENGTH);
}

TEST(MessagePrehash, SetBeforeMainInOrder)
{
    ASSERT_NE(_PREHASH_X, nullptr);
    // X, Y and Z all hash to 0; initialisation order puts them in slots 0, 1, 2.
    EXPECT_EQ(ZyMessageStringTable::hash("X"), 0u);
    EXPECT_EQ(slotOf(_PREHASH_Y), 1);
    EXPECT_EQ(slotOf(_PREHASH_Z), 2);
    EXPECT_EQ(slotOf(_PREHASH_ID), 272);
    EXPECT_EQ(slotOf(_PREHASH_IP), 320);
    EXPECT_GE(ZyMessageStringTable::getInstance()->getUsed(), static_cast<std::uint32_t>(ZY_PREHASH_NAME_COUNT));
}

TEST(MessagePrehash, GlobalsAreTheInternedNames)
{
    struct Case
    {
        const char* const* global;
        const char* text;
    };
    const Case cases[] = {
        {&_PREHASH_X, "X"},
        {&_PREHASH_AgentData, "AgentData"},
        {&_PREHASH_PacketAck, "PacketAck"},
        {&_PREHASH_StartPingCheck, "StartPingCheck"},
        {&_PREHASH_UseCircuitCode, "UseCircuitCode"},
        {&_PREHASH_LargeGenericMessage, "LargeGenericMessage"},
        {&_PREHASH_MetaData, "MetaData"},
    };
    std::set<const char*> seen;
    for (const Case& c : cases)
    {
        EXPECT_STREQ(*c.global, c.text);
        EXPECT_EQ(*c.global, intern(c.text)) << c.text;
        seen.insert(*c.global);
    }
    EXPECT_EQ(seen.size(), std::size(cases));
}

TEST(MessagePrehash, CollidingNamesToldApart)
{
    // Names differing only in their first character share a hash slot.
    EXPECT_EQ(ZyMessageStringTable::hash("Qzzyx1"), ZyMessageStringTable::hash("Wzzyx1"));
    const char* a = intern("Qzzyx1");
    const char* b = intern("Wzzyx1");
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "Qzzyx1");
    EXPECT_STREQ(b, "Wzzyx1");
    EXPECT_EQ(intern("Qzzyx1"), a);

    const std::string longest(63, 'k');
    const char* kept = intern(longest.c_str());
    EXPECT_EQ(std::strlen(kept), 63u);
    EXPECT_EQ(intern(longest.c_str()), kept);
}
} // namespace
