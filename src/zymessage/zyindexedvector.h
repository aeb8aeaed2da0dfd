// A growable array in insertion order with an index from interned name to position: blocks of a
// template, variables of a block and the fields of one block instance are walked in file order
// and looked up by pointer.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

template <typename Key, typename T, size_t BlockSize = 8> class ZyIndexedVector
{
public:
    typedef typename std::vector<T>::iterator iterator;
    typedef typename std::vector<T>::const_iterator const_iterator;

    ZyIndexedVector() { mVector.reserve(BlockSize); }

    iterator begin() { return mVector.begin(); }
    const_iterator begin() const { return mVector.begin(); }
    iterator end() { return mVector.end(); }
    const_iterator end() const { return mVector.end(); }
    size_t size() const { return mVector.size(); }
    bool empty() const { return mVector.empty(); }

    /// The value stored under key; an unknown key appends a default value and returns it.
    T& operator[](const Key& key)
    {
        auto it = mIndexMap.find(key);
        if (it != mIndexMap.end())
        {
            return mVector[it->second];
        }
        mIndexMap.emplace(key, mVector.size());
        mVector.push_back(T());
        return mVector.back();
    }

    /// The stored value or end(); never adds.
    iterator find(const Key& key)
    {
        auto it = mIndexMap.find(key);
        return it == mIndexMap.end() ? mVector.end() : mVector.begin() + it->second;
    }
    const_iterator find(const Key& key) const
    {
        auto it = mIndexMap.find(key);
        return it == mIndexMap.end() ? mVector.end() : mVector.begin() + it->second;
    }

private:
    std::vector<T> mVector;
    std::map<Key, size_t> mIndexMap;
};
