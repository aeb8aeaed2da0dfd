// Tests of the URL path node tree: routing by path with named and wildcard steps, the methods'
// answers, and the registrar that builds the tree from file-scope registrations.
#include "zyhttpnode.h"

#include "zylogcapture.h"

#include <boost/exception/get_error_info.hpp>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace
{
// A message node that answers GET with its own name, so a test can tell which node it reached.
class NamedNode : public ZyHTTPNode
{
public:
    explicit NamedNode(std::string name = "named") : mName(std::move(name)) {}
    ZySD simpleGet() const override { return ZySD(mName); }

private:
    std::string mName;
};

// Serves any message name it knows, as the message system's generic message node does.
class MessageWildcardNode : public ZyHTTPNode
{
public:
    bool validate(const std::string& name, ZySD&) const override
    {
        static const std::set<std::string> known = {"ChatterBoxInvitation", "TeleportFinish",
                                                    "EstablishAgentCommunication"};
        return known.count(name) > 0;
    }
    ZySD simpleGet() const override { return ZySD("wildcard"); }
};

// A node that accepts requests whatever steps are left over.
class CatchAllNode : public ZyHTTPNode
{
public:
    bool handles(const ZySD&, ZySD&) const override { return true; }
};

// A response that keeps the last result body, so a test can read what a node answered.
class RecordingResponse : public ZySimpleResponse
{
public:
    void result(const ZySD& value) override
    {
        mBody = value;
        ZySimpleResponse::result(value);
    }
    ZySD mBody;
};

std::string answerOfGet(const ZyHTTPNode* node)
{
    if (!node)
        return "<none>";
    ZyPointer<RecordingResponse> response(new RecordingResponse);
    node->get(response, ZySD());
    return response->mStatusCode == 200 ? response->mBody.asString()
                                        : std::to_string(response->mStatusCode);
}

class HTTPNodeTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        mRoot.addNode("/message/<message-name>", new MessageWildcardNode);
        mRoot.addNode("/message/ChatterBoxInvitation", new NamedNode("invitation"));
    }
    ZyHTTPNode mRoot;
};
} // namespace

