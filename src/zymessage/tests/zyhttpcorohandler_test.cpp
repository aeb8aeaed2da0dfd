// Tests of the reply handlers and the result record: body decoding by kind, failures with and
// without bodies, the status entry, the structured-data reply limits, and the helpers that
// decode and print bodies.
#include "zyhttpcorohandler.h"

#include "bufferarray.h"
#include "httpconstants.h"
#include "httpresponse.h"
#include "zycorehttputil.h"
#include "zyevents.h"
#include "zyhttpsdhandler.h"
#include "zylogcapture.h"
#include "zysdserialize.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

using namespace ZyCoreHttpUtil;
using ZyCore::HttpStatus;
typedef HttpCoroutineAdapter Keys;

namespace
{
typedef std::vector<std::pair<std::string, std::string>> HeaderList;

const std::string kUrl = "http://127.0.0.1:8080/cap/abc";

// A finished request as the request layer hands it to a handler; released at scope end.
class Reply
{
public:
    Reply(const HttpStatus& status, const std::string& body, const HeaderList& headers = {},
          const std::string& url = kUrl)
        : mResponse(new ZyCore::HttpResponse)
    {
        mResponse->setStatus(status);
        mResponse->setRequestURL(url);
        mResponse->setRequestMethod("GET");
        if (!body.empty())
        {
            ZyCore::BufferArray* buffer = new ZyCore::BufferArray;
            EXPECT_EQ(buffer->append(body.data(), body.size()), body.size());
            mResponse->setBody(buffer);
            buffer->release();
        }
        auto list = std::make_shared<ZyCore::HttpHeaders>();
        for (const auto& [name, value] : headers)
            list->append(name, value);
        mResponse->setHeaders(list);
    }
    ~Reply() { mResponse->release(); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    ZyCore::HttpResponse* get() const { return mResponse; }

private:
    ZyCore::HttpResponse* mResponse;
};

std::string xmlOf(const ZySD& value)
{
    std::ostringstream out;
    ZySDSerialize::toXML(value, out);
    return out.str();
}

// A one-element array.
ZySD arrayOf(const ZySD& element)
{
    ZySD array = ZySD::emptyArray();
    array.append(element);
    return array;
}

const HeaderList kZySDType = {{"content-type", "application/zysd+xml"}};

class CoroHandlerTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        mStream = std::make_shared<ZyEventStream>("handlertest", true);
        mConnection = mStream->listen("collector", [this](const ZySD& event) {
            mPosted.push_back(event);
            return false;
        });
    }
    void TearDown() override
    {
        setPropertyMethods(nullptr, nullptr);
        ZyLogTest::TearDown();
    }

    // The one result the handler of that kind posts for the reply.
    template <class Handler> ZySD complete(const Reply& reply)
    {
        mPosted.clear();
        auto handler = std::make_shared<Handler>(mStream);
        handler->onCompleted(nullptr, reply.get());
        EXPECT_EQ(mPosted.size(), 1u);
        return mPosted.empty() ? ZySD() : mPosted.front();
    }

    std::shared_ptr<ZyEventStream> mStream;
    ZyTempBoundListener mConnection;
    std::vector<ZySD> mPosted;
};

// The keys of a map, in order.
std::vector<std::string> keysOf(const ZySD& map)
{
    std::vector<std::string> keys;
    for (auto it = map.beginMap(); it != map.endMap(); ++it)
        keys.push_back(it->first);
    return keys;
}
} // namespace

TEST_F(CoroHandlerTest, ClientErrorKeepsTheDecodedMapAndTheBody)
{
    const std::string body = xmlOf(ZySD::emptyMap().with("error", "no such folder"));
    Reply reply(HttpStatus(404), body, {{"content-type", "application/zysd+xml"}, {"x-empty", ""}});
    const ZySD result = complete<HttpCoroZySDHandler>(reply);

    EXPECT_EQ(keysOf(result), (std::vector<std::string>{"error", "http_result"}));
    EXPECT_EQ(result["error"].asString(), "no such folder");
    const ZySD& entry = result[Keys::HTTP_RESULTS];
    EXPECT_EQ(keysOf(entry),
              (std::vector<std::string>{"error_body", "headers", "message", "status", "success", "type", "url"}));
    EXPECT_TRUE(entry["success"].isBoolean());
    EXPECT_FALSE(entry["success"].asBoolean());
    EXPECT_EQ(entry["type"].asInteger(), 404);
    EXPECT_EQ(entry["status"].asInteger(), 1);
    EXPECT_EQ(entry["message"].asString(), "");
    EXPECT_EQ(entry["url"].asString(), kUrl);
    EXPECT_EQ(entry["headers"]["content-type"].asString(), "application/zysd+xml");
    EXPECT_TRUE(entry["headers"]["x-empty"].isBoolean());
    EXPECT_TRUE(entry["headers"]["x-empty"].asBoolean());
    EXPECT_EQ(entry["error_body"].asString(), body);
    EXPECT_TRUE(logged("Possible failure [Http_404] cannot GET url '" + kUrl + "'"));
}

