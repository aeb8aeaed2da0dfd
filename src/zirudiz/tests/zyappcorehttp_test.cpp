// Tests of the application's HTTP set-up: policy classes sized from the table and the
// settings, later setting changes, pipelining, the certificate check against a stand-in
// credential store, and the start and stop of the service.
#include "zyappcorehttp.h"

#include "httpoptions.h"
#include "httprequest.h"
#include "zycontrol.h"
#include "zydir.h"
#include "zylogcapture.h"
#include "zysecapi.h"
#include "zytimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

namespace
{
// A certificate store whose verdict the test chooses, remembering what it was asked.
class FakeStore : public ZyCertificateStore
{
public:
    std::function<void()> mVerdict;
    int mFlags = -1;
    ZySD mParams;
    ZyPointer<ZyCertificateChain> mChain;

    void validate(int flags, ZyPointer<ZyCertificateChain> chain, const ZySD& params) override
    {
        mFlags = flags;
        mParams = params;
        mChain = chain;
        if (mVerdict)
            mVerdict();
    }
};

class FakeChain : public ZyCertificateChain
{
};

class FakeSecAPI : public ZySecAPIHandler
{
public:
    ZyPointer<FakeStore> mStore{new FakeStore};
    void* mContext = nullptr;

    ZyPointer<ZyCertificateStore> getCertificateStore(const std::string&) override { return mStore.get(); }
    ZyPointer<ZyCertificateChain> getCertificateChain(x509_store_ctx_st* context) override
    {
        mContext = context;
        return new FakeChain;
    }
};

class AppCoreHttpTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyError::setTagLevel("Init", ZyError::LEVEL_DEBUG);
        gDirUtilp->initAppDirs("Orvanta", ZY_APP_DATA_DIR);
    }
    void TearDown() override
    {
        if (mStarted)
            mApp.cleanup();
        gSecAPIHandler = nullptr;
        gDisconnected = false;
        // The settings a test declared go with it, not with the process's end.
        gSavedSettings.cleanup();
        ZyLogTest::TearDown();
    }
    void start()
    {
        mApp.init();
        mStarted = true;
    }

    ZyAppCoreHttp mApp;
    bool mStarted = false;
};
} // namespace

TEST_F(AppCoreHttpTest, DefaultTableGivesEveryUseItsClassAndLimits)
{
    start();
    std::set<ZyCore::policy_t> ids;
    for (int appClass = ZyAppCoreHttp::APP_HTTP_TEXTURE; appClass < ZyAppCoreHttp::APP_HTTP_COUNT; ++appClass)
        ids.insert(mApp.getClassPolicy(ZyAppCoreHttp::EAppHttpClass(appClass)));
    EXPECT_EQ(ids.size(), 9u);
    EXPECT_EQ(ids.count(ZyCore::DEFAULT_POLICY_CLASS), 0u);
    EXPECT_EQ(mApp.getClassPolicy(ZyAppCoreHttp::APP_HTTP_OTHER), ZyCore::DEFAULT_POLICY_CLASS);

    struct Case
    {
        ZyAppCoreHttp::EAppHttpClass appClass;
        const char* usage;
        int limit;
        bool pipelined;
    };
    const Case cases[] = {
        {ZyAppCoreHttp::APP_HTTP_OTHER, "other", 8, false},
        {ZyAppCoreHttp::APP_HTTP_TEXTURE, "texture fetch", 8, true},
        {ZyAppCoreHttp::APP_HTTP_MESH, "mesh fetch", 32, false},
        {ZyAppCoreHttp::APP_HTTP_MESH2, "mesh2 fetch", 8, true},
        {ZyAppCoreHttp::APP_HTTP_LARGE_MESH, "large mesh fetch", 2, false},
        {ZyAppCoreHttp::APP_HTTP_UPLOAD, "asset upload", 2, false},
        {ZyAppCoreHttp::APP_HTTP_LONG_POLL, "long poll", 32, false},
        {ZyAppCoreHttp::APP_HTTP_INVENTORY, "inventory", 4, false},
        {ZyAppCoreHttp::APP_HTTP_MATERIALS, "material manager requests", 2, false},
        {ZyAppCoreHttp::APP_HTTP_AGENT, "Agent requests", 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usage);
        EXPECT_EQ(mApp.isClassPipelined(c.appClass), c.pipelined);
        EXPECT_EQ(mLog->count(std::string("Changed ") + c.usage + " concurrency.  New value:  " +
                              std::to_string(c.limit)),
                  1);
        EXPECT_EQ(logged(std::string("Changed ") + c.usage + " pipelining.  New value:  5"), c.pipelined);
    }
    EXPECT_FALSE(logged("Application settings overriding default"));
    EXPECT_FALSE(logged("HTTP Pipelining"));
}

TEST_F(AppCoreHttpTest, SettingsClampAndFollowLaterChanges)
{
    gSavedSettings.declareU32("TextureFetchConcurrency", 50, "test");
    gSavedSettings.declareU32("MeshMaxConcurrentRequests", 0, "test");
    gSavedSettings.declareU32("Agent", 7, "test");
    start();
    EXPECT_TRUE(logged("Changed texture fetch concurrency.  New value:  12"));
    EXPECT_TRUE(logged("Application settings overriding default texture fetch concurrency.  New value:  12"));
    EXPECT_TRUE(logged("Changed mesh fetch concurrency.  New value:  32"));
    EXPECT_FALSE(logged("overriding default mesh fetch"));
    EXPECT_TRUE(logged("Application settings overriding default Agent requests concurrency.  New value:  7"));

    clearLog();
    gSavedSettings.setU32("TextureFetchConcurrency", 12); // applied already: nothing queued
    EXPECT_FALSE(logged("Changed texture fetch concurrency"));
    gSavedSettings.setU32("TextureFetchConcurrency", 3);
    EXPECT_EQ(mLog->count("Changed texture fetch concurrency.  New value:  3"), 1);
    EXPECT_FALSE(logged("overriding default"));
    // Classes without a setting are never touched again.
    EXPECT_FALSE(logged("Changed long poll concurrency"));
    EXPECT_FALSE(logged("Changed inventory concurrency"));
}

