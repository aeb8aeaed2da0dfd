// ZyEventFilter: an event stream placed between a source pump and its own listeners. It listens
// on the source and hands every event to its own post(), where a derived filter decides what to
// pass on to its listeners and whether the source sees the event as handled.
#pragma once

#include "zyevents.h"

#include <string>

class ZyEventFilter : public ZyEventStream
{
public:
    /// Registers as a pump under `name` (or a variant with `tweak`) and listens on `source`
    /// under that registered name.
    ZyEventFilter(ZyEventPump& source, const std::string& name, bool tweak);
    ~ZyEventFilter() override;

    /// Each concrete filter decides; forwarding is ZyEventStream::post(event).
    bool post(const ZySD& event) override = 0;

private:
    ZyTempBoundListener mSource;
};
