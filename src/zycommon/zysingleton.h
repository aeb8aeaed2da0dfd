// Singletons: one instance per class, made on first use on the main thread, reachable from
// everywhere and deleted together at shutdown in dependency order.
//   class ZyThing : public ZySingleton<ZyThing>
//   {
//       ZY_SINGLETON(ZyThing);              // declares the private constructor ZyThing()
//       void initSingleton() override;      // optional: runs after construction
//       void cleanupSingleton() override;   // optional: runs before deletion
//   };
//   ZyThing::getInstance()->...
//   ZySingletonBase::deleteAll();           // once, at the end of application cleanup
#pragma once

#include "zymainthreadtask.h"

#include <initializer_list>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

class ZySingletonBase
{
public:
    typedef std::vector<ZySingletonBase*> vec_t;

    /// Every registered singleton in deletion order (dependents first), the master list last.
    static vec_t dep_sort();
    /// Cleans up and deletes every singleton in `dep_sort` order.
    static void deleteAll();

    /// The demangled class name of a singleton, or of a type.
    static std::string classname(const ZySingletonBase* singleton);
    static std::string demangle(const char* mangled);

    class MasterList;

protected:
    typedef std::list<ZySingletonBase*> list_t;
    typedef std::unordered_set<ZySingletonBase*> set_t;

    enum EInitState
    {
        UNINITIALIZED = 0,
        QUEUED = 1,
        CONSTRUCTING = 2,
        INITIALIZING = 3,
        INITIALIZED = 4,
        DELETED = 5,
    };

    // The master list is made without registering or pushing itself.
    explicit ZySingletonBase(const char* mangledName, bool tracked);
    virtual ~ZySingletonBase();
    ZySingletonBase(const ZySingletonBase&) = delete;
    ZySingletonBase& operator=(const ZySingletonBase&) = delete;

    virtual void initSingleton() {}
    virtual void cleanupSingleton() {}

    void add_master();
    void remove_master();
    void push_initializing(const char* mangledName);
    void pop_initializing();
    static std::size_t get_initializing_size();
    static void reset_initializing(std::size_t size);
    /// Records that the singleton under construction on this fiber needs this one.
    void capture_dependency();
    /// Runs cleanupSingleton; an exception from it is reported and dropped.
    void cleanup_();

    static void logdebugs(std::initializer_list<std::string> parts);
    static void loginfos(std::initializer_list<std::string> parts);
    static void logwarns(std::initializer_list<std::string> parts);
    static void logerrs(std::initializer_list<std::string> parts);

    set_t mDepends;
    void (*mDeleteSingleton)() = nullptr;

private:
    static std::string join(std::initializer_list<std::string> parts);
    static std::string stackNames(const list_t& stack);
};

/// Every concrete singleton class names itself through this macro in its body.
#define ZY_SINGLETON_MARK_(DERIVED)                                                                  \
    friend class ZySingleton<DERIVED>;                                                               \
    void you_must_use_ZY_SINGLETON_macro() override {}

#define ZY_SINGLETON(DERIVED)                                                                        \
    ZY_SINGLETON_MARK_(DERIVED)                                                                      \
    DERIVED()

#define ZY_SINGLETON_EMPTY_CTOR(DERIVED)                                                             \
    ZY_SINGLETON_MARK_(DERIVED)                                                                      \
    DERIVED() {}

/// A param singleton declares its own (private) constructors after this macro.
#define ZY_PARAM_SINGLETON(DERIVED)                                                                  \
    friend class ZyParamSingleton<DERIVED>;                                                          \
    ZY_SINGLETON_MARK_(DERIVED)

template <typename DERIVED_TYPE> class ZyParamSingleton;

