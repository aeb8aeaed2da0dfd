// Waits of the running coroutine: one scheduling turn, a number of seconds, or the next event
// on a pump, optionally after posting a request that names that pump for the reply.
//
//   ZySD reply = zycoro::postAndSuspend(request, "SomeService", replyPump, "reply");
//
// Every wait also listens on the "ZyApp" status pump: when the application stops running, the
// waiting coroutine unwinds with ZyCoros::Stopping.
#pragma once

#include "zyevents.h"
#include "zysd.h"

#include <chrono>
#include <string>

/// One pump, or none: made from a pump, from a pump name (the pump of that name, made if
/// missing) or from nothing.
class ZyEventPumpOrPumpName
{
public:
    ZyEventPumpOrPumpName() = default;
    ZyEventPumpOrPumpName(ZyEventPump& pump) : mPump(&pump) {}
    ZyEventPumpOrPumpName(const std::string& name) : mPump(&ZyEventPumps::instance().obtain(name)) {}
    ZyEventPumpOrPumpName(const char* name) : ZyEventPumpOrPumpName(std::string(name)) {}

    explicit operator bool() const { return mPump != nullptr; }
    /// The pump; only when the value refers to one.
    ZyEventPump& getPump() const { return *mPump; }

private:
    ZyEventPump* mPump = nullptr;
};

namespace zycoro
{
/// Yields the running coroutine once.
void suspend();

/// Waits the given time; only a change of the application status ends it early.
void suspendUntilTimeout(float seconds);

/// Posts `event` on `requestPump` (when given), with the reply pump's name written at
/// `replyPumpNamePath` (when defined), and returns the first event that then reaches
/// `replyPump`.
ZySD postAndSuspend(const ZySD& event, const ZyEventPumpOrPumpName& requestPump,
                    const ZyEventPumpOrPumpName& replyPump, const ZySD& replyPumpNamePath = ZySD());

/// As postAndSuspend, but returns `timeoutResult` when no reply came within `timeout` seconds.
ZySD postAndSuspendWithTimeout(const ZySD& event, const ZyEventPumpOrPumpName& requestPump,
                               const ZyEventPumpOrPumpName& replyPump, const ZySD& replyPumpNamePath,
                               float timeout, const ZySD& timeoutResult);

/// The next event on the pump, or `timeoutResult` after `timeout` seconds.
ZySD suspendUntilEventOnWithTimeout(const ZyEventPumpOrPumpName& suspendPump, float timeout,
                                    const ZySD& timeoutResult);

namespace detail
{
/// A time limit in seconds as whole milliseconds, truncated toward zero.
std::chrono::milliseconds timeoutMillis(float seconds);
/// What a log line may say about a reply: its type and size, and a map's keys, never values
/// (login replies carry session secrets).
std::string describeForLog(const ZySD& value);
} // namespace detail
} // namespace zycoro
