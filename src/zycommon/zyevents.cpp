// Event pumps, their registry, listener ordering and the reply convention.
#include "zyevents.h"

#include "zyerror.h"
#include "zysdserialize.h"
#include "zysdutil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>

const std::string ZyEventPump::ANONYMOUS;

namespace
{
// Below this gap between neighbours a new listener's position is no longer placed halfway:
// repeated halving would soon make positions equal and lose the order.
constexpr float kMinPositionGap = 1.0f / 1024.0f;
} // namespace

void ZyStopWhenHandled::logContinueError()
{
    ZY_LOG_UNHANDLED_EXCEPTION("ZyEventPump");
}

ZyEventPump::ZyEventPump(const std::string& name, bool tweak)
    : mRegistry(ZyEventPumps::instance().getDerivedHandle()),
      mName(ZyEventPumps::instance().registerNew(*this, name, tweak)),
      mSignal(std::make_shared<ZyStandardSignal>())
{
    // Anonymous listeners sit at 1.0, among the first named listener's group.
    mAnonymous = cellFor(1.0f);
}

ZyEventPump::~ZyEventPump()
{
    if (ZyEventPumps* registry = mRegistry.get())
        registry->unregister(*this);
}

std::string ZyEventPump::inventName(const std::string& prefix)
{
    static std::int64_t sCounter = 0;
    return prefix + std::to_string(sCounter++);
}

std::string ZyEventPump::typeName() const
{
    return ZyError::Log::demangle(typeid(*this).name());
}

ZyListenerPosition ZyEventPump::cellFor(float value)
{
    auto found = mPositionCells.find(value);
    if (found == mPositionCells.end())
        found = mPositionCells.emplace(value, ZyListenerPosition{std::make_shared<float>(value)}).first;
    return found->second;
}

void ZyEventPump::renumberPositions(const std::string& skip)
{
    auto sorted = mListenerOrder.sort();
    // Every node's position has a cell; the cells are renumbered in ascending order, which
    // keeps equal positions equal and the order of the connected groups unchanged.
    std::map<float, ZyListenerPosition> old;
    for (auto entry : sorted)
        if (entry.first != skip)
            cellFor(entry.second);
    old.swap(mPositionCells);
    float next = 1.0f;
    for (auto& [value, cell] : old)
    {
        *cell.mValue = next;
        mPositionCells.emplace(next, cell);
        next += 1.0f;
    }
    for (auto entry : sorted)
        if (entry.first != skip)
            entry.second = *old.at(entry.second).mValue;
}

ZyBoundListener ZyEventPump::listen_impl(const std::string& name, const ZyEventListener& listener,
                                         const NameList& after, const NameList& before)
{
    if (!mSignal)
    {
        ZY_WARNS() << "Can't connect listener" << ZY_ENDL;
        return ZyBoundListener();
    }
    std::lock_guard<boost::fibers::mutex> lock(mListenerLock);
    ZyListenerPosition position;
    if (name.empty())
    {
        position = mAnonymous;
    }
    else
    {
        auto found = mNamedConnections.find(name);
        if (found != mNamedConnections.end() && found->second.connected())
        {
            ZY_THROW(DupListenerName("Attempt to register duplicate listener name '" + name + "' on " +
                                     typeName() + " '" + mName + "'"));
        }
        mListenerOrder.add(name, -1.0f, after, before);
        try
        {
            mListenerOrder.sort();
        }
        catch (const ZyDependenciesBase::Cycle& e)
        {
            mListenerOrder.remove(name);
            ZY_THROW(Cycle("New listener '" + name + "' on " + typeName() + " '" + mName +
                           "' would cause cycle: " + e.what()));
        }

        // The listeners already placed must keep their order.
        auto walk = [&](float& myprev, const float*& nextPos, bool& isLast) -> const std::string* {
            float previous = 0.0f;
            bool seen = false;
            nextPos = nullptr;
            isLast = true;
            for (auto entry : mListenerOrder.sort())
            {
                if (entry.first == name)
                {
                    myprev = previous;
                    seen = true;
                    continue;
                }
                if (seen && !nextPos)
                {
                    nextPos = &entry.second;
                    isLast = false;
                }
                if (previous > entry.second)
                    return &entry.first;
                previous = entry.second;
            }
            return nullptr;
        };
        float myprev = 0.0f;
        const float* nextPos = nullptr;
        bool isLast = true;
        if (const std::string* moved = walk(myprev, nextPos, isLast))
        {
            const std::string movedName = *moved;
            std::ostringstream message;
            message << "New listener '" << name << "' on " << typeName() << " '" << mName
                    << "' would move previous listener '" << movedName << "'\nwas: ";
            std::vector<std::pair<float, std::string>> was;
            for (auto entry : mListenerOrder.sort())
                if (entry.first != name)
                    was.emplace_back(entry.second, entry.first);
            std::sort(was.begin(), was.end());
            const char* separator = "";
            for (const auto& item : was)
            {
                message << separator << item.second;
                separator = ", ";
            }
            message << "\nnow: ";
            separator = "";
            for (auto entry : mListenerOrder.sort())
            {
                message << separator << entry.first;
                separator = ", ";
            }
            mListenerOrder.remove(name);
            ZY_THROW(OrderChange(message.str()));
        }
        float value;
        if (isLast)
        {
            value = std::ceil(myprev) + 1.0f;
        }
        else
        {
            if (*nextPos - myprev < kMinPositionGap)
            {
                renumberPositions(name);
                walk(myprev, nextPos, isLast);
            }
            value = (myprev + *nextPos) * 0.5f;
        }
        mListenerOrder.add(name, -1.0f, after, before) = value;
        position = cellFor(value);
    }

    ZyBoundListener connection = mSignal->connect(position, listener, boost::signals2::at_back);
    if (!name.empty())
        mNamedConnections[name] = connection;
    return connection;
}

