// A holder of a pointer that code may ask to use before it is set: actions queued with
// callWhenReady run once, in order, when a non-empty value is assigned.
//
//   ZyPounceable<Thing*> gThing;
//   gThing.callWhenReady([](Thing* t) { t->registerSomething(); });  // queued or run at once
//   gThing = new Thing;                                                // runs the queue
#pragma once

#include "zysingleton.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

/// The pending actions of every holder of one value type, keyed by the holder's address.
template <typename T> class ZyPounceableQueueSingleton : public ZySingleton<ZyPounceableQueueSingleton<T>>
{
    ZY_SINGLETON_EMPTY_CTOR(ZyPounceableQueueSingleton);

public:
    typedef std::function<void(T)> action_t;
    typedef std::vector<action_t> queue_t;

    void enqueue(const void* owner, const action_t& action) { mQueues[owner].push_back(action); }

    /// Hands out and forgets the actions queued for owner.
    queue_t take(const void* owner)
    {
        queue_t taken;
        auto found = mQueues.find(owner);
        if (found != mQueues.end())
        {
            taken = std::move(found->second);
            mQueues.erase(found);
        }
        return taken;
    }

    size_t pending(const void* owner) const
    {
        auto found = mQueues.find(owner);
        return found == mQueues.end() ? 0 : found->second.size();
    }

private:
    std::map<const void*, queue_t> mQueues;
};

template <typename T> class ZyPounceable
{
public:
    typedef ZyPounceableQueueSingleton<T> queue_singleton_t;
    typedef typename queue_singleton_t::action_t action_t;

    ZyPounceable() = default;
    explicit ZyPounceable(T empty) : mEmpty(empty), mHeld(empty) {}
    ZyPounceable(const ZyPounceable&) = delete;
    ZyPounceable& operator=(const ZyPounceable&) = delete;

    /// Stores value; a value other than the empty one runs every queued action with it once.
    ZyPounceable& operator=(T value)
    {
        mHeld = value;
        if (!(value == mEmpty))
        {
            // Taken out first: an action that asks again finds a value and runs at once.
            typename queue_singleton_t::queue_t actions = queue_singleton_t::getInstance()->take(this);
            for (const action_t& action : actions)
            {
                action(value);
            }
        }
        return *this;
    }

    operator T() const { return mHeld; }
    T get() const { return mHeld; }
    T operator->() const { return mHeld; }
    bool isEmpty() const { return mHeld == mEmpty; }

    /// Runs action now when a value is held, else queues it for the next assignment.
    void callWhenReady(const action_t& action)
    {
        if (!(mHeld == mEmpty))
        {
            action(mHeld);
        }
        else
        {
            queue_singleton_t::getInstance()->enqueue(this, action);
        }
    }

    size_t pendingActions() const { return queue_singleton_t::getInstance()->pending(this); }

private:
    T mEmpty{};
    T mHeld{};
};
