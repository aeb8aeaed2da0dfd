// Event pumps: named channels on which any code posts ZySD events and listeners answer in a
// computed order, the registry that finds pumps by name, and the request/reply convention.
//
//   ZyEventPumps::instance().obtain("mainloop").listen("mine", [](const ZySD& e) { return false; });
//   ZyEventPumps::instance().obtain("mainloop").post(ZySD());
//
// A listener returns true when it handled the event, which ends the event's delivery. A named
// listener may ask to come after or before other listeners; attaching never changes the order
// of the listeners already attached.
#pragma once

#include "zydependencies.h"
#include "zyexception.h"
#include "zyhandle.h"
#include "zysd.h"
#include "zysingleton.h"

#include <boost/fiber/mutex.hpp>
#include <boost/signals2.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

/// Calls listeners in order until one returns true; a listener that throws ZyContinueError is
/// logged and skipped.
struct ZyStopWhenHandled
{
    typedef bool result_type;

    template <typename InputIterator> result_type operator()(InputIterator first, InputIterator last) const
    {
        for (; first != last; ++first)
        {
            try
            {
                if (*first)
                    return true;
            }
            catch (const ZyContinueError&)
            {
                logContinueError();
            }
        }
        return false;
    }

    static void logContinueError();
};

/// Where a listener sits in its pump's calling order. Listeners at equal positions share one
/// cell; renumbering rewrites every cell in ascending order, so the order between them holds.
struct ZyListenerPosition
{
    std::shared_ptr<float> mValue;
    bool operator<(const ZyListenerPosition& other) const { return *mValue < *other.mValue; }
};

typedef boost::signals2::signal<bool(const ZySD&), ZyStopWhenHandled, ZyListenerPosition>
    ZyStandardSignal;
typedef ZyStandardSignal::slot_type ZyEventListener;
typedef boost::signals2::connection ZyBoundListener;
typedef boost::signals2::scoped_connection ZyTempBoundListener;

class ZyEventPumps;

class ZyEventPump : public boost::signals2::trackable
{
public:
    typedef std::vector<std::string> NameList;
    static const std::string ANONYMOUS;

    class DupPumpName : public ZyException
    {
    public:
        explicit DupPumpName(const std::string& what) : ZyException("DupPumpName: " + what) {}
    };
    class ListenError : public ZyException
    {
    public:
        explicit ListenError(const std::string& what) : ZyException(what) {}
    };
    class DupListenerName : public ListenError
    {
    public:
        explicit DupListenerName(const std::string& what) : ListenError("DupListenerName: " + what) {}
    };
    class Cycle : public ListenError
    {
    public:
        explicit Cycle(const std::string& what) : ListenError("Cycle: " + what) {}
    };
    class OrderChange : public ListenError
    {
    public:
        explicit OrderChange(const std::string& what) : ListenError("OrderChange: " + what) {}
    };

    /// Registers the pump under `name`; with `tweak`, under a numbered variant when the name is
    /// taken, else throws DupPumpName.
    ZyEventPump(const std::string& name, bool tweak = false);
    virtual ~ZyEventPump();
    ZyEventPump(const ZyEventPump&) = delete;
    ZyEventPump& operator=(const ZyEventPump&) = delete;

    const std::string& getName() const { return mName; }

    /// Attaches a listener; throws DupListenerName, Cycle or OrderChange.
    ZyBoundListener listen(const std::string& name, const ZyEventListener& listener,
                           const NameList& after = NameList(), const NameList& before = NameList())
    {
        return listen_impl(name, listener, after, before);
    }

    /// The stored connection of a named listener, connected or not; empty when none.
    virtual ZyBoundListener getListener(const std::string& name);
    /// Disconnects a named listener; its ordering constraints stay.
    virtual void stopListening(const std::string& name);
    /// Delivers the event; true when a listener handled it.
    virtual bool post(const ZySD& event) = 0;
    virtual void enable(bool enabled = true) { mEnabled = enabled; }
    virtual bool enabled() const { return mEnabled; }
    /// A hook for pumps that hold events back.
    virtual void flush() {}
    /// Drops every listener; the pump stays usable.
    virtual void clear();
    /// Drops every listener and the signal: later listens are refused.
    virtual void reset();

