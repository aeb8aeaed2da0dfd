// Instance registries: lookups by key, collisions, and walks that survive deletions.
#include "zyinstancetracker.h"

#include "zyerror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
class Named : public ZyInstanceTracker<Named, std::string>
{
public:
    explicit Named(const std::string& name) : ZyInstanceTracker(name) {}
    using ZyInstanceTracker::setKey;
};

class Panel : public ZyInstanceTracker<Panel, int, KEY_COLLISION_REPLACE>
{
public:
    explicit Panel(int id) : ZyInstanceTracker(id) {}
    using ZyInstanceTracker::setKey;
};

// The tracker is not the first base, so its address differs from the object's.
struct Padding
{
    virtual ~Padding() = default;
    char mBytes[24] = {};
};

class Timer : public Padding, public ZyInstanceTracker<Timer>
{
public:
    explicit Timer(int id) : mId(id) {}
    int mId;
};

class FastTimer : public Timer
{
public:
    using Timer::Timer;
};

class Floater : public ZyInstanceTracker<Floater, std::string>
{
public:
    explicit Floater(const std::string& name) : ZyInstanceTracker(name) {}
};
class WebFloater : public ZyInstanceTrackerSubclass<WebFloater, Floater>
{
public:
    using ZyInstanceTrackerSubclass::ZyInstanceTrackerSubclass;
};
class ChatFloater : public ZyInstanceTrackerSubclass<ChatFloater, Floater>
{
public:
    using ZyInstanceTrackerSubclass::ZyInstanceTrackerSubclass;
};

std::vector<int> ids()
{
    std::vector<int> found;
    for (Timer& timer : Timer::instance_snapshot())
        found.push_back(timer.mId);
    std::sort(found.begin(), found.end());
    return found;
}
} // namespace

TEST(InstanceTrackerTest, KeyedLookup)
{
    {
        Named a("a"), b("b");
        EXPECT_EQ(Named::getInstance("a").get(), &a);
        EXPECT_EQ(Named::getInstance("b").get(), &b);
        EXPECT_FALSE(Named::getInstance("c"));
        EXPECT_EQ(Named::instanceCount(), 2u);

        a.setKey("a"); // its own key: no collision
        EXPECT_EQ(Named::getInstance("a").get(), &a);
        a.setKey("c");
        EXPECT_FALSE(Named::getInstance("a"));
        EXPECT_EQ(Named::getInstance("c").get(), &a);
        EXPECT_EQ(a.getKey(), "c");

        std::vector<std::string> keys;
        for (const auto& [key, instance] : Named::snapshot())
        {
            keys.push_back(key);
            EXPECT_EQ(instance->getKey(), key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"b", "c"}));
    }
    EXPECT_EQ(Named::instanceCount(), 0u);
}

TEST(InstanceTrackerTest, ReplacePolicyKeepsTheNewestFindable)
{
    auto first = std::make_unique<Panel>(1);
    auto second = std::make_unique<Panel>(1);
    EXPECT_EQ(Panel::getInstance(1).get(), second.get());
    first.reset(); // the replaced one leaves the replacement registered
    EXPECT_EQ(Panel::getInstance(1).get(), second.get());

    auto third = std::make_unique<Panel>(2);
    third->setKey(1);
    EXPECT_EQ(Panel::getInstance(1).get(), third.get());
    second->setKey(3); // its entry was taken over: it registers afresh, the key-1 entry stays
    EXPECT_EQ(Panel::getInstance(3).get(), second.get());
    EXPECT_EQ(Panel::getInstance(1).get(), third.get());
}

TEST(InstanceTrackerDeathTest, CollisionIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            Named one("dup");
            Named two("dup");
        },
        "Named instance with key dup already exists!");
}

TEST(InstanceTrackerTest, SnapshotSkipsInstancesDeletedDuringTheWalk)
{
    std::vector<Timer*> timers;
    for (int i = 0; i < 6; ++i)
        timers.push_back(new Timer(i));
    Timer::instance_snapshot snapshot;
    std::unique_ptr<Timer> late(new Timer(99)); // made after the snapshot: not seen
    std::vector<int> visited;
    for (Timer& timer : snapshot)
    {
        visited.push_back(timer.mId);
        // The first visit deletes every other timer of the snapshot; the walk must skip them.
        for (Timer*& other : timers)
        {
            if (other && other != &timer)
            {
                delete other;
                other = nullptr;
            }
        }
    }
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(ids(), (std::vector<int>{visited[0], 99}));

    Timer::instance_snapshot().deleteAll();
    late.release(); // deleteAll deleted it too
    EXPECT_EQ(Timer::instanceCount(), 0u);
}

TEST(InstanceTrackerTest, SubclassSnapshotsAndLookups)
{
    {
        Timer plain(1);
        FastTimer fast(2);
        std::vector<int> fastIds;
        for (FastTimer& timer : Timer::instance_snapshot_of<FastTimer>())
            fastIds.push_back(timer.mId);
        EXPECT_EQ(fastIds, std::vector<int>{2});
        EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
    }

    WebFloater web("web");
    ChatFloater chat("chat");
    EXPECT_EQ(WebFloater::getInstance("web").get(), &web);
    EXPECT_FALSE(WebFloater::getInstance("chat")) << "another subclass's instance is not a WebFloater";
    EXPECT_FALSE(WebFloater::getInstance("none"));
    EXPECT_EQ(Floater::getInstance("chat").get(), &chat);
}
