// Coroutine waits on event pumps: a Boost.Fiber promise fulfilled by a reply listener, or
// failed by a status listener on "ZyApp", with both listeners gone when the wait ends.
#include "zyeventcoro.h"

#include "zycoros.h"
#include "zyerror.h"
#include "zysdutil.h"

#include <boost/fiber/exceptions.hpp>
#include <boost/fiber/future.hpp>
#include <boost/fiber/operations.hpp>

#include <cstdint>
#include <sstream>

namespace
{
const ZySD timedout;

std::string listenerNameForCoro()
{
    std::string name = ZyCoros::getName();
    if (name.empty())
    {
        name = ZyEventPump::inventName("coro");
        ZY_INFOS("ZyEventCoro") << "listenerNameForCoro(): inventing coro name '" << name << "'" << ZY_ENDL;
    }
    return name;
}

/// The two connections of one wait; both go when the wait ends, however it ends.
struct WaitConnections
{
    ZyTempBoundListener mStatus;
    ZyTempBoundListener mReply;
};

void postAndSuspendSetup(const std::string& callerName, const std::string& listenerName,
                         boost::fibers::promise<ZySD>& promise, const ZySD& event,
                         const ZyEventPumpOrPumpName& requestPump, const ZyEventPumpOrPumpName& replyPump,
                         const ZySD& replyPumpNamePath, WaitConnections& connections)
{
    // A stopping application unwinds the coroutine before anything is connected or posted.
    ZyCoros::checkStop();
    const bool consuming = ZyCoros::get_consuming();
    if (!replyPump)
    {
        ZY_ERRS() << "ASSERT (replyPump required for " << callerName << ")" << ZY_ENDL;
        return;
    }

    connections.mStatus = ZyEventPumps::instance().obtain("ZyApp").listen(
        listenerName, [&promise, listenerName](const ZySD& status) {
            const std::string text = status["status"].asString();
            if (text == "running")
                return false;
            ZY_DEBUGS("zyeventcoro") << listenerName << " spotted status " << text << ", throwing Stopping"
                                     << ZY_ENDL;
            try
            {
                promise.set_exception(std::make_exception_ptr(ZyCoros::Stopping("status " + text)));
            }
            catch (const boost::fibers::promise_already_satisfied&)
            {
                ZY_WARNS("zyeventcoro") << listenerName << " couldn't throw Stopping because promise already set"
                                        << ZY_ENDL;
            }
            return false;
        });

    connections.mReply = replyPump.getPump().listen(
        listenerName, [&promise, listenerName, consuming](const ZySD& result) {
            try
            {
                promise.set_value(result);
                return consuming;
            }
            catch (const boost::fibers::promise_already_satisfied& exc)
            {
                ZY_DEBUGS("zyeventcoro") << "promise already satisfied in '" << listenerName << "': " << exc.what()
                                         << ZY_ENDL;
                return false;
            }
        });

    if (requestPump)
    {
        ZySD modevent(event);
        if (!replyPumpNamePath.isUndefined())
            zysd::drill_ref(modevent, replyPumpNamePath) = replyPump.getPump().getName();
        ZY_DEBUGS("zyeventcoro") << callerName << ": coroutine " << listenerName << " posting to "
                                 << requestPump.getPump().getName() << ZY_ENDL;
        requestPump.getPump().post(modevent);
    }
    ZY_DEBUGS("zyeventcoro") << callerName << ": coroutine " << listenerName << " about to wait on ZyEventPump "
                             << replyPump.getPump().getName() << ZY_ENDL;
}
} // namespace

