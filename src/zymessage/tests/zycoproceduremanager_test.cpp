// Tests of the coprocedure pools: sizing from settings and defaults, queue order and width,
// closing on application shutdown, procedures that throw, and the fatal misuses.
#include "zycoproceduremanager.h"

#include "zyapp.h"
#include "zycoros.h"
#include "zylogcapture.h"

#include <boost/fiber/operations.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{
class CoprocedureTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyApp::setStatus(ZyApp::APP_RUNNING);
    }
    void TearDown() override
    {
        // Leaving the running status closes every pool; their coroutines then end, as they
        // must before the thread's fiber scheduler can finish.
        ZyApp::setStatus(ZyApp::APP_QUITTING);
        letCoroutinesRun();
        ZyLogTest::TearDown();
    }

    static ZyCoprocedureManager& manager() { return *ZyCoprocedureManager::getInstance(); }

    // Lets the main thread's coroutines run for a while.
    static void letCoroutinesRun(int rounds = 20)
    {
        for (int i = 0; i < rounds; ++i)
            boost::this_fiber::yield();
    }

    // Settings the test pretends the application has, and what the pools declared.
    void installSettings()
    {
        manager().setPropertyMethods(
            [this](const std::string& name) { return mSettings.count(name) ? mSettings[name] : 0u; },
            [this](const std::string& name, std::uint32_t value, const std::string& comment) {
                mDeclared[name] = std::to_string(value) + ":" + comment;
                mSettings[name] = value;
            });
    }

    std::map<std::string, std::uint32_t> mSettings;
    std::map<std::string, std::string> mDeclared;
};
} // namespace

TEST_F(CoprocedureTest, PoolsAreSizedBySettingOrDefault)
{
    mSettings["PoolSizeAIS"] = 4;
    mSettings["PoolSizeExpCache"] = 0; // counts as missing
    installSettings();
    manager().initializePool("ExpCache");
    manager().initializePool("AssetStorage");
    mSettings["PoolSizeAssetStorage"] = 9; // read only when a pool is made

    struct Case
    {
        const char* pool;
        std::size_t width;
        bool declared;
    };
    const Case cases[] = {{"Upload", 1, true}, {"AIS", 4, false}, {"ExpCache", 5, true}, {"AssetStorage", 5, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pool);
        ASSERT_NE(manager().getPool(c.pool), nullptr);
        EXPECT_EQ(manager().getPool(c.pool)->getWidth(), c.width);
        const std::string key = std::string("PoolSize") + c.pool;
        EXPECT_EQ(mDeclared.count(key) > 0, c.declared);
        if (c.declared)
        {
            EXPECT_EQ(mDeclared[key], std::to_string(c.width) + ":Coroutine Pool size for " + c.pool);
            EXPECT_TRUE(logged("ZyCoprocedureManager: No setting for \"" + key +
                               "\" setting pool size to default of " + std::to_string(c.width)));
        }
        EXPECT_TRUE(logged("Created coprocedure pool named \"" + std::string(c.pool) + "\" with " +
                           std::to_string(c.width) + " items, queue max 1048576"));
    }
    EXPECT_FALSE(logged("No setting for \"PoolSizeAIS\""));
    EXPECT_EQ(manager().getPool("Nothing"), nullptr);
    EXPECT_EQ(manager().countPending("Nothing"), 0u);
}

TEST_F(CoprocedureTest, OneCoroutineRunsProceduresStrictlyInQueueOrderWithItsAdapter)
{
    mSettings["PoolSizeSerial1"] = 1;
    installSettings();
    manager().initializePool("Serial1");

    std::vector<std::string> events;
    std::vector<const ZyCoreHttpUtil::HttpCoroutineAdapter*> adapters;
    std::vector<ZyUUID> ids, seen;
    std::vector<std::size_t> pending;
    for (int n = 0; n < 3; ++n)
    {
        const std::string name = "proc" + std::to_string(n);
        ids.push_back(manager().enqueueCoprocedure(
            "Serial1", name,
            [&, name](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t& adapter, const ZyUUID& id) {
                pending.push_back(manager().countPending("Serial1"));
                events.push_back(name + " start");
                adapters.push_back(adapter.get());
                seen.push_back(id);
                boost::this_fiber::yield(); // a procedure that waits lets nobody else of its pool in
                events.push_back(name + " end");
            }));
    }
    EXPECT_EQ(manager().countPending("Serial1"), 3u);
    letCoroutinesRun();
    EXPECT_EQ(events, (std::vector<std::string>{"proc0 start", "proc0 end", "proc1 start", "proc1 end",
                                                "proc2 start", "proc2 end"}));
    EXPECT_EQ(pending, (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_EQ(manager().countPending("Serial1"), 0u);
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0], adapters[1]);
    EXPECT_EQ(adapters[1], adapters[2]);
    EXPECT_EQ(seen, ids);
    EXPECT_EQ(manager().getPool("Serial1")->countActive(), 0u);
}

