// Event dispatchers: operation lookup, request shape checks, failure messages naming the
// dispatcher and its state, and the single, map and array forms of a posted request.
#include "zyeventdispatcher.h"

#include "zysdserialize.h"
#include "zysdutil.h"

#include <boost/core/demangle.hpp>

#include <typeinfo>

namespace
{
/// The name between double quotes, embedded quotes and backslashes escaped.
std::string quoted(const std::string& name)
{
    std::string out("\"");
    for (char c : name)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string exceptionTypeName(const std::exception& error)
{
    return boost::core::demangle(typeid(error).name());
}
} // namespace

ZyEventDispatcher::ZyEventDispatcher(const std::string& desc, const std::string& key, const std::string& argskey)
    : mDesc(desc), mKey(key), mArgskey(argskey)
{
}

ZyEventDispatcher::~ZyEventDispatcher() = default;

void ZyEventDispatcher::addZySD(const std::string& name, const std::string& desc, const Callable& callable,
                                const ZySD& required)
{
    // emplace leaves an existing entry in force and drops the new one.
    mDispatch.emplace(name, std::make_unique<ZySDDispatchEntry>(this, desc, callable, required));
}

ZyEventDispatcher::const_iterator::value_type ZyEventDispatcher::const_iterator::operator*() const
{
    return value_type(mAt->first, mAt->second->mDesc);
}

ZySD ZyEventDispatcher::try_call(const std::string& key, const std::string& name, const ZySD& event) const
{
    if (name.empty())
    {
        if (key.empty())
            callFail<DispatchError>("attempting to call with no name");
        callFail<DispatchError>("no ", key);
    }
    auto found = mDispatch.find(name);
    if (found == mDispatch.end())
    {
        if (key.empty())
            callFail<DispatchMissing>(quoted(name), " not found");
        callFail<DispatchMissing>("bad ", key, " value ", quoted(name));
    }
    SetState transient(*this, key.empty() ? "[" + name + "]" : "[" + key + "=" + name + "]");
    return found->second->call("", event);
}

bool ZyEventDispatcher::try_call(const ZySD& event) const
{
    try
    {
        (void)try_call(mKey, event[mKey].asString(), event);
    }
    catch (const DispatchMissing&)
    {
        return false;
    }
    return true;
}

ZySD ZyEventDispatcher::getMetadata(const std::string& name) const
{
    auto found = mDispatch.find(name);
    if (found == mDispatch.end())
        return ZySD();
    ZySD meta = found->second->getMetadata();
    meta["name"] = name;
    meta["desc"] = found->second->mDesc;
    return meta;
}

ZySD ZyEventDispatcher::ZySDDispatchEntry::call(const std::string& context, const ZySD& event) const
{
    const std::string mismatch = zysd_matches(mRequired, event, "");
    if (!mismatch.empty())
        mParent->callFail<DispatchError>(context, ": bad request: ", mismatch);
    return mFunc(event);
}

ZySD ZyEventDispatcher::ZySDDispatchEntry::getMetadata() const
{
    ZySD meta = ZySD::emptyMap();
    meta["required"] = mRequired;
    return meta;
}

std::ostream& operator<<(std::ostream& out, const ZyEventDispatcher& self)
{
    out << boost::core::demangle(typeid(self).name()) << '(' << self.mDesc << ')';
    if (const std::string* state = self.mState.get())
        out << *state;
    return out;
}

void ZyEventDispatcher::logFail(const std::string& message)
{
    ZY_WARNS("ZyEventDispatcher") << message << ZY_ENDL;
}

ZyEventDispatcher::SetState::SetState(const ZyEventDispatcher& dispatcher, const std::string& state)
    : mDispatcher(dispatcher)
{
    // The outermost call on this fiber names the state.
    if (!mDispatcher.mState.get())
    {
        mDispatcher.mState.reset(new std::string(state));
        mSet = true;
    }
}

ZyEventDispatcher::SetState::~SetState()
{
    if (mSet)
        mDispatcher.mState.reset(nullptr);
}

// ---------------------------------------------------------------------------------------------
// ZyDispatchListener

const std::string ZyDispatchListener::mReplyKey("reply");

ZyDispatchListener::ZyDispatchListener(const std::string& pumpname, const std::string& key)
    : ZyEventDispatcher(pumpname, key), ZyEventStream(pumpname, false)
{
    mBoundListener = listen("self", [this](const ZySD& event) { return process(event); });
}

ZyDispatchListener::~ZyDispatchListener() = default;

bool ZyDispatchListener::process(const ZySD& event) const
{
    const ZySD& op = event[mKey];
    if (op.isMap())
        call_map(op, event);
    else if (op.isArray())
        call_array(op, event);
    else
        call_one(event);
    // Other listeners of the pump see every request.
    return false;
}

void ZyDispatchListener::call_one(const ZySD& event) const
{
    ZySD result;
    try
    {
        result = try_call(mKey, event[mKey].asString(), event);
    }
    catch (const DispatchError& error)
    {
        if (!event.has(mReplyKey))
            throw;
        ZySD reply = ZySD::emptyMap();
        reply["error"] = error.what();
        (void)sendReply(reply, event, mReplyKey);
        return;
    }
    if (result.isUndefined())
        return;
    if (!result.isMap())
    {
        ZySD wrapped = ZySD::emptyMap();
        wrapped["data"] = result;
        result = wrapped;
    }
    (void)sendReply(result, event, mReplyKey);
}

void ZyDispatchListener::call_map(const ZySD& reqmap, const ZySD& event) const
{
    ZySD result = ZySD::emptyMap();
    std::string err;
    std::string separator;
    for (auto it = reqmap.beginMap(); it != reqmap.endMap(); ++it)
    {
        const std::string& name = it->first;
        SetState transient(*this, "[" + mKey + "[" + name + "]]");
        try
        {
            // Assigned only on success: a failed operation leaves no entry.
            ZySD value = ZyEventDispatcher::try_call("", name, it->second);
            result[name] = value;
        }
        catch (const std::exception& error)
        {
            err += separator + exceptionTypeName(error) + ": " + error.what();
            separator = "\n";
        }
    }
    if (!err.empty())
    {
        if (!event.has(mReplyKey))
        {
            ZY_WARNS("ZyEventDispatcher") << err << ZY_ENDL;
            ZY_THROW(DispatchError(err));
        }
        result["error"] = err;
    }
    (void)sendReply(result, event, mReplyKey);
}

void ZyDispatchListener::call_array(const ZySD& reqarray, const ZySD& event) const
{
    ZySD results;
    std::string err;
    const ZySD& args = event[mArgskey];
    for (int i = 0, count = reqarray.size(); i < count; ++i)
    {
        const ZySD& entry = reqarray[i];
        std::string name;
        ZySD subrequest;
        if (entry.isString())
        {
            name = entry.asString();
            subrequest = args[i];
        }
        else if (entry.isArray() && entry.size() == 2 && entry[0].isString())
        {
            name = entry[0].asString();
            subrequest = entry[1];
        }
        else
        {
            std::ostringstream out;
            out << *this << ": " << mKey << "[" << i << "] " << entry << " unsupported";
            err = out.str();
            break;
        }
        SetState transient(*this, "[" + mKey + "[" + std::to_string(i) + "]=" + name + "]");
        try
        {
            results.append(ZyEventDispatcher::try_call("", name, subrequest));
        }
        catch (const std::exception& error)
        {
            err = exceptionTypeName(error) + ": " + error.what();
            break;
        }
    }
    ZySD reply = ZySD::emptyMap();
    if (!err.empty())
    {
        if (!event.has(mReplyKey))
        {
            ZY_WARNS("ZyEventDispatcher") << err << ZY_ENDL;
            ZY_THROW(DispatchError(err));
        }
        reply["error"] = err;
    }
    if (!results.isUndefined())
        reply["data"] = results;
    (void)sendReply(reply, event, mReplyKey);
}