TEST_F(AppCoreHttpTest, PipeliningSwitchAppliesOnlyAtStart)
{
    gSavedSettings.declareBOOL("HttpPipelining", false, "test");
    start();
    EXPECT_TRUE(logged("HTTP Pipelining disabled!"));
    EXPECT_FALSE(mApp.isClassPipelined(ZyAppCoreHttp::APP_HTTP_TEXTURE));
    EXPECT_FALSE(logged("pipelining.  New value"));
    gSavedSettings.setBOOL("HttpPipelining", true);
    EXPECT_FALSE(mApp.isClassPipelined(ZyAppCoreHttp::APP_HTTP_TEXTURE));
}

TEST_F(AppCoreHttpTest, PeerVerificationFollowsItsSetting)
{
    gSavedSettings.declareBOOL("NoVerifySSLCert", true, "test");
    start();
    EXPECT_FALSE(ZyCore::HttpOptions::getDefaultSSLVerifyPeer());
    gSavedSettings.setBOOL("NoVerifySSLCert", false);
    EXPECT_TRUE(ZyCore::HttpOptions::getDefaultSSLVerifyPeer());
}

TEST_F(AppCoreHttpTest, CleanupStopsTheServiceItself)
{
    start();
    mApp.cleanup();
    mStarted = false;
    EXPECT_FALSE(logged("Attempting to cleanup HTTP services"));
    EXPECT_FALSE(logged("Failed to shutdown HTTP services"));
}

namespace
{
std::uint64_t gMono = 5'000'000;
std::uint64_t testMono()
{
    return gMono;
}
std::uint64_t testWall()
{
    return 1'790'000'000'000'000ull;
}
const ZyClockSource kTestClock = {&testMono, &testWall};
} // namespace

TEST_F(AppCoreHttpTest, CleanupGivesUpOnAStopNotConfirmedWithinTenSeconds)
{
    set_clock_source(&kTestClock);
    start();
    mApp.requestStop();
    gMono += 10'000'001; // the stop reply was never delivered in time
    mApp.cleanup();
    mStarted = false;
    set_clock_source(nullptr);
    EXPECT_TRUE(logged("Attempting to cleanup HTTP services with thread shutdown incomplete"));
    EXPECT_FALSE(logged("without thread shutdown"));
}

TEST_F(AppCoreHttpTest, CertificateCheckVerdicts)
{
    ZyPointer<FakeSecAPI> api(new FakeSecAPI);
    gSecAPIHandler = api.get();
    const ZySD certData = ZySD::emptyMap().with("subject", "CN=bad");
    struct Case
    {
        const char* name;
        std::function<void()> verdict;
        bool disconnected;
        int code; // 0: success
        const char* message;
    };
    const Case cases[] = {
        {"valid", nullptr, false, 0, ""},
        {"untrusted", [&] { throw ZyCertValidationTrustException(certData, "no trusted root"); }, false, 60,
         "no trusted root"},
        {"expired", [&] { throw ZyCertException(certData, "expired"); }, false, 51, "expired"},
        {"broken store", [] { throw std::runtime_error("store broke"); }, false, 35, ""},
        {"disconnected", nullptr, true, 28, ""},
    };
    int context = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        api->mStore->mVerdict = c.verdict;
        api->mStore->mFlags = -1;
        gDisconnected = c.disconnected;
        const ZyCore::HttpStatus status =
            ZyAppCoreHttp::sslVerify("https://sim.example.net:12043/cap", ZyCore::HttpHandler::ptr_t(), &context);
        EXPECT_EQ(status.isSuccess(), c.code == 0);
        if (c.code)
        {
            EXPECT_EQ(status.getType(), ZyCore::HttpStatus::STATUS_TYPE_CURL_EASY);
            EXPECT_EQ(status.getStatus(), c.code);
            EXPECT_EQ(status.getMessage(), c.message);
        }
        if (c.disconnected)
        {
            EXPECT_EQ(api->mStore->mFlags, -1) << "the chain is not looked at";
            continue;
        }
        EXPECT_EQ(api->mStore->mFlags, 59);
        EXPECT_EQ(api->mStore->mParams["hostname"].asString(), "sim.example.net");
        EXPECT_EQ(api->mContext, &context);
        if (c.code == 60 || c.code == 51)
        {
            EXPECT_EQ(status.getErrorData()["subject"].asString(), "CN=bad");
        }
    }
    EXPECT_TRUE(logged("store broke"));

    // Without a credential store nothing is accepted.
    gSecAPIHandler = nullptr;
    gDisconnected = false;
    EXPECT_EQ(ZyAppCoreHttp::sslVerify("https://h/", ZyCore::HttpHandler::ptr_t(), nullptr).getStatus(), 35);
}

TEST_F(AppCoreHttpTest, MissingCertificateAuthoritiesAreFatal)
{
    gDirUtilp->initAppDirs("Orvanta", std::string(std::getenv("TMPDIR")) + "/no-data");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            mApp.init();
        },
        "Missing CA File; should be at .*no-data/ca-bundle.crt");
}
