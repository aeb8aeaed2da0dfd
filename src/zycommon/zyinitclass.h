// Class-wide initialisers and destroyers that the application runs at fixed points: a class T
// derives from ZyInitClass<T> (and/or ZyDestroyClass<T>) and provides static initClass() (and/or
// destroyClass()); the application fires ZyInitClassList and ZyDestroyClassList.
#pragma once

#include "zysingleton.h"

#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

/// Named functions called together, in registration order.
class ZyCallbackRegistry
{
public:
    typedef std::function<void()> Callback;

    void registerCallback(const std::string& name, const Callback& callback) { mCallbacks.emplace_back(name, callback); }
    /// Logs and calls each function; an empty one throws std::bad_function_call.
    void fireCallbacks() const;

private:
    std::vector<std::pair<std::string, Callback>> mCallbacks;
};

class ZyInitClassList : public ZyCallbackRegistry, public ZySingleton<ZyInitClassList>
{
    ZY_SINGLETON_EMPTY_CTOR(ZyInitClassList);
};

class ZyDestroyClassList : public ZyCallbackRegistry, public ZySingleton<ZyDestroyClassList>
{
    ZY_SINGLETON_EMPTY_CTOR(ZyDestroyClassList);
};

template <typename T> class ZyInitClass
{
public:
    // Using sRegister makes the compiler instantiate it, so its initialisation registers T.
    ZyInitClass() { (void)sRegister; }
    static inline const bool sRegister = ZyInitClass::registerClass();

    /// Registers T::initClass the first time; repeats (other translation units) do nothing.
    static bool registerClass()
    {
        static bool sDone = false;
        if (!sDone)
        {
            sDone = true;
            ZyInitClassList::getInstance()->registerCallback(std::string(typeid(T).name()) + "::initClass",
                                                             &T::initClass);
        }
        return true;
    }
};

template <typename T> class ZyDestroyClass
{
public:
    ZyDestroyClass() { (void)sRegister; }
    static inline const bool sRegister = ZyDestroyClass::registerClass();

    /// Registers T::destroyClass the first time; repeats do nothing.
    static bool registerClass()
    {
        static bool sDone = false;
        if (!sDone)
        {
            sDone = true;
            ZyDestroyClassList::getInstance()->registerCallback(std::string(typeid(T).name()) + "::destroyClass",
                                                                &T::destroyClass);
        }
        return true;
    }
};
