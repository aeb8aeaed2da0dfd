// Tests of the pounceable holder: actions queued before a value exists run once, in order,
// when a value is assigned; later ones run at once; holders keep their queues apart.
#include "zypounceable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Target
{
    std::string mName;
};
} // namespace

TEST(ZyPounceable, QueuedActionsRunOnceInOrderWithTheNewValue)
{
    ZyPounceable<Target*> holder(nullptr);
    Target target{"first"};
    std::vector<std::string> ran;
    holder.callWhenReady([&](Target* t) { ran.push_back("a:" + t->mName); });
    holder.callWhenReady([&](Target* t) { ran.push_back("b:" + t->mName); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(holder.pendingActions(), 2u);

    holder = nullptr; // the empty value runs nothing
    EXPECT_TRUE(ran.empty());

    holder = &target;
    EXPECT_EQ(ran, (std::vector<std::string>{"a:first", "b:first"}));
    EXPECT_EQ(holder.pendingActions(), 0u);

    Target second{"second"};
    holder = nullptr;
    holder = &second; // the queue was emptied: nothing runs again
    EXPECT_EQ(ran.size(), 2u);

    holder.callWhenReady([&](Target* t) { ran.push_back("c:" + t->mName); });
    EXPECT_EQ(ran.back(), "c:second"); // a value is held: runs at once
    EXPECT_EQ(holder.pendingActions(), 0u);
}

TEST(ZyPounceable, HoldersOfOneTypeKeepSeparateQueues)
{
    ZyPounceable<Target*> one(nullptr);
    ZyPounceable<Target*> two(nullptr);
    int oneRan = 0;
    int twoRan = 0;
    one.callWhenReady([&](Target*) { ++oneRan; });
    two.callWhenReady([&](Target*) { ++twoRan; });
    Target target;
    one = &target;
    EXPECT_EQ(oneRan, 1);
    EXPECT_EQ(twoRan, 0);
    EXPECT_EQ(two.pendingActions(), 1u);
    two = &target;
    EXPECT_EQ(twoRan, 1);
}

TEST(ZyPounceable, AnActionAskedForWhileTheQueueRunsRunsAtOnce)
{
    ZyPounceable<Target*> holder(nullptr);
    std::vector<int> order;
    holder.callWhenReady(
        [&](Target*)
        {
            order.push_back(1);
            holder.callWhenReady([&](Target*) { order.push_back(3); });
        });
    holder.callWhenReady([&](Target*) { order.push_back(2); });
    Target target;
    holder = &target;
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(holder.pendingActions(), 0u);
}