    /// The prefix followed by a process-wide counter.
    static std::string inventName(const std::string& prefix = "");

protected:
    virtual ZyBoundListener listen_impl(const std::string& name, const ZyEventListener& listener,
                                        const NameList& after, const NameList& before);

    /// The current signal; null after reset. A post keeps its own reference.
    std::shared_ptr<ZyStandardSignal> signal() const { return mSignal; }

private:
    ZyListenerPosition cellFor(float value);
    /// Rewrites every position to 1, 2, 3... in ascending order, keeping the order.
    void renumberPositions(const std::string& skip);
    std::string typeName() const;

    ZyHandle<ZyEventPumps> mRegistry;
    std::string mName;
    boost::fibers::mutex mListenerLock;
    std::shared_ptr<ZyStandardSignal> mSignal;
    bool mEnabled = true;
    std::map<std::string, ZyBoundListener> mNamedConnections;
    ZyDependencies<std::string, float> mListenerOrder;
    std::map<float, ZyListenerPosition> mPositionCells;
    ZyListenerPosition mAnonymous;
};

/// A pump that hands each event to its listeners at once, in order.
class ZyEventStream : public ZyEventPump
{
public:
    ZyEventStream(const std::string& name, bool tweak = false) : ZyEventPump(name, tweak) {}
    bool post(const ZySD& event) override;
};

/// A pump that keeps the events nobody handled and feeds them to the next listener attached.
class ZyEventMailDrop : public ZyEventStream
{
public:
    ZyEventMailDrop(const std::string& name, bool tweak = false) : ZyEventStream(name, tweak) {}
    ~ZyEventMailDrop() override;

    bool post(const ZySD& event) override;
    /// Empties the queue of unhandled events.
    void discard()
    {
        mEventQueue.clear();
        ++mDiscards;
    }
    std::size_t queued() const { return mEventQueue.size(); }

protected:
    ZyBoundListener listen_impl(const std::string& name, const ZyEventListener& listener,
                                const NameList& after, const NameList& before) override;

private:
    std::list<ZySD> mEventQueue;
    std::uint64_t mDiscards = 0;
};

/// The registry of live pumps by name.
class ZyEventPumps : public ZySingleton<ZyEventPumps>, public ZyHandleProvider<ZyEventPumps>
{
    ZY_SINGLETON(ZyEventPumps);
    ~ZyEventPumps() override;

public:
    class BadType : public ZyException
    {
    public:
        explicit BadType(const std::string& what) : ZyException("BadType: " + what) {}
    };

    static ZyEventPumps& instance() { return *getInstance(); }

    /// The pump of that name, made as a ZyEventStream when there is none.
    ZyEventPump& obtain(const std::string& name);
    /// Makes a pump of the type ("ZyEventStream" when empty, or "ZyEventMailDrop") that the
    /// registry owns; throws BadType or DupPumpName.
    ZyEventPump& make(const std::string& name, bool tweak = false, const std::string& type = "");
    /// Posts on a registered pump; false, and nothing made, when there is none.
    bool post(const std::string& name, const ZySD& event);
    /// Resets every registered pump (their listeners go); pumps stay registered.
    void reset(bool log = false);

    /// Called by the pump constructor: the name the pump got.
    std::string registerNew(const ZyEventPump& pump, const std::string& name, bool tweak);
    /// Called by the pump destructor.
    void unregister(const ZyEventPump& pump);

    std::size_t size() const { return mPumpMap.size(); }

private:
    typedef std::function<ZyEventPump*(const std::string&, bool, const std::string&)> Factory;

    std::map<std::string, ZyEventPump*> mPumpMap;
    std::set<ZyEventPump*> mOurPumps;
    std::map<std::string, Factory> mFactories;
};

/// The "reqid" of a request, to be stamped on its reply.
class ZyReqID
{
public:
    explicit ZyReqID(const ZySD& request);
    void stamp(ZySD& response) const;
    ZySD makeResponse() const
    {
        ZySD response;
        stamp(response);
        return response;
    }
    const ZySD& getReqID() const { return mReqid; }

private:
    ZySD mReqid;
};

/// Posts the reply, stamped with the request's "reqid", on the pump the request names under
/// replyKey; false when it names none.
bool sendReply(const ZySD& reply, const ZySD& request, const std::string& replyKey = "reply");
