// The call-stack trail: a bounded list of marks behind a mutex that push and print only try.
#include "zycallstacks.h"

#include "zyerror.h"

#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kMaxEntries = 512;

struct Trail
{
    std::recursive_mutex mutex;
    std::vector<std::string> entries;
};

// Lives until exit: marks may be pushed from static destructors.
Trail& trail()
{
    static Trail* t = new Trail;
    return *t;
}
} // namespace

namespace ZyError
{
void ZyCallStacks::push(const char* function, int line)
{
    Trail& t = trail();
    std::unique_lock<std::recursive_mutex> lock(t.mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    if (t.entries.size() >= kMaxEntries)
        t.entries.clear();
    t.entries.push_back(std::string(function) + " line " + std::to_string(line) + " ");
}

void ZyCallStacks::print()
{
    Trail& t = trail();
    std::unique_lock<std::recursive_mutex> lock(t.mutex, std::try_to_lock);
    if (!lock.owns_lock() || t.entries.empty())
        return;
    ZY_INFOS() << " ************* PRINT OUT Zy CALL STACKS ************* " << ZY_ENDL;
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it)
    {
        ZY_INFOS() << *it << ZY_ENDL;
    }
    ZY_INFOS() << " *************** END OF Zy CALL STACKS *************** " << ZY_ENDL;
    t.entries.clear();
}

void ZyCallStacks::clear()
{
    // Waits for a push or print running on another thread rather than racing it.
    Trail& t = trail();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    t.entries.clear();
}

void ZyCallStacks::cleanup()
{
    clear();
}
} // namespace ZyError
