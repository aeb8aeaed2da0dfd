// The HTTP road of outgoing messages: structured-data messages go to the region's capability.
// The coroutine HTTP adapter this road posts through is not part of the program yet, so such a
// send is refused with a warning instead of being dropped silently.
#include "message.h"

#include "zyerror.h"

bool ZyMessageSystem::sendMessage(const ZyHost& host, const char* name, const ZySD&)
{
    if (!host.isOk())
    {
        ZY_WARNS("Messaging") << "trying to send message to invalid host" << ZY_ENDL;
        return false;
    }
    ZY_WARNS_ONCE("Messaging") << "No HTTP road for structured-data message " << (name ? name : "") << " to "
                               << host << ZY_ENDL;
    return false;
}
