// Event pumps: registry, naming, listener order and its errors, mail drops, requests and replies.
#include "zyevents.h"

#include "zyerror.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
typedef std::vector<std::string> Calls;

// A listener that records its name and answers `handled`.
ZyEventListener recorder(Calls& calls, const std::string& name, bool handled = false)
{
    return [&calls, name, handled](const ZySD&) {
        calls.push_back(name);
        return handled;
    };
}

using EventsTest = ZyLogTest;
} // namespace

TEST_F(EventsTest, RegistryObtainsMakesAndPosts)
{
    ZyEventPumps& pumps = ZyEventPumps::instance();
    const std::size_t before = pumps.size();
    ZyEventPump& first = pumps.obtain("reg-a");
    EXPECT_EQ(&pumps.obtain("reg-a"), &first);
    EXPECT_EQ(first.getName(), "reg-a");
    EXPECT_NE(dynamic_cast<ZyEventStream*>(&first), nullptr);
    EXPECT_EQ(pumps.size(), before + 1);

    ZyEventPump& drop = pumps.make("reg-p", false, "ZyEventMailDrop");
    EXPECT_NE(dynamic_cast<ZyEventMailDrop*>(&drop), nullptr);
    EXPECT_EQ(drop.getName(), "reg-p");

    try
    {
        pumps.make("reg-q", false, "NoSuchPump");
        FAIL() << "no BadType";
    }
    catch (const ZyEventPumps::BadType& e)
    {
        EXPECT_STREQ(e.what(), "BadType: NoSuchPump");
    }
    EXPECT_FALSE(pumps.post("reg-nobody", ZySD("x")));
    EXPECT_EQ(pumps.size(), before + 2) << "neither BadType nor post made a pump";
}

TEST_F(EventsTest, DuplicateNamesAndTweaks)
{
    const struct
    {
        std::vector<std::string> registered;
        std::string asked;
        std::string expected;
    } cases[] = {
        {{"x"}, "x", "x1"},
        {{"x", "x1", "x3"}, "x", "x2"},
        {{"x", "x2"}, "x", "x1"},
        {{"x", "x01"}, "x", "x2"},
        {{"p1"}, "p1", "p11"},
        {{"x", "x1a", "x-1", "xa"}, "x", "x1"},
        {{"x", "x99999999999"}, "x", "x1"},
        {{}, "free", "free"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::unique_ptr<ZyEventStream>> pumps;
        for (const std::string& name : c.registered)
            pumps.push_back(std::make_unique<ZyEventStream>(name));
        ZyEventStream tweaked(c.asked, true);
        EXPECT_EQ(tweaked.getName(), c.expected) << c.asked;
    }

    ZyEventStream x("x");
    try
    {
        ZyEventStream again("x");
        FAIL() << "no DupPumpName";
    }
    catch (const ZyEventPump::DupPumpName& e)
    {
        EXPECT_STREQ(e.what(), "DupPumpName: Duplicate ZyEventPump name 'x'");
    }
    EXPECT_EQ(ZyEventPumps::instance().post("x", ZySD()), false);
}

TEST_F(EventsTest, DestroyedPumpFreesItsName)
{
    {
        ZyEventStream pump("gone");
    }
    ZyEventStream again("gone");
    EXPECT_EQ(again.getName(), "gone");
}

TEST_F(EventsTest, InventedNamesDiffer)
{
    const std::string a = ZyEventPump::inventName("p");
    const std::string b = ZyEventPump::inventName("p");
    ASSERT_NE(a, b);
    EXPECT_EQ(std::stoll(b.substr(1)), std::stoll(a.substr(1)) + 1);
}

TEST_F(EventsTest, ListenerOrder)
{
    const struct
    {
        const char* title;
        std::vector<std::tuple<std::string, ZyEventPump::NameList, ZyEventPump::NameList>> listeners;
        Calls expected;
    } cases[] = {
        {"unconstrained: later names first", {{"a", {}, {}}, {"b", {}, {}}}, {"b", "a"}},
        {"after", {{"a", {}, {}}, {"b", {}, {}}, {"c", {"a"}, {}}}, {"b", "a", "c"}},
        {"before", {{"z", {}, {}}, {"y", {}, {"z"}}}, {"y", "z"}},
        {"anonymous at the first position", {{"a", {}, {}}, {"", {}, {}}, {"b", {}, {}}}, {"b", "a", ""}},
    };
    for (const auto& c : cases)
    {
        ZyEventStream pump("order");
        Calls calls;
        std::vector<ZyBoundListener> kept;
        for (const auto& [name, after, before] : c.listeners)
            kept.push_back(pump.listen(name, recorder(calls, name), after, before));
        EXPECT_FALSE(pump.post(ZySD()));
        EXPECT_EQ(calls, c.expected) << c.title;
    }
}

TEST_F(EventsTest, HandledStopsDelivery)
{
    ZyEventStream pump("stop");
    Calls calls;
    pump.listen("a", recorder(calls, "a"));
    pump.listen("b", recorder(calls, "b", true));
    pump.listen("c", recorder(calls, "c"), {"a"});
    EXPECT_TRUE(pump.post(ZySD()));
    EXPECT_EQ(calls, Calls({"b"}));
}

TEST_F(EventsTest, ContinueErrorSkipsOneListener)
{
    ZyEventStream pump("cont");
    Calls calls;
    pump.listen("a", recorder(calls, "a"));
    pump.listen("b", [](const ZySD&) -> bool { throw ZyContinueError("skip me"); });
    EXPECT_FALSE(pump.post(ZySD()));
    EXPECT_EQ(calls, Calls({"a"}));
    EXPECT_TRUE(logged("skip me")) << "the skipped listener's error is logged";
    EXPECT_TRUE(logged("ZyEventPump")) << "with its context";

    pump.listen("c", [](const ZySD&) -> bool { throw std::runtime_error("out"); }, {}, {"b"});
    EXPECT_THROW(pump.post(ZySD()), std::runtime_error);
}

TEST_F(EventsTest, OrderChangeIsRefused)
{
    ZyEventStream pump("oc");
    Calls calls;
    pump.listen("b", recorder(calls, "b")); // 1.0
    pump.listen("c", recorder(calls, "c")); // 0.5
    try
    {
        pump.listen("a", recorder(calls, "a"), {"b"}, {"c"});
        FAIL() << "no OrderChange";
    }
    catch (const ZyEventPump::OrderChange& e)
    {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("OrderChange: New listener 'a' on ", 0), 0u) << what;
        EXPECT_NE(what.find(" 'oc' would move previous listener 'c'\nwas: c, b\nnow: b, a, c"),
                  std::string::npos)
            << what;
    }
    pump.post(ZySD());
    EXPECT_EQ(calls, Calls({"c", "b"})) << "'a' stays unattached";
    EXPECT_FALSE(pump.getListener("a").connected());
    // No constraint of 'a' remains: attaching it plainly works.
    pump.listen("a", recorder(calls, "a"));
}

