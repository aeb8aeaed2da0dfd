// The generic message dispatcher: simulator messages that carry a method name and a list of
// string parameters reach the handler registered for that method.
#pragma once

#include "zyuuid.h"

#include <map>
#include <string>
#include <vector>

class ZyDispatcher;
class ZyMessageSystem;

class ZyDispatchHandler
{
public:
    typedef std::vector<std::string> sparam_t;

    virtual ~ZyDispatchHandler() = default;
    /// True when the message was handled.
    virtual bool operator()(const ZyDispatcher* dispatcher, const std::string& key, const ZyUUID& invoice,
                            const sparam_t& string) = 0;
};

class ZyDispatcher
{
public:
    typedef std::string key_t;
    typedef std::vector<std::string> keys_t;
    typedef std::vector<std::string> sparam_t;

    ZyDispatcher() = default;
    /// Frees the table, not the handlers: whoever registered a handler owns it.
    virtual ~ZyDispatcher() = default;

    bool isHandlerPresent(const key_t& name) const;
    /// Registers a handler (null removes the name); returns the handler it replaced, or null.
    ZyDispatchHandler* addHandler(const key_t& name, ZyDispatchHandler* func);
    /// The handler's result, or false (with a warning) when no handler has the name.
    bool dispatch(const key_t& name, const ZyUUID& invoice, const sparam_t& strings) const;

    /// Reads the method, invoice and parameters of the "GenericMessage" being handled.
    static bool unpackMessage(ZyMessageSystem* msg, std::string& method, ZyUUID& invoice, sparam_t& parameters);
    /// The same for "LargeGenericMessage", whose parameters are text of up to 1200 bytes.
    static bool unpackLargeMessage(ZyMessageSystem* msg, std::string& method, ZyUUID& invoice,
                                   sparam_t& parameters);

private:
    typedef std::map<key_t, ZyDispatchHandler*> dispatch_map_t;
    dispatch_map_t mHandlers;
};
