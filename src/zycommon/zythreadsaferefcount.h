// ZyThreadSafeRefCount: the base of objects shared between threads, counted atomically and
// held through ZyPointer like ZyRefCount objects.
#pragma once

#include <atomic>
#include <cstdint>

class ZyThreadSafeRefCount
{
public:
    ZyThreadSafeRefCount() = default;
    /// A copy is a new object that nobody references yet.
    ZyThreadSafeRefCount(const ZyThreadSafeRefCount&) : mRef(0) {}
    ZyThreadSafeRefCount& operator=(const ZyThreadSafeRefCount&) { return *this; }

    void ref() { mRef.fetch_add(1, std::memory_order_relaxed); }
    /// Releases one reference; the releaser that brings the count to 0 deletes the object.
    void unref()
    {
        if (mRef.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    std::int32_t getNumRefs() const { return mRef.load(std::memory_order_relaxed); }

protected:
    /// Deleting an object that is still referenced is fatal.
    virtual ~ZyThreadSafeRefCount();

private:
    std::atomic<std::int32_t> mRef{0};
};