TEST_F(CoprocedureTest, WidePoolRunsUpToItsWidthAtOnce)
{
    mSettings["PoolSizeWide"] = 2;
    installSettings();
    manager().initializePool("Wide");
    int running = 0, most = 0, finished = 0;
    for (int n = 0; n < 5; ++n)
        (void)manager().enqueueCoprocedure("Wide", "p", [&](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t&, const ZyUUID&) {
            most = std::max(most, ++running);
            for (int i = 0; i < 3; ++i)
                boost::this_fiber::yield();
            --running;
            ++finished;
        });
    letCoroutinesRun(60);
    EXPECT_EQ(finished, 5);
    EXPECT_EQ(most, 2);
}

TEST_F(CoprocedureTest, ShutdownRefusesNewWorkButRunsWhatWasQueued)
{
    installSettings();
    int ran = 0;
    auto proc = [&](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t&, const ZyUUID&) { ++ran; };
    EXPECT_FALSE(manager().enqueueCoprocedure("Upload", "before", proc).isNull());
    EXPECT_FALSE(manager().enqueueCoprocedure("Upload", "before2", proc).isNull());
    ZyApp::setStatus(ZyApp::APP_QUITTING);
    EXPECT_TRUE(logged("Pool Upload closing queue because status 'quitting'"));
    EXPECT_TRUE(manager().enqueueCoprocedure("Upload", "after", proc).isNull());
    EXPECT_TRUE(logged("Discarding coprocedure 'after' because shutdown"));
    letCoroutinesRun();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(manager().countPending("Upload"), 0u);
}

TEST_F(CoprocedureTest, AThrowingProcedureIsReportedAndTheNextOneRuns)
{
    installSettings();
    bool nextRan = false;
    (void)manager().enqueueCoprocedure("Upload", "thrower",
                                       [](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t&, const ZyUUID&) {
                                           throw std::runtime_error("upload refused");
                                       });
    const ZyUUID next = manager().enqueueCoprocedure(
        "Upload", "next", [&](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t&, const ZyUUID&) { nextRan = true; });
    letCoroutinesRun();
    EXPECT_TRUE(nextRan);
    EXPECT_TRUE(logged("upload refused"));
    EXPECT_TRUE(logged("Coprocedure('thrower', id="));
    EXPECT_TRUE(logged(") in pool 'Upload'"));
    EXPECT_EQ(manager().getPool("Upload")->countActive(), 0u);
    EXPECT_FALSE(next.isNull());

    // An empty procedure is the same kind of failure.
    (void)manager().enqueueCoprocedure("Upload", "empty", nullptr);
    letCoroutinesRun();
    EXPECT_TRUE(logged("Coprocedure('empty', id="));
    EXPECT_EQ(manager().getPool("Upload")->countActive(), 0u);
}

TEST_F(CoprocedureTest, InventoryPoolLogsItsQueueingAtDebug)
{
    installSettings();
    ZyError::setDefaultLevel(ZyError::LEVEL_INFO);
    (void)manager().enqueueCoprocedure("AIS", "fetch", [](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t&, const ZyUUID&) {});
    (void)manager().enqueueCoprocedure("Upload", "send", [](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t&, const ZyUUID&) {});
    EXPECT_FALSE(logged("Coprocedure(fetch) enqueuing"));
    EXPECT_TRUE(logged("Coprocedure(send) enqueuing with id="));
    EXPECT_TRUE(logged(" in pool \"Upload\" at 0"));
    ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
    (void)manager().enqueueCoprocedure("AIS", "fetch2", [](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t&, const ZyUUID&) {});
    EXPECT_TRUE(logged("Coprocedure(fetch2) enqueuing with id="));
    letCoroutinesRun();
}

TEST_F(CoprocedureTest, MisuseIsFatal)
{
    installSettings();
    struct Case
    {
        std::function<void()> misuse;
        const char* message;
    };
    const Case cases[] = {
        {[] { manager().initializePool("Upload"); }, "Pool is already present Upload"},
        {[] { manager().initializePool(""); }, "Poolname must not be empty"},
        {[] { (void)manager().enqueueCoprocedure("Nowhere", "x", nullptr); }, "Uninitialized pool Nowhere"},
    };
    for (const Case& c : cases)
    {
        EXPECT_DEATH(
            {
                ZyError::logToStderr();
                c.misuse();
            },
            c.message);
    }
}
