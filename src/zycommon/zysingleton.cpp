// The common part of all singletons: the master list, the per-fiber stacks of singletons under
// construction, dependency capture and the ordered deletion of everything.
#include "zysingleton.h"

#include "zydependencies.h"
#include "zyerror.h"
#include "zyexception.h"

#include <boost/fiber/fss.hpp>

#include <algorithm>
#include <exception>

/// Every constructed singleton, and what each fiber is constructing right now.
class ZySingletonBase::MasterList : public ZySingleton<ZySingletonBase::MasterList>
{
    ZY_SINGLETON_EMPTY_CTOR(MasterList);

public:
    ~MasterList() override
    {
        mInitializing.reset(nullptr);
        mMaster.clear();
    }

    /// Holds the master list's mutex for its lifetime and gives access to the fiber's stack.
    class LockedInitializing
    {
    public:
        LockedInitializing() : mList(getInstance()), mLock(mList->mMutex)
        {
            mStack = mList->mInitializing.get();
            if (!mStack)
            {
                mStack = new list_t();
                mList->mInitializing.reset(mStack);
            }
        }
        LockedInitializing(const LockedInitializing&) = delete;
        LockedInitializing& operator=(const LockedInitializing&) = delete;

        list_t& get()
        {
            if (!mStack)
                ZY_THROW(ZyException("Trying to use LockedInitializing after cleanup_initializing()"));
            return *mStack;
        }
        /// Releases the fiber's stack when it became empty.
        void cleanup_initializing()
        {
            if (mStack && mStack->empty())
            {
                mList->mInitializing.reset(nullptr);
                mStack = nullptr;
            }
        }
        ~LockedInitializing() { cleanup_initializing(); }

    private:
        MasterList* mList;
        std::unique_lock<std::recursive_mutex> mLock;
        list_t* mStack;
    };

    std::recursive_mutex mMutex;
    list_t mMaster;
    boost::fibers::fiber_specific_ptr<list_t> mInitializing;
};

ZySingletonBase::ZySingletonBase(const char* mangledName, bool tracked)
{
    if (tracked)
        push_initializing(mangledName);
}

ZySingletonBase::~ZySingletonBase() = default;

std::string ZySingletonBase::demangle(const char* mangled)
{
    return ZyError::Log::demangle(mangled);
}

std::string ZySingletonBase::classname(const ZySingletonBase* singleton)
{
    return demangle(typeid(*singleton).name());
}

std::string ZySingletonBase::join(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += part;
    return text;
}

void ZySingletonBase::logdebugs(std::initializer_list<std::string> parts)
{
    ZY_DEBUGS("ZySingleton") << join(parts) << ZY_ENDL;
}

void ZySingletonBase::loginfos(std::initializer_list<std::string> parts)
{
    ZY_INFOS("ZySingleton") << join(parts) << ZY_ENDL;
}

void ZySingletonBase::logwarns(std::initializer_list<std::string> parts)
{
    ZY_WARNS("ZySingleton") << join(parts) << ZY_ENDL;
}

void ZySingletonBase::logerrs(std::initializer_list<std::string> parts)
{
    ZY_ERRS("ZySingleton") << join(parts) << ZY_ENDL;
}

std::string ZySingletonBase::stackNames(const list_t& stack)
{
    std::string names;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        names += " " + classname(*it);
    return names;
}

void ZySingletonBase::add_master()
{
    MasterList* list = MasterList::getInstance();
    std::lock_guard<std::recursive_mutex> lock(list->mMutex);
    list->mMaster.push_back(this);
}

void ZySingletonBase::remove_master()
{
    MasterList* list = MasterList::getInstance();
    std::lock_guard<std::recursive_mutex> lock(list->mMutex);
    list->mMaster.remove(this);
    // A later singleton may get this address: no dependency may still name it.
    for (ZySingletonBase* other : list->mMaster)
        other->mDepends.erase(this);
}

void ZySingletonBase::push_initializing(const char* mangledName)
{
    MasterList::LockedInitializing initializing;
    logdebugs({"Pushing ", demangle(mangledName), ";", stackNames(initializing.get())});
    initializing.get().push_back(this);
}

