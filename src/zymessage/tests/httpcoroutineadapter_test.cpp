// The coroutine HTTP adapter and the one-shot helpers end to end: coroutines that issue requests
// against a loopback server and wait for their result records, the default headers, the reply
// streams, cancelling, requests that cannot be queued or prepared, and the callback forms.
#include "zycorehttputil.h"

#include "_httplibcurl.h"
#include "_httpservice.h"
#include "bufferarray.h"
#include "httprequest.h"
#include "message.h"
#include "zyapp.h"
#include "zycoros.h"
#include "zyevents.h"
#include "zylogcapture.h"
#include "zydiskcache.h"
#include "zysdserialize.h"
#include "zytestserver.h"

#include <boost/fiber/operations.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

using namespace ZyCoreHttpUtil;
typedef HttpCoroutineAdapter Keys;

namespace
{
// Text percent-encoded for a query value.
std::string q(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out.push_back(static_cast<char>(c));
        else
        {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The text of a raw result.
std::string rawText(const ZySD& result)
{
    const ZySD::Binary& bytes = result[Keys::HTTP_RESULTS_RAW].asBinary();
    return std::string(bytes.begin(), bytes.end());
}

// The echoed request's header lines named name (case as sent), in order.
std::vector<std::string> echoedHeaders(const std::string& echo, const std::string& name)
{
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start < echo.size())
    {
        std::size_t end = echo.find('\n', start);
        if (end == std::string::npos)
            end = echo.size();
        std::string line = echo.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        if (line.compare(0, name.size() + 2, name + ": ") == 0)
            values.push_back(line.substr(name.size() + 2));
        start = end + 1;
    }
    return values;
}

class CoroutineAdapterTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyApp::setStatus(ZyApp::APP_RUNNING);
        ZyCore::ZyHttp::initialize();
        ASSERT_TRUE(ZyCore::HttpRequest::createService());
        mServer.emplace(ZyTestServer::pythonTool("http_test_server.py"));
        ASSERT_TRUE(mServer->started());
        ASSERT_TRUE(ZyCore::HttpRequest::startThread());
        mRequest = std::make_shared<ZyCore::HttpRequest>();
    }
    void TearDown() override
    {
        stopService();
        mRequest.reset();
        EXPECT_TRUE(ZyCore::HttpRequest::destroyService());
        mServer.reset();
        ZyCore::ZyHttp::cleanup();
        ZyLogTest::TearDown();
    }

    // Stops the worker thread and waits for the confirmation.
    void stopService()
    {
        if (!mRequest || ZyCore::HttpService::getState() != ZyCore::HttpService::RUNNING)
            return;
        struct Stopped : ZyCore::HttpHandler
        {
            bool mDone = false;
            void onCompleted(ZyCore::HttpOpHandle, ZyCore::HttpResponse*) override { mDone = true; }
        };
        auto stopped = std::make_shared<Stopped>();
        if (!mRequest->requestStopThread(stopped))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stopped->mDone && std::chrono::steady_clock::now() < deadline)
        {
            (void)mRequest->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(stopped->mDone);
    }

    // Runs frames (a "mainloop" event, then the coroutines) until done() or 20 s have passed.
    bool runFramesUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            ZyEventPumps::instance().obtain("mainloop").post(ZySD());
            for (int i = 0; i < 3; ++i)
                boost::this_fiber::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Runs the call in a coroutine and returns its result once it finished.
    std::optional<ZySD> runCall(const std::function<ZySD()>& call)
    {
        auto result = std::make_shared<std::optional<ZySD>>();
        ZyCoros::instance().launch("adaptertest", [call, result] { *result = call(); });
        EXPECT_TRUE(runFramesUntil([result] { return result->has_value(); }));
        return *result;
    }

    std::optional<ZyTestServer> mServer;
    std::shared_ptr<ZyCore::HttpRequest> mRequest;
};
} // namespace

