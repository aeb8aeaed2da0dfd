// The out-of-line log line of ZyPointer, so the header stays free of the log.
#include "zypointer.h"

#include "zyerror.h"

namespace zypointer_detail
{
void warnAssignedDuringUnref()
{
    ZY_WARNS() << "Unreference did assignment to non-NULL because of destructor" << ZY_ENDL;
}
} // namespace zypointer_detail
