// Event filters: what passes, what the source sees, and detaching on destruction.
#include "zyeventfilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Passes string events that start with its prefix; reports handled what its listeners handled.
class PrefixFilter : public ZyEventFilter
{
public:
    PrefixFilter(ZyEventPump& source, const std::string& prefix, const std::string& name = "prefix",
                 bool tweak = false)
        : ZyEventFilter(source, name, tweak), mPrefix(prefix)
    {
    }
    bool post(const ZySD& event) override
    {
        ++mSeen;
        if (event.asString().rfind(mPrefix, 0) != 0)
            return false;
        return ZyEventStream::post(event);
    }
    std::string mPrefix;
    int mSeen = 0;
};
} // namespace

TEST(ZyEventFilterTest, FiltersAndAnswersForItsListeners)
{
    ZyEventStream source("filter-src");
    std::vector<std::string> got, after;
    PrefixFilter filter(source, "ok");
    filter.listen("l", [&](const ZySD& e) {
        got.push_back(e.asString());
        return e.asString() == "ok-handled";
    });
    source.listen("later", [&](const ZySD& e) {
        after.push_back(e.asString());
        return false;
    }, {"prefix"});

    const struct
    {
        const char* event;
        bool handled;
    } cases[] = {{"ok-1", false}, {"no", false}, {"ok-handled", true}};
    for (const auto& c : cases)
        EXPECT_EQ(source.post(ZySD(c.event)), c.handled) << c.event;
    EXPECT_EQ(got, (std::vector<std::string>{"ok-1", "ok-handled"}));
    EXPECT_EQ(after, (std::vector<std::string>{"ok-1", "no"})) << "a handled event stops at the filter";
    EXPECT_EQ(filter.mSeen, 3);
}

TEST(ZyEventFilterTest, EarlierListenerHidesEvents)
{
    ZyEventStream source("filter-src2");
    // Unconstrained names run in descending order: "zzz" comes before the filter "late".
    bool handle = true;
    source.listen("zzz", [&](const ZySD&) { return handle; });
    PrefixFilter filter(source, "", "late", false);
    EXPECT_TRUE(source.post(ZySD("x")));
    EXPECT_EQ(filter.mSeen, 0);
    handle = false;
    EXPECT_FALSE(source.post(ZySD("x")));
    EXPECT_EQ(filter.mSeen, 1);
}

TEST(ZyEventFilterTest, DestroyedFilterDetachesAndFreesItsName)
{
    ZyEventStream source("filter-src3");
    int seen = 0;
    {
        PrefixFilter filter(source, "");
        filter.listen("count", [&](const ZySD&) {
            ++seen;
            return false;
        });
        source.post(ZySD("a"));
        EXPECT_EQ(seen, 1);
        EXPECT_TRUE(source.getListener("prefix").connected());
    }
    source.post(ZySD("b"));
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(source.getListener("prefix").connected());
    PrefixFilter again(source, ""); // the name is free on the source and in the registry
    EXPECT_EQ(again.getName(), "prefix");
}

TEST(ZyEventFilterTest, NameClashes)
{
    ZyEventStream source("filter-src4");
    ZyEventStream taken("taken");
    EXPECT_THROW(PrefixFilter(source, "", "taken", false), ZyEventPump::DupPumpName);
    PrefixFilter tweaked(source, "", "taken", true);
    EXPECT_EQ(tweaked.getName(), "taken1");
    EXPECT_TRUE(source.getListener("taken1").connected());

    source.listen("busy", [](const ZySD&) { return false; });
    EXPECT_THROW(PrefixFilter(source, "", "busy", false), ZyEventPump::DupListenerName);
    EXPECT_EQ(ZyEventPumps::instance().post("busy", ZySD()), false);
    ZyEventStream busy("busy"); // the failed filter's registration was undone
}
