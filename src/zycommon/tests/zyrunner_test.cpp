// The frame-time runner and the difference of identifier lists.
#include "zycommonutils.h"
#include "zyframetimer.h"
#include "zyrunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct Recorder : ZyRunnable
{
    void run(ZyRunner* runner, std::int64_t handle) override
    {
        handles.push_back(handle);
        if (removeSelf)
            runner->removeRunnable(handle);
    }
    std::vector<std::int64_t> handles;
    bool removeSelf = false;
};

class RunnerTest : public testing::Test
{
protected:
    void SetUp() override { ZyFrameTimer::sTotalSeconds = 100.0; }
    void TearDown() override { ZyFrameTimer::sTotalSeconds = 0.0; }
};
} // namespace

TEST_F(RunnerTest, EntriesRunOnlyWhenStrictlyDue)
{
    ZyRunner runner;
    EXPECT_EQ(runner.run(), 0u) << "nothing scheduled";
    auto once = std::make_shared<Recorder>();
    auto every = std::make_shared<Recorder>();
    const auto onceHandle = runner.addRunnable(once, ZyRunner::RUN_IN, 1.0);
    const auto everyHandle = runner.addRunnable(every, ZyRunner::RUN_EVERY, 2.0);
    EXPECT_EQ(onceHandle, 1);
    EXPECT_EQ(everyHandle, 2);

    ZyFrameTimer::sTotalSeconds = 101.0; // exactly due: not yet
    EXPECT_EQ(runner.run(), 0u);
    ZyFrameTimer::sTotalSeconds = 101.5;
    EXPECT_EQ(runner.run(), 1u);
    EXPECT_EQ(once->handles, std::vector<std::int64_t>{1});

    // Long overdue: runs once and is rescheduled from now, not from the missed time.
    ZyFrameTimer::sTotalSeconds = 150.0;
    EXPECT_EQ(runner.run(), 1u);
    EXPECT_EQ(runner.run(), 0u);
    ZyFrameTimer::sTotalSeconds = 152.0;
    EXPECT_EQ(runner.run(), 0u);
    ZyFrameTimer::sTotalSeconds = 152.1;
    EXPECT_EQ(runner.run(), 1u);
    EXPECT_EQ(every->handles, (std::vector<std::int64_t>{2, 2}));
    EXPECT_TRUE(once->handles.size() == 1) << "a run-once entry is gone after it ran";

    EXPECT_EQ(runner.removeRunnable(everyHandle), every);
    EXPECT_EQ(runner.removeRunnable(everyHandle), nullptr);
    ZyFrameTimer::sTotalSeconds = 1000.0;
    EXPECT_EQ(runner.run(), 0u);
}

TEST_F(RunnerTest, RunnableRemovedDuringItsRunStaysAliveForTheCall)
{
    ZyRunner runner;
    std::weak_ptr<Recorder> watch;
    {
        auto self = std::make_shared<Recorder>();
        self->removeSelf = true;
        watch = self;
        runner.addRunnable(self, ZyRunner::RUN_EVERY, 0.0);
    }
    ZyFrameTimer::sTotalSeconds = 100.5;
    EXPECT_EQ(runner.run(), 1u); // the sanitizer would catch a use after free
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(runner.run(), 0u);
}

TEST(ComputeDifferenceTest, AddedAndRemovedSortedWithDuplicates)
{
    const ZyUUID a("00000000-0000-0000-0000-00000000000a");
    const ZyUUID b("00000000-0000-0000-0000-00000000000b");
    const ZyUUID c("00000000-0000-0000-0000-00000000000c");
    typedef std::vector<ZyUUID> Ids;
    struct Case
    {
        const char* name;
        Ids newList, current, added, removed;
    };
    const Case cases[] = {
        {"identical", {a, b}, {b, a}, {}, {}},
        {"empty current", {c, a, b}, {}, {a, b, c}, {}},
        {"empty new", {}, {b, a}, {}, {a, b}},
        {"both ways", {c, a}, {b, a}, {c}, {b}},
        {"duplicates count", {a, a, a, b}, {a, b, b}, {a, a}, {b}},
    };
    for (const Case& t : cases)
    {
        Ids added{c, c, c, c, c}, removed{c};
        ZyCommonUtils::computeDifference(t.newList, t.current, added, removed);
        EXPECT_EQ(added, t.added) << t.name;
        EXPECT_EQ(removed, t.removed) << t.name;
    }
}
