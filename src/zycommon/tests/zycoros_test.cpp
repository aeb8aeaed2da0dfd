// The coroutine manager: distinct names, launch order, exceptions handed to the main coroutine,
// stop checks, status texts, the stack-size floor and the shutdown turns.
#include "zycoros.h"

#include "zyapp.h"
#include "zyerror.h"

#include <boost/fiber/operations.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
class ZyCorosTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
        ZyApp::setStatus(ZyApp::APP_RUNNING);
    }
    void TearDown() override
    {
        // Let every coroutine still parked here end before the process does.
        mRelease = true;
        for (int i = 0; i < 10; ++i)
            boost::this_fiber::yield();
        ZyError::resetConfiguration();
    }

    /// A body that stays alive, yielding, until the test releases it.
    ZyCoros::callable_t parked()
    {
        return [this] {
            while (!mRelease)
                boost::this_fiber::yield();
        };
    }
    void releaseParked()
    {
        mRelease = true;
        for (int i = 0; i < 5; ++i)
            boost::this_fiber::yield();
        mRelease = false;
    }

    int countLines(const std::string& text) const
    {
        return static_cast<int>(std::count_if(mLines.begin(), mLines.end(),
                                               [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    std::vector<std::string> mLines;
    bool mRelease = false;
};

/// The decimal suffix that `name` adds to `prefix`, or -1.
int suffixOf(const std::string& name, const std::string& prefix)
{
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size())
        return -1;
    return std::stoi(name.substr(prefix.size()));
}
} // namespace

TEST_F(ZyCorosTest, NamesAreDistinctAmongLiveCoroutinesWithOneSharedCounter)
{
    ZyCoros& coros = ZyCoros::instance();
    EXPECT_EQ(coros.launch("fetch", parked()), "fetch");
    const std::string second = coros.launch("fetch", parked());
    const int first = suffixOf(second, "fetch");
    ASSERT_GE(first, 0) << second;
    EXPECT_EQ(coros.launch("fetch", parked()), "fetch" + std::to_string(first + 1));
    EXPECT_EQ(coros.launch("poll", parked()), "poll");
    // The counter is shared by all names.
    EXPECT_EQ(coros.launch("poll", parked()), "poll" + std::to_string(first + 2));
    releaseParked();
    // Names of ended coroutines are free again.
    EXPECT_EQ(coros.launch("fetch", [] {}), "fetch");
    EXPECT_FALSE(ZyCoros::CoroData::getInstance("fetch"));
}

TEST_F(ZyCorosTest, LaunchRunsTheBodyAtOnceAfterTheCoroutinesAlreadyReady)
{
    std::vector<std::string> order;
    ZyCoros& coros = ZyCoros::instance();
    coros.launch("a", [&] {
        order.push_back("a1");
        boost::this_fiber::yield();
        order.push_back("a2");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"a1"}));
    const std::string b = coros.launch("b", [&] { order.push_back("b1"); });
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "a2"}));
    // A body that never suspends has ended and left the registry.
    EXPECT_FALSE(ZyCoros::CoroData::getInstance(b));
    EXPECT_FALSE(ZyCoros::CoroData::getInstance("a"));
}

