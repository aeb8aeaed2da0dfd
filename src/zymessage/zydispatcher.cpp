// The generic message dispatcher.
#include "zydispatcher.h"

#include "zyerror.h"

bool ZyDispatcher::isHandlerPresent(const key_t& name) const
{
    return mHandlers.find(name) != mHandlers.end();
}

ZyDispatchHandler* ZyDispatcher::addHandler(const key_t& name, ZyDispatchHandler* func)
{
    ZyDispatchHandler* old = nullptr;
    auto it = mHandlers.find(name);
    if (it != mHandlers.end())
    {
        old = it->second;
        mHandlers.erase(it);
    }
    if (func)
        mHandlers.emplace(name, func);
    return old;
}

bool ZyDispatcher::dispatch(const key_t& name, const ZyUUID& invoice, const sparam_t& strings) const
{
    auto it = mHandlers.find(name);
    if (it != mHandlers.end())
        return (*it->second)(this, name, invoice, strings);
    ZY_WARNS() << "Unable to find handler for Generic message: " << name << ZY_ENDL;
    return false;
}