ZyBoundListener ZyEventPump::getListener(const std::string& name)
{
    std::lock_guard<boost::fibers::mutex> lock(mListenerLock);
    auto found = mNamedConnections.find(name);
    return found == mNamedConnections.end() ? ZyBoundListener() : found->second;
}

void ZyEventPump::stopListening(const std::string& name)
{
    std::lock_guard<boost::fibers::mutex> lock(mListenerLock);
    auto found = mNamedConnections.find(name);
    if (found != mNamedConnections.end())
    {
        found->second.disconnect();
        mNamedConnections.erase(found);
    }
}

void ZyEventPump::clear()
{
    std::lock_guard<boost::fibers::mutex> lock(mListenerLock);
    mSignal = std::make_shared<ZyStandardSignal>();
    mNamedConnections.clear();
}

void ZyEventPump::reset()
{
    std::lock_guard<boost::fibers::mutex> lock(mListenerLock);
    for (auto& [name, connection] : mNamedConnections)
        connection.disconnect();
    mNamedConnections.clear();
    mSignal.reset();
}

bool ZyEventStream::post(const ZySD& event)
{
    if (!enabled())
        return false;
    // Our own reference keeps the signal alive should a listener clear or reset the pump.
    std::shared_ptr<ZyStandardSignal> held = signal();
    if (!held)
        return false;
    return (*held)(event);
}

ZyEventMailDrop::~ZyEventMailDrop()
{
    mEventQueue.clear();
}

bool ZyEventMailDrop::post(const ZySD& event)
{
    if (enabled() && signal() && ZyEventStream::post(event))
        return true;
    mEventQueue.push_back(event);
    return false;
}

ZyBoundListener ZyEventMailDrop::listen_impl(const std::string& name, const ZyEventListener& listener,
                                             const NameList& after, const NameList& before)
{
    // Feed from a list of our own, so that the listener may post to this pump or discard its
    // queue while it is fed; what it did not handle goes back to the front, oldest first.
    std::list<ZySD> feeding;
    feeding.swap(mEventQueue);
    const std::uint64_t discards = mDiscards;
    auto it = feeding.begin();
    try
    {
        while (it != feeding.end() && discards == mDiscards)
        {
            if (listener(*it))
                it = feeding.erase(it);
            else
                ++it;
        }
    }
    catch (...)
    {
        if (discards == mDiscards)
            mEventQueue.splice(mEventQueue.begin(), feeding);
        throw;
    }
    if (discards == mDiscards)
        mEventQueue.splice(mEventQueue.begin(), feeding);
    return ZyEventPump::listen_impl(name, listener, after, before);
}

ZyEventPumps::ZyEventPumps()
{
    mFactories["ZyEventStream"] = [](const std::string& name, bool tweak, const std::string&) -> ZyEventPump* {
        return new ZyEventStream(name, tweak);
    };
    mFactories["ZyEventMailDrop"] = [](const std::string& name, bool tweak, const std::string&) -> ZyEventPump* {
        return new ZyEventMailDrop(name, tweak);
    };
}

