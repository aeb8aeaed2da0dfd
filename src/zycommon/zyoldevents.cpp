// Observable events: the simple dispatcher's entry list, listeners' attachment lists and the
// observable's hold on its dispatcher.
#include "zyoldevents.h"

#include <algorithm>

namespace ZyOldEvents
{
bool ZySimpleListener::handleAttach(ZyEventDispatcher* dispatcher)
{
    if (std::find(mAttachedDispatchers.begin(), mAttachedDispatchers.end(), dispatcher) == mAttachedDispatchers.end())
        mAttachedDispatchers.push_back(dispatcher);
    return true;
}

bool ZySimpleListener::handleDetach(ZyEventDispatcher* dispatcher)
{
    auto found = std::find(mAttachedDispatchers.begin(), mAttachedDispatchers.end(), dispatcher);
    if (found != mAttachedDispatchers.end())
        mAttachedDispatchers.erase(found);
    return true;
}

ZySimpleListener::~ZySimpleListener()
{
    while (!mAttachedDispatchers.empty())
    {
        ZyEventDispatcher* dispatcher = mAttachedDispatchers.front();
        dispatcher->removeListener(this); // comes back through handleDetach
        if (!mAttachedDispatchers.empty() && mAttachedDispatchers.front() == dispatcher)
            mAttachedDispatchers.erase(mAttachedDispatchers.begin());
    }
}

ZyEventDispatcher::ZyEventDispatcher() : mImpl(new ZySimpleDispatcher(this)) {}

ZyEventDispatcher::~ZyEventDispatcher()
{
    delete mImpl;
}

ZyObservable::ZyObservable() : mDispatcher(new ZyEventDispatcher()) {}

ZyObservable::~ZyObservable()
{
    if (mDispatcher)
        mDispatcher->disengage(this);
}

bool ZyObservable::setDispatcher(ZyPointer<ZyEventDispatcher> dispatcher)
{
    if (mDispatcher)
    {
        mDispatcher->disengage(this);
        mDispatcher = nullptr;
    }
    if (!dispatcher)
        return false;
    mDispatcher = dispatcher;
    return true;
}

void ZyObservable::fireEvent(ZyPointer<ZyEvent> event, const ZySD& filter)
{
    if (mDispatcher)
        (void)mDispatcher->fireEvent(event, filter);
}
} // namespace ZyOldEvents

ZySimpleDispatcher::~ZySimpleDispatcher()
{
    while (!mEntries.empty())
        removeListener(mEntries.front().listener);
}

void ZySimpleDispatcher::addListener(ZyOldEvents::ZyEventListener* listener, const ZySD& filter, const ZySD& userdata)
{
    if (!listener)
        return;
    // A listener added again moves to the end with its latest filter and data.
    removeListener(listener);
    mEntries.push_back(ZyOldEvents::ZyListenerEntry{listener, filter, userdata});
    listener->handleAttach(mOwner);
}

void ZySimpleDispatcher::removeListener(ZyOldEvents::ZyEventListener* listener)
{
    if (!listener)
        return;
    auto found = std::find_if(mEntries.begin(), mEntries.end(),
                              [listener](const ZyOldEvents::ZyListenerEntry& entry) { return entry.listener == listener; });
    if (found != mEntries.end())
        mEntries.erase(found);
    listener->handleDetach(mOwner);
}

bool ZySimpleDispatcher::fireEvent(ZyPointer<ZyOldEvents::ZyEvent> event, const ZySD& filter)
{
    const std::string filterText = filter.asString();
    // Listeners may add or remove listeners while the event goes round: those added now wait
    // for the next event, and one removed (perhaps destroyed) before its turn is not called.
    const std::vector<ZyOldEvents::ZyListenerEntry> entries(mEntries);
    for (const ZyOldEvents::ZyListenerEntry& entry : entries)
    {
        if (!filterText.empty() && entry.filter.asString() != filterText)
            continue;
        const bool stillThere =
            std::any_of(mEntries.begin(), mEntries.end(),
                        [&entry](const ZyOldEvents::ZyListenerEntry& live) { return live.listener == entry.listener; });
        if (stillThere)
            (void)entry.listener->handleEvent(event, entry.userData);
    }
    return true;
}