TEST_F(EventsTest, CycleIsRefused)
{
    ZyEventStream pump("cy");
    Calls calls;
    pump.listen("a", recorder(calls, "a"), {}, {"b"});
    try
    {
        pump.listen("b", recorder(calls, "b"), {}, {"a"});
        FAIL() << "no Cycle";
    }
    catch (const ZyEventPump::Cycle& e)
    {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("Cycle: New listener 'b' on ", 0), 0u) << what;
        EXPECT_NE(what.find(" 'cy' would cause cycle: ZyDependencies cycle: The graph must be a DAG.\n"),
                  std::string::npos)
            << what;
    }
    EXPECT_TRUE(pump.getListener("a").connected());
    EXPECT_FALSE(pump.getListener("b").connected());
    pump.listen("b", recorder(calls, "b"));
    pump.post(ZySD());
    EXPECT_EQ(calls, Calls({"a", "b"})) << "'a' before ['b'] still applies; 'b' has no node left";
}

TEST_F(EventsTest, DuplicateListenerName)
{
    ZyEventStream pump("dup");
    Calls calls;
    ZyBoundListener a = pump.listen("a", recorder(calls, "a"));
    EXPECT_THROW(pump.listen("a", recorder(calls, "a")), ZyEventPump::DupListenerName);
    try
    {
        pump.listen("a", recorder(calls, "a"));
    }
    catch (const ZyEventPump::DupListenerName& e)
    {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("DupListenerName: Attempt to register duplicate listener name 'a' on ", 0), 0u);
        EXPECT_NE(what.find("ZyEventStream 'dup'"), std::string::npos) << what;
    }
    pump.stopListening("a");
    EXPECT_FALSE(a.connected());
    ZyBoundListener again = pump.listen("a", recorder(calls, "a"));
    again.disconnect(); // disconnected by its holder
    pump.listen("a", recorder(calls, "a"));
    pump.post(ZySD());
    EXPECT_EQ(calls, Calls({"a"}));
}