TEST_F(CoroutineAdapterTest, StructuredDataRoundTripAndDefaultHeaders)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("roundtrip", ZyCore::DEFAULT_POLICY_CLASS);
    const std::string reply = "<zysd><map><key>answer</key><integer>42</integer></map></zysd>";
    const std::string url = mServer->url("/r?body=" + q(reply) + "&h=" + q("Content-Type: application/zysd+xml"));
    std::optional<ZySD> result = runCall([&] { return adapter->getAndSuspend(mRequest, url); });
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["answer"].asInteger(), 42);
    const ZySD& entry = (*result)[Keys::HTTP_RESULTS];
    EXPECT_TRUE(entry["success"].asBoolean());
    EXPECT_EQ(entry["type"].asInteger(), 200);
    EXPECT_EQ(entry["url"].asString(), url);

    std::optional<ZySD> echo = runCall([&] { return adapter->getRawAndSuspend(mRequest, mServer->url("/echo")); });
    ASSERT_TRUE(echo);
    const std::string text = rawText(*echo);
    EXPECT_EQ(echoedHeaders(text, "Accept"), std::vector<std::string>{"application/zysd+xml"});
    EXPECT_EQ(echoedHeaders(text, "Content-Type"), std::vector<std::string>{"application/zysd+xml"});
    EXPECT_TRUE(echoedHeaders(text, "X-Orvanta-UDP-Listen-Port").empty());

    // Once the message system runs, the simulator learns its UDP port.
    ASSERT_TRUE(start_messaging_system(std::string(ZY_SOURCE_ROOT) + "data/app_settings/message_template.msg", 0,
                                       1, 0, 0, false, "", nullptr, false, 5.f, 100.f));
    const std::string port = std::to_string(gMessageSystem->getListenPort());
    echo = runCall([&] { return adapter->getRawAndSuspend(mRequest, mServer->url("/echo")); });
    end_messaging_system(false);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echoedHeaders(rawText(*echo), "X-Orvanta-UDP-Listen-Port"), std::vector<std::string>{port});
}

TEST_F(CoroutineAdapterTest, GivenHeadersKeepTheirValuesAndReceiveTheMissingDefaults)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("headers", ZyCore::DEFAULT_POLICY_CLASS);
    auto headers = std::make_shared<ZyCore::HttpHeaders>();
    headers->append("Accept", "application/json");
    std::optional<ZySD> echo =
        runCall([&] { return adapter->getRawAndSuspend(mRequest, mServer->url("/echo"), nullptr, headers); });
    ASSERT_TRUE(echo);
    const std::string text = rawText(*echo);
    EXPECT_EQ(echoedHeaders(text, "Accept"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(echoedHeaders(text, "Content-Type"), std::vector<std::string>{"application/zysd+xml"});
    // The caller's list now holds the default it lacked.
    EXPECT_EQ(headers->find("Content-Type").value_or(""), "application/zysd+xml");
    EXPECT_EQ(headers->find("Accept").value_or(""), "application/json");
}

TEST_F(CoroutineAdapterTest, EachCopyAppendsADestination)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("copy", ZyCore::DEFAULT_POLICY_CLASS);
    ZyCore::HttpHeaders::ptr_t shared = std::make_shared<ZyCore::HttpHeaders>();
    // The structured-data handler keeps an echo (not XML) as an empty success: read the
    // server's view through the header list instead.
    for (int call = 1; call <= 2; ++call)
    {
        std::optional<ZySD> result = runCall(
            [&] { return adapter->copyAndSuspend(mRequest, mServer->url("/echo"), "/dest", nullptr, shared); });
        ASSERT_TRUE(result);
        EXPECT_TRUE((*result)[Keys::HTTP_RESULTS]["success"].asBoolean());
        int destinations = 0;
        for (const auto& [name, value] : *shared)
            destinations += name == "Destination" && value == "/dest";
        EXPECT_EQ(destinations, call);
    }
}

