// SOCKS 5 negotiation against a scripted loopback peer, and the HTTP-level proxy as real
// libcurl transfers see it.
#include "zyproxy.h"

#include "zyapr.h"
#include "zyerror.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// A one-connection TCP peer on 127.0.0.1 whose conversation the test writes.
class LoopbackPeer
{
public:
    using Script = std::function<void(LoopbackPeer&)>;

    explicit LoopbackPeer(Script script)
    {
        mListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        EXPECT_EQ(::bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(::listen(mListen, 4), 0);
        socklen_t len = sizeof(addr);
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);
        mThread = std::thread([this, script] {
            pollfd pfd{mListen, POLLIN, 0};
            if (::poll(&pfd, 1, 10000) != 1)
            {
                return;
            }
            mConn = ::accept(mListen, nullptr, nullptr);
            if (mConn < 0)
            {
                return;
            }
            script(*this);
            // Hold the connection until the client lets go, so short replies stay short.
            char sink[256];
            while (waitReadable() && ::recv(mConn, sink, sizeof(sink), 0) > 0)
            {
            }
            ::close(mConn);
        });
    }

    ~LoopbackPeer()
    {
        mThread.join();
        ::close(mListen);
    }

    ZyHost host() const { return ZyHost("127.0.0.1", mPort); }
    std::uint16_t port() const { return mPort; }

    bool waitReadable()
    {
        pollfd pfd{mConn, POLLIN, 0};
        return ::poll(&pfd, 1, 10000) == 1;
    }

    /// Exactly n bytes, or fewer when the client closes or stalls for 10 s.
    Bytes read(std::size_t n)
    {
        Bytes out;
        while (out.size() < n && waitReadable())
        {
            std::uint8_t buf[512];
            const ssize_t got = ::recv(mConn, buf, std::min(sizeof(buf), n - out.size()), 0);
            if (got <= 0)
            {
                break;
            }
            out.insert(out.end(), buf, buf + got);
        }
        mReceived.insert(mReceived.end(), out.begin(), out.end());
        return out;
    }