TEST_F(HTTPNodeTest, TraverseRoutesNamedWildcardAndUnknownSteps)
{
    struct Case
    {
        const char* path;
        const char* reached; // the GET answer of the node reached, "<none>" when none
        const char* wildcard; // context request.wildcard.message-name, "" when not set
        int remainder;        // steps left over
    };
    const Case cases[] = {
        {"/message/ChatterBoxInvitation", "invitation", "", 0},
        {"/message/TeleportFinish", "wildcard", "TeleportFinish", 0},
        {"//message///TeleportFinish/", "wildcard", "TeleportFinish", 0},
        {"message/ChatterBoxInvitation", "invitation", "", 0},
        {"/message/NotAKnownMessage", "<none>", "", 1},
        {"/message/TeleportFinish/extra", "<none>", "TeleportFinish", 1},
        {"/nothing/here/at/all", "<none>", "", 4},
        {"/message", "405", "", 0},
        {"", "405", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ZySD context;
        const ZyHTTPNode* node = mRoot.traverse(c.path, context);
        EXPECT_EQ(answerOfGet(node), c.reached);
        EXPECT_EQ(context["request"]["wildcard"]["message-name"].asString(), c.wildcard);
        EXPECT_TRUE(context["request"].has("remainder"));
        EXPECT_EQ(context["request"]["remainder"].size(), c.remainder);
    }
}

TEST_F(HTTPNodeTest, RemainderKeepsTheUnconsumedStepsInOrder)
{
    ZySD context;
    EXPECT_EQ(mRoot.traverse("/message/TeleportFinish/a/b", context), nullptr);
    const ZySD& remainder = context["request"]["remainder"];
    ASSERT_EQ(remainder.size(), 2);
    EXPECT_EQ(remainder[0].asString(), "a");
    EXPECT_EQ(remainder[1].asString(), "b");
    EXPECT_TRUE(context["request"]["remainder"].isArray());

    ZySD fresh;
    EXPECT_NE(mRoot.traverse("/message/TeleportFinish", fresh), nullptr);
    EXPECT_TRUE(fresh["request"]["remainder"].isUndefined());
}

TEST(HTTPNodeTraverse, StartNodeServesUnknownPathsWhenItHandlesTheRemainder)
{
    CatchAllNode root;
    root.addNode("/known", new NamedNode);
    ZySD context;
    EXPECT_EQ(root.traverse("/unknown/x", context), &root);
    ASSERT_EQ(context["request"]["remainder"].size(), 2);
    EXPECT_EQ(context["request"]["remainder"][0].asString(), "unknown");
    EXPECT_EQ(context["request"]["remainder"][1].asString(), "x");

    ZyHTTPNode plainRoot;
    ZySD plainContext;
    EXPECT_EQ(plainRoot.traverse("/unknown", plainContext), nullptr);
}

TEST_F(HTTPNodeTest, AddingAServedPathTwiceWarnsOnceAndKeepsTheFirstNode)
{
    mRoot.addNode("/message/ChatterBoxInvitation", new NamedNode("second"));
    mRoot.addNode("/message/<message-name>", new NamedNode("second"));
    mRoot.addNode("//message//ChatterBoxInvitation/", new NamedNode("third"));
    EXPECT_EQ(mLog->count("ZyHTTPNode::addNode: already a node that handles /message/ChatterBoxInvitation"), 1);
    EXPECT_EQ(mLog->count("ZyHTTPNode::addNode: already a node that handles /message/<message-name>"), 1);
    EXPECT_EQ(mLog->count("ZyHTTPNode::addNode: already a node that handles //message//ChatterBoxInvitation/"), 1);

    ZySD context;
    EXPECT_EQ(answerOfGet(mRoot.traverse("/message/ChatterBoxInvitation", context)), "invitation");
    ZySD wildcardContext;
    EXPECT_EQ(answerOfGet(mRoot.traverse("/message/TeleportFinish", wildcardContext)), "wildcard");
}

TEST(HTTPNodeAdd, MissingStepsBecomeEmptyNodesThatRefuseEveryMethod)
{
    ZyHTTPNode root;
    root.addNode("/a/b/c", new NamedNode("leaf"));
    for (const char* path : {"/a", "/a/b"})
    {
        SCOPED_TRACE(path);
        ZySD context;
        const ZyHTTPNode* node = root.traverse(path, context);
        ASSERT_NE(node, nullptr);
        ZyPointer<ZySimpleResponse> response = ZySimpleResponse::create();
        for (int method = 0; method < 4; ++method)
        {
            response->status(0, "");
            switch (method)
            {
            case 0: node->get(response, context); break;
            case 1: node->put(response, context, ZySD(1)); break;
            case 2: node->post(response, context, ZySD(1)); break;
            case 3: node->del(response, context); break;
            }
            EXPECT_EQ(response->mStatusCode, 405) << "method " << method;
            EXPECT_EQ(response->mStatusMessage, "Method Not Allowed");
        }
    }
    ZySD context;
    EXPECT_EQ(answerOfGet(root.traverse("/a/b/c", context)), "leaf");
}

TEST(HTTPNodeAdd, StarStepsShareTheWildcardChildAndALaterPatternReplacesIt)
{
    class AnyNode : public NamedNode
    {
    public:
        using NamedNode::NamedNode;
        bool validate(const std::string&, ZySD&) const override { return true; }
    };
    ZyHTTPNode root;
    root.addNode("/agent/*id", new AnyNode("agent"));
    root.addNode("/agent/*other/info", new NamedNode("info"));
    ZySD context;
    EXPECT_EQ(answerOfGet(root.traverse("/agent/1234/info", context)), "info");
    // A '*' step stores what it matched under the empty key.
    EXPECT_EQ(context["request"]["wildcard"][""].asString(), "1234");

    root.addNode("/agent/<agent-id>", new AnyNode("replaced"));
    ZySD replaced;
    EXPECT_EQ(answerOfGet(root.traverse("/agent/77", replaced)), "replaced");
    // The key was empty, so the bracketed step named it.
    EXPECT_EQ(replaced["request"]["wildcard"]["agent-id"].asString(), "77");
}

TEST(HTTPNodeMethods, SimpleFormsAnswerAndOtherExceptionsPassThrough)
{
    class EchoNode : public ZyHTTPNode
    {
    public:
        ZySD simplePut(const ZySD& input) const override { return input; }
        ZySD simplePost(const ZySD& input) const override { return ZySD(input.asInteger() + 1); }
        ZySD simpleDel(const ZySD&) const override { throw std::runtime_error("store failed"); }
    };
    EchoNode node;
    ZyPointer<RecordingResponse> response(new RecordingResponse);
    node.put(response, ZySD(), ZySD(41));
    EXPECT_EQ(response->mStatusCode, 200);
    EXPECT_EQ(response->mStatusMessage, "OK");
    EXPECT_EQ(response->mBody.asInteger(), 41);
    node.post(response, ZySD(), ZySD(41));
    EXPECT_EQ(response->mBody.asInteger(), 42);
    node.get(response, ZySD());
    EXPECT_EQ(response->mStatusCode, 405);
    EXPECT_THROW(node.del(response, ZySD()), std::runtime_error);
}

TEST(HTTPNodeMethods, NotImplementedCarriesItsMessageAndPlace)
{
    ZyHTTPNode node;
    try
    {
        (void)node.simpleGet();
        FAIL() << "simpleGet answered";
    }
    catch (const ZyHTTPNode::NotImplemented& e)
    {
        EXPECT_STREQ(e.what(), "ZyHTTPNode::NotImplemented");
        const char* const* function = boost::get_error_info<boost::throw_function>(e);
        ASSERT_NE(function, nullptr);
        EXPECT_NE(std::string(*function).find("simpleGet"), std::string::npos);
    }
}

TEST(HTTPNodeMethods, OptionsNeedsAHostHeader)
{
    struct Case
    {
        const char* host;
        const char* path;
        int code;
        const char* message;
        const char* documentation; // "" when no header
    };
    const Case cases[] = {
        {"", "/message/X", 400, "Bad Request -- need Host header", ""},
        {"sim.example.net:12043", "/message/X", 200, "OK",
         "http://sim.example.net:12043/web/server/api/message/X"},
        {"h", "", 200, "OK", "http://h/web/server/api"},
    };
    ZyHTTPNode node;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        ZySD context;
        if (*c.host)
            context["request"]["headers"]["host"] = c.host;
        context["request"]["path"] = c.path;
        ZyPointer<ZySimpleResponse> response = ZySimpleResponse::create();
        node.options(response, context);
        EXPECT_EQ(response->mStatusCode, c.code);
        EXPECT_EQ(response->mStatusMessage, c.message);
        EXPECT_EQ(response->getHeaders()["X-Documentation-URL"].asString(), c.documentation);
    }
}

