// SOCKS 5 against a real server: a dante daemon of the test's own on 127.0.0.1, with and without
// user name and password authentication. The relay the negotiation returns must carry datagrams
// both ways; a wrong password and an unoffered method must be refused; HTTP transfers sent
// through it as the HTTP-level proxy must arrive, and only with the right credentials.
#include "zyproxy.h"

#include "httpserviceclient.h"
#include "zyapr.h"
#include "zyfolderlogtest.h"
#include "zytestserver.h"
#include "zytlspeers.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* kUser = "zysockstest";
const char* kPassword = "relay-Pa55";

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Output of a short command run through the shell with fixed arguments, or empty.
std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buf[512];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof(buf), pipe)) > 0)
            out.append(buf, got);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool haveProgram(const char* name)
{
    return !commandOutput(std::string("command -v ") + name + " 2>/dev/null").empty();
}

// One UDP socket on 127.0.0.1.
class UdpSocket
{
public:
    UdpSocket()
    {
        mFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        socklen_t len = sizeof(addr);
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);
    }
    ~UdpSocket() { ::close(mFd); }
    std::uint16_t port() const { return mPort; }

    void sendTo(const std::string& bytes, const std::string& ip, std::uint16_t port)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
        ASSERT_EQ(::sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
                  ssize_t(bytes.size()));
    }
    /// One datagram within 5 s, with its sender; empty when none came.
    std::string receive(sockaddr_in* from = nullptr)
    {
        pollfd pfd{mFd, POLLIN, 0};
        if (::poll(&pfd, 1, 5000) != 1)
            return {};
        char buf[2048];
        sockaddr_in sender{};
        socklen_t len = sizeof(sender);
        const ssize_t got = ::recvfrom(mFd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&sender), &len);
        if (from)
            *from = sender;
        return got > 0 ? std::string(buf, std::size_t(got)) : std::string();
    }

private:
    int mFd = -1;
    std::uint16_t mPort = 0;
};

// The SOCKS 5 UDP request header for an IPv4 destination.
std::string udpHeader(std::uint16_t port)
{
    const char bytes[] = {0, 0, 0, 1, 127, 0, 0, 1, char(port >> 8), char(port & 0xFF)};
    return std::string(bytes, sizeof(bytes));
}

class DanteTest : public ZyFolderLogTest
{
protected:
    static void SetUpTestSuite() { zy_init_apr(); }

    void TearDown() override
    {
        ZyProxy::cleanupClass();
        mServer.reset();
        ZyFolderLogTest::TearDown();
    }

    // Starts dante on a free port; with `passwords` it asks for a user name and password, which
    // it checks against the system's account files. Those are the test's own: dante runs in a
    // private mount namespace where copies holding the test account are mounted over the real
    // ones, so nothing outside the test sees the account. Empty, or why the test cannot run
    // (a dante that should have started and did not has failed the test as well).
    std::string startDante(bool passwords)
    {
        if (!haveProgram("danted"))
            return "danted is not installed";
        if (::geteuid() != 0)
            return "dante switches users and reads the password database only when started as root";
        mPort = ZyTestServer::freePort();
        const std::string log = path("danted.log");
        std::ostringstream conf;
        conf << "logoutput: " << log << "\n"
             << "internal: 127.0.0.1 port = " << mPort << "\n"
             << "external: 127.0.0.1\n"
             << "clientmethod: none\n"
             << "socksmethod: " << (passwords ? "username" : "none") << "\n"
             << "user.privileged: root\n"
             << "user.unprivileged: nobody\n"
             << "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: error\n}\n"
             << "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: udpassociate udpreply connect\n"
             << "  log: connect disconnect error\n}\n";
        write("danted.conf", conf.str());

        std::vector<std::string> argv{"danted", "-f", path("danted.conf")};
        if (passwords)
        {
            if (!haveProgram("unshare") || commandOutput("unshare -m true 2>&1 && echo ok") != "ok")
                return "no private mount namespace here (unshare -m), so no test account for dante";
            const std::string hash = commandOutput(std::string("openssl passwd -6 '") + kPassword + "'");
            if (hash.size() < 20)
                return "openssl cannot make a password hash";
            write("passwd", slurp("/etc/passwd") + kUser + ":x:4242:4242::/nonexistent:/usr/sbin/nologin\n");
            write("shadow", slurp("/etc/shadow") + kUser + ":" + hash + ":19000:0:99999:7:::\n");
            ::chmod(path("shadow").c_str(), 0600);
            argv = {"unshare",
                    "-m",
                    "sh",
                    "-c",
                    "mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/shadow && exec danted -f \"$3\"",
                    "sh",
                    path("passwd"),
                    path("shadow"),
                    path("danted.conf")};
        }
        mServer = std::make_unique<ZyTestServer>(argv, ZyTestServer::Listening{mPort, path("danted.out")});
        if (!mServer->started())
        {
            // Installed and allowed to run, it must start: a broken configuration is a failure.
            ADD_FAILURE() << "dante did not start: " << slurp(path("danted.out")) << slurp(log);
            return "dante did not start";
        }
        return {};
    }

    ZyHost host() const { return ZyHost("127.0.0.1", std::uint32_t(mPort)); }

    // Sends a datagram through the relay to a local socket and a reply back the same way.
    void expectRelayCarriesDatagrams(const ZyHost& relay)
    {
        UdpSocket client, target;
        client.sendTo(udpHeader(target.port()) + "ping", relay.getIPString(), std::uint16_t(relay.getPort()));
        sockaddr_in from{};
        ASSERT_EQ(target.receive(&from), "ping") << "the relay forwards to the named destination";
        target.sendTo("pong", "127.0.0.1", ntohs(from.sin_port));
        const std::string reply = client.receive();
        ASSERT_GE(reply.size(), 10u);
        EXPECT_EQ(reply.substr(0, 4), std::string("\0\0\0\1", 4)) << "an IPv4 reply header";
        EXPECT_EQ(reply.substr(10), "pong");
    }

