// The coroutine manager: starts the program's coroutines as fibers of the launching thread,
// names them distinctly, keeps their status texts for diagnostics, and hands exceptions that
// escape them back to the main coroutine.
//
//   ZyCoros::instance().launch("fetch", [] { ...; zycoro::suspend(); ... });
//   ZyCoros::instance().rethrow();            // once per frame, on the main coroutine
#pragma once

#include "zyerror.h"
#include "zyexception.h"
#include "zyinstancetracker.h"
#include "zysingleton.h"

#include <boost/fiber/fss.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <queue>
#include <string>

class ZyCoros : public ZySingleton<ZyCoros>
{
    ZY_SINGLETON(ZyCoros);
    ZY_LOG_CLASS(ZyCoros);
    ~ZyCoros() override;

public:
    typedef std::function<void()> callable_t;

    /// Stack size of coroutines until setStackSize is called.
    static constexpr std::int32_t DEFAULT_STACK_SIZE = 1024 * 1024;
    /// The smallest stack a coroutine gets: below it the fiber's own bookkeeping, a log line
    /// and an exception unwind no longer fit and the coroutine dies on its guard page.
    static constexpr std::int32_t MIN_STACK_SIZE = 64 * 1024;

    /// Base of the exceptions that unwind a coroutine because the application is ending.
    class Stop : public ZyContinueError
    {
    public:
        using ZyContinueError::ZyContinueError;
    };
    /// The application is quitting or in error.
    class Stopping : public Stop
    {
    public:
        using Stop::Stop;
    };
    /// The application is stopped.
    class Stopped : public Stop
    {
    public:
        using Stop::Stop;
    };
    /// The coroutine manager itself is gone.
    class Shutdown : public Stop
    {
    public:
        using Stop::Stop;
    };

    static ZyCoros& instance() { return *getInstance(); }

    /// Starts a coroutine at once, runs it until its first suspension and returns the
    /// distinct name it got (the given one, or the given one with a number appended).
    std::string launch(const std::string& prefix, const callable_t& callable);

    /// Stack size of coroutines launched from now on; sizes below MIN_STACK_SIZE are raised
    /// to it.
    void setStackSize(std::int32_t size);
    std::int32_t getStackSize() const { return mStackSize; }

    /// The current coroutine's name; empty on a thread's main coroutine.
    static std::string getName();
    static void setStatus(const std::string& status);
    static std::string getStatus();
    /// Whether the current coroutine's reply listeners consume the events they take.
    static void set_consuming(bool consuming);
    static bool get_consuming();
    /// True when the caller is a thread's main coroutine (or no manager exists).
    static bool on_main_coro();

    /// Throws Shutdown when the manager was deleted; in a launched coroutine also Stopped or
    /// Stopping when the application is no longer running.
    static void checkStop();

    /// Rethrows the oldest exception that escaped a coroutine, if any.
    void rethrow();

    /// Logs the live coroutines with their status texts and ages.
    void printActiveCoroutines(const std::string& when = std::string());

    /// Sets a status text for a scope and puts the previous one back.
    class TempStatus
    {
    public:
        explicit TempStatus(const std::string& status) : mOldStatus(getStatus()) { setStatus(status); }
        ~TempStatus() { setStatus(mOldStatus); }
        TempStatus(const TempStatus&) = delete;
        TempStatus& operator=(const TempStatus&) = delete;

    private:
        std::string mOldStatus;
    };

    /// Sets the consuming flag for a scope and puts the previous value back.
    class OverrideConsuming
    {
    public:
        explicit OverrideConsuming(bool consuming) : mPrevConsuming(get_consuming()) { set_consuming(consuming); }
        ~OverrideConsuming() { set_consuming(mPrevConsuming); }
        OverrideConsuming(const OverrideConsuming&) = delete;
        OverrideConsuming& operator=(const OverrideConsuming&) = delete;

    private:
        bool mPrevConsuming;
    };

    /// What the manager knows about one coroutine; registered under its distinct name (a
    /// thread's main coroutine under "main" and a number).
    class CoroData : public ZyInstanceTracker<CoroData, std::string>
    {
    public:
        /// A launched coroutine.
        explicit CoroData(const std::string& name);
        /// A thread's main coroutine, the n-th thread to need one.
        explicit CoroData(int n);

        std::string mName;
        bool mConsuming = false;
        std::string mStatus;
        double mCreationTime;
    };

protected:
    void cleanupSingleton() override;

private:
    struct ExceptionData
    {
        std::string name;
        std::exception_ptr exception;
    };

    static CoroData& get_CoroData();
    std::string generateDistinctName(const std::string& prefix) const;
    void toplevel(std::string name, callable_t callable);

    std::queue<ExceptionData> mExceptionQueue;
    std::int32_t mStackSize = DEFAULT_STACK_SIZE;
    // The data lives in the coroutine's top-level frame: nothing to clean up here.
    boost::fibers::fiber_specific_ptr<CoroData> mCurrent{[](CoroData*) {}};
};
