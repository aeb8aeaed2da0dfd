// A small table from the values of a named enumeration to entries that carry at least a name.
#pragma once

#include "zyerror.h"

#include <map>
#include <memory>
#include <string>

/// Base of every dictionary entry: its name and the name capitalised for display.
class ZyDictionaryEntry
{
public:
    explicit ZyDictionaryEntry(const std::string& name);
    virtual ~ZyDictionaryEntry();

    const std::string mName;
    /// The name with "-" and "_" as blanks and every word's first character in upper case.
    std::string mNameCapitalized;
};

/// Owns its entries; ordered by the index's value.
template <class Index, class Entry> class ZyDictionary
{
public:
    typedef std::map<Index, std::unique_ptr<Entry>> map_t;
    typedef typename map_t::const_iterator const_iterator;

    ZyDictionary() = default;
    ZyDictionary(const ZyDictionary&) = delete;
    ZyDictionary& operator=(const ZyDictionary&) = delete;
    virtual ~ZyDictionary() = default;

    /// The entry of `index`, or none.
    const Entry* lookup(Index index) const
    {
        auto found = mEntries.find(index);
        return found == mEntries.end() ? nullptr : found->second.get();
    }

    /// The index of the first entry, in index order, whose name is exactly `name`.
    Index lookup(const std::string& name) const
    {
        for (const auto& [index, entry] : mEntries)
        {
            if (entry->mName == name)
                return index;
        }
        return notFound();
    }

    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    std::size_t size() const { return mEntries.size(); }

    /// Takes ownership of `entry`; a second entry under one index is a programming error.
    void addEntry(Index index, Entry* entry)
    {
        std::unique_ptr<Entry> owned(entry);
        if (mEntries.count(index))
        {
            ZY_ERRS() << "Dictionary entry already added (attempted to add duplicate entry)" << ZY_ENDL;
            return;
        }
        mEntries.emplace(index, std::move(owned));
    }

protected:
    virtual Index notFound() const { return static_cast<Index>(-1); }

private:
    map_t mEntries;
};
