// The child's control API: pumps made and listened to for the child, forwarding, stopping,
// answers with the request's reqid, and the descriptions of the event APIs.
#include "zyrodelistener.h"

#include "zyerror.h"
#include "zylazyeventapi.h"
#include "zysdutil.h"
#include "zysdserialize.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
class RodeListenerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mReplies = ZyEventPumps::instance().obtain("answers").listen("test", [this](const ZySD& e) {
            mAnswers.push_back(e);
            return false;
        });
        mListener = std::make_unique<ZyRodeListener>([this](ZyEventPump& pump, const std::string& name) {
            const std::string pumpName = pump.getName();
            return pump.listen(name, [this, pumpName](const ZySD& event) {
                mToChild.push_back({pumpName, event});
                return false;
            });
        });
    }
    void TearDown() override
    {
        mListener.reset();
        ZyError::resetConfiguration();
    }

    /// Posts a request with "reply" and returns the answer.
    ZySD ask(ZySD request)
    {
        request["reply"] = "answers";
        mAnswers.clear();
        mListener->post(request);
        EXPECT_EQ(1u, mAnswers.size()) << request;
        return mAnswers.empty() ? ZySD() : mAnswers.back();
    }
    static ZySD op(const std::string& name) { return ZySD().with("op", name); }

    std::vector<ZySD> mAnswers;
    std::vector<std::pair<std::string, ZySD>> mToChild;
    ZyTempBoundListener mReplies;
    std::unique_ptr<ZyRodeListener> mListener;
};
} // namespace

TEST_F(RodeListenerTest, NewpumpForwardsToTheChildUntilStopped)
{
    ZyEventPumps::instance().obtain("taken");
    const ZySD made = ask(op("newpump").with("name", "taken").with("reqid", 7));
    const std::string name = made["name"].asString();
    EXPECT_NE("taken", name);
    EXPECT_EQ(0u, name.find("taken"));
    EXPECT_EQ(7, made["reqid"].asInteger());

    ZyEventPumps::instance().obtain(name).post(ZySD("hi"));
    ASSERT_EQ(1u, mToChild.size());
    EXPECT_EQ(name, mToChild[0].first);

    EXPECT_TRUE(ask(op("stoplistening").with("source", name).with("listener", "zyleap"))["status"].asBoolean());
    ZyEventPumps::instance().obtain(name).post(ZySD("again"));
    EXPECT_EQ(1u, mToChild.size());
    EXPECT_FALSE(ask(op("stoplistening").with("source", name).with("listener", "zyleap"))["status"].asBoolean());

    EXPECT_EQ("BadType: Nonsense", ask(op("newpump").with("name", "n").with("type", "Nonsense"))["error"].asString());
}

