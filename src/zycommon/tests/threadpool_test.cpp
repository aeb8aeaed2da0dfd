// Thread pools and the settings access they read their widths through: configured widths,
// thread names, running and closing, and the application's quit.
#include "commoncontrol.h"
#include "threadpool.h"
#include "zyerror.h"
#include "zyevents.h"
#include "zysd.h"
#include "zysdutil.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Captures the log with the pool's debug lines switched on.
class LogCapture : public ZyLogCapture
{
public:
    LogCapture()
    {
        ZyError::setTagLevel("ThreadPool", ZyError::LEVEL_DEBUG);
    }
};

// Stands in for the viewer's settings layer on "ZyViewerControl": answers "get" requests for the
// "Global" group from a map of settings, and everything else with an error.
class SettingsListener
{
public:
    explicit SettingsListener(const ZySD& settings) : mSettings(settings)
    {
        mBound = ZyEventPumps::instance().obtain("ZyViewerControl").listen(
            "settings",
            [this](const ZySD& request)
            {
                ZySD reply;
                const std::string key = request["key"].asString();
                if (request["group"].asString() != "Global" || !mSettings.has(key))
                    reply["error"] = "unknown setting " + key;
                else
                    reply = zysd::map("name", key, "type", "LLSD", "value", mSettings[key], "comment", "");
                if (request.has("reqid"))
                    reply["reqid"] = request["reqid"];
                ZyEventPumps::instance().obtain(request["reply"].asString()).post(reply);
                return false;
            });
    }

private:
    ZySD mSettings;
    ZyTempBoundListener mBound;
};
} // namespace

TEST(CommonControlTest, GetAnswersOrThrows)
{
    {
        SettingsListener settings(zysd::map("ThreadPoolSizes", zysd::map("General", 5)));
        const ZySD value = Zy::CommonControl::get("Global", "ThreadPoolSizes");
        EXPECT_EQ(value["General"].asInteger(), 5);
        const ZySD full = Zy::CommonControl::access(zysd::map("op", "get", "group", "Global", "key",
                                                              "ThreadPoolSizes", "reqid", 17));
        EXPECT_FALSE(full.has("reqid"));
        EXPECT_FALSE(full.has("error"));
        EXPECT_EQ(full["name"].asString(), "ThreadPoolSizes");
        try
        {
            (void)Zy::CommonControl::get("Global", "NoSuchSetting");
            ADD_FAILURE() << "no error";
        }
        catch (const Zy::CommonControl::ParamError& error)
        {
            EXPECT_STREQ(error.what(), "unknown setting NoSuchSetting");
        }
    }
    try
    {
        (void)Zy::CommonControl::get("Global", "ThreadPoolSizes");
        ADD_FAILURE() << "no error";
    }
    catch (const Zy::CommonControl::NoListener& error)
    {
        EXPECT_STREQ(error.what(), "No ZyViewerControl listener instantiated");
    }
    EXPECT_FALSE(ZyEventPumps::instance().post("reply", ZySD())) << "the temporary pump is gone";
}

