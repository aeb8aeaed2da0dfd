// Event APIs described at registration and made on first use: the description (name, purpose,
// dispatch key and operations) is listed with the live event APIs before the API itself exists.
//   static Zy::LazyEventAPI<ZyFloaterAPI> sFloaterAPI("ZyFloaterReg", "Floater operations", "op",
//                                                     {{"show", "Show a floater"}});
//   sFloaterAPI.get().post(request);
#pragma once

#include "zyeventapi.h"
#include "zyinstancetracker.h"
#include "zysd.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zy
{
class LazyEventAPIBase : public ZyInstanceTracker<LazyEventAPIBase>
{
public:
    typedef std::vector<std::pair<std::string, std::string>> OpList;
    typedef std::function<std::unique_ptr<ZyEventAPI>()> Factory;

    /// `ops` are (name, description) pairs in the order the API lists them; `make` builds the
    /// API on first use and must build one whose pump name is `name`.
    LazyEventAPIBase(const std::string& name, const std::string& desc, const std::string& field, OpList ops,
                     Factory make);
    ~LazyEventAPIBase() override;
    LazyEventAPIBase(const LazyEventAPIBase&) = delete;
    LazyEventAPIBase& operator=(const LazyEventAPIBase&) = delete;

    const std::string& getName() const { return mName; }
    const std::string& getDesc() const { return mDesc; }
    const std::string& getDispatchKey() const { return mField; }
    const OpList& getOps() const { return mOps; }

    /// {"name": op, "desc": its description}, or undefined when the API lists no such operation.
    ZySD getMetadata(const std::string& op) const;

    /// The API, made on the first call.
    ZyEventAPI& get();
    /// Whether the API has been made.
    bool isMade() const;

private:
    std::string mName;
    std::string mDesc;
    std::string mField;
    OpList mOps;
    Factory mMake;
    mutable std::mutex mMakeLock;
    std::unique_ptr<ZyEventAPI> mAPI;
};

/// A lazily made API of class EVENTAPI, default-constructed on first use.
template <typename EVENTAPI> class LazyEventAPI : public LazyEventAPIBase
{
public:
    LazyEventAPI(const std::string& name, const std::string& desc, const std::string& field, OpList ops)
        : LazyEventAPIBase(name, desc, field, std::move(ops), [] { return std::make_unique<EVENTAPI>(); })
    {
    }
    EVENTAPI& get() { return static_cast<EVENTAPI&>(LazyEventAPIBase::get()); }
};
} // namespace Zy