TEST_F(CoroHandlerTest, ResultRecordByKindAndReply)
{
    const std::string mapXml = xmlOf(ZySD::emptyMap().with("a", 1));
    const std::string arrayXml = xmlOf(arrayOf(ZySD(1)));
    struct Case
    {
        const char* name;
        int kind; // 0 structured data, 1 raw, 2 JSON
        HttpStatus status;
        std::string body;
        HeaderList headers;
        std::vector<std::string> keys; // of the result
        bool success;
        int type;
        bool errorBody;
    };
    const std::vector<Case> cases = {
        {"500 body not decoded", 0, HttpStatus(500), mapXml, kZySDType, {"http_result"}, false, 500, true},
        {"400 array body under content", 0, HttpStatus(400), arrayXml, {}, {"content", "http_result"}, false, 400, true},
        {"200 map", 0, HttpStatus(200), mapXml, {}, {"a", "http_result"}, true, 200, false},
        {"200 array", 0, HttpStatus(200), arrayXml, {}, {"content", "http_result"}, true, 200, false},
        {"200 empty", 0, HttpStatus(200), "", {}, {"content", "http_result"}, true, 200, false},
        {"200 html", 0, HttpStatus(200), "<html><p>x</html", {{"content-type", "text/html"}}, {"http_result"}, true, 200, false},
        {"200 broken zysd", 0, HttpStatus(200), "<html><p>x</html", kZySDType, {"http_result"}, false, 499, true},
        {"200 broken, type in other case", 0, HttpStatus(200), "<html><p>x</html",
         {{"content-type", "Application/ZySD+XML"}}, {"http_result"}, true, 200, false},
        {"transport failure", 0, HttpStatus(HttpStatus::STATUS_TYPE_CURL_EASY, 7), "", {}, {"http_result"}, false, 0, true},
        {"raw empty", 1, HttpStatus(200), "", {}, {"http_result"}, true, 200, false},
        {"raw bytes", 1, HttpStatus(200), std::string("a\0b", 3), {}, {"http_result", "raw"}, true, 200, false},
        {"raw 404", 1, HttpStatus(404), "gone", {}, {"http_result"}, false, 404, true},
        {"json object", 2, HttpStatus(200), R"({"k":[1,2]})", {}, {"http_result", "k"}, true, 200, false},
        {"json array", 2, HttpStatus(200), "[1,2]", {}, {"content", "http_result"}, true, 200, false},
        {"json empty", 2, HttpStatus(200), "", {}, {"http_result"}, true, 200, false},
        {"json broken", 2, HttpStatus(200), "{\"k\":", {}, {"http_result"}, false, 499, true},
        {"json 404 object", 2, HttpStatus(404), R"({"why":"gone"})", {}, {"http_result", "why"}, false, 404, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reply reply(c.status, c.body, c.headers);
        const ZySD result = c.kind == 0   ? complete<HttpCoroZySDHandler>(reply)
                            : c.kind == 1 ? complete<HttpCoroRawHandler>(reply)
                                          : complete<HttpCoroJSONHandler>(reply);
        EXPECT_EQ(keysOf(result), c.keys);
        const ZySD& entry = result[Keys::HTTP_RESULTS];
        EXPECT_EQ(entry["success"].asBoolean(), c.success);
        EXPECT_EQ(entry["type"].asInteger(), c.type);
        EXPECT_EQ(entry.has("error_body"), c.errorBody);
        if (c.errorBody)
        {
            EXPECT_EQ(entry["error_body"].asString(), c.body);
        }
        EXPECT_TRUE(entry.has("headers"));
    }
}

TEST_F(CoroHandlerTest, DecodedValuesReachTheCaller)
{
    Reply raw(HttpStatus(200), std::string("\x01\0\xff", 3));
    const ZySD rawResult = complete<HttpCoroRawHandler>(raw);
    EXPECT_EQ(rawResult["raw"].asBinary(), (ZySD::Binary{1, 0, 255}));

    Reply json(HttpStatus(200), R"({"k":[1,"two"],"n":null})");
    const ZySD jsonResult = complete<HttpCoroJSONHandler>(json);
    EXPECT_EQ(jsonResult["k"][1].asString(), "two");
    EXPECT_EQ(jsonResult["k"].size(), 2);

    Reply array(HttpStatus(200), xmlOf(arrayOf(ZySD("x"))));
    EXPECT_EQ(complete<HttpCoroZySDHandler>(array)["content"][0].asString(), "x");

    Reply empty(HttpStatus(200), "");
    const ZySD emptyResult = complete<HttpCoroZySDHandler>(empty);
    EXPECT_TRUE(emptyResult.has("content"));
    EXPECT_TRUE(emptyResult["content"].isUndefined());
}

TEST_F(CoroHandlerTest, UndecodableStructuredDataTurnsIntoAFailureOnlyUnderItsOwnType)
{
    Reply html(HttpStatus(200), "not xml at all", {{"content-type", "text/html"}});
    (void)complete<HttpCoroZySDHandler>(html);
    EXPECT_FALSE(logged("Failed to deserialize"));

    Reply zysd(HttpStatus(200), "not xml at all", kZySDType);
    const ZySD result = complete<HttpCoroZySDHandler>(zysd);
    const ZySD& entry = result[Keys::HTTP_RESULTS];
    EXPECT_EQ(entry["type"].asInteger(), 499);
    EXPECT_EQ(entry["status"].asInteger(), 1);
    EXPECT_EQ(entry["message"].asString(), "Failed to deserialize ZySD.");
    EXPECT_EQ(entry["error_body"].asString(), "not xml at all");
    EXPECT_TRUE(logged("Failed to deserialize . " + kUrl + " [status:"));
    EXPECT_TRUE(logged(" body: not xml at all"));
}

TEST_F(CoroHandlerTest, UnparsableJsonCarriesTheParserDescription)
{
    Reply reply(HttpStatus(200), "[1,2,");
    const ZySD entry = complete<HttpCoroJSONHandler>(reply)[Keys::HTTP_RESULTS];
    EXPECT_EQ(entry["type"].asInteger(), 499);
    EXPECT_EQ(entry["status"].asInteger(), 1);
    EXPECT_FALSE(entry["message"].asString().empty());
    EXPECT_EQ(entry["message"].asString().find("Failed to deserialize"), std::string::npos);

    // Nesting beyond the default depth of 32 is a parse error too.
    Reply deep(HttpStatus(200), std::string(40, '[') + std::string(40, ']'));
    EXPECT_EQ(complete<HttpCoroJSONHandler>(deep)[Keys::HTTP_RESULTS]["type"].asInteger(), 499);
}

TEST_F(CoroHandlerTest, StructuredDataRepliesBeyondTheDepthLimitAreRefused)
{
    auto nested = [](int depth) {
        std::string xml = "<?xml version=\"1.0\" ?><zysd>";
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        for (int i = 0; i < depth; ++i)
            xml += "</array>";
        return xml + "</zysd>";
    };
    Reply within(HttpStatus(200), nested(HTTP_MAX_ZYSD_REPLY_DEPTH - 1), kZySDType);
    EXPECT_TRUE(complete<HttpCoroZySDHandler>(within)[Keys::HTTP_RESULTS]["success"].asBoolean());

    // Deeper than the limit (though within the reader's own ceiling): refused, not decoded.
    Reply beyond(HttpStatus(200), nested(HTTP_MAX_ZYSD_REPLY_DEPTH + 20), kZySDType);
    const ZySD entry = complete<HttpCoroZySDHandler>(beyond)[Keys::HTTP_RESULTS];
    EXPECT_FALSE(entry["success"].asBoolean());
    EXPECT_EQ(entry["type"].asInteger(), 499);
}

TEST_F(CoroHandlerTest, CancelOfAFinishedRequestPostsNothingAndOnlyTheFirstResultIsPosted)
{
    auto handler = std::make_shared<HttpCoroZySDHandler>(mStream);
    Reply notFound(HttpStatus(HttpStatus::STATUS_TYPE_CORE, ZyCore::CORE_HANDLE_NOT_FOUND), "");
    handler->onCompleted(nullptr, notFound.get());
    EXPECT_TRUE(mPosted.empty());

    Reply canceled(HttpStatus(HttpStatus::STATUS_TYPE_CORE, ZyCore::CORE_OP_CANCELED), "");
    handler->onCompleted(nullptr, canceled.get());
    ASSERT_EQ(mPosted.size(), 1u);
    EXPECT_EQ(mPosted[0][Keys::HTTP_RESULTS]["type"].asInteger(), 2);
    EXPECT_EQ(mPosted[0][Keys::HTTP_RESULTS]["status"].asInteger(), 3);

    Reply late(HttpStatus(200), "");
    handler->onCompleted(nullptr, late.get());
    EXPECT_EQ(mPosted.size(), 1u);

    // A call that unwound took its stream with it: the handler must not touch it.
    auto orphan = std::make_shared<HttpCoroZySDHandler>(std::make_shared<ZyEventStream>("gone", true));
    orphan->onCompleted(nullptr, late.get());
}

TEST_F(CoroHandlerTest, CompletionsOfOtherOperationsAreIgnoredOnceTheHandleIsKnown)
{
    int target = 0, cancel = 0;
    auto handler = std::make_shared<HttpCoroZySDHandler>(mStream);
    handler->setRequestHandle(&target);
    // The cancel request's own (successful) completion must not pass for the request's result.
    Reply cancelDone(HttpStatus(), "");
    handler->onCompleted(&cancel, cancelDone.get());
    EXPECT_TRUE(mPosted.empty());
    Reply canceled(HttpStatus(HttpStatus::STATUS_TYPE_CORE, ZyCore::CORE_OP_CANCELED), "");
    handler->onCompleted(&target, canceled.get());
    ASSERT_EQ(mPosted.size(), 1u);
    EXPECT_FALSE(mPosted[0][Keys::HTTP_RESULTS]["success"].asBoolean());
}

TEST_F(CoroHandlerTest, FailedBodiesAreLoggedOnlyWhenTheSettingSaysSo)
{
    Reply reply(HttpStatus(503), "secret-ish body");
    (void)complete<HttpCoroZySDHandler>(reply);
    EXPECT_FALSE(logged("Returned body="));

    std::vector<std::string> declared;
    bool value = false;
    setPropertyMethods([&](const std::string& name) { return name == HTTP_LOGBODY_KEY && value; },
                       [&](const std::string& name, bool def, const std::string& comment) {
                           declared.push_back(name + "=" + (def ? "1" : "0") + ":" + comment);
                       });
    EXPECT_EQ(declared, (std::vector<std::string>{
                            "HTTPLogBodyOnError=0:Log the entire HTTP body in the case of an HTTP error."}));
    (void)complete<HttpCoroZySDHandler>(reply);
    EXPECT_FALSE(logged("Returned body="));
    value = true;
    (void)complete<HttpCoroZySDHandler>(reply);
    EXPECT_TRUE(logged("Returned body=\nsecret-ish body"));
}

TEST_F(CoroHandlerTest, PasswordsInUrlsStayOutOfTheLog)
{
    Reply reply(HttpStatus(500), "", {}, "https://agent:hunter2@example.net/cap/1");
    (void)complete<HttpCoroZySDHandler>(reply);
    EXPECT_TRUE(logged("url 'https://agent:***@example.net/cap/1'"));
    EXPECT_FALSE(logged("hunter2"));
}

TEST(HttpUrlForLog, PasswordIsMasked)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://u:p@host/x", "https://u:***@host/x"},
        {"https://u@host/x", "https://u@host/x"},
        {"https://host/x?mail=a@b:c", "https://host/x?mail=a@b:c"},
        {"http://u:p:q@h:8080", "http://u:***@h:8080"},
        {"http://u:p@x@h/", "http://u:***@h/"},
        {"host:1234", "host:1234"},
        {"", ""},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(urlForLog(url), expected) << url;
}

