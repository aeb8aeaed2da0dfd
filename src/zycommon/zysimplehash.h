// A fixed table of buckets holding intrusively linked entries by an integer key: no allocation,
// no count; the bucket of a key is its low bits.
#pragma once

#include <cstddef>

template <typename KEY> class ZySimpleHashEntry
{
public:
    explicit ZySimpleHashEntry(KEY key) : mHashKey(key) {}
    virtual ~ZySimpleHashEntry() = default;
    ZySimpleHashEntry(const ZySimpleHashEntry&) = delete;
    ZySimpleHashEntry& operator=(const ZySimpleHashEntry&) = delete;

    KEY getHashKey() const { return mHashKey; }
    ZySimpleHashEntry* getNextEntry() const { return mNextEntry; }
    void setNextEntry(ZySimpleHashEntry* next) { mNextEntry = next; }

protected:
    KEY mHashKey;
    ZySimpleHashEntry* mNextEntry = nullptr;
};

/// TABLE_SIZE must be a power of two.
template <typename KEY, std::size_t TABLE_SIZE> class ZySimpleHash
{
    static_assert((TABLE_SIZE & (TABLE_SIZE - 1)) == 0, "the table size must be a power of two");

public:
    typedef ZySimpleHashEntry<KEY> Entry;

    static std::size_t bucketOf(KEY key) { return std::size_t(key) & (TABLE_SIZE - 1); }

    /// Puts the entry at the head of its bucket.
    void add(Entry* entry)
    {
        Entry*& head = mEntryTable[bucketOf(entry->getHashKey())];
        entry->setNextEntry(head);
        head = entry;
    }

    Entry* find(KEY key) const
    {
        for (Entry* entry = mEntryTable[bucketOf(key)]; entry; entry = entry->getNextEntry())
            if (entry->getHashKey() == key)
                return entry;
        return nullptr;
    }

    /// Unlinks this very entry; false when it is not in the table.
    bool remove(Entry* entry)
    {
        Entry* previous = nullptr;
        Entry*& head = mEntryTable[bucketOf(entry->getHashKey())];
        for (Entry* at = head; at; previous = at, at = at->getNextEntry())
        {
            if (at != entry)
                continue;
            if (previous)
                previous->setNextEntry(at->getNextEntry());
            else
                head = at->getNextEntry();
            entry->setNextEntry(nullptr);
            return true;
        }
        return false;
    }

    /// The head of bucket `index`.
    Entry* getBucket(std::size_t index) const { return mEntryTable[index]; }
    static constexpr std::size_t size() { return TABLE_SIZE; }

private:
    Entry* mEntryTable[TABLE_SIZE] = {};
};
