// The HTTP service over TLS against real servers on loopback: nginx with a certificate from a
// test authority made at test time (HTTPS with HTTP/2 and plain HTTP/1.1), and openssl s_server
// presenting certificates that must be refused: self-signed, expired, made for another host
// name, and issued through an intermediate that may not issue them.
#include "httpserviceclient.h"
#include "zyfolderlogtest.h"
#include "zytlspeers.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace
{
using namespace ZyCore;
using Completion = HttpServiceClient::Completion;

class HttpTlsTest : public ZyFolderLogTest
{
protected:
    void SetUp() override
    {
        ZyFolderLogTest::SetUp();
        if (!haveProgram("openssl") || !haveProgram("nginx"))
            GTEST_SKIP() << "openssl and nginx are needed for the TLS peers";
        mPKI.emplace(path("pki"));
        ASSERT_TRUE(mPKI->ok()) << mPKI->log();
        mClient.emplace();
        ASSERT_TRUE(mClient->made());
    }
    void TearDown() override
    {
        mClient.reset();
        ZyFolderLogTest::TearDown();
    }

    static bool haveProgram(const std::string& name)
    {
        return zytls::run({"sh", "-c", "command -v \"$1\"", "sh", name}, "/dev/null");
    }

    /// Starts the worker, trusting the test authority unless told otherwise.
    void start(bool trustTestAuthority = true)
    {
        if (trustTestAuthority)
        {
            ASSERT_TRUE(HttpRequest::setStaticPolicyOption(HttpRequest::OPT_CA_BUNDLE_FILE,
                                                           HttpRequest::GLOBAL_POLICY_CLASS, mPKI->file("ca.crt"),
                                                           nullptr));
        }
        ASSERT_TRUE(mClient->start());
    }

    Completion get(const std::string& url, HttpOptions::ptr_t options = nullptr)
    {
        return mClient->get(url, options);
    }

    std::optional<zytls::TestPKI> mPKI;
    std::optional<HttpServiceClient> mClient;
};

const HttpStatus kUntrusted(HttpStatus::STATUS_TYPE_CURL_EASY, CURLE_PEER_FAILED_VERIFICATION);
} // namespace

TEST_F(HttpTlsTest, NginxServesHttpsOverHttp2AndPlainHttp)
{
    zytls::NginxPeer nginx(path("nginx"), *mPKI);
    ASSERT_TRUE(nginx.started()) << nginx.log();
    zytls::spit(nginx.content("page.txt"), "a page\n");
    start();

    const Completion secure = get(nginx.httpsUrl("/hello"));
    EXPECT_TRUE(secure.mStatus) << secure.mStatus.toString();
    EXPECT_EQ(secure.mBody, "hello\n");
    const Completion plain = get(nginx.httpUrl("/page.txt"));
    EXPECT_TRUE(plain.mStatus) << plain.mStatus.toString();
    EXPECT_EQ(plain.mBody, "a page\n");
    const Completion missing = get(nginx.httpsUrl("/absent"));
    EXPECT_EQ(missing.mStatus, HttpStatus(404));

    const std::string log = nginx.accessLog();
    EXPECT_NE(log.find("HTTP/2.0 /hello 200"), std::string::npos) << log;
    EXPECT_NE(log.find("HTTP/1.1 /page.txt 200"), std::string::npos) << log;
}

TEST_F(HttpTlsTest, ServerOfAnUntrustedAuthorityIsRefused)
{
    zytls::NginxPeer nginx(path("nginx"), *mPKI);
    ASSERT_TRUE(nginx.started()) << nginx.log();
    start(false);
    const Completion refused = get(nginx.httpsUrl("/hello"));
    EXPECT_EQ(refused.mStatus, kUntrusted) << refused.mStatus.toString();
    EXPECT_TRUE(refused.mBody.empty());
    EXPECT_EQ(nginx.accessLog().find("/hello"), std::string::npos) << "no request went out";
}

TEST_F(HttpTlsTest, BadCertificatesAreRefusedAndAGoodOneIsNot)
{
    struct Case
    {
        const char* what;
        const char* cert;
        const char* key;
        const char* chain;
        bool verifyPeer;
        bool verifyHost;
        bool accepted;
    };
    const Case cases[] = {
        {"issued by the test authority", "server.crt", "server.key", nullptr, true, true, true},
        {"self-signed", "self.crt", "self.key", nullptr, true, true, false},
        {"expired", "expired.crt", "server.key", nullptr, true, true, false},
        {"issued by a certificate that is no authority", "server-by-notca.crt", "server.key", "notca.crt", true,
         true, false},
        {"outside its issuer's permitted names", "server-by-narrow.crt", "server.key", "narrow.crt", true, true,
         false},
        {"made for another host name", "server-other-name.crt", "server.key", nullptr, true, true, false},
        {"another host name, its check turned off", "server-other-name.crt", "server.key", nullptr, true, false,
         true},
        {"self-signed, checks turned off", "self.crt", "self.key", nullptr, false, false, true},
    };
    start();
    for (const Case& c : cases)
    {
        zytls::OpensslPeer peer(path(std::string("s_server-") + c.cert + ".log"), mPKI->file(c.cert),
                                mPKI->file(c.key), c.chain ? mPKI->file(c.chain) : std::string());
        ASSERT_TRUE(peer.started()) << c.what;
        HttpOptions::ptr_t options = std::make_shared<HttpOptions>();
        options->setSSLVerifyPeer(c.verifyPeer);
        options->setSSLVerifyHost(c.verifyHost);
        const Completion done = get(peer.url("/"), options);
        if (c.accepted)
        {
            EXPECT_TRUE(done.mStatus) << c.what << ": " << done.mStatus.toString();
            EXPECT_NE(done.mBody.find("s_server"), std::string::npos) << c.what << ": the status page";
        }
        else
        {
            EXPECT_EQ(done.mStatus, kUntrusted) << c.what << ": " << done.mStatus.toString();
        }
    }
}
