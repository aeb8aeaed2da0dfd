// The intrusive reference count shared by the HTTP library's objects that cross threads (request
// queue, worker thread wrapper, buffer arrays, responses): the creator holds the first reference.
#pragma once

#include <atomic>
#include <cstdint>

namespace ZyCoreInt
{
class RefCounted
{
public:
    /// A count that marks an object which must never be released.
    static constexpr std::int32_t NOT_REF_COUNTED = -1;

    RefCounted() : mRefCount(1) {}
    explicit RefCounted(bool counted) : mRefCount(counted ? 1 : NOT_REF_COUNTED) {}
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    /// Adds one reference; a count that becomes negative is a fatal misuse.
    void addRef() const;
    /// Drops one reference and destroys the object when it was the last one.
    void release() const;

    std::int32_t getRefCount() const { return mRefCount.load(); }

protected:
    virtual ~RefCounted();
    /// Deletes the object; derived classes that are not heap allocated override it.
    virtual void destroySelf();

private:
    mutable std::atomic<std::int32_t> mRefCount;
};
} // namespace ZyCoreInt