template <typename DERIVED_TYPE> class ZySingleton : public ZySingletonBase
{
    friend class ZyParamSingleton<DERIVED_TYPE>;
    static constexpr bool sIsMasterList = std::is_same_v<DERIVED_TYPE, ZySingletonBase::MasterList>;

    struct SingletonData
    {
        std::recursive_mutex mMutex;
        EInitState mInitState = UNINITIALIZED;
        DERIVED_TYPE* mInstance = nullptr;
    };
    static SingletonData& getData()
    {
        static SingletonData sData;
        return sData;
    }
    typedef std::unique_lock<std::recursive_mutex> LockStatic;

public:
    static DERIVED_TYPE* getInstance()
    {
        SingletonData& data = getData();
        LockStatic lock(data.mMutex);
        switch (data.mInitState)
        {
        case INITIALIZING:
        case INITIALIZED:
            // An instance still in initSingleton is handed out: a singleton may reach itself,
            // or be reached circularly, from its own initialisation.
            capture(data.mInstance);
            return data.mInstance;
        case CONSTRUCTING:
            logerrs({"Tried to access singleton ", className(), " from singleton constructor!"});
            return nullptr;
        case DELETED:
            logwarns({"Trying to access deleted singleton ", className(), " -- creating new instance"});
            [[fallthrough]];
        case UNINITIALIZED:
        case QUEUED:
            break;
        }
        if (on_main_thread())
        {
            constructSingleton(data);
            capture(data.mInstance);
            return data.mInstance;
        }
        // Only the main thread constructs; this thread waits for it without the class mutex.
        data.mInitState = QUEUED;
        lock.unlock();
        loginfos({className(), "::getInstance() dispatching to main thread"});
        DERIVED_TYPE* instance = ZyMainThreadTask::dispatch([] {
            loginfos({className(), "::getInstance() on main thread"});
            return getInstance();
        });
        capture(instance);
        loginfos({className(), "::getInstance() returning on requesting thread"});
        return instance;
    }

    /// True only once the instance finished its initialisation.
    static bool instanceExists()
    {
        SingletonData& data = getData();
        LockStatic lock(data.mMutex);
        return data.mInitState == INITIALIZED;
    }

    static bool wasDeleted()
    {
        SingletonData& data = getData();
        LockStatic lock(data.mMutex);
        return data.mInitState == DELETED;
    }

    /// Runs the instance's cleanup hook, then deletes it; nothing without an instance.
    static void deleteSingleton()
    {
        SingletonData& data = getData();
        LockStatic lock(data.mMutex);
        if (data.mInstance)
        {
            data.mInstance->cleanup_();
            delete data.mInstance; // the destructor clears the pointer
        }
    }

protected:
    ZySingleton() : ZySingletonBase(typeid(DERIVED_TYPE).name(), !sIsMasterList)
    {
        mDeleteSingleton = &ZySingleton::deleteSingleton;
        if constexpr (!sIsMasterList)
            add_master();
    }

    ~ZySingleton() override
    {
        SingletonData& data = getData();
        LockStatic lock(data.mMutex);
        data.mInstance = nullptr;
        data.mInitState = DELETED;
        if constexpr (!sIsMasterList)
            remove_master();
    }

private:
    /// Overridden, empty, by the ZY_SINGLETON macros: a class that skips them is abstract.
    virtual void you_must_use_ZY_SINGLETON_macro() = 0;

    static std::string className() { return demangle(typeid(DERIVED_TYPE).name()); }

    static void capture(DERIVED_TYPE* instance)
    {
        if constexpr (!sIsMasterList)
        {
            if (instance)
                instance->capture_dependency();
        }
    }

    /// Constructs and initialises the instance; main thread, class mutex held.
    template <typename... Args> static void constructSingleton(SingletonData& data, Args&&... args)
    {
        // The master list holds the stacks, so it neither reads nor changes them.
        std::size_t stackSize = 0;
        if constexpr (!sIsMasterList)
            stackSize = get_initializing_size();
        data.mInitState = CONSTRUCTING;
        try
        {
            data.mInstance = new DERIVED_TYPE(std::forward<Args>(args)...);
        }
        catch (const std::exception& error)
        {
            if constexpr (!sIsMasterList)
                reset_initializing(stackSize);
            logwarns({"Error constructing ", className(), ": ", error.what()});
            data.mInitState = DELETED;
            throw;
        }
        data.mInitState = INITIALIZING;
        DERIVED_TYPE* instance = data.mInstance;
        try
        {
            instance->initSingleton();
        }
        catch (const std::exception& error)
        {
            if constexpr (!sIsMasterList)
                instance->pop_initializing();
            logwarns({"Error in ", className(), "::initSingleton(): ", error.what()});
            deleteSingleton();
            throw;
        }
        data.mInitState = INITIALIZED;
        if constexpr (!sIsMasterList)
            instance->pop_initializing();
    }
};

/// A singleton that must be created explicitly, with constructor arguments, before any use.
template <typename DERIVED_TYPE> class ZyParamSingleton : public ZySingleton<DERIVED_TYPE>
{
    typedef ZySingleton<DERIVED_TYPE> super;
    typedef ZySingletonBase base;

public:
    template <typename... Args> static DERIVED_TYPE* initParamSingleton(Args&&... args)
    {
        auto& data = super::getData();
        typename super::LockStatic lock(data.mMutex);
        if (data.mInitState != base::UNINITIALIZED && data.mInitState != base::QUEUED)
        {
            base::logerrs({"Tried to initialize singleton ", super::className(), " twice!"});
            return nullptr;
        }
        if (on_main_thread())
        {
            base::logdebugs({super::className(), "::initParamSingleton()"});
            super::constructSingleton(data, std::forward<Args>(args)...);
            return data.mInstance;
        }
        data.mInitState = base::QUEUED;
        lock.unlock();
        base::loginfos({super::className(), "::initParamSingleton() dispatching to main thread"});
        DERIVED_TYPE* instance = ZyMainThreadTask::dispatch([&args...] {
            base::loginfos({super::className(), "::initParamSingleton() on main thread"});
            return initParamSingleton(std::forward<Args>(args)...);
        });
        base::loginfos({super::className(), "::initParamSingleton() returning on requesting thread"});
        return instance;
    }

    /// Never constructs: the instance must have been created by initParamSingleton.
    static DERIVED_TYPE* getInstance()
    {
        auto& data = super::getData();
        typename super::LockStatic lock(data.mMutex);
        switch (data.mInitState)
        {
        case base::INITIALIZING:
        case base::INITIALIZED:
            super::capture(data.mInstance);
            return data.mInstance;
        case base::UNINITIALIZED:
        case base::QUEUED:
            base::logerrs({"Uninitialized param singleton ", super::className()});
            break;
        case base::CONSTRUCTING:
            base::logerrs({"Tried to access param singleton ", super::className(), " from singleton constructor!"});
            break;
        case base::DELETED:
            base::logerrs({"Trying to access deleted param singleton ", super::className()});
            break;
        }
        return nullptr;
    }
};

/// A bare global instance whose creation and deletion the application orders itself.
template <typename T> class ZySimpleton
{
public:
    template <typename... Args> static T* createInstance(Args&&... args)
    {
        sInstance = new T(std::forward<Args>(args)...);
        return sInstance;
    }
    static T* getInstance() { return sInstance; }
    static bool instanceExists() { return sInstance != nullptr; }
    static void deleteSingleton()
    {
        delete sInstance;
        sInstance = nullptr;
    }

    static inline T* sInstance = nullptr;
};