TEST(HTTPNodeResponse, SimpleResponseRecordsCodeAndMessage)
{
    struct Case
    {
        const char* name;
        void (*answer)(ZyHTTPNode::Response&);
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"result", [](ZyHTTPNode::Response& r) { r.result(ZySD(12)); }, 200, "OK"},
        {"result undefined", [](ZyHTTPNode::Response& r) { r.result(ZySD()); }, 200, "OK"},
        {"extended message", [](ZyHTTPNode::Response& r) { r.extendedResult(201, "Created", ZySD()); }, 201,
         "Created"},
        {"extended headers", [](ZyHTTPNode::Response& r) { r.extendedResult(202, ZySD::emptyMap(), ZySD(1)); },
         202, "(ZySD)"},
        {"unknown", [](ZyHTTPNode::Response& r) { r.statusUnknownError(599); }, 599, "Unknown Error"},
        {"not found", [](ZyHTTPNode::Response& r) { r.notFound(); }, 404, "Not Found"},
        {"not found text", [](ZyHTTPNode::Response& r) { r.notFound("no such agent"); }, 404, "no such agent"},
        {"not allowed", [](ZyHTTPNode::Response& r) { r.methodNotAllowed(); }, 405, "Method Not Allowed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZyPointer<ZySimpleResponse> response = ZySimpleResponse::create();
        EXPECT_EQ(response->mStatusCode, 0);
        c.answer(*response);
        EXPECT_EQ(response->mStatusCode, c.code);
        EXPECT_EQ(response->mStatusMessage, c.message);
    }

    ZyPointer<ZySimpleResponse> response = ZySimpleResponse::create();
    response->addHeader("Retry", ZySD(5));
    response->addHeader("Retry", ZySD(7));
    EXPECT_EQ(response->getHeaders()["Retry"].asStringRef(), "7");
}