TEST_F(ZyCorosTest, UncaughtExceptionsAreRethrownOnTheMainCoroutineInCaptureOrder)
{
    ZyCoros& coros = ZyCoros::instance();
    coros.launch("first", [] { throw std::runtime_error("one"); });
    coros.launch("second", [] { throw std::logic_error("two"); });
    EXPECT_EQ(countLines("Capturing uncaught exception in coroutine first"), 1);
    EXPECT_EQ(countLines("Capturing uncaught exception in coroutine second"), 1);

    EXPECT_THROW(
        {
            try
            {
                coros.rethrow();
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "one");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(countLines("Rethrowing exception from coroutine first"), 1);
    EXPECT_THROW(coros.rethrow(), std::logic_error);
    EXPECT_EQ(countLines("Rethrowing exception from coroutine second"), 1);
    EXPECT_NO_THROW(coros.rethrow());
}

TEST_F(ZyCorosTest, StopAndContinueErrorsEndTheCoroutineWithoutQueuing)
{
    ZyCoros& coros = ZyCoros::instance();
    coros.launch("quitter", [] {
        ZyApp::setStatus(ZyApp::APP_QUITTING);
        ZyCoros::checkStop();
        ADD_FAILURE() << "checkStop returned while quitting";
    });
    EXPECT_EQ(countLines("coroutine quitter terminating because viewer is stopping"), 1);
    ZyApp::setStatus(ZyApp::APP_RUNNING);

    coros.launch("abandoner", [] { ZY_THROW(ZyContinueError("gave up")); });
    EXPECT_EQ(countLines("Unhandled exception caught in void ZyCoros::toplevel(std::string, callable_t): coroutine abandoner"), 1);
    EXPECT_EQ(countLines("gave up"), 1);
    EXPECT_NO_THROW(coros.rethrow());
    EXPECT_EQ(countLines("Capturing uncaught exception"), 0);
}

TEST_F(ZyCorosTest, CheckStopThrowsByStatusOnlyInLaunchedCoroutines)
{
    enum Outcome
    {
        NONE,
        STOPPING,
        STOPPED,
    };
    struct Case
    {
        ZyApp::e_app_status status;
        Outcome launched;
        const char* message;
    };
    const Case cases[] = {
        {ZyApp::APP_RUNNING, NONE, ""},
        {ZyApp::APP_QUITTING, STOPPING, "viewer is stopping"},
        {ZyApp::APP_ERROR, STOPPING, "viewer is stopping"},
        {ZyApp::APP_STOPPED, STOPPED, "viewer is stopped"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ZyApp::statusText(c.status));
        ZyApp::setStatus(c.status);
        EXPECT_NO_THROW(ZyCoros::checkStop()) << "the main coroutine never stops";
        Outcome seen = NONE;
        std::string message;
        ZyCoros::instance().launch("checker", [&] {
            try
            {
                ZyCoros::checkStop();
            }
            catch (const ZyCoros::Stopped& stop)
            {
                seen = STOPPED;
                message = stop.what();
            }
            catch (const ZyCoros::Stopping& stop)
            {
                seen = STOPPING;
                message = stop.what();
            }
        });
        EXPECT_EQ(seen, c.launched);
        EXPECT_EQ(message, c.message);
    }
    ZyApp::setStatus(ZyApp::APP_RUNNING);
}

TEST_F(ZyCorosTest, AfterDeletionCheckStopThrowsShutdownEvenOnTheMainCoroutine)
{
    ZyCoros::instance().setStatus("before");
    ZyCoros::deleteSingleton();
    ASSERT_TRUE(ZyCoros::wasDeleted());
    try
    {
        ZyCoros::checkStop();
        ADD_FAILURE() << "no Shutdown";
    }
    catch (const ZyCoros::Shutdown& shutdown)
    {
        EXPECT_STREQ(shutdown.what(), "ZyCoros was deleted");
    }
    // The accessors fall back to the thread's main data without reviving the manager.
    EXPECT_EQ(ZyCoros::getName(), "");
    EXPECT_EQ(ZyCoros::getStatus(), "before");
    EXPECT_TRUE(ZyCoros::wasDeleted());
}

TEST_F(ZyCorosTest, NameStatusAndMainCoroutine)
{
    EXPECT_EQ(ZyCoros::getName(), "");
    EXPECT_TRUE(ZyCoros::on_main_coro());
    EXPECT_FALSE(ZyCoros::get_consuming());
    ZyCoros::setStatus("main");
    bool onMain = true;
    std::string name, status;
    bool consumingInside = false;
    ZyCoros::instance().launch("worker", [&] {
        onMain = ZyCoros::on_main_coro();
        name = ZyCoros::getName();
        ZyCoros::setStatus("busy");
        {
            ZyCoros::OverrideConsuming consume(true);
            consumingInside = ZyCoros::get_consuming();
        }
        status = ZyCoros::getStatus();
    });
    EXPECT_FALSE(onMain);
    EXPECT_EQ(name, "worker");
    EXPECT_EQ(status, "busy");
    EXPECT_TRUE(consumingInside);
    // The coroutine's status never touched the main coroutine's.
    EXPECT_EQ(ZyCoros::getStatus(), "main");
}

TEST_F(ZyCorosTest, TempStatusIsRestoredAlsoWhenItsScopeThrows)
{
    ZyCoros::setStatus("idle");
    try
    {
        ZyCoros::TempStatus status("loading");
        EXPECT_EQ(ZyCoros::getStatus(), "loading");
        throw std::runtime_error("interrupted");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(ZyCoros::getStatus(), "idle");
}

TEST_F(ZyCorosTest, ConsumingFlagCannotBeSetOnTheMainCoroutine)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyCoros::set_consuming(true);
        },
        "ASSERT \\(! data.mName.empty\\(\\)\\)");
}

