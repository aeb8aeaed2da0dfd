// The coroutine manager: fibers on guarded fixed-size stacks, their registry and the queue of
// exceptions that escaped them.
#include "zycoros.h"

#include "zyapp.h"
#include "zytimer.h"
#include "zyuserwarningmsg.h"

#include <boost/context/protected_fixedsize_stack.hpp>
#include <boost/fiber/fiber.hpp>
#include <boost/fiber/operations.hpp>

#include <atomic>
#include <memory>
#include <new>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
#if defined(__SANITIZE_ADDRESS__)
/// The lowest usable address of the stack allocated last on this thread: launch starts the
/// fiber at once, so its top-level frame reads its own stack's bounds here.
thread_local char* tLastStackLow = nullptr;

/// The sanitizer is not told of fiber switches, so a throw on a fiber stack cannot clear the
/// poison of the frames it unwinds, and code that later writes below the catching frame
/// through uninstrumented library calls meets that stale poison. Clears the dead part of
/// the stack below the caller.
__attribute__((noinline, no_sanitize_address)) void unpoisonBelowCaller(char* stackLow)
{
    char* here = static_cast<char*>(__builtin_frame_address(0));
    if (stackLow && stackLow < here)
        ASAN_UNPOISON_MEMORY_REGION(stackLow, static_cast<std::size_t>(here - stackLow));
}
#endif

/// Boost.Context's guarded stack. AddressSanitizer is not told of fiber switches, so frames
/// left by a switch or skipped by an unwind keep their poison in the shadow after the mapping
/// is gone; a new mapping at those addresses starts with its shadow cleared.
class CoroStack
{
public:
    explicit CoroStack(std::size_t size) : mStack(size) {}

    boost::context::stack_context allocate()
    {
        boost::context::stack_context sctx = mStack.allocate();
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(sctx.sp) - sctx.size, sctx.size);
        // Above the guard page.
        tLastStackLow = static_cast<char*>(sctx.sp) - sctx.size + boost::context::stack_traits::page_size();
#endif
        return sctx;
    }

    void deallocate(boost::context::stack_context& sctx) noexcept
    {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(sctx.sp) - sctx.size, sctx.size);
#endif
        mStack.deallocate(sctx);
    }

private:
    boost::context::protected_fixedsize_stack mStack;
};

std::atomic<int> which_thread{0};
} // namespace

ZyCoros::CoroData::CoroData(const std::string& name)
    : ZyInstanceTracker(name), mName(name), mCreationTime(ZyTimer::getTotalSeconds())
{
}

ZyCoros::CoroData::CoroData(int n)
    : ZyInstanceTracker("main" + std::to_string(n)), mCreationTime(ZyTimer::getTotalSeconds())
{
}

ZyCoros::ZyCoros() = default;

ZyCoros::~ZyCoros()
{
    // The fiber-specific pointer's destructor clears the running fiber's entry; queued
    // exceptions are dropped with the queue.
}

void ZyCoros::cleanupSingleton()
{
    printActiveCoroutines("at entry to ~ZyCoros()");
    // Give waiting coroutines a few turns to notice the shutdown and end. The count includes
    // this thread's own main entry, so it rarely reaches zero.
    for (int i = 0; i < 10 && CoroData::instanceCount() != 0; ++i)
        boost::this_fiber::yield();
    printActiveCoroutines("after pumping");
}

void ZyCoros::setStackSize(std::int32_t size)
{
    ZY_DEBUGS("ZyCoros") << "Setting coroutine stack size to " << size << ZY_ENDL;
    if (size < MIN_STACK_SIZE)
    {
        ZY_WARNS("ZyCoros") << "Coroutine stack size " << size << " is too small; using " << MIN_STACK_SIZE
                            << ZY_ENDL;
        size = MIN_STACK_SIZE;
    }
    mStackSize = size;
}

ZyCoros::CoroData& ZyCoros::get_CoroData()
{
    if (!wasDeleted())
    {
        if (CoroData* current = instance().mCurrent.get())
            return *current;
    }
    thread_local std::unique_ptr<CoroData> sMain;
    if (!sMain)
        sMain = std::make_unique<CoroData>(which_thread++);
    return *sMain;
}

std::string ZyCoros::getName()
{
    return get_CoroData().mName;
}

void ZyCoros::setStatus(const std::string& status)
{
    get_CoroData().mStatus = status;
}

std::string ZyCoros::getStatus()
{
    return get_CoroData().mStatus;
}

void ZyCoros::set_consuming(bool consuming)
{
    CoroData& data = get_CoroData();
    ZY_ASSERT(! data.mName.empty());
    data.mConsuming = consuming;
}

