// Checks behind the handle templates.
#include "zyhandle.h"

#include "zyerror.h"

namespace zyhandle_detail
{
void checkSameAddress(const void* stored, const void* converted)
{
    // A tombstone keeps one untyped address for every handle type that shares it, so a base
    // must sit at the start of the object for all of them to read it.
    if (stored != converted)
    {
        ZY_ERRS() << "handle type conversion moves the object address" << ZY_ENDL;
    }
}
} // namespace zyhandle_detail
