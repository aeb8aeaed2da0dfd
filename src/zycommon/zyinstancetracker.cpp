// The fatal report of the instance trackers.
#include "zyinstancetracker.h"

#include "zyerror.h"

namespace ZyInstanceTrackerPrivate
{
void logerrs(const char* mangledType, const std::string& part1, const std::string& part2, const std::string& part3)
{
    ZY_ERRS("ZyInstanceTracker") << ZyError::Log::demangle(mangledType) << part1 << part2 << part3 << ZY_ENDL;
}
} // namespace ZyInstanceTrackerPrivate