void ZySingletonBase::pop_initializing()
{
    MasterList::LockedInitializing initializing;
    list_t& stack = initializing.get();
    if (stack.empty())
    {
        logerrs({"Underflow in stack of currently-initializing ZySingletons at ", classname(this), "::getInstance()"});
        return;
    }
    ZySingletonBase* top = stack.back();
    if (top != this)
    {
        logerrs({"Push/pop mismatch in stack of currently-initializing ZySingletons: ", classname(this),
                 "::getInstance() trying to pop ", classname(top)});
    }
    stack.pop_back();
    const std::string names = stackNames(stack);
    initializing.cleanup_initializing();
    logdebugs({"Popping ", classname(top), ";", names});
}

std::size_t ZySingletonBase::get_initializing_size()
{
    MasterList* list = MasterList::getInstance();
    std::lock_guard<std::recursive_mutex> lock(list->mMutex);
    const list_t* stack = list->mInitializing.get();
    return stack ? stack->size() : 0;
}

void ZySingletonBase::reset_initializing(std::size_t size)
{
    MasterList::LockedInitializing initializing;
    list_t& stack = initializing.get();
    while (stack.size() > size)
        stack.pop_back();
}

void ZySingletonBase::capture_dependency()
{
    MasterList* list = MasterList::getInstance();
    std::lock_guard<std::recursive_mutex> lock(list->mMutex);
    // Without a stack, nothing is under construction on this fiber: ordinary code asked.
    list_t* stack = list->mInitializing.get();
    if (!stack || stack->empty())
        return;
    auto found = std::find(stack->begin(), stack->end(), this);
    if (found != stack->end())
    {
        std::string chain;
        for (auto it = found; it != stack->end(); ++it)
            chain += classname(*it) + " -> ";
        if (stack->back() == this)
            logdebugs({"ZySingleton circularity: ", chain, classname(this)});
        else
            logwarns({"ZySingleton circularity: ", chain, classname(this)});
        return;
    }
    ZySingletonBase* dependent = stack->back();
    if (dependent->mDepends.insert(this).second)
        logdebugs({classname(dependent), " depends on ", classname(this)});
}

void ZySingletonBase::cleanup_()
{
    logdebugs({"calling ", classname(this), "::cleanupSingleton()"});
    try
    {
        cleanupSingleton();
    }
    catch (...)
    {
        ZY_LOG_UNHANDLED_EXCEPTION(classname(this) + "::cleanupSingleton()");
    }
}

ZySingletonBase::vec_t ZySingletonBase::dep_sort()
{
    MasterList* list = MasterList::getInstance();
    vec_t order;
    {
        std::lock_guard<std::recursive_mutex> lock(list->mMutex);
        ZyDependencies<ZySingletonBase*> deps;
        for (ZySingletonBase* singleton : list->mMaster)
        {
            // Each singleton sorts before every singleton it depends on.
            deps.add(singleton, ZyDependenciesEmpty(), {},
                     std::vector<ZySingletonBase*>(singleton->mDepends.begin(), singleton->mDepends.end()));
        }
        order.reserve(list->mMaster.size() + 1);
        try
        {
            for (const auto& [singleton, empty] : deps.sort())
                order.push_back(singleton);
        }
        catch (const ZyDependenciesBase::Cycle& cycle)
        {
            // Dependencies recorded across separate constructions can meet in a cycle; the
            // shutdown must still delete everything, newest first.
            logwarns({"Singleton dependencies form a cycle, deleting in reverse order of construction: ",
                      cycle.what()});
            order.assign(list->mMaster.rbegin(), list->mMaster.rend());
        }
    }
    order.push_back(list);
    return order;
}

void ZySingletonBase::deleteAll()
{
    for (ZySingletonBase* singleton : dep_sort())
    {
        const std::string name = classname(singleton);
        try
        {
            if (!singleton->mDeleteSingleton)
            {
                logwarns({name, "::mDeleteSingleton not initialized!"});
                continue;
            }
            logdebugs({"calling ", name, "::deleteSingleton()"});
            singleton->mDeleteSingleton();
        }
        catch (const std::exception& error)
        {
            logwarns({"Exception in ", name, "::deleteSingleton(): ", error.what()});
        }
        catch (...)
        {
            logwarns({"Unknown exception in ", name, "::deleteSingleton()"});
        }
    }
}
