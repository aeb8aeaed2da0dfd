// Open-addressed interning of message names in one fixed array that never moves.
#include "zymessagestringtable.h"

#include "zyerror.h"

#include <cstring>

ZyMessageStringTable::ZyMessageStringTable()
{
    for (uint32_t i = 0; i < MESSAGE_NUMBER_OF_HASH_BUCKETS; ++i)
    {
        mEmpty[i] = true;
        mString[i][0] = 0;
    }
}

uint32_t ZyMessageStringTable::hash(const char* name)
{
    uint32_t h = 0;
    if (*name)
    {
        // Every character after the first, the terminating zero included.
        const char* p = name + 1;
        for (;;)
        {
            h = (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)))) * 2;
            if (!*p)
            {
                break;
            }
            ++p;
        }
    }
    return h % MESSAGE_NUMBER_OF_HASH_BUCKETS;
}

const char* ZyMessageStringTable::getString(const char* name)
{
    uint32_t slot = hash(name);
    // A full table has no slot left for a new name; probing on would never end.
    for (uint32_t probes = 0; probes < MESSAGE_NUMBER_OF_HASH_BUCKETS; ++probes)
    {
        if (mEmpty[slot])
        {
            strncpy(mString[slot], name, MESSAGE_MAX_STRINGS_LENGTH);
            mString[slot][MESSAGE_MAX_STRINGS_LENGTH - 1] = 0;
            mEmpty[slot] = false;
            ++mUsed;
            if (mUsed >= MESSAGE_NUMBER_OF_HASH_BUCKETS - 1)
            {
                ZY_INFOS() << "Dumping string table before crashing on HashTable full!" << ZY_ENDL;
                for (uint32_t i = 0; i < MESSAGE_NUMBER_OF_HASH_BUCKETS; ++i)
                {
                    ZY_INFOS() << "Entry #" << i << ": " << mString[i] << ZY_ENDL;
                }
            }
            return mString[slot];
        }
        if (!strncmp(name, mString[slot], MESSAGE_MAX_STRINGS_LENGTH - 1))
        {
            return mString[slot];
        }
        slot = (slot + 1) % MESSAGE_NUMBER_OF_HASH_BUCKETS;
    }
    ZY_ERRS() << "Message string table is full, cannot intern " << name << ZY_ENDL;
    return nullptr;
}

const char* ZyMessageStringTable::findString(const char* name) const
{
    if (!name)
    {
        return nullptr;
    }
    uint32_t slot = hash(name);
    for (uint32_t probes = 0; probes < MESSAGE_NUMBER_OF_HASH_BUCKETS; ++probes)
    {
        if (mEmpty[slot])
        {
            return nullptr;
        }
        if (!strncmp(name, mString[slot], MESSAGE_MAX_STRINGS_LENGTH - 1))
        {
            return mString[slot];
        }
        slot = (slot + 1) % MESSAGE_NUMBER_OF_HASH_BUCKETS;
    }
    return nullptr;
}
