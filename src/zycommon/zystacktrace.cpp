// The stack-trace hook of failure reports.
#include "zystacktrace.h"

bool zy_get_stack_trace(std::vector<std::string>& lines)
{
    // Exceptions carry their own trace; the GL failure report prints whatever this adds.
    return false;
}
