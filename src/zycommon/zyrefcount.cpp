// The checked end of a reference-counted object.
#include "zyrefcount.h"

#include "zyerror.h"

ZyRefCount::~ZyRefCount()
{
    if (mRef != 0 && mRef != DELETION_MARK)
    {
        ZY_ERRS() << "deleting non-zero reference" << ZY_ENDL;
    }
}