TEST_F(EventsTest, ManyInsertionsKeepTheirOrder)
{
    // Each new listener goes first, halving the gap before the front: positions would meet
    // after a few dozen such insertions unless they are renumbered.
    ZyEventStream pump("many");
    Calls calls;
    Calls expected;
    pump.listen("l000", recorder(calls, "l000"));
    expected.push_back("l000");
    for (int i = 1; i < 200; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "l%03d", i);
        // Unconstrained names sort in descending order: each one lands in front of the others.
        pump.listen(name, recorder(calls, name));
        expected.insert(expected.begin(), name);
    }
    // Listeners squeezed in right after "l001" each time (later names first), so the gap
    // behind "l001" halves with every one.
    for (int i = 0; i < 60; ++i)
    {
        const std::string name = "m" + std::to_string(100 + i);
        pump.listen(name, recorder(calls, name), {"l001"}, {"l000"});
        auto at = std::find(expected.begin(), expected.end(), "l001");
        expected.insert(at + 1, name);
    }
    pump.listen("", recorder(calls, "anon"));
    pump.post(ZySD());
    calls.erase(std::remove(calls.begin(), calls.end(), "anon"), calls.end());
    EXPECT_EQ(calls, expected);

}

TEST_F(EventsTest, DisabledAndResetPumps)
{
    ZyEventStream stream("dis");
    Calls calls;
    stream.listen("a", recorder(calls, "a", true));
    stream.enable(false);
    EXPECT_FALSE(stream.enabled());
    EXPECT_FALSE(stream.post(ZySD()));
    EXPECT_TRUE(calls.empty());
    stream.enable(true);
    EXPECT_TRUE(stream.post(ZySD()));

    stream.reset();
    ZyBoundListener refused = stream.listen("b", recorder(calls, "b"));
    EXPECT_FALSE(refused.connected());
    EXPECT_TRUE(logged("Can't connect listener"));
    EXPECT_FALSE(stream.post(ZySD()));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EventsTest, ClearDropsListenersDuringPost)
{
    ZyEventStream pump("clr");
    Calls calls;
    pump.listen("b", [&](const ZySD&) {
        calls.push_back("b");
        pump.clear(); // the running post keeps its signal
        return false;
    });
    pump.listen("a", recorder(calls, "a"), {"b"});
    pump.post(ZySD());
    EXPECT_EQ(calls, Calls({"b", "a"}));
    pump.post(ZySD());
    EXPECT_EQ(calls.size(), 2u) << "no listeners after clear";
    pump.listen("a", recorder(calls, "a"));
    pump.post(ZySD());
    EXPECT_EQ(calls.size(), 3u) << "clear leaves the pump usable";
}

TEST_F(EventsTest, MailDropKeepsUnhandledEvents)
{
    ZyEventMailDrop drop("mail");
    EXPECT_FALSE(drop.post(ZySD("e1")));
    EXPECT_FALSE(drop.post(ZySD("e2")));
    EXPECT_FALSE(drop.post(ZySD("e3")));
    Calls seen;
    drop.listen("first", [&](const ZySD& event) {
        seen.push_back(event.asString());
        return event.asString() == "e2";
    });
    EXPECT_EQ(seen, Calls({"e1", "e2", "e3"})) << "fed in order before it is connected";
    EXPECT_EQ(drop.queued(), 2u);
    Calls later;
    drop.listen("second", [&](const ZySD& event) {
        later.push_back(event.asString());
        return true;
    });
    EXPECT_EQ(later, Calls({"e1", "e3"}));
    EXPECT_EQ(drop.queued(), 0u);

    drop.enable(false);
    EXPECT_FALSE(drop.post(ZySD("off")));
    EXPECT_EQ(drop.queued(), 1u) << "a disabled mail drop queues";
    drop.discard();
    EXPECT_EQ(drop.queued(), 0u);
    drop.enable(true);
    drop.reset();
    EXPECT_FALSE(drop.post(ZySD("after reset")));
    EXPECT_EQ(drop.queued(), 1u) << "a reset mail drop queues";
}

TEST_F(EventsTest, MailDropFeedingSurvivesDiscardAndThrow)
{
    ZyEventMailDrop drop("mail2");
    for (const char* e : {"e1", "e2", "e3"})
        drop.post(ZySD(e));
    Calls seen;
    drop.listen("discarder", [&](const ZySD& event) {
        seen.push_back(event.asString());
        drop.discard();
        return false;
    });
    EXPECT_EQ(seen, Calls({"e1"}));
    EXPECT_EQ(drop.queued(), 0u);
    drop.stopListening("discarder");

    for (const char* e : {"e1", "e2", "e3"})
        drop.post(ZySD(e));
    EXPECT_THROW(drop.listen("thrower",
                             [&](const ZySD& event) -> bool {
                                 if (event.asString() == "e2")
                                     throw std::runtime_error("no");
                                 return true;
                             }),
                 std::runtime_error);
    EXPECT_EQ(drop.queued(), 2u) << "e1 was handled; e2 and e3 stay";
    EXPECT_FALSE(drop.getListener("thrower").connected());
}

