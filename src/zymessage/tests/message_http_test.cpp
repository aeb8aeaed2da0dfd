// Tests of the HTTP road of outgoing messages against the loopback HTTP server: a message the
// configuration sends as structured data is posted to the host's capability, a reliable send's
// callback hears 0 or the timeout code by the HTTP outcome, and an empty capability posts nothing.
#include "message.h"
#include "_httplibcurl.h"
#include "_httpservice.h"
#include "httprequest.h"
#include "message_prehash.h"
#include "zyapp.h"
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zycoros.h"
#include "zyevents.h"
#include "zylogcapture.h"
#include "zymessageconfig.h"
#include "zyrunalone.h"
#include "zysimtestpeer.h"
#include "zytestserver.h"

#include <boost/fiber/operations.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace
{
const char* kConfig = R"(<?xml version="1.0" ?>
<zysd><map>
  <key>messages</key><map>
    <key>GenericStreamingMessage</key><map><key>flavor</key><string>zysd</string></map>
  </map>
</map></zysd>
)";

std::vector<int32_t> gResults;
void recordResult(void*, int32_t result)
{
    gResults.push_back(result);
}

class MessageHttpTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        gResults.clear();
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp ? tmp : "/tmp") + "/http_config";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/message.xml") << kConfig;
        ZyMessageConfig::initClass("viewer", dir);
        mConfigPath = dir + "/message.xml";

        ZyApp::setStatus(ZyApp::APP_RUNNING);
        ZyCore::ZyHttp::initialize();
        ASSERT_TRUE(ZyCore::HttpRequest::createService());
        mServer.emplace(ZyTestServer::pythonTool("http_test_server.py"));
        ASSERT_TRUE(mServer->started());
        ASSERT_TRUE(ZyCore::HttpRequest::startThread());
        mRequest = std::make_shared<ZyCore::HttpRequest>();

        ASSERT_TRUE(start_messaging_system(ZySimTestPeer::templatePath(), 0, 1, 0, 0, false, "", nullptr, true,
                                           5.f, 100.f));
        mSystem = gMessageSystem;
    }
    void TearDown() override
    {
        end_messaging_system(false);
        if (mRequest && ZyCore::HttpService::getState() == ZyCore::HttpService::RUNNING)
        {
            struct Stopped : ZyCore::HttpHandler
            {
                bool mDone = false;
                void onCompleted(ZyCore::HttpOpHandle, ZyCore::HttpResponse*) override { mDone = true; }
            };
            auto stopped = std::make_shared<Stopped>();
            if (mRequest->requestStopThread(stopped))
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!stopped->mDone && std::chrono::steady_clock::now() < deadline)
                {
                    (void)mRequest->update(0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        }
        mRequest.reset();
        EXPECT_TRUE(ZyCore::HttpRequest::destroyService());
        mServer.reset();
        ZyCore::ZyHttp::cleanup();
        ZyLogTest::TearDown();
    }

    /// Runs frames (a "mainloop" event, then the coroutines) until done() or 20 s have passed.
    bool runFramesUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            ZyEventPumps::instance().obtain("mainloop").post(ZySD());
            for (int i = 0; i < 3; ++i)
            {
                boost::this_fiber::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::optional<ZyTestServer> mServer;
    std::shared_ptr<ZyCore::HttpRequest> mRequest;
    ZyMessageSystem* mSystem = nullptr;
    std::string mConfigPath;
};
} // namespace

TEST_F(MessageHttpTest, StructuredDataMessagesArePostedAndTheCallbackHearsTheOutcome)
{
    if (zyRanAloneInFreshProcess(mConfigPath))
    {
        return;
    }
    struct Case
    {
        std::string path;
        int32_t result;
    };
    const Case cases[] = {{"/r?status=200", ZY_RELIABLE_ACKED}, {"/r?status=404", ZY_RELIABLE_TIMEOUT}};
    ZyHost host(std::string("127.0.0.1:9300"));
    mSystem->enableCircuit(host, true);
    ZyCircuitData* cdp = mSystem->mCircuitInfo.findCircuit(host);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        gResults.clear();
        host.setUntrustedSimulatorCap(mServer->url(c.path));
        const uint32_t out_id = cdp->getPacketOutID();
        mSystem->newMessageFast(_PREHASH_GenericStreamingMessage);
        mSystem->nextBlockFast(_PREHASH_MethodData);
        mSystem->addU16Fast(_PREHASH_Method, 5);
        EXPECT_EQ(mSystem->sendReliable(host, 3, false, 5.f, recordResult, nullptr), 1);
        EXPECT_FALSE(mSystem->isReliableSend());
        EXPECT_EQ(cdp->getPacketOutID(), out_id); // no sequence number for HTTP
        ASSERT_TRUE(runFramesUntil([] { return !gResults.empty(); }));
        EXPECT_EQ(gResults, std::vector<int32_t>{c.result});
        EXPECT_TRUE(logged("sendUntrustedSimulatorMessageCoro: message GenericStreamingMessage to cap "));
    }

    // Without a capability nothing is posted and the callback never hears anything.
    gResults.clear();
    host.setUntrustedSimulatorCap("");
    mSystem->newMessageFast(_PREHASH_GenericStreamingMessage);
    mSystem->nextBlockFast(_PREHASH_MethodData);
    mSystem->addU16Fast(_PREHASH_Method, 5);
    EXPECT_EQ(mSystem->sendReliable(host, 3, false, 5.f, recordResult, nullptr), 1);
    EXPECT_TRUE(runFramesUntil([this] { return logged("sendUntrustedSimulatorMessageCoro called with empty capability!"); }));
    EXPECT_TRUE(gResults.empty());

    // A stored message goes the same way; an invalid host is refused at once.
    ZyStoredMessagePtr stored = std::make_shared<ZyStoredMessage>("GenericStreamingMessage", ZySD());
    EXPECT_FALSE(mSystem->sendMessage(ZyHost(), stored));
    EXPECT_TRUE(logged("trying to send message to invalid host"));
}
