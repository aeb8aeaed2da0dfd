// The generic message dispatcher.
#include "zydispatcher.h"

#include "message.h"
#include "message_prehash.h"
#include "zyerror.h"

#include <algorithm>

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

// ---------------------------------------------------------------------------------------------
// Unpacking the generic messages being handled.

namespace {

constexpr std::int32_t MAX_PARAMETER_BYTES = 254;
constexpr std::int32_t MAX_LARGE_PARAMETER_BYTES = 1200;

void unpackMethodAndInvoice(ZyMessageSystem* msg, std::string& method, ZyUUID& invoice)
{
    msg->getStringFast(_PREHASH_MethodData, _PREHASH_Method, method);
    msg->getUUIDFast(_PREHASH_MethodData, _PREHASH_Invoice, invoice);
}

} // namespace

bool ZyDispatcher::unpackMessage(ZyMessageSystem* msg, std::string& method, ZyUUID& invoice, sparam_t& parameters)
{
    unpackMethodAndInvoice(msg, method, invoice);
    const std::int32_t count = msg->getNumberOfBlocksFast(_PREHASH_ParamList);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::int32_t size = msg->getSizeFast(_PREHASH_ParamList, i, _PREHASH_Parameter);
        if (size < 0)
            continue;
        char buffer[MAX_PARAMETER_BYTES] = {};
        msg->getBinaryDataFast(_PREHASH_ParamList, _PREHASH_Parameter, buffer, 0, i, MAX_PARAMETER_BYTES);
        std::int32_t length = std::min(size, MAX_PARAMETER_BYTES);
        // A text parameter carries its terminating zero; zero bytes inside binary data stay.
        if (length > 0 && buffer[length - 1] == 0)
            --length;
        parameters.emplace_back(buffer, std::size_t(length));
    }
    return true;
}

bool ZyDispatcher::unpackLargeMessage(ZyMessageSystem* msg, std::string& method, ZyUUID& invoice,
                                      sparam_t& parameters)
{
    unpackMethodAndInvoice(msg, method, invoice);
    const std::int32_t count = msg->getNumberOfBlocksFast(_PREHASH_ParamList);
    for (std::int32_t i = 0; i < count; ++i)
    {
        char buffer[MAX_LARGE_PARAMETER_BYTES + 1] = {};
        msg->getStringFast(_PREHASH_ParamList, _PREHASH_Parameter, MAX_LARGE_PARAMETER_BYTES + 1, buffer, i);
        parameters.emplace_back(buffer);
    }
    return true;
}
