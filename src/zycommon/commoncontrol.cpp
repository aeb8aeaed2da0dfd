// Settings access over the event API.
#include "commoncontrol.h"

#include "zyevents.h"
#include "zysdutil.h"

#include <utility>

namespace Zy
{
ZySD CommonControl::access(const ZySD& params)
{
    ZySD reply;
    {
        // The reply must arrive during the post below: the API answers synchronously.
        ZyEventStream replyPump("reply");
        ZyTempBoundListener bound = replyPump.listen("listener",
                                                     [&reply](const ZySD& event)
                                                     {
                                                         reply = event;
                                                         return false;
                                                     });
        ZySD request(params);
        request["reply"] = replyPump.getName();
        ZyEventPumps::instance().obtain("ZyViewerControl").post(request);
    }
    if (reply.isUndefined())
        ZY_THROW(NoListener("No ZyViewerControl listener instantiated"));
    const ZySD error = std::as_const(reply)["error"];
    if (!error.isUndefined())
        ZY_THROW(ParamError(error.asString()));
    reply.erase("error");
    reply.erase("reqid");
    return reply;
}

ZySD CommonControl::get(const std::string& group, const std::string& key)
{
    const ZySD result = access(zysd::map("op", "get", "group", group, "key", key));
    return result["value"];
}
} // namespace Zy
