// Event APIs described at registration and made on first use.
#include "zylazyeventapi.h"

#include "zyerror.h"

namespace Zy
{
LazyEventAPIBase::LazyEventAPIBase(const std::string& name, const std::string& desc, const std::string& field,
                                   OpList ops, Factory make)
    : mName(name), mDesc(desc), mField(field), mOps(std::move(ops)), mMake(std::move(make))
{
}

LazyEventAPIBase::~LazyEventAPIBase() = default;

ZySD LazyEventAPIBase::getMetadata(const std::string& op) const
{
    for (const auto& [name, desc] : mOps)
    {
        if (name == op)
            return ZySD().with("name", name).with("desc", desc);
    }
    return ZySD();
}

ZyEventAPI& LazyEventAPIBase::get()
{
    std::lock_guard<std::mutex> lock(mMakeLock);
    if (!mAPI)
    {
        mAPI = mMake();
        ZY_ASSERT(mAPI && mAPI->getName() == mName);
    }
    return *mAPI;
}

bool LazyEventAPIBase::isMade() const
{
    std::lock_guard<std::mutex> lock(mMakeLock);
    return mAPI != nullptr;
}
} // namespace Zy