TEST(HttpStatusFromZySD, RebuildsTypeAndCode)
{
    struct Case
    {
        ZySD entry;
        HttpStatus expected;
    };
    const Case cases[] = {
        {ZySD::emptyMap().with("type", 404).with("status", 1), HttpStatus(404)},
        {ZySD::emptyMap(), HttpStatus(0, 0)},
        {ZySD::emptyMap().with("type", 2).with("status", 3),
         HttpStatus(HttpStatus::STATUS_TYPE_CORE, ZyCore::CORE_OP_CANCELED)},
        {ZySD::emptyMap().with("type", 200).with("status", 0), HttpStatus(200)},
    };
    for (const Case& c : cases)
    {
        const HttpStatus status = HttpCoroutineAdapter::getStatusFromZySD(c.entry);
        EXPECT_EQ(status, c.expected) << c.entry;
        EXPECT_EQ(status.isSuccess(), c.expected.isSuccess()) << c.entry;
    }
    EXPECT_FALSE(HttpCoroutineAdapter::getStatusFromZySD(ZySD::emptyMap().with("type", 404).with("status", 1)));
}

TEST_F(ZyLogTest, ResponseToStringAndToZySD)
{
    ZySD big = ZySD::emptyArray();
    for (int i = 0; i < 300; ++i)
        big.append(ZySD("element " + std::to_string(i)));
    const std::string bigXml = xmlOf(big);
    ASSERT_GT(bigXml.size(), 5000u);
    std::ostringstream pretty;
    ZySDSerialize::toPrettyNotation(big, pretty);

    struct Case
    {
        const char* name;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"structured data", bigXml, pretty.str().substr(0, 1024)},
        {"short text", "abc", "abc"},
        {"long text", std::string(2000, 'q'), std::string(1024, 'q')},
        {"zero byte", std::string("ab\0cd", 5), "ab"},
        {"empty", "", "[Empty]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reply reply(HttpStatus(200), c.body);
        EXPECT_EQ(responseToString(reply.get()), c.expected);
    }
    EXPECT_EQ(responseToString(nullptr), "[Empty]");

    ZySD kept("unchanged");
    Reply empty(HttpStatus(200), "");
    EXPECT_FALSE(responseToZySD(empty.get(), false, kept));
    Reply broken(HttpStatus(200), "<zysd><map>");
    EXPECT_FALSE(responseToZySD(broken.get(), false, kept));
    EXPECT_EQ(kept.asString(), "unchanged");
    Reply good(HttpStatus(200), xmlOf(ZySD(7)));
    EXPECT_TRUE(responseToZySD(good.get(), false, kept));
    EXPECT_EQ(kept.asInteger(), 7);
}