TEST_F(EventsTest, RegistryResetKeepsPumps)
{
    ZyEventPumps& pumps = ZyEventPumps::instance();
    ZyEventStream pump("rst");
    Calls calls;
    pump.listen("a", recorder(calls, "a", true));
    pumps.reset(true);
    EXPECT_TRUE(logged("Resetting pump rst"));
    EXPECT_TRUE(logged(" pumps"));
    EXPECT_FALSE(pumps.post("rst", ZySD()));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(&pumps.obtain("rst"), &pump) << "still registered";
}

TEST_F(EventsTest, TrackedListenerExpiresWithItsObject)
{
    ZyEventStream source("src");
    Calls calls;
    ZyBoundListener connection;
    {
        auto owner = std::make_shared<int>(0);
        connection = source.listen("t", ZyEventListener(recorder(calls, "t")).track_foreign(owner));
        source.post(ZySD());
    }
    EXPECT_FALSE(connection.connected());
    source.post(ZySD());
    EXPECT_EQ(calls.size(), 1u);
    source.listen("t", recorder(calls, "t")); // an expired connection does not hold the name
}

TEST_F(EventsTest, StampingReplies)
{
    const ZySD request = [] {
        ZySD r;
        r["reqid"] = 5;
        return r;
    }();
    const struct
    {
        const char* title;
        ZySD response;
        bool expectInfo;
        ZySD::Type type;
        int reqid;
    } cases[] = {
        {"undefined becomes a map", ZySD(), false, ZySD::TypeMap, 5},
        {"map gains reqid", [] { ZySD m; m["x"] = 1; return m; }(), false, ZySD::TypeMap, 5},
        {"differing reqid kept", [] { ZySD m; m["reqid"] = 7; return m; }(), true, ZySD::TypeMap, 7},
        {"equal reqid", [] { ZySD m; m["reqid"] = 5; return m; }(), false, ZySD::TypeMap, 5},
        {"array unchanged", [] { ZySD a; a.append(1); return a; }(), true, ZySD::TypeArray, 0},
    };
    for (const auto& c : cases)
    {
        clearLog();
        ZySD response = c.response;
        ZyReqID(request).stamp(response);
        EXPECT_EQ(response.type(), c.type) << c.title;
        EXPECT_EQ(response["reqid"].asInteger(), c.reqid) << c.title;
        EXPECT_EQ(!lines().empty(), c.expectInfo) << c.title;
    }

    ZySD response;
    response["x"] = 1;
    ZyReqID(ZySD()).stamp(response);
    EXPECT_TRUE(response.has("reqid")) << "stamped with an undefined id";
    EXPECT_TRUE(response["reqid"].isUndefined());
}

TEST_F(EventsTest, SendReply)
{
    ZySD request;
    request["reply"] = "reply-r";
    request["reqid"] = 5;
    ZySD reply;
    reply["answer"] = "yes";
    ZySD received;
    ZyEventMailDrop& target =
        dynamic_cast<ZyEventMailDrop&>(ZyEventPumps::instance().make("reply-r", false, "ZyEventMailDrop"));
    EXPECT_FALSE(sendReply(reply, request, "reply")) << "nobody handled it; queued";
    target.listen("l", [&](const ZySD& event) {
        received = event;
        return true;
    });
    EXPECT_EQ(received["answer"].asString(), "yes");
    EXPECT_EQ(received["reqid"].asInteger(), 5);

    ZySD noReply;
    noReply["reqid"] = 1;
    const std::size_t pumps = ZyEventPumps::instance().size();
    EXPECT_FALSE(sendReply(reply, noReply, "reply"));
    EXPECT_FALSE(sendReply(reply, ZySD("not a map"), "reply"));
    EXPECT_EQ(ZyEventPumps::instance().size(), pumps);

    // A pump the request names but that does not exist yet is made.
    request["reply"] = "reply-new";
    EXPECT_FALSE(sendReply(reply, request, "reply"));
    EXPECT_EQ(ZyEventPumps::instance().obtain("reply-new").getName(), "reply-new");
}

TEST_F(EventsTest, RegistryDeletionResetsAndOutlives)
{
    auto external = std::make_unique<ZyEventStream>("outlives");
    Calls calls;
    external->listen("a", recorder(calls, "a", true));
    ZyEventPumps::instance().make("owned", false, "ZyEventMailDrop");
    ZyEventPumps::deleteSingleton();
    EXPECT_TRUE(ZyEventPumps::wasDeleted());
    EXPECT_FALSE(external->post(ZySD())) << "pumps other code owns are reset";
    EXPECT_TRUE(calls.empty());
    external.reset(); // the registry is gone: nothing to unregister from
    ZyEventStream fresh("owned");
    EXPECT_EQ(fresh.getName(), "owned") << "the owned pump went with the registry";
}
