// The control API a child of the framed protocol talks to: make pumps, listen on pumps (sent to
// the child or forwarded), stop listening, ping, and read the event APIs and the feature table.
#pragma once

#include "zyeventapi.h"
#include "zyevents.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

class ZyRodeListener : public ZyEventAPI
{
    ZY_LOG_CLASS(ZyRodeListener);

public:
    /// Listens on a pump under a name and sends its events to the child.
    typedef std::function<ZyBoundListener(ZyEventPump&, const std::string&)> ConnectFunc;

    explicit ZyRodeListener(const ConnectFunc& connect);
    ~ZyRodeListener() override;

    /// The protocol's feature table (no deltas from the baseline: an empty map).
    static ZySD getFeatures();
    /// Remembers a connection made for the child, unless one is known under the same names.
    void saveListener(const std::string& pumpname, const std::string& listener, const ZyBoundListener& connection);

private:
    void newpump(const ZySD& request);
    void listen(const ZySD& request);
    void stoplistening(const ZySD& request);
    void ping(const ZySD& request) const;
    void getAPIs(const ZySD& request) const;
    void getAPI(const ZySD& request) const;
    void getFeatures(const ZySD& request) const;
    void getFeature(const ZySD& request) const;

    ConnectFunc mConnect;
    typedef std::pair<std::string, std::string> ListenerKey;
    std::map<ListenerKey, ZyBoundListener> mListeners;
};