TEST(ThreadPoolTest, WidthFromTheSetting)
{
    LogCapture log;
    struct Case
    {
        const char* what;
        ZySD sizes;
        std::size_t expect;
    };
    const Case cases[] = {
        {"integer entry", zysd::map("General", 5), 5},
        {"zero", zysd::map("General", 0), 0},
        {"real entry", zysd::map("General", 5.0), 3},
        {"text entry", zysd::map("General", "5"), 3},
        {"other pools only", zysd::map("ImageDecode", 1), 3},
        {"not a map", ZySD(5), 3},
        {"undefined", ZySD(), 3},
        {"negative entry", zysd::map("General", -2), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zy::ThreadPoolBase::widthFromSizes(c.sizes, "General", 3), c.expect) << c.what;
    EXPECT_EQ(log.count("ThreadPoolSizes entry -2 for ThreadPool 'General' is negative"), 1);
    EXPECT_EQ(log.count("ThreadPoolSizes = "), int(std::size(cases)));
}

TEST(ThreadPoolTest, ConfiguredWidthNamesTheThreads)
{
    struct Case
    {
        const char* what;
        ZySD sizes;
        std::vector<std::string> threads;
    };
    const Case cases[] = {
        {"integer",
         zysd::map("General", 5),
         {"ThreadPool:General:1/5", "ThreadPool:General:2/5", "ThreadPool:General:3/5", "ThreadPool:General:4/5",
          "ThreadPool:General:5/5"}},
        {"real", zysd::map("General", 5.0),
         {"ThreadPool:General:1/3", "ThreadPool:General:2/3", "ThreadPool:General:3/3"}},
    };
    for (const Case& c : cases)
    {
        SettingsListener settings(zysd::map("ThreadPoolSizes", c.sizes));
        Zy::ThreadPool pool("General", 3);
        pool.start();
        EXPECT_EQ(pool.getThreadNames(), c.threads) << c.what;
        pool.close();
    }
}

TEST(ThreadPoolTest, SettingServiceFailuresFallBackToTheDefault)
{
    LogCapture log;
    EXPECT_EQ(Zy::ThreadPoolBase::getConfiguredWidth("General", 3), 3u);
    EXPECT_EQ(log.count("Can't check 'ThreadPoolSizes': No ZyViewerControl listener instantiated"), 1);
    {
        SettingsListener settings(zysd::map("ThreadPoolSizes", ZySD()));
        EXPECT_EQ(Zy::ThreadPoolBase::getConfiguredWidth("General", 3), 3u);
        EXPECT_EQ(log.count("No 'ThreadPoolSizes' setting for ThreadPool 'General'"), 1);
    }
    {
        SettingsListener settings(ZySD::emptyMap());
        EXPECT_EQ(Zy::ThreadPoolBase::getConfiguredWidth("General", 3), 3u);
        EXPECT_EQ(log.count("Can't check 'ThreadPoolSizes': unknown setting ThreadPoolSizes"), 1);
    }
    {
        // Another request in flight holds the reply pump's name.
        SettingsListener settings(zysd::map("ThreadPoolSizes", zysd::map("General", 5)));
        ZyEventStream inFlight("reply");
        EXPECT_EQ(Zy::ThreadPoolBase::getConfiguredWidth("General", 3), 3u);
        EXPECT_EQ(log.count("Can't check 'ThreadPoolSizes': DupPumpName"), 1);
    }
}

TEST(ThreadPoolTest, PoolRunsEveryItemPostedBeforeCloseOnItsThreads)
{
    Zy::ThreadPool pool("Workers", 4);
    EXPECT_EQ(pool.getWidth(), 4u);
    pool.start();
    std::atomic<int> ran{0};
    std::mutex idsMutex;
    std::vector<std::thread::id> ids;
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(pool.getQueue().post(
            [&]
            {
                ++ran;
                std::lock_guard<std::mutex> lock(idsMutex);
                ids.push_back(std::this_thread::get_id());
            }));
    pool.close();
    pool.close();
    EXPECT_EQ(ran, 200);
    for (std::thread::id id : ids)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_FALSE(pool.getQueue().post([] {})) << "closed";
    EXPECT_EQ(Zy::WorkQueue::getInstance("Workers").get(), &pool.getQueue()) << "its queue is named like it";
    EXPECT_EQ(Zy::ThreadPoolBase::getInstance("Workers").get(), &pool);
}

TEST(ThreadPoolTest, WidthZeroStartsNoThreadsAndClosesOnce)
{
    // No pool thread here, so no log line of this test is dropped by a busy log.
    LogCapture log;
    Zy::ThreadPool pool("Idle", 0);
    pool.start();
    EXPECT_TRUE(pool.getThreadNames().empty());
    int ran = 0;
    ASSERT_TRUE(pool.getQueue().post([&] { ++ran; }));
    EXPECT_TRUE(pool.getQueue().runUntil(std::chrono::steady_clock::now() + std::chrono::hours(1)));
    EXPECT_EQ(ran, 1) << "run by whoever runs it";
    pool.close();
    pool.close();
    EXPECT_EQ(log.count("ThreadPool:Idle closing queue and joining threads"), 1);
    EXPECT_EQ(log.count("ThreadPool:Idle shutdown complete"), 1);
    ZyEventPumps::instance().obtain("ZyApp").post(zysd::map("status", "quitting"));
    EXPECT_EQ(log.count("ThreadPool:Idle saw quitting"), 1);
    EXPECT_EQ(log.count("ThreadPool:Idle closing queue and joining threads"), 1) << "already closed";
}

TEST(ThreadPoolTest, ApplicationQuitClosesPoolsWithAutomaticShutdown)
{
    Zy::ThreadPool automatic("Auto", 2);
    Zy::ThreadPool manual("Manual", 1, 1024, false);
    automatic.start();
    manual.start();
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(automatic.getQueue().post([&] { ++ran; }));
    ZyEventPump& app = ZyEventPumps::instance().obtain("ZyApp");
    EXPECT_FALSE(app.post(zysd::map("status", "running")));
    EXPECT_FALSE(automatic.getQueue().isClosed()) << "running leaves it alone";
    EXPECT_FALSE(app.post(zysd::map("status", "quitting"))) << "the listener never stops the event";
    EXPECT_TRUE(automatic.getQueue().isClosed());
    EXPECT_EQ(ran, 50) << "closed with its threads joined, after they ran what was queued";
    EXPECT_FALSE(manual.getQueue().isClosed()) << "no automatic shutdown";
    manual.close();
}
