// The atomic reference count's destructor check.
#include "zythreadsaferefcount.h"

#include "zyerror.h"

ZyThreadSafeRefCount::~ZyThreadSafeRefCount()
{
    const std::int32_t count = mRef.load();
    if (count != 0)
    {
        ZY_ERRS() << "deleting referenced object mRef = " << count << ZY_ENDL;
    }
}
