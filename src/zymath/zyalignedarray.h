// ZyAlignedArray: a growable array of SIMD values in aligned storage. Clearing keeps the storage, so
// geometry regenerated at another detail level reuses it; an index out of range is fatal.
#pragma once

#include "zyerror.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <class T, std::size_t Alignment> class ZyAlignedArray
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memcpy");

public:
    ZyAlignedArray() = default;
    ~ZyAlignedArray() { std::free(mArray); }
    ZyAlignedArray(const ZyAlignedArray&) = delete;
    ZyAlignedArray& operator=(const ZyAlignedArray&) = delete;

    void push_back(const T& value)
    {
        if (mElementCount >= mCapacity)
        {
            reserveExactly(2 * mCapacity + 2);
        }
        mArray[mElementCount++] = value;
    }

    /// Sets the size; new elements are not initialised and shrinking keeps the storage.
    void resize(std::uint32_t size)
    {
        if (mCapacity < size)
        {
            reserveExactly(size + 2 * mCapacity);
        }
        mElementCount = size;
    }

    std::uint32_t size() const { return mElementCount; }
    std::uint32_t capacity() const { return mCapacity; }
    bool empty() const { return mElementCount == 0; }

    T& operator[](int idx)
    {
        checkIndex(idx);
        return mArray[idx];
    }
    const T& operator[](int idx) const
    {
        checkIndex(idx);
        return mArray[idx];
    }

    /// The storage, for loops that have checked their range once.
    T* data() { return mArray; }
    const T* data() const { return mArray; }

private:
    void checkIndex(int idx) const
    {
        if (idx < 0 || static_cast<std::uint32_t>(idx) >= mElementCount)
        {
            ZY_ERRS() << "Out of bounds ZyAlignedArray, requested: " << idx << " size: " << mElementCount
                      << ZY_ENDL;
        }
    }

    void reserveExactly(std::uint32_t capacity)
    {
        std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(T);
        bytes = (bytes + Alignment - 1) / Alignment * Alignment;
        void* block = std::aligned_alloc(Alignment, bytes ? bytes : Alignment);
        if (!block)
        {
            throw std::bad_alloc();
        }
        if (mArray)
        {
            std::memcpy(block, mArray, static_cast<std::size_t>(mElementCount) * sizeof(T));
            std::free(mArray);
        }
        mArray = static_cast<T*>(block);
        mCapacity = capacity;
    }

    T* mArray = nullptr;
    std::uint32_t mElementCount = 0;
    std::uint32_t mCapacity = 0;
};