TEST(HTTPNodeDescribe, DefaultDescriptionAndNoProtocolHandler)
{
    ZyHTTPNode node;
    ZyHTTPNode::Description description;
    node.describe(description);
    EXPECT_EQ(description["description"].asString(), "unknown service (missing describe() method)");
    EXPECT_EQ(node.getProtocolHandler(), nullptr);
}

namespace
{
ZyHTTPRegistration<MessageWildcardNode> gTestWildcardRegistration("/test-message/<message-name>");
ZyHTTPRegistration<NamedNode> gTestNamedRegistration("/test-message/TeleportFinish");
} // namespace

TEST_F(ZyLogTest, RegistrarBuildsOneNodePerRegisteredPathInPathOrder)
{
    ZyError::setTagLevel("AppInit", ZyError::LEVEL_DEBUG);
    ZyHTTPNode root;
    ZyHTTPRegistrar::buildAllServices(root);

    ZySD named;
    EXPECT_EQ(answerOfGet(root.traverse("/test-message/TeleportFinish", named)), "named");
    ZySD wildcard;
    EXPECT_EQ(answerOfGet(root.traverse("/test-message/ChatterBoxInvitation", wildcard)), "wildcard");
    EXPECT_EQ(wildcard["request"]["wildcard"]["message-name"].asString(), "ChatterBoxInvitation");

    // '<' sorts before 'T', so the wildcard path was added first.
    const std::string prefix = "ZyHTTPRegistrar::buildAllServices adding node for path ";
    std::vector<std::string> order;
    for (const std::string& line : lines())
    {
        auto at = line.find(prefix + "/test-message/");
        if (at != std::string::npos)
            order.push_back(line.substr(at + prefix.size()));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"/test-message/<message-name>", "/test-message/TeleportFinish"}));
}

TEST(HTTPRegistrar, LaterRegistrationReplacesAndEndedRegistrationIsForgotten)
{
    class OtherNode : public ZyHTTPNode
    {
    public:
        ZySD simpleGet() const override { return ZySD("other"); }
    };
    {
        ZyHTTPRegistration<OtherNode> replacing("/test-message/TeleportFinish");
        ZyHTTPNode root;
        ZyHTTPRegistrar::buildAllServices(root);
        ZySD context;
        EXPECT_EQ(answerOfGet(root.traverse("/test-message/TeleportFinish", context)), "other");
    }
    // The replacing registration ended: its factory must not be used again, and the path falls
    // to the wildcard node.
    ZyHTTPNode root;
    ZyHTTPRegistrar::buildAllServices(root);
    ZySD context;
    EXPECT_EQ(answerOfGet(root.traverse("/test-message/TeleportFinish", context)), "wildcard");
}

TEST_F(ZyLogTest, OptionsLogsTheContextWithoutCredentials)
{
    ZyError::setTagLevel("ZyHTTPNode", ZyError::LEVEL_DEBUG);
    ZySD context;
    context["request"]["headers"]["host"] = "h";
    context["request"]["headers"]["Authorization"] = "Bearer s3cr3t-token";
    context["request"]["headers"]["cookie"] = "session=s3cr3t-cookie";
    ZyHTTPNode node;
    node.options(ZySimpleResponse::create(), context);
    EXPECT_TRUE(logged("context: "));
    EXPECT_TRUE(logged("'h'"));
    EXPECT_FALSE(logged("s3cr3t"));
    // The caller's context keeps its values.
    EXPECT_EQ(context["request"]["headers"]["Authorization"].asString(), "Bearer s3cr3t-token");
    EXPECT_EQ(context["request"]["headers"]["cookie"].asString(), "session=s3cr3t-cookie");
}