TEST_F(CoroutineAdapterTest, BodiesGoOutInTheirForms)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("bodies", ZyCore::DEFAULT_POLICY_CLASS);
    const ZySD body = ZySD::emptyMap().with("k", "v");

    // The echo answers with the request, so a raw post shows what went out.
    ZyCore::BufferArray* raw = new ZyCore::BufferArray;
    ASSERT_EQ(raw->append("bytes", 5), 5u);
    std::optional<ZySD> echo = runCall([&] { return adapter->postRawAndSuspend(mRequest, mServer->url("/echo"), raw); });
    raw->release();
    ASSERT_TRUE(echo);
    const std::string text = rawText(*echo);
    EXPECT_EQ(text.substr(0, 10), "POST /echo");
    EXPECT_EQ(text.substr(text.size() - 5), "bytes");

    // A file goes out byte for byte; one that cannot be opened for reading and writing as an
    // empty body. A failed reply keeps its whole body: here, the request as the server saw it.
    const std::string present = std::string(std::getenv("TMPDIR")) + "/upload.bin";
    const std::string fileBytes("file\0bytes", 10);
    std::ofstream(present, std::ios::binary) << fileBytes;
    const std::string missing = std::string(std::getenv("TMPDIR")) + "/no-such-file";
    for (const auto& [path, expected] : {std::make_pair(present, fileBytes), std::make_pair(missing, std::string())})
    {
        SCOPED_TRACE(path);
        std::optional<ZySD> posted = runCall(
            [&, path = path] { return adapter->postFileAndSuspend(mRequest, mServer->url("/echo?status=400"), path); });
        ASSERT_TRUE(posted);
        const std::string seen = (*posted)[Keys::HTTP_RESULTS]["error_body"].asString();
        EXPECT_EQ(echoedHeaders(seen, "Content-Length"), std::vector<std::string>{std::to_string(expected.size())});
        EXPECT_EQ(seen.substr(seen.size() - expected.size()), expected);
    }
    EXPECT_TRUE(logged("Cannot open " + missing));

    // A cached asset goes out byte for byte; an asset without a cached file as an empty body.
    const std::string cacheDir = std::string(std::getenv("TMPDIR")) + "/cache/assets";
    std::filesystem::create_directories(cacheDir);
    ASSERT_NE(ZyDiskCache::initParamSingleton(cacheDir, 1024 * 1024, false), nullptr);
    ZyUUID asset, absent;
    asset.generate();
    absent.generate();
    const std::string assetBytes("asset\0bytes", 11);
    std::ofstream(ZyDiskCache::metaDataToFilepath(asset, ZyAssetType::AT_TEXTURE), std::ios::binary) << assetBytes;
    for (const auto& [id, expected] : {std::make_pair(asset, assetBytes), std::make_pair(absent, std::string())})
    {
        std::optional<ZySD> posted = runCall([&, id = id] {
            return adapter->postFileAndSuspend(mRequest, mServer->url("/echo?status=400"), id,
                                               ZyAssetType::AT_TEXTURE, nullptr, nullptr);
        });
        ASSERT_TRUE(posted);
        // A failed reply keeps its whole body: here, the request as the server saw it.
        const std::string seen = (*posted)[Keys::HTTP_RESULTS]["error_body"].asString();
        EXPECT_EQ(echoedHeaders(seen, "Content-Length"), std::vector<std::string>{std::to_string(expected.size())});
        EXPECT_EQ(seen.substr(seen.size() - expected.size()), expected);
    }

    // JSON bodies are logged by size only.
    std::optional<ZySD> json =
        runCall([&] { return adapter->postJsonAndSuspend(mRequest, mServer->url("/r?body=%7B%22ok%22:1%7D"), body); });
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["ok"].asInteger(), 1);
    EXPECT_FALSE(logged("\"k\":\"v\""));
}

