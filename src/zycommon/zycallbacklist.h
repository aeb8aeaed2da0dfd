// Idle callbacks: (function, data) pairs the application calls once per idle pass, and the
// helpers that run a callable on the next pass or on every pass until it says stop.
#pragma once

#include <functional>
#include <list>

class ZyCallbackList
{
public:
    typedef void (*callback_t)(void*);

    /// Appends the pair unless it is already there; a null function is ignored.
    void addFunction(callback_t func, void* data = nullptr);
    /// Removes the pair; false when it is not in the list.
    bool deleteFunction(callback_t func, void* data = nullptr);
    bool containsFunction(callback_t func, void* data = nullptr) const;
    /// Calls every entry in list order. An entry may add or remove entries (itself included)
    /// during its call: added ones are called in the same pass, removed ones are not called.
    void callFunctions();
    void deleteAllFunctions();
    bool isEmpty() const;

private:
    struct Entry
    {
        callback_t mFunc;
        void* mData;
        bool mRemoved; // removed during a pass: erased once no pass walks the list
    };
    std::list<Entry> mCallbackList;
    int mPassDepth = 0;
};

extern ZyCallbackList gIdleCallbacks;

/// Runs the callable once, on the next idle pass.
void doOnIdleOneTime(std::function<void()> callable);
/// Runs the callable on every idle pass until it returns true.
void doOnIdleRepeating(std::function<bool()> callable);
