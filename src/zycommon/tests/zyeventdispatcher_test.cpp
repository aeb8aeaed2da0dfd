// Event dispatchers and event APIs: single calls and replies, failures with and without a
// reply pump, request shapes, map and array batches, per-fiber state, metadata and Response.
#include "zyeventapi.h"
#include "zyeventdispatcher.h"

#include "zyerror.h"
#include "zyevents.h"
#include "zysdutil.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// Outside any anonymous namespace: failure texts begin with the class name.
class ZyDispatchTestAPI : public ZyEventAPI
{
public:
    explicit ZyDispatchTestAPI(const std::string& name = "Bar") : ZyEventAPI(name, "an API for tests")
    {
        add("ping", "answers pong", [](const ZySD&) { return ZySD("pong"); });
        add("mapped", "answers a map", [](const ZySD& request) { return zysd::map("echo", request["value"]); });
        add("silent", "answers nothing", [this](const ZySD&) { ++mSilentCalls; });
        add("echo", "answers its request", [](const ZySD& request) { return request; });
        add("needs", "needs a group", [](const ZySD& request) { return request["group_id"]; },
            zysd::map("group_id", ZySD()));
        add("fail", "throws", [](const ZySD&) -> ZySD { throw std::runtime_error("operation failed"); });
        add("outer", "calls needs without a group", [this](const ZySD&) {
            (void)try_call(zysd::map("op", "needs"));
        });
        addMethod("method", "a member function", &ZyDispatchTestAPI::method);
        // A second registration under a taken name is dropped.
        add("ping", "answers ping", [](const ZySD&) { return ZySD("ping"); });
    }

    void method(const ZySD& request) { mMethodArgs.push_back(request["value"]); }

    int mSilentCalls = 0;
    std::vector<ZySD> mMethodArgs;
};

namespace
{
class ZyEventDispatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
        mReplyListener = ZyEventPumps::instance().obtain("replies").listen("collect", [this](const ZySD& reply) {
            mReplies.push_back(reply);
            return false;
        });
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    /// Posts on the API's pump and returns the failure text, empty when nothing was thrown.
    template <typename EXCEPTION> std::string postExpecting(ZyEventPump& pump, const ZySD& request)
    {
        try
        {
            pump.post(request);
        }
        catch (const EXCEPTION& error)
        {
            return error.what();
        }
        return "";
    }

    std::vector<std::string> mLines;
    std::vector<ZySD> mReplies;
    ZyTempBoundListener mReplyListener;
};
} // namespace

TEST_F(ZyEventDispatcherTest, SingleCallsReplyWithTheirResult)
{
    ZyDispatchTestAPI api;
    struct Case
    {
        ZySD request;
        ZySD reply; // undefined: no reply at all
    };
    const Case cases[] = {
        {zysd::map("op", "ping", "reply", "replies", "reqid", 3), zysd::map("data", "pong", "reqid", 3)},
        {zysd::map("op", "mapped", "value", 5, "reply", "replies"), zysd::map("echo", 5, "reqid", ZySD())},
        {zysd::map("op", "silent", "reply", "replies"), ZySD()},
        {zysd::map("op", "ping"), ZySD()}, // no reply pump named
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(zy_stream_notation_sd(c.request));
        mReplies.clear();
        EXPECT_FALSE(api.post(c.request)) << "the event is never consumed";
        if (c.reply.isUndefined())
        {
            EXPECT_TRUE(mReplies.empty());
            continue;
        }
        ASSERT_EQ(mReplies.size(), 1u);
        EXPECT_TRUE(zysd_equals(mReplies[0], c.reply)) << zy_stream_notation_sd(mReplies[0]);
    }
    EXPECT_EQ(api.mSilentCalls, 1);

    api.post(zysd::map("op", "method", "value", "m"));
    ASSERT_EQ(api.mMethodArgs.size(), 1u);
    EXPECT_EQ(api.mMethodArgs[0].asString(), "m");
}

TEST_F(ZyEventDispatcherTest, UnknownOperationRepliesWithAnErrorOrThrows)
{
    ZyDispatchTestAPI api;
    api.post(zysd::map("op", "fr\"ob", "reply", "replies"));
    ASSERT_EQ(mReplies.size(), 1u);
    EXPECT_EQ(mReplies[0]["error"].asString(), "ZyDispatchTestAPI(Bar): bad op value \"fr\\\"ob\"");

    EXPECT_EQ(postExpecting<ZyEventDispatcher::DispatchMissing>(api, zysd::map("op", "frob")),
              "ZyDispatchTestAPI(Bar): bad op value \"frob\"");
    EXPECT_EQ(postExpecting<ZyEventDispatcher::DispatchError>(api, zysd::map("op", "")),
              "ZyDispatchTestAPI(Bar): no op");
    // Every failure is logged before it is thrown.
    EXPECT_NE(std::find_if(mLines.begin(), mLines.end(),
                           [](const std::string& line) {
                               return line.find("WARNING") != std::string::npos &&
                                      line.find("#ZyEventDispatcher#") != std::string::npos &&
                                      line.find("bad op value \"frob\"") != std::string::npos;
                           }),
              mLines.end());
}

