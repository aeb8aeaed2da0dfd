// Idle callbacks and the one-time and repeating idle helpers.
#include "zycallbacklist.h"

#include <algorithm>
#include <memory>
#include <utility>

ZyCallbackList gIdleCallbacks;

void ZyCallbackList::addFunction(callback_t func, void* data)
{
    if (!func || containsFunction(func, data))
        return;
    mCallbackList.push_back(Entry{func, data, false});
}

bool ZyCallbackList::containsFunction(callback_t func, void* data) const
{
    return std::any_of(mCallbackList.begin(), mCallbackList.end(), [&](const Entry& entry) {
        return !entry.mRemoved && entry.mFunc == func && entry.mData == data;
    });
}

bool ZyCallbackList::deleteFunction(callback_t func, void* data)
{
    auto found = std::find_if(mCallbackList.begin(), mCallbackList.end(), [&](const Entry& entry) {
        return !entry.mRemoved && entry.mFunc == func && entry.mData == data;
    });
    if (found == mCallbackList.end())
        return false;
    if (mPassDepth > 0)
        found->mRemoved = true; // a pass may hold this entry or its neighbour: erase it later
    else
        mCallbackList.erase(found);
    return true;
}

void ZyCallbackList::deleteAllFunctions()
{
    if (mPassDepth > 0)
    {
        for (Entry& entry : mCallbackList)
            entry.mRemoved = true;
    }
    else
    {
        mCallbackList.clear();
    }
}

bool ZyCallbackList::isEmpty() const
{
    return !std::any_of(mCallbackList.begin(), mCallbackList.end(), [](const Entry& entry) { return !entry.mRemoved; });
}

void ZyCallbackList::callFunctions()
{
    ++mPassDepth;
    // Entries are only marked during the pass, so every iterator stays valid; the end is read
    // afresh after each call, so entries appended meanwhile are reached.
    for (auto it = mCallbackList.begin(); it != mCallbackList.end(); ++it)
    {
        if (!it->mRemoved)
            it->mFunc(it->mData);
    }
    if (--mPassDepth == 0)
        mCallbackList.remove_if([](const Entry& entry) { return entry.mRemoved; });
}

namespace
{
class OnIdleCallbackOneTime
{
public:
    explicit OnIdleCallbackOneTime(std::function<void()> callable) : mCallable(std::move(callable)) {}
    static void onIdle(void* data)
    {
        auto* self = static_cast<OnIdleCallbackOneTime*>(data);
        gIdleCallbacks.deleteFunction(onIdle, data);
        // Freed even when the callable throws (an empty one throws std::bad_function_call).
        std::unique_ptr<OnIdleCallbackOneTime> owned(self);
        owned->mCallable();
    }

private:
    std::function<void()> mCallable;
};

class OnIdleCallbackRepeating
{
public:
    explicit OnIdleCallbackRepeating(std::function<bool()> callable) : mCallable(std::move(callable)) {}
    static void onIdle(void* data)
    {
        auto* self = static_cast<OnIdleCallbackRepeating*>(data);
        if (self->mCallable())
        {
            gIdleCallbacks.deleteFunction(onIdle, data);
            delete self;
        }
    }

private:
    std::function<bool()> mCallable;
};
} // namespace

void doOnIdleOneTime(std::function<void()> callable)
{
    gIdleCallbacks.addFunction(&OnIdleCallbackOneTime::onIdle, new OnIdleCallbackOneTime(std::move(callable)));
}

void doOnIdleRepeating(std::function<bool()> callable)
{
    gIdleCallbacks.addFunction(&OnIdleCallbackRepeating::onIdle, new OnIdleCallbackRepeating(std::move(callable)));
}