TEST_F(RodeListenerTest, ListenOnceForwardAndRefuseLoops)
{
    const struct
    {
        ZySD request;
        bool status;
    } cases[] = {
        {op("listen").with("source", "fresh").with("listener", "l"), true},
        {op("listen").with("source", "fresh").with("listener", "l"), false},
        {op("listen").with("source", "fresh").with("listener", "fwd").with("dest", ""), true},
        // Forwarding a pump onto itself would send each event round for ever.
        {op("listen").with("source", "loop").with("listener", "self").with("dest", "loop"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.status, ask(c.request)["status"].asBoolean()) << c.request;

    std::vector<ZySD> forwarded;
    ZyTempBoundListener empty = ZyEventPumps::instance().obtain("").listen("test", [&](const ZySD& e) {
        forwarded.push_back(e);
        return false;
    });
    ZyEventPumps::instance().obtain("fresh").post(ZySD(3));
    EXPECT_EQ(1u, mToChild.size()) << "one connection to the child";
    ASSERT_EQ(1u, forwarded.size());
    EXPECT_EQ(3, forwarded[0].asInteger());

    ZyEventPumps::instance().obtain("loop").post(ZySD(1)); // returns: nothing goes round
}

TEST_F(RodeListenerTest, ForwardingEndsWithTheDestinationAndTheListener)
{
    auto dest = std::make_unique<ZyEventStream>("dest");
    int seen = 0;
    ZyTempBoundListener counter = dest->listen("test", [&](const ZySD&) {
        ++seen;
        return false;
    });
    EXPECT_TRUE(ask(op("listen").with("source", "src").with("listener", "f").with("dest", "dest"))["status"].asBoolean());
    EXPECT_TRUE(ask(op("listen").with("source", "src2").with("listener", "c"))["status"].asBoolean());
    ZyEventPumps::instance().obtain("src").post(ZySD(1));
    EXPECT_EQ(1, seen);
    counter.disconnect();
    dest.reset();
    ZyEventPumps::instance().obtain("src").post(ZySD(2)); // must not reach the destroyed pump
    EXPECT_TRUE(ask(op("stoplistening").with("source", "src").with("listener", "f"))["status"].asBoolean());

    mListener.reset();
    ZyEventPumps::instance().obtain("src2").post(ZySD(3));
    EXPECT_TRUE(mToChild.empty()) << "the child's connections go with its listener";
}

TEST_F(RodeListenerTest, PingFeaturesAndAPIs)
{
    const ZySD pong = ask(op("ping").with("reqid", "r1"));
    EXPECT_EQ(1, pong.size());
    EXPECT_EQ("r1", pong["reqid"].asString());

    EXPECT_EQ(1, ask(op("getFeatures")).size()) << "only reqid";
    EXPECT_FALSE(ask(op("getFeature").with("feature", "anything")).has("feature"));
    EXPECT_TRUE(ZyRodeListener::getFeatures().isMap());

    const std::string name = mListener->getName();
    EXPECT_EQ(36u, name.size());
    const ZySD apis = ask(op("getAPIs"));
    EXPECT_EQ("Operations relating to the ZySD Event API Plugin (RODE) protocol", apis[name]["desc"].asString());

    const ZySD api = ask(op("getAPI").with("api", name));
    EXPECT_EQ(name, api["name"].asString());
    EXPECT_EQ("op", api["key"].asString());
    const std::vector<std::string> expected = {"getAPI", "getAPIs",  "getFeature", "getFeatures",
                                               "listen", "newpump", "ping",       "stoplistening"};
    ASSERT_EQ(static_cast<int>(expected.size()), api["ops"].size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], api["ops"][static_cast<int>(i)]["name"].asString());
    EXPECT_EQ(1, ask(op("getAPI").with("api", "no such api")).size());

    // Without "reply" the operation runs and nothing answers; a missing member is an error.
    mAnswers.clear();
    mListener->post(op("listen").with("source", "quiet").with("listener", "q"));
    EXPECT_TRUE(mAnswers.empty());
    ZyEventPumps::instance().obtain("quiet").post(ZySD(1));
    EXPECT_EQ(1u, mToChild.size());
    EXPECT_TRUE(ask(op("listen").with("source", "s")).has("error"));
    EXPECT_THROW(mListener->post(op("getAPI")), std::exception);
}

namespace
{
/// An API made on first use, whose operations are listed in the opposite of name order.
class ShelfAPI : public ZyEventAPI
{
public:
    ShelfAPI() : ZyEventAPI("ShelfAPI", "Shelf operations")
    {
        add("zeta", "last by name", [](const ZySD&) {});
        add("alpha", "first by name", [](const ZySD&) {}, zysd::map("item", ZySD()));
    }
};
} // namespace

TEST_F(RodeListenerTest, LazilyRegisteredAPIsAreListedBeforeAndAfterTheyAreMade)
{
    Zy::LazyEventAPI<ShelfAPI> shelf("ShelfAPI", "Shelf operations", "op",
                                     {{"zeta", "last by name"}, {"alpha", "first by name"}});
    EXPECT_TRUE(shelf.getMetadata("nothing").isUndefined());

    struct Stage
    {
        bool made;
        std::vector<std::string> opOrder;
        bool opsCarryRequired; // only the live dispatcher knows the required shapes
    };
    const Stage stages[] = {{false, {"zeta", "alpha"}, false}, {true, {"alpha", "zeta"}, true}};
    for (const Stage& stage : stages)
    {
        SCOPED_TRACE(stage.made ? "made" : "not made yet");
        if (stage.made)
            shelf.get();
        EXPECT_EQ(stage.made, shelf.isMade());

        const ZySD apis = ask(op("getAPIs"));
        EXPECT_EQ("Shelf operations", apis["ShelfAPI"]["desc"].asString());
        EXPECT_TRUE(apis.has(mListener->getName())) << "live APIs are still listed";

        const ZySD api = ask(op("getAPI").with("api", "ShelfAPI"));
        EXPECT_EQ("ShelfAPI", api["name"].asString());
        EXPECT_EQ("Shelf operations", api["desc"].asString());
        EXPECT_EQ("op", api["key"].asString());
        ASSERT_EQ(2, api["ops"].size());
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(stage.opOrder[std::size_t(i)], api["ops"][i]["name"].asString());
            EXPECT_EQ(stage.opsCarryRequired, api["ops"][i].has("required"));
        }
        EXPECT_EQ("first by name", api["ops"][stage.made ? 0 : 1]["desc"].asString());
    }
    EXPECT_EQ(&shelf.get(), &shelf.get()) << "made once";
}