ZyEventPumps::~ZyEventPumps()
{
    // Deleting one of our pumps unregisters it, which changes mOurPumps: take one at a time.
    while (!mOurPumps.empty())
        delete *mOurPumps.begin();
    // The rest belong to other code and outlive us: leave them without listeners.
    for (auto& [name, pump] : mPumpMap)
        pump->reset();
    mPumpMap.clear();
    mFactories.clear();
}

ZyEventPump& ZyEventPumps::obtain(const std::string& name)
{
    auto found = mPumpMap.find(name);
    if (found != mPumpMap.end())
        return *found->second;
    return make(name, false, "");
}

ZyEventPump& ZyEventPumps::make(const std::string& name, bool tweak, const std::string& type)
{
    const std::string kind = type.empty() ? std::string("ZyEventStream") : type;
    auto factory = mFactories.find(kind);
    if (factory == mFactories.end())
        ZY_THROW(BadType(type));
    ZyEventPump* pump = factory->second(name, tweak, type);
    mOurPumps.insert(pump);
    return *pump;
}

bool ZyEventPumps::post(const std::string& name, const ZySD& event)
{
    auto found = mPumpMap.find(name);
    return found != mPumpMap.end() && found->second->post(event);
}

void ZyEventPumps::reset(bool log)
{
    if (log)
    {
        ZY_INFOS() << "Resetting " << mPumpMap.size() << " pumps" << ZY_ENDL;
    }
    for (auto& [name, pump] : mPumpMap)
    {
        if (log)
        {
            ZY_INFOS() << "Resetting pump " << name << ZY_ENDL;
        }
        pump->reset();
    }
}

namespace
{
// The number a registered name carries after `name`, when the rest is a plain decimal.
bool numberAfter(const std::string& key, std::size_t at, std::int32_t& out)
{
    const std::string rest = key.substr(at);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(rest.c_str(), &end, 10);
    if (end != rest.c_str() + rest.size() || errno == ERANGE || value > INT32_MAX || value < INT32_MIN)
        return false;
    out = std::int32_t(value);
    return true;
}
} // namespace

std::string ZyEventPumps::registerNew(const ZyEventPump& pump, const std::string& name, bool tweak)
{
    auto inserted = mPumpMap.emplace(name, const_cast<ZyEventPump*>(&pump));
    if (inserted.second)
        return name;
    if (!tweak)
        ZY_THROW(ZyEventPump::DupPumpName("Duplicate ZyEventPump name '" + name + "'"));

    std::set<std::int32_t> used;
    for (auto it = mPumpMap.upper_bound(name); it != mPumpMap.end(); ++it)
    {
        const std::string& key = it->first;
        if (key.compare(0, name.size(), name) != 0)
            break;
        const char next = key[name.size()];
        if (next > '9')
            break;
        if (next < '0')
            continue;
        std::int32_t number;
        if (numberAfter(key, name.size(), number))
            used.insert(number);
    }
    std::int32_t candidate = 1;
    while (used.count(candidate))
        ++candidate;
    return registerNew(pump, name + std::to_string(candidate), true);
}

void ZyEventPumps::unregister(const ZyEventPump& pump)
{
    auto found = mPumpMap.find(pump.getName());
    if (found != mPumpMap.end() && found->second == &pump)
        mPumpMap.erase(found);
    mOurPumps.erase(const_cast<ZyEventPump*>(&pump));
}

ZyReqID::ZyReqID(const ZySD& request) : mReqid(request["reqid"])
{
}

void ZyReqID::stamp(ZySD& response) const
{
    if (!(response.isUndefined() || response.isMap()))
    {
        ZY_INFOS("ZyReqID") << "stamp(" << mReqid << ") leaving non-map response unmodified: "
                            << response << ZY_ENDL;
        return;
    }
    ZySD& slot = response["reqid"];
    if (!slot.isUndefined() && !zysd_equals(slot, mReqid))
    {
        ZY_INFOS("ZyReqID") << "stamp(" << mReqid << ") preserving existing [\"reqid\"] value "
                            << slot << " in response: " << response << ZY_ENDL;
        return;
    }
    slot = mReqid;
}

bool sendReply(const ZySD& reply, const ZySD& request, const std::string& replyKey)
{
    if (!request.has(replyKey))
        return false;
    ZySD stamped(reply);
    ZyReqID(request).stamp(stamped);
    return ZyEventPumps::instance().obtain(request[replyKey].asString()).post(stamped);
}