namespace
{
class RecordingSDHandler : public ZyHttpSDHandler
{
public:
    std::vector<std::string> mCalls;
    ZySD mContent;

protected:
    void onSuccess(ZyCore::HttpResponse*, const ZySD& content) override
    {
        mCalls.push_back("success");
        mContent = content;
    }
    void onFailure(ZyCore::HttpResponse*, const ZyCore::HttpStatus& status) override
    {
        mCalls.push_back("failure " + status.toTerseString());
    }
};
} // namespace

TEST_F(ZyLogTest, CallbackHandlerDecodesOrReportsTheFailure)
{
    struct Case
    {
        const char* name;
        HttpStatus status;
        std::string body;
        HeaderList headers;
        const char* call;
        bool defined;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"decoded", HttpStatus(200), xmlOf(ZySD::emptyMap().with("a", 1)), kZySDType, "success", true, false},
        {"failure", HttpStatus(502), "x", kZySDType, "failure Http_502", false, false},
        {"empty with type", HttpStatus(200), "", kZySDType, "success", false, true},
        {"broken with type", HttpStatus(200), "<x", kZySDType, "success", false, true},
        {"broken other type", HttpStatus(200), "<x", {{"content-type", "text/plain"}}, "success", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clearLog();
        Reply reply(c.status, c.body, c.headers);
        RecordingSDHandler handler;
        handler.onCompleted(nullptr, reply.get());
        EXPECT_EQ(handler.mCalls, std::vector<std::string>{c.call});
        EXPECT_EQ(!handler.mContent.isUndefined(), c.defined);
        EXPECT_EQ(logged("Failed to deserialize . " + kUrl), c.warned);
    }
    clearLog();
    Reply empty(HttpStatus(200), "", kZySDType);
    RecordingSDHandler handler;
    handler.onCompleted(nullptr, empty.get());
    EXPECT_TRUE(logged("body: [Empty]"));
}