bool ZyCoros::get_consuming()
{
    return get_CoroData().mConsuming;
}

bool ZyCoros::on_main_coro()
{
    if (!instanceExists())
        return true;
    return getName().empty();
}

void ZyCoros::checkStop()
{
    if (wasDeleted())
        ZY_THROW(Shutdown("ZyCoros was deleted"));
    if (getName().empty())
        return;
    if (ZyApp::isStopped())
        ZY_THROW(Stopped("viewer is stopped"));
    if (!ZyApp::isRunning())
        ZY_THROW(Stopping("viewer is stopping"));
}

std::string ZyCoros::generateDistinctName(const std::string& prefix) const
{
    static int unique = 0;
    if (prefix.empty())
    {
        ZY_ERRS("ZyCoros") << "ZyCoros::launch(): pass non-empty name string" << ZY_ENDL;
    }
    std::string name(prefix);
    while (CoroData::getInstance(name))
        name = prefix + std::to_string(unique++);
    return name;
}

std::string ZyCoros::launch(const std::string& prefix, const callable_t& callable)
{
    std::string name = generateDistinctName(prefix);
    try
    {
        // dispatch: the new fiber runs at once, the launcher waits at the back of the queue.
        boost::fibers::fiber(boost::fibers::launch::dispatch, std::allocator_arg,
                             CoroStack(static_cast<std::size_t>(mStackSize)),
                             [this, name, callable]() { toplevel(name, callable); })
            .detach();
    }
    catch (const std::bad_alloc&)
    {
        ZyError::ZyUserWarningMsg::showOutOfMemory();
        printActiveCoroutines();
        ZY_ERRS("ZyCoros") << "Bad memory allocation in ZyCoros::launch(" << prefix << ")!" << ZY_ENDL;
    }
    return name;
}

void ZyCoros::toplevel(std::string name, callable_t callable)
{
#if defined(__SANITIZE_ADDRESS__)
    char* const stackLow = tLastStackLow;
    tLastStackLow = nullptr;
#define ZY_COROS_UNPOISON_UNWOUND() unpoisonBelowCaller(stackLow)
#else
#define ZY_COROS_UNPOISON_UNWOUND()
#endif
    CoroData corodata(name);
    mCurrent.reset(&corodata);
    try
    {
        callable();
    }
    catch (const Stop& exc)
    {
        ZY_COROS_UNPOISON_UNWOUND();
        ZY_INFOS("ZyCoros") << "coroutine " << name << " terminating because " << exc.what() << ZY_ENDL;
    }
    catch (const ZyContinueError&)
    {
        ZY_COROS_UNPOISON_UNWOUND();
        log_unhandled_exception_(__FILE__, __LINE__, "void ZyCoros::toplevel(std::string, callable_t)",
                                 "coroutine " + name);
    }
    catch (...)
    {
        ZY_COROS_UNPOISON_UNWOUND();
        ZY_WARNS("ZyCoros") << "Capturing uncaught exception in coroutine " << name << ZY_ENDL;
        // A coroutine that outlived the manager has nowhere to hand its exception.
        if (!wasDeleted() && getInstance() == this)
            mExceptionQueue.push(ExceptionData{name, std::current_exception()});
    }
    if (!wasDeleted() && getInstance() == this)
        mCurrent.reset(nullptr);
#undef ZY_COROS_UNPOISON_UNWOUND
}

void ZyCoros::rethrow()
{
    if (mExceptionQueue.empty())
        return;
    ExceptionData front = std::move(mExceptionQueue.front());
    mExceptionQueue.pop();
    ZY_WARNS("ZyCoros") << "Rethrowing exception from coroutine " << front.name << ZY_ENDL;
    std::rethrow_exception(front.exception);
}

void ZyCoros::printActiveCoroutines(const std::string& when)
{
    ZY_INFOS("ZyCoros") << "Number of active coroutines " << when << ": " << CoroData::instanceCount() << ZY_ENDL;
    if (CoroData::instanceCount() == 0)
        return;
    const double now = ZyTimer::getTotalSeconds();
    std::ostringstream list;
    list << "-------------- List of active coroutines ------------";
    for (const auto& [key, data] : CoroData::snapshot())
        list << '\n' << key << ' ' << data->mStatus << " life: " << (now - data->mCreationTime);
    ZY_INFOS("ZyCoros") << list.str() << ZY_ENDL;
    ZY_INFOS("ZyCoros") << std::string(53, '-') << ZY_ENDL;
}
