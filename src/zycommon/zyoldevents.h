// Observable events: an older, object-centred mechanism beside the named pumps. An observable
// owns a dispatcher; listener objects attach to it with a filter and user data, and each event
// the observable fires reaches the listeners whose filter matches. A listener remembers its
// dispatchers, so destroying it detaches it everywhere.
#pragma once

#include "zypointer.h"
#include "zysd.h"
#include "zythreadsaferefcount.h"

#include <string>
#include <vector>

namespace ZyOldEvents
{
class ZyObservable;
class ZyEventDispatcher;
class ZyEventListener;

/// An event fired by an observable; derived events carry their payload in getValue.
class ZyEvent : public ZyThreadSafeRefCount
{
public:
    ZyEvent(ZyObservable* source, const std::string& desc = "") : mEventSource(source), mDescription(desc) {}

    virtual ZySD getValue() { return ZySD(); }
    virtual bool accept(ZyEventListener* listener) { return true; }
    virtual const std::string& desc() { return mDescription; }

    ZyObservable* getSource() const { return mEventSource; }

protected:
    ~ZyEvent() override = default;

    ZyObservable* mEventSource;
    std::string mDescription;
};

class ZyEventListener : public ZyThreadSafeRefCount
{
public:
    virtual bool handleEvent(ZyPointer<ZyEvent> event, const ZySD& userdata) = 0;
    /// Called when a dispatcher takes the listener on, and when it lets go of it.
    virtual bool handleAttach(ZyEventDispatcher* dispatcher) = 0;
    virtual bool handleDetach(ZyEventDispatcher* dispatcher) = 0;

    // Public: listeners are often plain members of their owners rather than counted objects.
    ~ZyEventListener() override = default;
};

/// A listener that keeps the list of its dispatchers and leaves them all when destroyed.
class ZySimpleListener : public ZyEventListener
{
public:
    bool handleAttach(ZyEventDispatcher* dispatcher) override;
    bool handleDetach(ZyEventDispatcher* dispatcher) override;

    const std::vector<ZyEventDispatcher*>& getDispatchers() const { return mAttachedDispatchers; }

    ~ZySimpleListener() override;

protected:

    std::vector<ZyEventDispatcher*> mAttachedDispatchers;
};

/// What a dispatcher keeps per listener.
struct ZyListenerEntry
{
    ZyEventListener* listener;
    ZySD filter;
    ZySD userData;
};

class ZyEventDispatcher : public ZyThreadSafeRefCount
{
public:
    /// The dispatcher's behaviour.
    class Impl
    {
    public:
        virtual ~Impl() = default;
        virtual bool engage(ZyObservable* observable) { return true; }
        virtual void disengage(ZyObservable* observable) {}
        virtual void addListener(ZyEventListener* listener, const ZySD& filter, const ZySD& userdata) = 0;
        virtual void removeListener(ZyEventListener* listener) = 0;
        virtual std::vector<ZyListenerEntry> getListeners() const = 0;
        virtual bool fireEvent(ZyPointer<ZyEvent> event, const ZySD& filter) = 0;
    };

    /// A dispatcher with the simple implementation.
    ZyEventDispatcher();

    bool engage(ZyObservable* observable) { return mImpl->engage(observable); }
    void disengage(ZyObservable* observable) { mImpl->disengage(observable); }
    void addListener(ZyEventListener* listener, const ZySD& filter, const ZySD& userdata)
    {
        mImpl->addListener(listener, filter, userdata);
    }
    void removeListener(ZyEventListener* listener) { mImpl->removeListener(listener); }
    std::vector<ZyListenerEntry> getListeners() const { return mImpl->getListeners(); }
    bool fireEvent(ZyPointer<ZyEvent> event, const ZySD& filter) { return mImpl->fireEvent(event, filter); }

protected:
    ~ZyEventDispatcher() override;

private:
    Impl* mImpl;
};

/// An object that fires events through its dispatcher.
class ZyObservable
{
public:
    ZyObservable();
    virtual ~ZyObservable();
    ZyObservable(const ZyObservable&) = delete;
    ZyObservable& operator=(const ZyObservable&) = delete;

    /// Lets go of the current dispatcher and takes the new one; false for a null one, which
    /// leaves the observable without a dispatcher.
    virtual bool setDispatcher(ZyPointer<ZyEventDispatcher> dispatcher);
    virtual ZyEventDispatcher* getDispatcher() { return mDispatcher.get(); }

    void fireEvent(ZyPointer<ZyEvent> event, const ZySD& filter);

private:
    ZyPointer<ZyEventDispatcher> mDispatcher;
};
} // namespace ZyOldEvents

/// The only dispatcher implementation: entries in the order added, each listener once.
class ZySimpleDispatcher : public ZyOldEvents::ZyEventDispatcher::Impl
{
public:
    explicit ZySimpleDispatcher(ZyOldEvents::ZyEventDispatcher* parent) : mOwner(parent) {}
    ~ZySimpleDispatcher() override;

    void addListener(ZyOldEvents::ZyEventListener* listener, const ZySD& filter, const ZySD& userdata) override;
    void removeListener(ZyOldEvents::ZyEventListener* listener) override;
    std::vector<ZyOldEvents::ZyListenerEntry> getListeners() const override { return mEntries; }
    bool fireEvent(ZyPointer<ZyOldEvents::ZyEvent> event, const ZySD& filter) override;

private:
    std::vector<ZyOldEvents::ZyListenerEntry> mEntries;
    ZyOldEvents::ZyEventDispatcher* mOwner;
};