    int mPort = 0;
    std::unique_ptr<ZyTestServer> mServer;
};
} // namespace

TEST_F(DanteTest, WithoutAuthenticationTheRelayCarriesDatagrams)
{
    const std::string why = startDante(false);
    if (!why.empty())
        GTEST_SKIP() << why;
    ZyProxy* proxy = ZyProxy::getInstance();
    proxy->setAuthNone();
    ASSERT_EQ(proxy->startSOCKSProxy(host()), 0) << slurp(path("danted.log"));
    EXPECT_TRUE(ZyProxy::isSOCKSProxyEnabled());
    const ZyHost relay = proxy->getUDPProxy();
    EXPECT_EQ(relay.getIPString(), "127.0.0.1") << "the relay is on the server's own address";
    EXPECT_NE(relay.getPort(), 0u);
    EXPECT_NE(relay.getPort(), std::uint32_t(mPort));
    EXPECT_TRUE(logged("SOCKS 5 UDP proxy connected on 127.0.0.1:" + std::to_string(relay.getPort())));
    expectRelayCarriesDatagrams(relay);

    proxy->stopSOCKSProxy();
    EXPECT_FALSE(ZyProxy::isSOCKSProxyEnabled());
}

TEST_F(DanteTest, PasswordAuthenticationGrantsTheRelayAndRefusesWrongCredentials)
{
    const std::string why = startDante(true);
    if (!why.empty())
        GTEST_SKIP() << why;
    ZyProxy* proxy = ZyProxy::getInstance();

    struct Case
    {
        const char* what;
        const char* user; // null: no authentication offered
        const char* password;
        std::int32_t result;
        const char* warning;
    };
    const Case cases[] = {
        {"wrong password", kUser, "not-the-password", SOCKS_AUTH_FAIL, "SOCKS authentication failed"},
        {"unknown user", "nosuchuser", kPassword, SOCKS_AUTH_FAIL, "SOCKS authentication failed"},
        {"no method the server takes", nullptr, nullptr, SOCKS_NOT_ACCEPTABLE,
         "SOCKS 5 server refused all our authentication methods."},
        {"right credentials", kUser, kPassword, 0, "SOCKS 5 UDP proxy connected on 127.0.0.1:"},
    };
    for (const Case& c : cases)
    {
        clearLog();
        if (c.user)
        {
            ASSERT_TRUE(proxy->setAuthPassword(c.user, c.password));
        }
        else
        {
            proxy->setAuthNone();
        }
        EXPECT_EQ(proxy->startSOCKSProxy(host()), c.result) << c.what << "\n" << slurp(path("danted.log"));
        EXPECT_EQ(ZyProxy::isSOCKSProxyEnabled(), c.result == 0) << c.what;
        EXPECT_TRUE(logged(c.warning)) << c.what;
    }
    expectRelayCarriesDatagrams(proxy->getUDPProxy());
}

TEST_F(DanteTest, HttpTransfersThroughTheSocksServerCarryItsCredentials)
{
    const std::string why = startDante(true);
    if (!why.empty())
        GTEST_SKIP() << why;
    zytls::TestPKI pki(path("pki"));
    ASSERT_TRUE(pki.ok()) << pki.log();
    zytls::NginxPeer nginx(path("nginx"), pki);
    ASSERT_TRUE(nginx.started()) << nginx.log();

    ZyProxy* proxy = ZyProxy::getInstance();
    ASSERT_TRUE(proxy->enableHTTPProxy(host(), PROXY_TYPE_SOCKS));
    std::optional<HttpServiceClient> service(std::in_place);
    HttpServiceClient& client = *service;
    ASSERT_TRUE(client.made());
    ASSERT_TRUE(ZyCore::HttpRequest::setStaticPolicyOption(ZyCore::HttpRequest::OPT_APP_PROXY,
                                                           ZyCore::HttpRequest::GLOBAL_POLICY_CLASS, 1L, nullptr));
    ASSERT_TRUE(client.start());

    // The refused one first, so that no connection through the proxy is open to be reused.
    ASSERT_TRUE(proxy->setAuthPassword(kUser, "not-the-password"));
    const HttpServiceClient::Completion refused = client.get(nginx.httpUrl("/hello"));
    EXPECT_EQ(refused.mStatus, ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CURL_EASY, CURLE_PROXY))
        << refused.mStatus.toString();
    EXPECT_EQ(nginx.accessLog().find("/hello"), std::string::npos);

    ASSERT_TRUE(proxy->setAuthPassword(kUser, kPassword));
    const HttpServiceClient::Completion carried = client.get(nginx.httpUrl("/hello"));
    EXPECT_TRUE(carried.mStatus) << carried.mStatus.toString() << "\n" << slurp(path("danted.log"));
    EXPECT_EQ(carried.mBody, "hello\n");
    EXPECT_NE(nginx.accessLog().find("HTTP/1.1 /hello 200"), std::string::npos);

    // dante writes a session's line when it ends: once the service has closed its connections.
    service.reset();
    const std::string account = std::string("username%") + kUser + "@127.0.0.1";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (slurp(path("danted.log")).find(account) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(slurp(path("danted.log")).find(account), std::string::npos)
        << "the transfer went through dante as the test account\n" << slurp(path("danted.log"));
}