TEST_F(ZyEventDispatcherTest, RequestsMustHaveTheRequiredShape)
{
    ZyDispatchTestAPI api;
    const std::string text = postExpecting<ZyEventDispatcher::DispatchError>(api, zysd::map("op", "needs"));
    EXPECT_EQ(text.rfind("ZyDispatchTestAPI(Bar)[op=needs]: : bad request: ", 0), 0u) << text;
    EXPECT_NE(text.find("Map missing keys: group_id"), std::string::npos) << text;

    api.post(zysd::map("op", "needs", "group_id", "g", "reply", "replies"));
    ASSERT_EQ(mReplies.size(), 1u);
    EXPECT_EQ(mReplies[0]["data"].asString(), "g");
}

TEST_F(ZyEventDispatcherTest, TryCallReportsOnlyMissingOperationsAsFalse)
{
    ZyDispatchTestAPI api;
    EXPECT_FALSE(api.try_call(zysd::map("op", "nothing")));
    EXPECT_TRUE(api.try_call(zysd::map("op", "silent")));
    EXPECT_EQ(api.mSilentCalls, 1);
    EXPECT_THROW((void)api.try_call(zysd::map("op", "needs")), ZyEventDispatcher::DispatchError);
    EXPECT_THROW((void)api.try_call(zysd::map("op", "fail")), std::runtime_error);
}

TEST_F(ZyEventDispatcherTest, StateNamesTheCurrentCallAndTheOutermostWins)
{
    ZyDispatchTestAPI api;
    (void)api.try_call(zysd::map("op", "ping"));
    std::string text = postExpecting<ZyEventDispatcher::DispatchError>(api, zysd::map("op", "needs"));
    EXPECT_EQ(text.rfind("ZyDispatchTestAPI(Bar)[op=needs]: ", 0), 0u) << text;
    text = postExpecting<ZyEventDispatcher::DispatchError>(api, zysd::map("op", "outer"));
    EXPECT_EQ(text.rfind("ZyDispatchTestAPI(Bar)[op=outer]: ", 0), 0u) << text;
    // Nothing is left behind once the calls are over.
    text = postExpecting<ZyEventDispatcher::DispatchMissing>(api, zysd::map("op", "gone"));
    EXPECT_EQ(text, "ZyDispatchTestAPI(Bar): bad op value \"gone\"");
}

TEST_F(ZyEventDispatcherTest, MapBatchRunsEveryOperationInNameOrder)
{
    ZyDispatchTestAPI api;
    api.post(zysd::map("op", zysd::map("ping", ZySD(), "fail", ZySD(), "silent", ZySD()), "reply", "replies",
                       "reqid", 9));
    ASSERT_EQ(mReplies.size(), 1u);
    const ZySD& reply = mReplies[0];
    EXPECT_EQ(reply["ping"].asString(), "pong");
    EXPECT_FALSE(reply.has("fail"));
    EXPECT_TRUE(reply.has("silent")) << "an undefined result still has its entry";
    EXPECT_EQ(api.mSilentCalls, 1);
    EXPECT_NE(reply["error"].asString().find(": operation failed"), std::string::npos) << reply["error"].asString();
    EXPECT_EQ(reply["reqid"].asInteger(), 9);

    mReplies.clear();
    const std::string text = postExpecting<ZyEventDispatcher::DispatchError>(
        api, zysd::map("op", zysd::map("fail", ZySD(), "nothing", ZySD())));
    EXPECT_NE(text.find("operation failed"), std::string::npos) << text;
    EXPECT_NE(text.find("\n"), std::string::npos) << "two failures, one per line: " << text;
    EXPECT_NE(text.find("\"nothing\" not found"), std::string::npos) << text;
    EXPECT_TRUE(mReplies.empty());
}