namespace zycoro
{
namespace detail
{
std::chrono::milliseconds timeoutMillis(float seconds)
{
    // Single-precision product, truncated toward zero.
    const float product = 1000.0f * seconds;
    return std::chrono::milliseconds(static_cast<std::int64_t>(product));
}

std::string describeForLog(const ZySD& value)
{
    std::ostringstream out;
    switch (value.type())
    {
    case ZySD::TypeUndefined:
        return "undefined";
    case ZySD::TypeMap:
    {
        out << "map of " << value.size() << (value.size() == 1 ? " entry" : " entries");
        const char* separator = " (";
        for (auto it = value.beginMap(); it != value.endMap(); ++it)
        {
            out << separator << it->first;
            separator = ", ";
        }
        if (value.size())
            out << ")";
        return out.str();
    }
    case ZySD::TypeArray:
        out << "array of " << value.size() << (value.size() == 1 ? " entry" : " entries");
        return out.str();
    case ZySD::TypeString:
        out << "string of " << value.size() << " bytes";
        return out.str();
    case ZySD::TypeBinary:
        out << "binary of " << value.asBinary().size() << " bytes";
        return out.str();
    default:
        return ZySD::typeString(value.type());
    }
}
} // namespace detail

void suspend()
{
    ZyCoros::checkStop();
    ZyCoros::TempStatus status("waiting one tick");
    boost::this_fiber::yield();
}

ZySD postAndSuspend(const ZySD& event, const ZyEventPumpOrPumpName& requestPump,
                    const ZyEventPumpOrPumpName& replyPump, const ZySD& replyPumpNamePath)
{
    boost::fibers::promise<ZySD> promise;
    const std::string listenerName = listenerNameForCoro();
    WaitConnections connections;
    postAndSuspendSetup("postAndSuspend()", listenerName, promise, event, requestPump, replyPump,
                        replyPumpNamePath, connections);
    boost::fibers::future<ZySD> future = promise.get_future();
    ZyCoros::TempStatus status("waiting for " + replyPump.getPump().getName());
    ZySD value = future.get();
    ZY_DEBUGS("zyeventcoro") << "postAndSuspend(): coroutine " << listenerName << " resuming with "
                             << detail::describeForLog(value) << ZY_ENDL;
    return value;
}

ZySD postAndSuspendWithTimeout(const ZySD& event, const ZyEventPumpOrPumpName& requestPump,
                               const ZyEventPumpOrPumpName& replyPump, const ZySD& replyPumpNamePath,
                               float timeout, const ZySD& timeoutResult)
{
    boost::fibers::promise<ZySD> promise;
    const std::string listenerName = listenerNameForCoro();
    WaitConnections connections;
    postAndSuspendSetup("postAndSuspendWithTimeout()", listenerName, promise, event, requestPump, replyPump,
                        replyPumpNamePath, connections);
    boost::fibers::future<ZySD> future = promise.get_future();
    std::ostringstream statusText;
    statusText << "waiting for " << replyPump.getPump().getName() << " for " << timeout << "s";
    ZyCoros::TempStatus status(statusText.str());
    if (future.wait_for(detail::timeoutMillis(timeout)) == boost::fibers::future_status::timeout)
    {
        ZY_DEBUGS("zyeventcoro") << "postAndSuspendWithTimeout(): coroutine " << listenerName << " timed out after "
                                 << timeout << " seconds," << " resuming with "
                                 << detail::describeForLog(timeoutResult) << ZY_ENDL;
        return timeoutResult;
    }
    ZySD value = future.get();
    ZY_DEBUGS("zyeventcoro") << "postAndSuspendWithTimeout(): coroutine " << listenerName << " resuming with "
                             << detail::describeForLog(value) << ZY_ENDL;
    return value;
}

ZySD suspendUntilEventOnWithTimeout(const ZyEventPumpOrPumpName& suspendPump, float timeout,
                                    const ZySD& timeoutResult)
{
    return postAndSuspendWithTimeout(ZySD(), ZyEventPumpOrPumpName(), suspendPump, ZySD(), timeout, timeoutResult);
}

void suspendUntilTimeout(float seconds)
{
    ZyCoros::checkStop();
    // Nobody posts here: only the time limit or a status change ends the wait.
    ZyEventStream bogus("xyzzy", true);
    postAndSuspendWithTimeout(ZySD(), ZyEventPumpOrPumpName(), bogus, ZySD(), seconds, timedout);
}
} // namespace zycoro
