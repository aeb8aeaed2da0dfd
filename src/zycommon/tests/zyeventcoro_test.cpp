// Coroutine waits on pumps: synchronous and later replies, consuming, status changes, time
// limits, status texts, invented listener names, and reply values kept out of the log.
#include "zyeventcoro.h"

#include "zyapp.h"
#include "zycoros.h"
#include "zyerror.h"
#include "zyevents.h"
#include "zysdutil.h"

#include <boost/fiber/operations.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
class ZyEventCoroTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
        ZyApp::setStatus(ZyApp::APP_RUNNING);
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    static void letCoroutinesRun()
    {
        for (int i = 0; i < 5; ++i)
            boost::this_fiber::yield();
    }
    int countLines(const std::string& text) const
    {
        return static_cast<int>(std::count_if(mLines.begin(), mLines.end(),
                                               [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    static ZyEventPump& pump(const std::string& name) { return ZyEventPumps::instance().obtain(name); }

    std::vector<std::string> mLines;
};
} // namespace

TEST_F(ZyEventCoroTest, SynchronousReplyIsReturnedWithoutSuspending)
{
    ZySD posted;
    ZyTempBoundListener service = pump("service").listen("answer", [&](const ZySD& request) {
        posted = request;
        sendReply(zysd::map("answer", 42), request);
        return false;
    });
    const ZySD request = zysd::map("op", "ask", "reqid", 7);
    ZySD result;
    bool done = false;
    ZyCoros::instance().launch("asker", [&] {
        result = zycoro::postAndSuspend(request, "service", "replies", "reply");
        done = true;
    });
    // Finished before launch returned: the reply was there when the wait began.
    EXPECT_TRUE(done);
    EXPECT_EQ(result["answer"].asInteger(), 42);
    EXPECT_EQ(result["reqid"].asInteger(), 7);
    EXPECT_EQ(posted["reply"].asString(), "replies");
    EXPECT_FALSE(request.has("reply")) << "the caller's event is unchanged";
    EXPECT_FALSE(pump("replies").getListener("asker").connected());
    EXPECT_FALSE(pump("ZyApp").getListener("asker").connected());
}

TEST_F(ZyEventCoroTest, NameAtAPathInsideTheRequest)
{
    ZySD posted;
    ZyTempBoundListener service = pump("service").listen("answer", [&](const ZySD& request) {
        posted = request;
        pump("replies").post("ok");
        return false;
    });
    ZySD result;
    ZyCoros::instance().launch("asker", [&] {
        result = zycoro::postAndSuspend(zysd::map("op", "ask"), "service", "replies", zysd::array("where", 1));
    });
    EXPECT_EQ(result.asString(), "ok");
    EXPECT_EQ(posted["where"][1].asString(), "replies");
}

TEST_F(ZyEventCoroTest, FirstEventWinsAndConsumingDecidesWhetherLaterListenersSeeIt)
{
    for (bool consuming : {false, true})
    {
        SCOPED_TRACE(consuming);
        ZySD result;
        ZyCoros::instance().launch("waiter", [&] {
            ZyCoros::OverrideConsuming consume(consuming);
            result = zycoro::postAndSuspend(ZySD(), ZyEventPumpOrPumpName(), "replies");
        });
        std::vector<int> seenLater;
        ZyTempBoundListener later = pump("replies").listen("later", [&](const ZySD& event) {
            seenLater.push_back(event.asInteger());
            return false;
        });
        pump("replies").post(1);
        pump("replies").post(2);
        letCoroutinesRun();
        EXPECT_EQ(result.asInteger(), 1);
        EXPECT_EQ(seenLater, consuming ? std::vector<int>{2} : std::vector<int>({1, 2}));
        EXPECT_EQ(countLines("promise already satisfied in 'waiter'"), 1);
        mLines.clear();
    }
}

TEST_F(ZyEventCoroTest, StatusChangeWakesTheWaitWithStopping)
{
    struct Case
    {
        ZySD statusEvent;
        bool stops;
        const char* message;
    };
    const Case cases[] = {
        {zysd::map("status", "quitting"), true, "status quitting"},
        {zysd::map("status", "stopped"), true, "status stopped"},
        {zysd::map("status", "running"), false, ""},
        {zysd::map("other", 1), true, "status "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::string stopped;
        ZySD result;
        bool ended = false;
        ZyCoros::instance().launch("sleeper", [&] {
            try
            {
                result = zycoro::postAndSuspend(ZySD(), ZyEventPumpOrPumpName(), "replies");
            }
            catch (const ZyCoros::Stopping& stop)
            {
                stopped = stop.what();
            }
            ended = true;
        });
        pump("ZyApp").post(c.statusEvent);
        letCoroutinesRun();
        EXPECT_EQ(ended, c.stops);
        EXPECT_EQ(stopped, c.message);
        if (!c.stops)
        {
            pump("replies").post("late");
            letCoroutinesRun();
            EXPECT_TRUE(ended);
            EXPECT_EQ(result.asString(), "late");
        }
    }
}

TEST_F(ZyEventCoroTest, ReplyThatArrivedFirstWinsOverAStatusChange)
{
    ZySD result;
    ZyCoros::instance().launch("waiter", [&] { result = zycoro::postAndSuspend(ZySD(), ZyEventPumpOrPumpName(), "replies"); });
    pump("replies").post("reply");
    pump("ZyApp").post(zysd::map("status", "quitting"));
    letCoroutinesRun();
    EXPECT_EQ(result.asString(), "reply");
    EXPECT_EQ(countLines("waiter couldn't throw Stopping because promise already set"), 1);
}

TEST_F(ZyEventCoroTest, StoppingApplicationUnwindsBeforeAnythingIsPosted)
{
    int requests = 0;
    ZyTempBoundListener service = pump("service").listen("count", [&](const ZySD&) {
        ++requests;
        return false;
    });
    ZyApp::setStatus(ZyApp::APP_QUITTING);
    std::string stopped;
    ZyCoros::instance().launch("late", [&] {
        try
        {
            zycoro::postAndSuspend(ZySD(), "service", "replies", "reply");
        }
        catch (const ZyCoros::Stopping& stop)
        {
            stopped = stop.what();
        }
    });
    EXPECT_EQ(stopped, "viewer is stopping");
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(pump("replies").getListener("late").connected());
}

TEST_F(ZyEventCoroTest, TimeLimitsInWholeMilliseconds)
{
    struct Case
    {
        float seconds;
        long long millis;
    };
    const Case cases[] = {{2.5f, 2500}, {0.0004f, 0}, {1.0f, 1000}, {0.001f, 1}, {0.0f, 0}, {30.0f, 30000}};
    for (const Case& c : cases)
        EXPECT_EQ(zycoro::detail::timeoutMillis(c.seconds).count(), c.millis) << c.seconds;
}

TEST_F(ZyEventCoroTest, TimeOutYieldsTheTimeoutResultAndALateReplyGoesElsewhere)
{
    ZySD result;
    const ZySD timeoutResult = zysd::map("timeout", true);
    ZyCoros::instance().launch("impatient", [&] {
        result = zycoro::suspendUntilEventOnWithTimeout("replies", 0.0004f, timeoutResult);
    });
    letCoroutinesRun();
    EXPECT_EQ(result["timeout"].asBoolean(), true);
    EXPECT_EQ(countLines("coroutine impatient timed out after 0.0004 seconds, resuming with map of 1 entry (timeout)"), 1);

    int seenLater = 0;
    ZyTempBoundListener later = pump("replies").listen("later", [&](const ZySD&) {
        ++seenLater;
        return false;
    });
    EXPECT_FALSE(pump("replies").getListener("impatient").connected());
    pump("replies").post("late");
    EXPECT_EQ(seenLater, 1);
}

TEST_F(ZyEventCoroTest, SleepEndsAfterItsTime)
{
    bool woke = false;
    ZyCoros::instance().launch("napper", [&] {
        zycoro::suspendUntilTimeout(0.002f);
        woke = true;
    });
    EXPECT_FALSE(woke);
    // The main coroutine sleeps too, so the scheduler can wake the napper; bounded.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!woke && std::chrono::steady_clock::now() < limit)
        boost::this_fiber::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(woke);
}

TEST_F(ZyEventCoroTest, WaitingStatusIsShownAndRestored)
{
    std::string after;
    ZyCoros::instance().launch("poller", [&] {
        ZyCoros::setStatus("before");
        zycoro::postAndSuspendWithTimeout(ZySD(), ZyEventPumpOrPumpName(), "replies", ZySD(), 30.0f, ZySD());
        zycoro::postAndSuspend(ZySD(), ZyEventPumpOrPumpName(), "replies");
        after = ZyCoros::getStatus();
    });
    ZyCoros::instance().printActiveCoroutines("first");
    EXPECT_EQ(countLines("\npoller waiting for replies for 30s life: "), 1);
    pump("replies").post(1);
    letCoroutinesRun();
    ZyCoros::instance().printActiveCoroutines("second");
    EXPECT_EQ(countLines("\npoller waiting for replies life: "), 1);
    pump("replies").post(2);
    letCoroutinesRun();
    EXPECT_EQ(after, "before");
}

TEST_F(ZyEventCoroTest, SuspendYieldsOneTurnWithItsStatus)
{
    std::vector<std::string> order;
    ZyCoros::instance().launch("ticker", [&] {
        order.push_back("before");
        zycoro::suspend();
        order.push_back("after");
    });
    ZyCoros::instance().printActiveCoroutines("tick");
    EXPECT_EQ(countLines("\nticker waiting one tick life: "), 1);
    EXPECT_EQ(order, std::vector<std::string>{"before"});
    zycoro::suspend(); // the frame loop's turn
    EXPECT_EQ(order, (std::vector<std::string>{"before", "after"}));
}

TEST_F(ZyEventCoroTest, MainCoroutineInventsAFreshListenerNameEachCall)
{
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(zycoro::suspendUntilEventOnWithTimeout("replies", 0.0f, ZySD()).isUndefined());
    std::vector<std::string> names;
    for (const std::string& line : mLines)
    {
        const std::string marker = "listenerNameForCoro(): inventing coro name '";
        const auto at = line.find(marker);
        if (at != std::string::npos)
            names.push_back(line.substr(at + marker.size(), line.find('\'', at + marker.size()) - at - marker.size()));
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("coro", 0), 0u) << name;
}

TEST_F(ZyEventCoroTest, ReplyValuesNeverReachTheLog)
{
    const ZySD login = zysd::map("session_id", "s3cr3t-session", "secure_session_id", "t0ken", "agent_id", "a1");
    ZySD result;
    ZyCoros::instance().launch("login", [&] {
        result = zycoro::postAndSuspend(ZySD(), ZyEventPumpOrPumpName(), "replies");
        result = zycoro::postAndSuspendWithTimeout(ZySD(), ZyEventPumpOrPumpName(), "replies", ZySD(), 30.0f, ZySD());
    });
    pump("replies").post(login);
    letCoroutinesRun();
    pump("replies").post(login);
    letCoroutinesRun();
    EXPECT_EQ(result["session_id"].asString(), "s3cr3t-session");
    EXPECT_EQ(countLines("resuming with map of 3 entries (agent_id, secure_session_id, session_id)"), 2);
    EXPECT_EQ(countLines("s3cr3t"), 0);
    EXPECT_EQ(countLines("t0ken"), 0);

    struct Case
    {
        ZySD value;
        std::string text;
    };
    const Case cases[] = {
        {ZySD(), "undefined"},
        {ZySD("password"), "string of 8 bytes"},
        {zysd::array(1, 2, 3), "array of 3 entries"},
        {ZySD::emptyMap(), "map of 0 entries"},
        {ZySD(12345), ZySD::typeString(ZySD::TypeInteger)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zycoro::detail::describeForLog(c.value), c.text);
}

TEST_F(ZyEventCoroTest, MissingReplyPumpIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            zycoro::postAndSuspend(ZySD(), ZyEventPumpOrPumpName(), ZyEventPumpOrPumpName());
        },
        "ASSERT \\(replyPump required for postAndSuspend\\(\\)\\)");
}

TEST_F(ZyEventCoroTest, QuittingTheApplicationUnwindsWaitingCoroutines)
{
    std::string stopped;
    bool finished = false;
    ZyCoros::instance().launch("login", [&] {
        zycoro::postAndSuspendWithTimeout(ZySD(), ZyEventPumpOrPumpName(), "replies", ZySD(), 30.0f, ZySD());
        finished = true;
    });
    ZyCoros::instance().launch("sleeper", [&] {
        try
        {
            zycoro::suspendUntilTimeout(30.0f);
        }
        catch (const ZyCoros::Stopping& stop)
        {
            stopped = stop.what();
        }
    });
    ZyApp::setStatus(ZyApp::APP_QUITTING);
    letCoroutinesRun();
    EXPECT_EQ(stopped, "status quitting");
    EXPECT_FALSE(finished);
    EXPECT_EQ(countLines("coroutine login terminating because status quitting"), 1);
    EXPECT_FALSE(ZyCoros::CoroData::getInstance("login"));
    EXPECT_FALSE(ZyCoros::CoroData::getInstance("sleeper"));
}