TEST_F(ZyEventDispatcherTest, ArrayBatchTakesArgumentsByIndexAndStopsAtTheFirstFailure)
{
    ZyDispatchTestAPI api;
    api.post(zysd::map("op", zysd::array("echo", zysd::array("echo", zysd::map("x", 2))), "args",
                       zysd::array(zysd::map("x", 1)), "reply", "replies"));
    ASSERT_EQ(mReplies.size(), 1u);
    EXPECT_EQ(mReplies[0]["data"][0]["x"].asInteger(), 1);
    EXPECT_EQ(mReplies[0]["data"][1]["x"].asInteger(), 2);
    EXPECT_FALSE(mReplies[0].has("error"));

    mReplies.clear();
    api.post(zysd::map("op", zysd::array("ping", "ping", 5, "silent"), "reply", "replies"));
    ASSERT_EQ(mReplies.size(), 1u);
    const std::string error = mReplies[0]["error"].asString();
    const std::string tail = "op[2] i5 unsupported";
    ASSERT_GE(error.size(), tail.size());
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << error;
    EXPECT_EQ(mReplies[0]["data"].size(), 2);
    EXPECT_EQ(api.mSilentCalls, 0);

    mReplies.clear();
    const std::string text =
        postExpecting<ZyEventDispatcher::DispatchError>(api, zysd::map("op", zysd::array("fail", "silent")));
    EXPECT_NE(text.find("operation failed"), std::string::npos) << text;
    EXPECT_EQ(api.mSilentCalls, 0);
    EXPECT_TRUE(mReplies.empty());
}

TEST_F(ZyEventDispatcherTest, EmptyBatchesStillReplyWithOnlyTheRequestId)
{
    ZyDispatchTestAPI api;
    for (const ZySD& op : {ZySD::emptyMap(), ZySD::emptyArray()})
    {
        mReplies.clear();
        api.post(zysd::map("op", op, "reply", "replies"));
        ASSERT_EQ(mReplies.size(), 1u);
        EXPECT_EQ(mReplies[0].size(), 1);
        EXPECT_TRUE(mReplies[0].has("reqid"));
        EXPECT_TRUE(mReplies[0]["reqid"].isUndefined());
    }
}

TEST_F(ZyEventDispatcherTest, MetadataIterationAndRegistry)
{
    ZyDispatchTestAPI api;
    const ZySD meta = api.getMetadata("needs");
    EXPECT_TRUE(zysd_equals(meta, zysd::map("required", zysd::map("group_id", ZySD()), "name", "needs", "desc",
                                            "needs a group")))
        << zy_stream_notation_sd(meta);
    EXPECT_TRUE(api.getMetadata("nothing").isUndefined());

    std::vector<std::string> names;
    for (const auto& [name, desc] : api)
    {
        names.push_back(name);
        if (name == "ping")
        {
            EXPECT_EQ(desc, "answers pong") << "the first registration stays";
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"echo", "fail", "mapped", "method", "needs", "outer", "ping",
                                               "silent"}));

    EXPECT_EQ(ZyEventAPI::getInstance("Bar").get(), &api);
    EXPECT_EQ(api.getDesc(), "an API for tests");
    EXPECT_THROW(ZyDispatchTestAPI("Bar"), ZyEventPump::DupPumpName);
    EXPECT_EQ(ZyEventAPI::getInstance("Bar").get(), &api);
}

TEST_F(ZyEventDispatcherTest, ResponseSendsWhatTheOperationBuilt)
{
    {
        ZyEventAPI::Response response(ZySD(), zysd::map("reply", "replies", "reqid", 4));
        response.error("first");
        response.error("no such thing");
    }
    ASSERT_EQ(mReplies.size(), 1u);
    EXPECT_TRUE(zysd_equals(mReplies[0], zysd::map("error", "no such thing", "reqid", 4)))
        << zy_stream_notation_sd(mReplies[0]);

    mReplies.clear();
    {
        ZyEventAPI::Response response(ZySD(), zysd::map("reply", "replies"));
        response["value"] = 1;
        response.warn("careful");
        response.warn("again");
    }
    ASSERT_EQ(mReplies.size(), 1u);
    EXPECT_EQ(mReplies[0]["value"].asInteger(), 1);
    EXPECT_TRUE(zysd_equals(mReplies[0]["warnings"], zysd::array("careful", "again")));

    mReplies.clear();
    {
        ZyEventAPI::Response response(ZySD(), zysd::map("op", "x"));
        response.error("nobody hears this");
    }
    EXPECT_TRUE(mReplies.empty());
}

TEST_F(ZyEventDispatcherTest, ResponseDestructorKeepsAThrowingReplyListenerInside)
{
    ZyTempBoundListener thrower = ZyEventPumps::instance().obtain("hostile").listen("thrower", [](const ZySD&) -> bool {
        throw std::runtime_error("listener blew up");
    });
    EXPECT_NO_THROW({ ZyEventAPI::Response response(ZySD(), zysd::map("reply", "hostile")); });
    EXPECT_NE(std::find_if(mLines.begin(), mLines.end(),
                           [](const std::string& line) { return line.find("listener blew up") != std::string::npos; }),
              mLines.end());
}