TEST_F(CoroutineAdapterTest, RepliesWaitOnStreamsNamedByMethod)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("streams", ZyCore::DEFAULT_POLICY_CLASS);
    struct Case
    {
        const char* method;
        const char* stream;
    };
    const Case cases[] = {{"put", "streamsReply"}, {"post", "streams"}, {"get", "streamsReply"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        auto result = std::make_shared<std::optional<ZySD>>();
        const std::string url = mServer->url("/slow?ms=4000");
        const std::string method = c.method;
        std::shared_ptr<ZyCore::HttpRequest> request = mRequest;
        ZyCoros::instance().launch("streamcall", [=] {
            if (method == "put")
                *result = adapter->putAndSuspend(request, url, ZySD(1));
            else if (method == "post")
                *result = adapter->postAndSuspend(request, url, ZySD(1));
            else
                *result = adapter->getAndSuspend(request, url);
        });
        // The call waits on its stream: an event posted there under the expected name ends it.
        (void)ZyEventPumps::instance().post(c.stream, ZySD("delivered"));
        ASSERT_TRUE(runFramesUntil([result] { return result->has_value(); }));
        EXPECT_EQ((*result)->asString(), "delivered");
    }
}

TEST_F(CoroutineAdapterTest, CancelEndsTheWaitWithTheCanceledStatus)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("cancel", ZyCore::DEFAULT_POLICY_CLASS);
    // Nothing pending: nothing happens and nothing is logged.
    adapter->cancelSuspendedOperation();
    EXPECT_FALSE(logged("Canceling yielding request!"));

    auto result = std::make_shared<std::optional<ZySD>>();
    const std::string url = mServer->url("/slow?ms=5000");
    std::shared_ptr<ZyCore::HttpRequest> request = mRequest;
    ZyCoros::instance().launch("cancelcall", [=] { *result = adapter->getAndSuspend(request, url); });
    int frames = 0;
    runFramesUntil([&frames] { return ++frames > 20; }); // let the request reach the service
    adapter->cancelSuspendedOperation();
    EXPECT_TRUE(logged("Canceling yielding request!"));
    ASSERT_TRUE(runFramesUntil([result] { return result->has_value(); }));
    const ZySD& entry = (**result)[Keys::HTTP_RESULTS];
    EXPECT_FALSE(entry["success"].asBoolean());
    EXPECT_EQ(entry["type"].asInteger(), 2);
    EXPECT_EQ(entry["status"].asInteger(), 3);
}

TEST_F(CoroutineAdapterTest, RequestsThatCannotBeQueuedOrPreparedStillReturn)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("failing", ZyCore::DEFAULT_POLICY_CLASS);

    // A transfer that cannot even start (no such protocol) completes with a failure.
    std::optional<ZySD> unprepared = runCall([&] { return adapter->getAndSuspend(mRequest, "nosuchscheme://x/y"); });
    ASSERT_TRUE(unprepared);
    EXPECT_FALSE((*unprepared)[Keys::HTTP_RESULTS]["success"].asBoolean());

    // Once the service stops, nothing is queued: the call returns at once.
    stopService();
    std::optional<ZySD> refused = runCall([&] { return adapter->getAndSuspend(mRequest, mServer->url("/echo")); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->size(), 1);
    const ZySD& entry = (*refused)[Keys::HTTP_RESULTS];
    EXPECT_FALSE(entry["success"].asBoolean());
    EXPECT_EQ(entry["type"].asInteger(), 2);
    EXPECT_EQ(entry["status"].asInteger(), ZyCore::CORE_SHUTTING_DOWN);
    EXPECT_FALSE(entry.has("headers"));
    EXPECT_TRUE(logged("Error posting to " + mServer->url("/echo") + " Status=2"));
}