TEST_F(ZyCorosTest, EmptyLaunchNameIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyCoros::instance().launch("", [] {});
        },
        "ZyCoros::launch\\(\\): pass non-empty name string");
}

TEST_F(ZyCorosTest, PrintActiveCoroutinesListsKeysStatusesAndAges)
{
    ZyCoros& coros = ZyCoros::instance();
    ZyCoros::setStatus("main status");
    coros.printActiveCoroutines("now");
    EXPECT_EQ(countLines("Number of active coroutines now: 1"), 1);
    EXPECT_EQ(countLines("main0 main status life: "), 1);

    coros.launch("sleeper", [this] {
        ZyCoros::setStatus("dozing");
        while (!mRelease)
            boost::this_fiber::yield();
    });
    mLines.clear();
    coros.printActiveCoroutines("later");
    EXPECT_EQ(countLines("Number of active coroutines later: 2"), 1);
    const auto list = std::find_if(mLines.begin(), mLines.end(), [](const std::string& line) {
        return line.find("-------------- List of active coroutines ------------") != std::string::npos;
    });
    ASSERT_NE(list, mLines.end());
    // Ascending key order.
    EXPECT_LT(list->find("\nmain0 main status life: "), list->find("\nsleeper dozing life: "));
    EXPECT_NE(list->find("\nsleeper dozing life: "), std::string::npos);
    EXPECT_EQ(countLines(std::string(53, '-')), 1);
}

TEST_F(ZyCorosTest, StackSizeHasAFloor)
{
    struct Case
    {
        std::int32_t requested;
        std::int32_t stored;
        bool warned;
    };
    const Case cases[] = {
        {0, ZyCoros::MIN_STACK_SIZE, true},
        {-4096, ZyCoros::MIN_STACK_SIZE, true},
        {1, ZyCoros::MIN_STACK_SIZE, true},
        {ZyCoros::MIN_STACK_SIZE - 1, ZyCoros::MIN_STACK_SIZE, true},
        {ZyCoros::MIN_STACK_SIZE, ZyCoros::MIN_STACK_SIZE, false},
        {2 * 1024 * 1024, 2 * 1024 * 1024, false},
    };
    ZyCoros& coros = ZyCoros::instance();
    EXPECT_EQ(coros.getStackSize(), 1024 * 1024);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        mLines.clear();
        coros.setStackSize(c.requested);
        EXPECT_EQ(coros.getStackSize(), c.stored);
        EXPECT_EQ(countLines("Setting coroutine stack size to " + std::to_string(c.requested)), 1);
        EXPECT_EQ(countLines("is too small"), c.warned ? 1 : 0);
    }
    // A coroutine on the smallest stack still logs, throws and unwinds.
    coros.setStackSize(0);
    bool ran = false;
    coros.launch("small", [&] {
        volatile char scratch[16 * 1024];
        scratch[0] = 1;
        scratch[sizeof(scratch) - 1] = scratch[0];
        ZY_INFOS("Test") << "on a small stack" << ZY_ENDL;
        ran = true;
        throw std::runtime_error("small");
    });
    EXPECT_TRUE(ran);
    EXPECT_THROW(coros.rethrow(), std::runtime_error);
}

TEST_F(ZyCorosTest, ShutdownGivesWaitingCoroutinesTurnsToStop)
{
    int turns = 0;
    (void)ZyCoros::getName(); // the main coroutine's entry counts too
    ZyCoros::instance().launch("waiter", [&] {
        for (;;)
        {
            ZyCoros::checkStop();
            ++turns;
            boost::this_fiber::yield();
        }
    });
    ZyApp::setStatus(ZyApp::APP_QUITTING);
    ZyCoros::deleteSingleton();
    EXPECT_EQ(countLines("Number of active coroutines at entry to ~ZyCoros(): 2"), 1);
    EXPECT_EQ(countLines("coroutine waiter terminating because viewer is stopping"), 1);
    EXPECT_EQ(countLines("Number of active coroutines after pumping: 1"), 1);
    EXPECT_FALSE(ZyCoros::CoroData::getInstance("waiter"));
}
