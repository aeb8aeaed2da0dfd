// Idle callbacks and timed functions: who runs on which pass, and when they end.
#include "zycallbacklist.h"
#include "zytimedfunction.h"

#include "zytimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gCalls;
ZyCallbackList* gList = nullptr;

void record(void* data) { gCalls.push_back(static_cast<const char*>(data)); }
void addsLate(void* data)
{
    gCalls.push_back("adder");
    gList->addFunction(record, const_cast<char*>("late"));
}
void removesItself(void* data)
{
    gCalls.push_back("self");
    gList->deleteFunction(removesItself, data);
}
void removesNext(void* data)
{
    gCalls.push_back("remover");
    gList->deleteFunction(record, data); // the entry right after this one
}
} // namespace

TEST(CallbackListTest, PassesAndChangesDuringThem)
{
    char a[] = "a", b[] = "b";
    struct Case
    {
        const char* name;
        std::function<void(ZyCallbackList&)> fill;
        std::vector<std::string> firstPass;
        std::vector<std::string> secondPass;
    };
    const Case cases[] = {
        {"duplicate pair kept once",
         [&](ZyCallbackList& l) {
             l.addFunction(record, a);
             l.addFunction(record, a);
             l.addFunction(record, b);
             l.addFunction(nullptr, a);
         },
         {"a", "b"},
         {"a", "b"}},
        {"added during a pass runs in it",
         [&](ZyCallbackList& l) { l.addFunction(addsLate, nullptr); },
         {"adder", "late"},
         {"adder", "late"}},
        {"entry removing itself",
         [&](ZyCallbackList& l) {
             l.addFunction(removesItself, nullptr);
             l.addFunction(record, a);
         },
         {"self", "a"},
         {"a"}},
        {"entry removing its successor",
         [&](ZyCallbackList& l) {
             l.addFunction(removesNext, b);
             l.addFunction(record, b);
             l.addFunction(record, a);
         },
         {"remover", "a"},
         {"remover", "a"}},
    };
    for (const Case& c : cases)
    {
        ZyCallbackList list;
        gList = &list;
        c.fill(list);
        gCalls.clear();
        list.callFunctions();
        EXPECT_EQ(gCalls, c.firstPass) << c.name;
        gCalls.clear();
        list.callFunctions();
        EXPECT_EQ(gCalls, c.secondPass) << c.name;
    }
}

TEST(CallbackListTest, DeleteReportsWhetherThePairWasThere)
{
    char a[] = "a", b[] = "b";
    ZyCallbackList list;
    list.addFunction(record, a);
    EXPECT_FALSE(list.deleteFunction(record, b));
    EXPECT_TRUE(list.deleteFunction(record, a));
    EXPECT_FALSE(list.deleteFunction(record, a));
    EXPECT_TRUE(list.isEmpty());
}

TEST(IdleCallbackTest, OneTimeAndRepeating)
{
    int once = 0, repeats = 0;
    doOnIdleOneTime([&] { ++once; });
    doOnIdleRepeating([&] { return ++repeats == 4; }); // false three times, then true
    for (int pass = 0; pass < 6; ++pass)
        gIdleCallbacks.callFunctions();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 4);
    EXPECT_TRUE(gIdleCallbacks.isEmpty()) << "both removed themselves";

    // A one-time callback queued from inside a pass runs in that pass (it is appended).
    int nested = 0;
    doOnIdleOneTime([&] { doOnIdleOneTime([&] { ++nested; }); });
    gIdleCallbacks.callFunctions();
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(gIdleCallbacks.isEmpty());
}

TEST(IdleCallbackTest, EmptyCallableThrowsAfterItsEntryIsGone)
{
    doOnIdleOneTime(std::function<void()>());
    EXPECT_THROW(gIdleCallbacks.callFunctions(), std::bad_function_call);
    EXPECT_TRUE(gIdleCallbacks.isEmpty());
}

namespace
{
std::uint64_t gNowMicros = 1'000'000;
std::uint64_t testMicros() { return gNowMicros; }
const ZyClockSource kTestClock{testMicros, testMicros};

class TimedFunctionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gNowMicros = ZyTimer::getTotalTime(); // the clock goes on from where it was
        set_clock_source(&kTestClock);
    }
    void TearDown() override
    {
        ZyEventTimer::instance_snapshot().deleteAll();
        set_clock_source(nullptr);
    }
    static void advance(double seconds) { gNowMicros += std::uint64_t(seconds * 1e6); }
};
} // namespace

TEST_F(TimedFunctionTest, AfterIntervalRunsOnceWhenTheDelayHasPassed)
{
    int zero = 0, later = 0;
    doAfterInterval([&] { ++zero; }, 0.f);
    doAfterInterval([&] { ++later; }, 2.f);
    advance(0.001);
    ZyEventTimer::updateClass();
    EXPECT_EQ(zero, 1) << "0 seconds: the next pass";
    EXPECT_EQ(later, 0);
    advance(1.0);
    ZyEventTimer::updateClass();
    EXPECT_EQ(later, 0);
    advance(1.5);
    ZyEventTimer::updateClass();
    ZyEventTimer::updateClass();
    EXPECT_EQ(later, 1);
    EXPECT_EQ(zero, 1);
    EXPECT_EQ(ZyEventTimer::instanceCount(), 0u) << "fired timers are deleted";
}

TEST_F(TimedFunctionTest, PeriodicallyRunsUntilTrue)
{
    int runs = 0;
    doPeriodically([&] { return ++runs == 3; }, 1.f);
    for (int step = 0; step < 10; ++step)
    {
        advance(0.6);
        ZyEventTimer::updateClass();
    }
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(ZyEventTimer::instanceCount(), 0u);
}
