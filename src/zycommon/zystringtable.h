// String interning: each distinct short name is stored once and callers compare the stored
// copies by address. ZyStringTable counts references and removes entries explicitly;
// ZyStdStringTable only grows until it is cleaned up as a whole.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

/// One interned string: a copy of at most 255 bytes and its reference count.
class ZyStringTableEntry
{
public:
    static constexpr std::size_t MAX_STRING_LENGTH = 255;

    explicit ZyStringTableEntry(const char* text);
    ~ZyStringTableEntry();
    ZyStringTableEntry(const ZyStringTableEntry&) = delete;
    ZyStringTableEntry& operator=(const ZyStringTableEntry&) = delete;

    void incCount() { ++mCount; }
    /// Drops one reference; true when none is left.
    bool decCount() { return --mCount == 0; }

    char* mString;
    std::int32_t mCount;
};

/// A hash table of reference-counted C strings. Strings are cut to their first 255 bytes
/// before hashing and comparing, so texts equal in those bytes share one entry.
class ZyStringTable
{
public:
    /// The bucket count is rounded to the nearest power of two; 0 gives 4096.
    explicit ZyStringTable(std::int32_t tableSize);
    ~ZyStringTable();
    ZyStringTable(const ZyStringTable&) = delete;
    ZyStringTable& operator=(const ZyStringTable&) = delete;

    /// The entry of the string with one more reference, added with count 1 when new; null for
    /// a null pointer.
    ZyStringTableEntry* addStringEntry(const char* text);
    ZyStringTableEntry* addStringEntry(const std::string& text) { return addStringEntry(text.c_str()); }
    /// The same, returning the stored text.
    char* addString(const char* text);
    char* addString(const std::string& text) { return addString(text.c_str()); }

    /// The entry or stored text when present, else null; never adds or counts.
    ZyStringTableEntry* checkStringEntry(const char* text);
    ZyStringTableEntry* checkStringEntry(const std::string& text) { return checkStringEntry(text.c_str()); }
    char* checkString(const char* text);
    char* checkString(const std::string& text) { return checkString(text.c_str()); }

    /// Drops one reference and frees the entry with the last one; unknown strings are ignored.
    void removeString(const char* text);

    std::int32_t getTableSize() const { return mMaxEntries; }
    std::int32_t getUniqueEntries() const { return mUniqueEntries; }

    /// The bucket count a requested count gives (0 meaning `defaultSize`).
    static std::int32_t roundTableSize(std::int32_t requested, std::int32_t defaultSize);

private:
    typedef std::list<std::unique_ptr<ZyStringTableEntry>> EntryList;

    std::uint32_t hashBucket(const char* text) const;

    std::int32_t mMaxEntries;
    std::int32_t mUniqueEntries = 0;
    std::vector<std::unique_ptr<EntryList>> mStringList;
};

/// The process-wide table (32768 buckets).
extern ZyStringTable gStringTable;

/// The pointer to a ZyStdStringTable's stored copy of a string; compared by address.
typedef const std::string* ZyStdStringHandle;

struct compare_pointer_contents
{
    bool operator()(const std::string* a, const std::string* b) const { return *a < *b; }
};

/// A hash table of strings that only grows until cleanup().
class ZyStdStringTable
{
public:
    /// The bucket count is rounded to the nearest power of two; 0 gives 256.
    explicit ZyStdStringTable(std::int32_t tableSize = 0);
    ~ZyStdStringTable();
    ZyStdStringTable(const ZyStdStringTable&) = delete;
    ZyStdStringTable& operator=(const ZyStdStringTable&) = delete;

    /// The stored copy of the string, storing one first if none is held.
    ZyStdStringHandle insert(const std::string& text);
    /// The stored copy of the string, or null when it was never inserted; stores nothing.
    ZyStdStringHandle lookup(const std::string& text) const;
    /// Frees every stored string; handles given out before become invalid.
    void cleanup();

    std::int32_t getTableSize() const { return mTableSize; }

private:
    typedef std::set<const std::string*, compare_pointer_contents> Bucket;

    std::size_t bucketIndex(const std::string& text) const;

    std::int32_t mTableSize;
    std::vector<Bucket> mStringList;
};