TEST_F(CoroutineAdapterTest, OneShotCallbacksGetTheRecordOrTheStatusEntry)
{
    int successes = 0;
    std::optional<ZySD> failed;
    HttpCoroutineAdapter::callbackHttpGet(mServer->url("/r?status=404&body=gone"),
                                          [&](const ZySD&) { ++successes; });
    HttpCoroutineAdapter::callbackHttpGet(mServer->url("/r?status=404&body=gone"), nullptr,
                                          [&](const ZySD& entry) { failed = entry; });
    std::optional<ZySD> succeeded;
    HttpCoroutineAdapter::callbackHttpDel(mServer->url("/r?status=200"), ZyCore::DEFAULT_POLICY_CLASS,
                                          [&](const ZySD& result) { succeeded = result; });
    ASSERT_TRUE(runFramesUntil([&] { return failed.has_value() && succeeded.has_value(); }));
    // Let the first call (which reports nothing) finish too.
    runFramesUntil([&] { return mLog->count("Possible failure [Http_404]") >= 2; });
    EXPECT_EQ(successes, 0);
    std::vector<std::string> keys;
    for (auto it = failed->beginMap(); it != failed->endMap(); ++it)
        keys.push_back(it->first);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"error_body", "headers", "message", "status", "success", "type", "url"}));
    EXPECT_EQ((*failed)["error_body"].asString(), "gone");
    EXPECT_TRUE(succeeded->has(Keys::HTTP_RESULTS));
    EXPECT_TRUE(logged("Generic GET for " + mServer->url("/r?status=404&body=gone")));
    EXPECT_TRUE(logged("Generic DEL for "));
}

TEST_F(CoroutineAdapterTest, MessagePostLogsOnlyTheMessagesGiven)
{
    HttpCoroutineAdapter::messageHttpPost(mServer->url("/r?status=200"), ZySD(1), "", "");
    HttpCoroutineAdapter::messageHttpPost(mServer->url("/r?status=404"), ZySD(1), "sent it", "lost it");
    HttpCoroutineAdapter::messageHttpPost(mServer->url("/r?status=200"), ZySD(1), "delivered", "dropped");
    ASSERT_TRUE(runFramesUntil([&] { return logged("Success 'delivered'") && logged("Possible failure 'lost it'"); }));
    runFramesUntil([&] { return mLog->count("Generic POST for ") >= 3 && mLog->count("Possible failure [") >= 1; });
    EXPECT_TRUE(logged("HttpCoroutineAdapter Success 'delivered' for " + mServer->url("/r?status=200")));
    EXPECT_TRUE(logged("HttpCoroutineAdapter Possible failure 'lost it' for " + mServer->url("/r?status=404")));
    EXPECT_FALSE(logged("'sent it'"));
    EXPECT_FALSE(logged("'dropped'"));
}

TEST_F(CoroutineAdapterTest, AStoppedWaitLeavesTheRequestForTheDestructorToCancel)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("stopped", ZyCore::DEFAULT_POLICY_CLASS);
    auto stopped = std::make_shared<bool>(false);
    std::shared_ptr<ZyCore::HttpRequest> request = mRequest;
    const std::string url = mServer->url("/slow?ms=3000");
    ZyCoros::instance().launch("stoppedcall", [adapter, request, url, stopped] {
        try
        {
            (void)adapter->getAndSuspend(request, url);
        }
        catch (const ZyCoros::Stop&)
        {
            *stopped = true;
            throw;
        }
    });
    int frames = 0;
    runFramesUntil([&frames] { return ++frames > 10; });
    ZyApp::setStatus(ZyApp::APP_QUITTING);
    ASSERT_TRUE(runFramesUntil([stopped] { return *stopped; }));
    // The application goes on, so frames keep pumping; the stopped call's stream is gone.
    ZyApp::setStatus(ZyApp::APP_RUNNING);

    adapter.reset(); // the last owner: the pending request is cancelled
    EXPECT_TRUE(logged("Canceling yielding request!"));
    // Its completion finds no call waiting any more and is dropped without harm.
    for (int i = 0; i < 50; ++i)
    {
        (void)mRequest->update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
