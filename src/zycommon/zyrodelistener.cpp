// The child's control API: operations on pumps and event APIs, with every connection made for
// the child remembered and cut when the child goes.
#include "zyrodelistener.h"

#include "zylazyeventapi.h"
#include "zysdutil.h"

#include <boost/bind/bind.hpp>
#include <set>
#include "zyuuid.h"

ZyRodeListener::ZyRodeListener(const ConnectFunc& connect)
    : ZyEventAPI(ZyUUID::generateNewID().asString(),
                 "Operations relating to the ZySD Event API Plugin (RODE) protocol"),
      mConnect(connect)
{
    addMethod("newpump",
              "Instantiate a new ZyEventPump named like [\"name\"] and listen to it.\n"
              "[\"type\"] == \"ZyEventStream\", \"ZyEventMailDrop\" et al.\n"
              "Events sent through new ZyEventPump will be decorated with [\"pump\"]=name.\n"
              "Returns actual name in [\"name\"] (may be different if collision).",
              &ZyRodeListener::newpump, zysd::map("name", ZySD()));
    addMethod("listen",
              "Listen to an existing ZyEventPump named [\"source\"], with listener name\n"
              "[\"listener\"].\n"
              "By default, send events on [\"source\"] to the plugin, decorated\n"
              "with [\"pump\"]=[\"source\"].\n"
              "If [\"dest\"] specified, send undecorated events on [\"source\"] to the\n"
              "ZyEventPump named [\"dest\"].\n"
              "Returns [\"status\"] boolean indicating whether the connection was made.",
              &ZyRodeListener::listen, zysd::map("source", ZySD(), "listener", ZySD()));
    addMethod("stoplistening",
              "Disconnect a connection previously established by \"listen\".\n"
              "Pass same [\"source\"] and [\"listener\"] arguments.\n"
              "Returns [\"status\"] boolean indicating whether such a listener existed.",
              &ZyRodeListener::stoplistening, zysd::map("source", ZySD(), "listener", ZySD()));
    addMethod("ping", "No arguments, just a round-trip sanity check.", &ZyRodeListener::ping);
    addMethod("getAPIs", "Enumerate all ZyEventAPI instances by name and description.", &ZyRodeListener::getAPIs);
    addMethod("getAPI", "Get name, description, dispatch key and operations for ZyEventAPI [\"api\"].",
              &ZyRodeListener::getAPI, zysd::map("api", ZySD()));
    addMethod("getFeatures", "Return an ZySD map of feature strings (deltas from baseline RODE protocol)",
              &ZyRodeListener::getFeatures);
    addMethod("getFeature", "Return the feature value with key [\"feature\"]", &ZyRodeListener::getFeature,
              zysd::map("feature", ZySD()));
}

ZyRodeListener::~ZyRodeListener()
{
    for (auto& entry : mListeners)
        entry.second.disconnect();
    mListeners.clear();
    mConnect = nullptr;
}

ZySD ZyRodeListener::getFeatures()
{
    static const ZySD features = ZySD::emptyMap();
    return features;
}

void ZyRodeListener::saveListener(const std::string& pumpname, const std::string& listener,
                                  const ZyBoundListener& connection)
{
    mListeners.emplace(ListenerKey(pumpname, listener), connection);
}

void ZyRodeListener::newpump(const ZySD& request)
{
    Response response(ZySD(), request);
    const std::string name = request["name"].asString();
    const std::string type = request["type"].asString();
    try
    {
        ZyEventPump& pump = ZyEventPumps::instance().make(name, true, type);
        response["name"] = pump.getName();
        saveListener(pump.getName(), "zyleap", mConnect(pump, "zyleap"));
    }
    catch (const ZyEventPumps::BadType& error)
    {
        response.error(error.what());
    }
}

void ZyRodeListener::listen(const ZySD& request)
{
    Response response(ZySD(), request);
    const std::string source = request["source"].asString();
    const std::string dest = request["dest"].asString();
    const std::string listener = request["listener"].asString();
    ZyEventPump& sourcePump = ZyEventPumps::instance().obtain(source);
    response["status"] = false;
    const ListenerKey key(source, listener);
    if (mListeners.count(key))
        return;
    const bool forward = request.has("dest") && !request["dest"].isUndefined();
    if (forward && dest == source)
    {
        // Every event would come round to its own pump again without end.
        response.warn("refusing to forward \"" + source + "\" to itself");
        return;
    }
    try
    {
        ZyBoundListener connection;
        if (forward)
        {
            ZyEventPump& destPump = ZyEventPumps::instance().obtain(dest);
            // Bound to the pump itself, a trackable object: the connection ends by itself when
            // the destination pump goes.
            connection = sourcePump.listen(
                listener, ZyEventListener(boost::bind(&ZyEventPump::post, &destPump, boost::placeholders::_1)));
        }
        else
        {
            connection = mConnect(sourcePump, listener);
        }
        saveListener(source, listener, connection);
        response["status"] = true;
    }
    catch (const ZyEventPump::DupListenerName&)
    {
    }
}

void ZyRodeListener::stoplistening(const ZySD& request)
{
    Response response(ZySD(), request);
    auto found = mListeners.find(ListenerKey(request["source"].asString(), request["listener"].asString()));
    response["status"] = found != mListeners.end();
    if (found != mListeners.end())
    {
        found->second.disconnect();
        mListeners.erase(found);
    }
}

void ZyRodeListener::ping(const ZySD& request) const
{
    Response response(ZySD(), request);
}

void ZyRodeListener::getAPIs(const ZySD& request) const
{
    Response response(ZySD(), request);
    std::set<std::string> listed;
    for (auto& api : ZyEventAPI::instance_snapshot())
    {
        listed.insert(api.getName());
        response[api.getName()] = zysd::map("desc", api.getDesc());
    }
    // APIs described at registration but not made yet are listed too; one already made is
    // listed once, as the live API.
    for (auto& lazy : Zy::LazyEventAPIBase::instance_snapshot())
    {
        if (!listed.count(lazy.getName()))
            response[lazy.getName()] = zysd::map("desc", lazy.getDesc());
    }
}

void ZyRodeListener::getAPI(const ZySD& request) const
{
    Response response(ZySD(), request);
    const std::string name = request["api"].asString();
    std::shared_ptr<ZyEventAPI> api = ZyEventAPI::getInstance(name);
    if (!api)
    {
        for (auto& lazy : Zy::LazyEventAPIBase::instance_snapshot())
        {
            if (lazy.getName() != name)
                continue;
            response["name"] = lazy.getName();
            response["desc"] = lazy.getDesc();
            response["key"] = lazy.getDispatchKey();
            ZySD ops = ZySD::emptyArray();
            for (const auto& op : lazy.getOps())
                ops.append(lazy.getMetadata(op.first));
            response["ops"] = ops;
            return;
        }
        return;
    }
    response["name"] = api->getName();
    response["desc"] = api->getDesc();
    response["key"] = api->getDispatchKey();
    ZySD ops = ZySD::emptyArray();
    for (auto it = api->begin(); !(it == api->end()); ++it)
        ops.append(api->getMetadata((*it).first));
    response["ops"] = ops;
}

void ZyRodeListener::getFeatures(const ZySD& request) const
{
    Response response(getFeatures(), request);
}

void ZyRodeListener::getFeature(const ZySD& request) const
{
    Response response(ZySD(), request);
    const ZySD features = getFeatures();
    const std::string name = request["feature"].asString();
    if (features.has(name) && !features[name].isUndefined())
        response["feature"] = features[name];
}
