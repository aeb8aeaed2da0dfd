// An intrusive, non-atomic use count for objects shared on the main thread through ZyPointer.
#pragma once

class ZyRefCount
{
public:
    ZyRefCount() = default;
    /// A copy is a new object: nobody references it yet.
    ZyRefCount(const ZyRefCount&) : mRef(0) {}
    /// The target keeps its own count; only the derived state is assigned.
    ZyRefCount& operator=(const ZyRefCount&) { return *this; }

    void ref() const { ++mRef; }

    /// Drops one reference; the last one deletes the object. Returns the count left.
    int unref() const
    {
        if (--mRef == 0)
        {
            // Marks the deletion as begun, so a reference taken and dropped by the destructor
            // cannot bring the count to 0 a second time.
            mRef = DELETION_MARK;
            delete this;
            return 0;
        }
        return mRef;
    }

    int getNumRefs() const { return mRef; }

    /// The count held while the last reference deletes the object.
    static constexpr int DELETION_MARK = 1234567890;

protected:
    /// Deleting an object that pointers still hold is fatal.
    virtual ~ZyRefCount();

private:
    mutable int mRef = 0;
};
