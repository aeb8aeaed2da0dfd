// String interning tables.
#include "zystringtable.h"

#include "zyerror.h"

#include <cstring>

ZyStringTable gStringTable(32768);

ZyStringTableEntry::ZyStringTableEntry(const char* text) : mString(nullptr), mCount(1)
{
    const std::size_t length = ::strnlen(text, MAX_STRING_LENGTH);
    mString = new char[length + 1];
    std::memcpy(mString, text, length);
    mString[length] = '\0';
}

ZyStringTableEntry::~ZyStringTableEntry()
{
    delete[] mString;
}

std::int32_t ZyStringTable::roundTableSize(std::int32_t requested, std::int32_t defaultSize)
{
    if (requested <= 0)
        requested = defaultSize;
    const std::uint32_t n = static_cast<std::uint32_t>(requested);
    int bit = 31;
    while (bit >= 1 && !(n & (1u << bit)))
        --bit;
    if (bit < 1)
        return 1;
    std::uint64_t size = n < 3ull * (1ull << (bit - 1)) ? 1ull << bit : 1ull << (bit + 1);
    // The largest signed 32-bit power of two bounds what can be asked for.
    if (size > (1ull << 30))
        size = 1ull << 30;
    return static_cast<std::int32_t>(size);
}

ZyStringTable::ZyStringTable(std::int32_t tableSize)
    : mMaxEntries(roundTableSize(tableSize, 4096)), mStringList(static_cast<std::size_t>(mMaxEntries))
{
}

ZyStringTable::~ZyStringTable() = default;

std::uint32_t ZyStringTable::hashBucket(const char* text) const
{
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < ZyStringTableEntry::MAX_STRING_LENGTH && text[i]; ++i)
    {
        h = (h << 4) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
        const std::uint32_t g = h & 0xF0000000u;
        h = (h ^ (g >> 24)) & ~g;
    }
    return h & static_cast<std::uint32_t>(mMaxEntries - 1);
}

namespace
{
bool sameText(const ZyStringTableEntry& entry, const char* text)
{
    return std::strncmp(entry.mString, text, ZyStringTableEntry::MAX_STRING_LENGTH) == 0;
}
} // namespace

ZyStringTableEntry* ZyStringTable::checkStringEntry(const char* text)
{
    if (!text)
        return nullptr;
    const EntryList* list = mStringList[hashBucket(text)].get();
    if (!list)
        return nullptr;
    for (const auto& entry : *list)
    {
        if (sameText(*entry, text))
            return entry.get();
    }
    return nullptr;
}

char* ZyStringTable::checkString(const char* text)
{
    ZyStringTableEntry* entry = checkStringEntry(text);
    return entry ? entry->mString : nullptr;
}

ZyStringTableEntry* ZyStringTable::addStringEntry(const char* text)
{
    if (!text)
        return nullptr;
    std::unique_ptr<EntryList>& list = mStringList[hashBucket(text)];
    if (list)
    {
        for (const auto& entry : *list)
        {
            if (sameText(*entry, text))
            {
                entry->incCount();
                return entry.get();
            }
        }
    }
    else
    {
        list = std::make_unique<EntryList>();
    }
    list->push_front(std::make_unique<ZyStringTableEntry>(text));
    ++mUniqueEntries;
    return list->front().get();
}

char* ZyStringTable::addString(const char* text)
{
    ZyStringTableEntry* entry = addStringEntry(text);
    return entry ? entry->mString : nullptr;
}

void ZyStringTable::removeString(const char* text)
{
    if (!text)
        return;
    EntryList* list = mStringList[hashBucket(text)].get();
    if (!list)
        return;
    for (auto it = list->begin(); it != list->end(); ++it)
    {
        if (!sameText(**it, text))
            continue;
        if ((*it)->decCount())
        {
            if (mUniqueEntries <= 0)
                ZY_ERRS() << "ZyStringTable:removeString trying to remove too many strings!" << ZY_ENDL;
            --mUniqueEntries;
            list->erase(it);
        }
        return;
    }
}

ZyStdStringTable::ZyStdStringTable(std::int32_t tableSize)
    : mTableSize(ZyStringTable::roundTableSize(tableSize, 256)), mStringList(static_cast<std::size_t>(mTableSize))
{
}

ZyStdStringTable::~ZyStdStringTable()
{
    cleanup();
}

std::size_t ZyStdStringTable::bucketIndex(const std::string& text) const
{
    std::uint32_t h = 0;
    for (char c : text)
        h = h * 33 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h & static_cast<std::uint32_t>(mTableSize - 1);
}

ZyStdStringHandle ZyStdStringTable::lookup(const std::string& text) const
{
    const Bucket& bucket = mStringList[bucketIndex(text)];
    const auto found = bucket.find(&text);
    return found != bucket.end() ? *found : nullptr;
}

ZyStdStringHandle ZyStdStringTable::insert(const std::string& text)
{
    Bucket& bucket = mStringList[bucketIndex(text)];
    const auto found = bucket.find(&text);
    if (found != bucket.end())
        return *found;
    auto stored = std::make_unique<std::string>(text);
    bucket.insert(stored.get());
    return stored.release();
}

void ZyStdStringTable::cleanup()
{
    for (Bucket& bucket : mStringList)
    {
        for (const std::string* text : bucket)
            delete text;
        bucket.clear();
    }
}
