// Weak handles to objects that have an owner of their own (views, floaters, panels): a handle
// turns empty when its object dies, so deferred work can test it instead of touching freed memory.
//   class ZyWidget : public ZyHandleProvider<ZyWidget> { ... };
//   ZyHandle<ZyWidget> handle = widget->getDerivedHandle<ZyWidget>();
//   ... later: if (ZyWidget* w = handle.get()) w->draw();
#pragma once

#include "zypointer.h"
#include "zyrefcount.h"

#include <type_traits>

namespace zyhandle_detail
{
/// Checks that a handle of one type may read the target stored for another (same address).
void checkSameAddress(const void* stored, const void* converted);
} // namespace zyhandle_detail

/// The shared record of one bound object: its address until it dies, null after.
class ZyTombStone : public ZyRefCount
{
public:
    explicit ZyTombStone(void* target = nullptr) : mTarget(target) {}
    void* getTarget() const { return mTarget; }
    void setTarget(void* target) { mTarget = target; }

private:
    ~ZyTombStone() override = default;
    void* mTarget;
};

template <class Type> class ZyHandle;
template <class Type> class ZyRootHandle;

namespace zyhandle_detail
{
/// The one empty tombstone of a handle type; every default handle shares it.
template <class Type> const ZyPointer<ZyTombStone>& defaultTombStone()
{
    static const ZyPointer<ZyTombStone> sDefault(new ZyTombStone());
    return sDefault;
}
} // namespace zyhandle_detail

template <class Type> class ZyHandle
{
    template <class> friend class ZyHandle;
    template <class> friend class ZyRootHandle;
    template <class> friend class ZyHandleProvider;

public:
    ZyHandle() : mTombStone(zyhandle_detail::defaultTombStone<Type>()) {}

    /// A handle of a derived type reads as a handle of its base.
    template <class Other>
        requires std::is_convertible_v<Other*, Type*>
    ZyHandle(const ZyHandle<Other>& other) : mTombStone(other.mTombStone)
    {
        if (Other* target = other.get())
        {
            zyhandle_detail::checkSameAddress(target, static_cast<Type*>(target));
        }
    }

    /// The object, or null once it died (or when the handle was never bound).
    Type* get() const { return static_cast<Type*>(mTombStone->getTarget()); }
    bool isDead() const { return mTombStone->getTarget() == nullptr; }

    // Handles from the same binding are equivalent keys.
    template <class Other> bool operator==(const ZyHandle<Other>& other) const
    {
        return mTombStone == other.mTombStone;
    }
    template <class Other> auto operator<=>(const ZyHandle<Other>& other) const
    {
        return mTombStone <=> other.mTombStone;
    }

private:
    explicit ZyHandle(const ZyPointer<ZyTombStone>& tombStone) : mTombStone(tombStone) {}
    ZyPointer<ZyTombStone> mTombStone;
};

/// The owner's side of the handles: binding makes a tombstone, destruction empties it.
template <class Type> class ZyRootHandle
{
    template <class> friend class ZyHandleProvider;

public:
    ZyRootHandle() : mTombStone(zyhandle_detail::defaultTombStone<Type>()) {}
    ZyRootHandle(const ZyRootHandle&) = delete;
    ZyRootHandle& operator=(const ZyRootHandle&) = delete;
    ~ZyRootHandle() { mTombStone->setTarget(nullptr); }

    /// Every handle handed out before a rebinding becomes empty.
    void bind(Type* object)
    {
        if (mTombStone->getTarget() == object)
            return;
        mTombStone->setTarget(nullptr);
        mTombStone = new ZyTombStone(object);
    }

    ZyHandle<Type> handle() const { return ZyHandle<Type>(mTombStone); }

private:
    ZyPointer<ZyTombStone> mTombStone;
};

/// Mix-in of classes whose objects hand out handles to themselves (`Type` derives from it).
template <class Type> class ZyHandleProvider
{
public:
    /// A handle to this object seen as `Derived` (which must be what the object is). The
    /// tombstone is made on the first request.
    template <class Derived = Type>
        requires std::is_convertible_v<Derived*, Type*>
    ZyHandle<Derived> getDerivedHandle()
    {
        Type* self = static_cast<Type*>(this);
        mRootHandle.bind(self);
        if constexpr (!std::is_same_v<Derived, Type>)
        {
            zyhandle_detail::checkSameAddress(self, static_cast<Derived*>(self));
        }
        return ZyHandle<Derived>(mRootHandle.mTombStone);
    }

protected:
    ZyHandleProvider() = default;
    ZyHandleProvider(const ZyHandleProvider&) {}             // a copy is a new object: no handles yet
    ZyHandleProvider& operator=(const ZyHandleProvider&) { return *this; } // handles stay with the object
    ~ZyHandleProvider() = default;

private:
    ZyRootHandle<Type> mRootHandle;
};