    std::string readHttpHead()
    {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos)
        {
            const Bytes b = read(1);
            if (b.empty())
            {
                break;
            }
            head.push_back(static_cast<char>(b[0]));
        }
        return head;
    }

    void write(const Bytes& bytes) { ASSERT_EQ(::send(mConn, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    void write(const std::string& text) { write(Bytes(text.begin(), text.end())); }

    const Bytes& received() const { return mReceived; }

private:
    int mListen = -1;
    int mConn = -1;
    std::uint16_t mPort = 0;
    Bytes mReceived;
    std::thread mThread;
};

const Bytes kAssociateRequest{5, 3, 0, 1, 0, 0, 0, 0, 0, 0};
// Bound address 10.0.0.5, port 4000 (0x0FA0).
const Bytes kAssociateGranted{5, 0, 0, 1, 10, 0, 0, 5, 0x0F, 0xA0};

class ZyProxyTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { zy_init_apr(); }

    void SetUp() override
    {
        mRecorder = ZyError::addGenericRecorder(
            [this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
        mProxy = ZyProxy::getInstance();
    }

    void TearDown() override
    {
        ZyProxy::cleanupClass();
        ZyError::resetConfiguration();
    }

    bool logged(const std::string& text) const
    {
        for (const auto& line : mLines)
        {
            if (line.find(text) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    ZyProxy* mProxy = nullptr;
    std::vector<std::string> mLines;
    ZyError::RecorderPtr mRecorder;
};

TEST_F(ZyProxyTest, InvalidHostsAreRefusedWithoutNetwork)
{
    EXPECT_EQ(mProxy->startSOCKSProxy(ZyHost("127.0.0.1", 0)), SOCKS_INVALID_HOST);
    EXPECT_EQ(mProxy->startSOCKSProxy(ZyHost(0u, 1080u)), SOCKS_INVALID_HOST);
    EXPECT_FALSE(ZyProxy::isSOCKSProxyEnabled());

    EXPECT_FALSE(mProxy->enableHTTPProxy(ZyHost("127.0.0.1", 0), PROXY_TYPE_HTTP));
    EXPECT_FALSE(mProxy->isHTTPProxyEnabled());
    EXPECT_TRUE(logged("Invalid SOCKS 5 Server"));
}

TEST_F(ZyProxyTest, NoServerListeningIsHostConnectFailure)
{
    std::uint16_t closed_port = 0;
    {
        // A port that was just free and has no listener.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        socklen_t len = sizeof(addr);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        closed_port = ntohs(addr.sin_port);
        ::close(s);
    }
    EXPECT_EQ(mProxy->startSOCKSProxy(ZyHost("127.0.0.1", closed_port)), SOCKS_HOST_CONNECT_FAILED);
    EXPECT_FALSE(ZyProxy::isSOCKSProxyEnabled());
}

TEST_F(ZyProxyTest, HandshakeOutcomes)
{
    struct Case
    {
        const char* name;
        bool password;           // select user name and password authentication
        Bytes method_reply;      // the server's answer to the method selection
        Bytes auth_reply;        // answer to the credentials, when asked for
        Bytes associate_reply;   // answer to UDP associate, when it comes
        std::int32_t expected;
        Bytes expected_received; // everything the server should have been sent
        const char* expected_log;
    };
    const Bytes creds{1, 5, 'u', ':', 's', 'e', 'r', 3, 'p', 'w', 'd'};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const auto& p : parts)
        {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    };
    const std::vector<Case> cases = {
        {"no auth, granted", false, {5, 0}, {}, kAssociateGranted, 0, cat({{5, 1, 0}, kAssociateRequest}),
         "SOCKS 5 UDP proxy connected on 127.0.0.1:4000"},
        {"all methods refused", false, {5, 0xFF}, {}, {}, SOCKS_NOT_ACCEPTABLE, {5, 1, 0},
         "refused all our authentication methods"},
        {"password accepted", true, {5, 2}, {1, 0}, kAssociateGranted, 0,
         cat({{5, 1, 2}, creds, kAssociateRequest}), "SOCKS 5 UDP proxy connected"},
        {"password rejected", true, {5, 2}, {1, 1}, {}, SOCKS_AUTH_FAIL, cat({{5, 1, 2}, creds}),
         "SOCKS authentication failed"},
        {"udp not granted", false, {5, 0}, {}, {5, 1, 0, 1, 0, 0, 0, 0, 0, 0}, SOCKS_UDP_FWD_NOT_GRANTED,
         cat({{5, 1, 0}, kAssociateRequest}), "UDP forward request not granted"},
        {"short method reply", false, {5}, {}, {}, SOCKS_CONNECT_ERROR, {5, 1, 0},
         "Incorrect data length received. Expected: 2 Received: 1"},
        {"short associate reply", false, {5, 0}, {}, {5, 0, 0, 1, 10}, SOCKS_CONNECT_ERROR,
         cat({{5, 1, 0}, kAssociateRequest}), "SOCKS connect request failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mLines.clear();
        if (c.password)
        {
            ASSERT_TRUE(mProxy->setAuthPassword("u:ser", "pwd"));
        }
        else
        {
            mProxy->setAuthNone();
        }
        // A SOCKS-type HTTP-level proxy goes away with any failed negotiation.
        ASSERT_TRUE(mProxy->enableHTTPProxy(ZyHost("127.0.0.1", 1080), PROXY_TYPE_SOCKS));
        std::int32_t result = 1;
        {
            LoopbackPeer peer([&c](LoopbackPeer& p) {
                p.read(3);
                p.write(c.method_reply);
                if (c.method_reply.size() < 2 || c.method_reply[1] == 0xFF)
                {
                    return;
                }
                if (c.method_reply[1] == 2)
                {
                    const Bytes head = p.read(2);
                    const Bytes user = p.read(head.size() == 2 ? head[1] : 0);
                    const Bytes plen = p.read(1);
                    p.read(plen.empty() ? 0 : plen[0]);
                    p.write(c.auth_reply);
                    if (c.auth_reply[1] != 0)
                    {
                        return;
                    }
                }
                p.read(10);
                p.write(c.associate_reply);
            });
            result = mProxy->startSOCKSProxy(peer.host());
            if (result != 0)
            {
                // The control connection must be closed after a failure; the peer's thread
                // only ends when it sees that.
                EXPECT_FALSE(ZyProxy::isSOCKSProxyEnabled());
            }
            else
            {
                EXPECT_TRUE(ZyProxy::isSOCKSProxyEnabled());
                EXPECT_EQ(mProxy->getUDPProxy(), ZyHost("127.0.0.1", 4000));
                EXPECT_EQ(mProxy->getTCPProxy(), peer.host());
                mProxy->stopSOCKSProxy();
            }
            EXPECT_EQ(result, c.expected);
            // Joining the peer here also proves the channel was closed.
        }
        EXPECT_TRUE(logged(c.expected_log));
        if (result != 0)
        {
            EXPECT_FALSE(mProxy->isHTTPProxyEnabled());
        }
    }
}

TEST_F(ZyProxyTest, CredentialLengthLimits)
{
    const std::string max(255, 'a');
    const std::string over(256, 'a');
    struct Case
    {
        std::string user;
        std::string password;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {max, "p", true}, {"u", max, true}, {over, "p", false}, {"u", over, false}, {"", "p", false}, {"u", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.user.size() << "/" << c.password.size());
        ASSERT_TRUE(mProxy->setAuthPassword("prev", "prevpw"));
        mLines.clear();
        EXPECT_EQ(mProxy->setAuthPassword(c.user, c.password), c.accepted);
        EXPECT_EQ(mProxy->getSocksUser(), c.accepted ? c.user : "prev");
        EXPECT_EQ(mProxy->getSocksPwd(), c.accepted ? c.password : "prevpw");
        EXPECT_EQ(mProxy->getSelectedAuthMethod(), AUTH_METHOD_PASSWORD);
        EXPECT_EQ(logged("Invalid SOCKS 5 password or username length."), !c.accepted);
    }
    mProxy->setAuthNone();
    EXPECT_FALSE(mProxy->setAuthPassword(over, "p"));
    EXPECT_EQ(mProxy->getSelectedAuthMethod(), AUTH_METHOD_NONE);
}

TEST_F(ZyProxyTest, StopTurnsOffOnlyASocksTypeHttpProxy)
{
    for (const auto type : {PROXY_TYPE_SOCKS, PROXY_TYPE_HTTP})
    {
        ASSERT_TRUE(mProxy->enableHTTPProxy(ZyHost("127.0.0.1", 3128), type));
        mProxy->stopSOCKSProxy();
        EXPECT_EQ(mProxy->isHTTPProxyEnabled(), type == PROXY_TYPE_HTTP);
        mProxy->disableHTTPProxy();
        EXPECT_FALSE(mProxy->isHTTPProxyEnabled());
    }
}

size_t collect_body(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One GET of a URL nobody listens on, through whatever the proxy settings say.
CURLcode fetch(const std::string& url, std::string* body)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Empty: no proxy from the environment; only what the settings apply.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    ZyProxy::applyProxySettings(curl);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return code;
}

const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

TEST_F(ZyProxyTest, SocksTransferCarriesNameAndPasswordSeparately)
{
    // A ':' in the name must reach the server inside the name.
    ASSERT_TRUE(mProxy->setAuthPassword("al:ice", "s:cret"));
    std::string user;
    std::string password;
    std::string request;
    Bytes connect;
    LoopbackPeer peer([&](LoopbackPeer& p) {
        const Bytes head = p.read(2);
        p.read(head.size() == 2 ? head[1] : 0);
        p.write(Bytes{5, 2});
        const Bytes ah = p.read(2);
        const Bytes u = p.read(ah.size() == 2 ? ah[1] : 0);
        const Bytes pl = p.read(1);
        const Bytes pw = p.read(pl.empty() ? 0 : pl[0]);
        user.assign(u.begin(), u.end());
        password.assign(pw.begin(), pw.end());
        p.write(Bytes{1, 0});
        connect = p.read(10); // IPv4 target
        p.write(Bytes{5, 0, 0, 1, 127, 0, 0, 1, 0, 9});
        request = p.readHttpHead();
        p.write(kOkReply);
    });
    ASSERT_TRUE(mProxy->enableHTTPProxy(peer.host(), PROXY_TYPE_SOCKS));
    std::string body;
    EXPECT_EQ(fetch("http://127.0.0.1:9/asset", &body), CURLE_OK);
    EXPECT_EQ(body, "ok");
    EXPECT_EQ(user, "al:ice");
    EXPECT_EQ(password, "s:cret");
    EXPECT_EQ(connect, (Bytes{5, 1, 0, 1, 127, 0, 0, 1, 0, 9}));
    EXPECT_EQ(request.rfind("GET /asset HTTP/1.1\r\n", 0), 0u) << request;
}

TEST_F(ZyProxyTest, HttpProxyAndNoProxyTransfers)
{
    struct Case
    {
        const char* name;
        bool http_proxy; // false: the proxy is off and the peer is the origin server
        const char* request_line;
    };
    const std::vector<Case> cases = {
        {"http proxy", true, "GET http://127.0.0.1:9/asset HTTP/1.1\r\n"},
        {"proxy off", false, "GET /asset HTTP/1.1\r\n"},
    };
    // Credentials are for SOCKS only; an HTTP proxy never gets them.
    ASSERT_TRUE(mProxy->setAuthPassword("alice", "secret"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string request;
        LoopbackPeer peer([&](LoopbackPeer& p) {
            request = p.readHttpHead();
            p.write(kOkReply);
        });
        std::string url = "http://127.0.0.1:9/asset";
        if (c.http_proxy)
        {
            ASSERT_TRUE(mProxy->enableHTTPProxy(peer.host(), PROXY_TYPE_HTTP));
        }
        else
        {
            mProxy->disableHTTPProxy();
            url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/asset";
        }
        std::string body;
        EXPECT_EQ(fetch(url, &body), CURLE_OK);
        EXPECT_EQ(body, "ok");
        EXPECT_EQ(request.rfind(c.request_line, 0), 0u) << request;
        EXPECT_EQ(request.find("Proxy-Authorization"), std::string::npos);
    }
}
} // namespace
