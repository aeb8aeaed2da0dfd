// The HTTP library's reference count: fatal checks on misuse, self-deletion on the last release.
#include "_refcounted.h"

#include "zyerror.h"

namespace ZyCoreInt
{
RefCounted::~RefCounted() = default;

void RefCounted::addRef() const
{
    const std::int32_t count = ++mRefCount;
    ZY_ASSERT(count >= 0);
}

void RefCounted::release() const
{
    const std::int32_t count = mRefCount.load();
    ZY_ASSERT(count != NOT_REF_COUNTED);
    ZY_ASSERT(count > 0);
    if (--mRefCount == 0)
        const_cast<RefCounted*>(this)->destroySelf();
}

void RefCounted::destroySelf()
{
    delete this;
}
} // namespace ZyCoreInt
