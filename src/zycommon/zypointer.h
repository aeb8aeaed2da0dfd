// Intrusive smart pointers over objects that count their own references (ZyRefCount,
// ZyThreadSafeRefCount): ZyPointer, ZyConstPointer and ZyCopyOnWritePointer.
#pragma once

#include <compare>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace zypointer_detail
{
/// Logs that a pointee's destructor assigned to the pointer releasing it.
void warnAssignedDuringUnref();
} // namespace zypointer_detail

/// Holds one reference on its pointee; `Type` may be const-qualified (see ZyConstPointer).
template <class Type> class ZyPointer
{
    template <class> friend class ZyPointer;

public:
    typedef Type element_type;

    ZyPointer() noexcept = default;
    ZyPointer(std::nullptr_t) noexcept {}
    ZyPointer(Type* pointer) : mPointer(pointer) { ref(); }
    ZyPointer(const ZyPointer& other) : mPointer(other.mPointer) { ref(); }
    ZyPointer(ZyPointer&& other) noexcept : mPointer(other.mPointer) { other.mPointer = nullptr; }
    template <class Other>
        requires std::is_convertible_v<Other*, Type*>
    ZyPointer(const ZyPointer<Other>& other) : mPointer(other.mPointer)
    {
        ref();
    }
    ~ZyPointer() { unref(); }

    // Every assignment takes the new reference before it drops the old one, so a pointee that
    // held the last reference to its successor cannot delete it on the way out.
    ZyPointer& operator=(Type* pointer)
    {
        assign(pointer);
        return *this;
    }
    ZyPointer& operator=(const ZyPointer& other)
    {
        assign(other.mPointer);
        return *this;
    }
    template <class Other>
        requires std::is_convertible_v<Other*, Type*>
    ZyPointer& operator=(const ZyPointer<Other>& other)
    {
        assign(other.mPointer);
        return *this;
    }
    ZyPointer& operator=(ZyPointer&& other) noexcept
    {
        if (this != &other)
        {
            ZyPointer taken(std::move(other));
            std::swap(mPointer, taken.mPointer);
        } // `taken` releases the old pointee here
        return *this;
    }

    Type* get() const { return mPointer; }
    Type& operator*() const { return *mPointer; }
    Type* operator->() const { return mPointer; }
    bool isNull() const { return mPointer == nullptr; }
    bool notNull() const { return mPointer != nullptr; }
    explicit operator bool() const { return mPointer != nullptr; }

    /// Releases the pointee; the pointer always ends empty, even when the pointee's
    /// destructor assigned something to this very pointer.
    void unref()
    {
        while (mPointer)
        {
            Type* released = mPointer;
            mPointer = nullptr;
            mutableOf(released)->unref();
            if (mPointer)
            {
                zypointer_detail::warnAssignedDuringUnref();
            }
        }
    }

    template <class Other> bool operator==(const ZyPointer<Other>& other) const { return mPointer == other.mPointer; }
    bool operator==(const Type* pointer) const { return mPointer == pointer; }
    bool operator==(std::nullptr_t) const { return mPointer == nullptr; }
    template <class Other> auto operator<=>(const ZyPointer<Other>& other) const
    {
        return std::compare_three_way()(static_cast<const void*>(mPointer), static_cast<const void*>(other.mPointer));
    }

protected:
    void assign(Type* pointer)
    {
        ZyPointer held(pointer);
        if (mPointer != pointer)
        {
            unref();
            mPointer = pointer;
            ref();
        }
    }

    void ref()
    {
        if (mPointer)
            mutableOf(mPointer)->ref();
    }

    // Counting is not part of the pointee's value: a const pointee is counted all the same.
    static std::remove_const_t<Type>* mutableOf(Type* pointer) { return const_cast<std::remove_const_t<Type>*>(pointer); }

    Type* mPointer = nullptr;
};

/// A counted pointer to a const object.
template <class Type> using ZyConstPointer = ZyPointer<const Type>;

/// A counted pointer whose holder copies a shared pointee before changing it.
template <class Type> class ZyCopyOnWritePointer : public ZyPointer<Type>
{
public:
    using ZyPointer<Type>::ZyPointer;
    using ZyPointer<Type>::operator=;

    /// Makes this pointer the only holder of its object, copying it when it is shared.
    void makeUnique()
    {
        if (this->notNull() && this->mPointer->getNumRefs() > 1)
        {
            *this = new Type(*this->mPointer);
        }
    }
};
