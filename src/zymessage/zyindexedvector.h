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

    ZyIndexedVector()
    {
        mVector.reserve(BlockSize);
        mKeys.reserve(BlockSize);
    }

    iterator begin() { return mVector.begin(); }
    const_iterator begin() const { return mVector.begin(); }
    iterator end() { return mVector.end(); }
    const_iterator end() const { return mVector.end(); }
    size_t size() const { return mVector.size(); }
    bool empty() const { return mVector.empty(); }

    /// The value stored under key; an unknown key appends a default value and returns it.
    T& operator[](const Key& key)
    {
        const size_t found = indexOf(key);
        if (found != npos)
        {
            return mVector[found];
        }
        mKeys.push_back(key);
        if (!mIndexMap.empty() || mKeys.size() > LINEAR_LIMIT)
        {
            if (mIndexMap.empty())
            {
                for (size_t i = 0; i + 1 < mKeys.size(); ++i)
                {
                    mIndexMap.emplace(mKeys[i], i);
                }
            }
            mIndexMap.emplace(key, mVector.size());
        }
        mVector.push_back(T());
        return mVector.back();
    }

    /// The stored value or end(); never adds.
    iterator find(const Key& key)
    {
        const size_t found = indexOf(key);
        return found == npos ? mVector.end() : mVector.begin() + static_cast<std::ptrdiff_t>(found);
    }
    const_iterator find(const Key& key) const
    {
        const size_t found = indexOf(key);
        return found == npos ? mVector.end() : mVector.begin() + static_cast<std::ptrdiff_t>(found);
    }

private:
    // Blocks and fields are few: a scan of the keys beats a tree until there are many of them.
    static constexpr size_t LINEAR_LIMIT = 16;
    static constexpr size_t npos = static_cast<size_t>(-1);

    size_t indexOf(const Key& key) const
    {
        if (mIndexMap.empty())
        {
            for (size_t i = 0; i < mKeys.size(); ++i)
            {
                if (mKeys[i] == key)
                {
                    return i;
                }
            }
            return npos;
        }
        auto it = mIndexMap.find(key);
        return it == mIndexMap.end() ? npos : it->second;
    }

    std::vector<T> mVector;
    std::vector<Key> mKeys;
    std::map<Key, size_t> mIndexMap;
};
