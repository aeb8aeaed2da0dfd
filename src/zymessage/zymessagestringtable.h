// The process-wide table that interns message, block and variable names, so that equal names
// are one pointer and lookups never compare text.
#pragma once

#include "zysingleton.h"

#include <cstdint>

class ZyMessageStringTable : public ZySingleton<ZyMessageStringTable>
{
    ZY_SINGLETON(ZyMessageStringTable);
    ~ZyMessageStringTable() override = default;

public:
    static constexpr uint32_t MESSAGE_NUMBER_OF_HASH_BUCKETS = 8192;
    static constexpr uint32_t MESSAGE_MAX_STRINGS_LENGTH = 64;

    /// The interned copy of name (at most 63 characters kept); valid while the table lives.
    const char* getString(const char* name);

    /// The interned copy of name when it is already in the table, else null; adds nothing, so
    /// names that peers send can be looked up without filling the table.
    const char* findString(const char* name) const;

    /// Slot of a name: the sum of its characters after the first, doubled at each step.
    static uint32_t hash(const char* name);

    uint32_t getUsed() const { return mUsed; }

    /// The name held in a slot (0 to MESSAGE_NUMBER_OF_HASH_BUCKETS - 1), or null when the slot
    /// is empty or out of range; walks the table in slot order.
    const char* getSlotString(uint32_t slot) const
    {
        return slot < MESSAGE_NUMBER_OF_HASH_BUCKETS && !mEmpty[slot] ? mString[slot] : nullptr;
    }

private:
    uint32_t mUsed = 0;
    bool mEmpty[MESSAGE_NUMBER_OF_HASH_BUCKETS];
    char mString[MESSAGE_NUMBER_OF_HASH_BUCKETS][MESSAGE_MAX_STRINGS_LENGTH];
};
