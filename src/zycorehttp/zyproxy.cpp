// SOCKS 5 negotiation on a blocking control connection, and the HTTP-level proxy settings.
#include "zyproxy.h"

#include "zyapr.h"
#include "zyerror.h"
#include "zytimer.h"

#include <apr_errno.h>
#include <apr_network_io.h>
#include <curl/curl.h>

#include <array>
#include <cstring>
#include <vector>

bool ZyProxy::sUDPProxyEnabled = false;
ZyProxy* ZyProxy::sProxyInstance = nullptr;

namespace
{
constexpr std::uint8_t SOCKS_VERSION = 0x05;
constexpr std::uint8_t SOCKS_AUTH_VERSION = 0x01;
constexpr std::uint8_t SOCKS_CMD_UDP_ASSOCIATE = 0x03;
constexpr std::uint8_t SOCKS_ADDR_IPV4 = 0x01;
constexpr std::uint8_t SOCKS_METHOD_UNACCEPTABLE = 0xFF;
constexpr std::int32_t HANDSHAKE_TIMEOUT_US = 100000;

std::uint16_t read_u16_be(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::string apr_error_text(apr_status_t status)
{
    char text[256] = {};
    apr_strerror(status, text, sizeof(text) - 1);
    return text;
}

// One request and its reply on the control connection: 0, an APR error status, or -1 when
// fewer bytes than expected went out or came back.
apr_status_t tcp_blocking_handshake(const ZySocket::ptr_t& channel, const std::uint8_t* out, std::size_t out_length,
                                    std::uint8_t* in, std::size_t in_length)
{
    apr_socket_t* socket = channel->getSocket();
    channel->setBlocking(HANDSHAKE_TIMEOUT_US);

    apr_size_t sent = out_length;
    apr_status_t result = apr_socket_send(socket, reinterpret_cast<const char*>(out), &sent);
    if (result != APR_SUCCESS)
    {
        ZY_WARNS("Proxy") << "Error sending data to proxy control channel, status: " << result << " "
                          << apr_error_text(result) << ZY_ENDL;
        zy_apr_warn_status(result);
    }
    else if (sent != out_length)
    {
        ZY_WARNS("Proxy") << "Incorrect data length sent. Expected: " << out_length << " Sent: " << sent << ZY_ENDL;
        result = -1;
    }

    ms_sleep(1);

    if (result == APR_SUCCESS)
    {
        apr_size_t received = in_length;
        result = apr_socket_recv(socket, reinterpret_cast<char*>(in), &received);
        if (result != APR_SUCCESS && !(APR_STATUS_IS_EOF(result) && received > 0))
        {
            ZY_WARNS("Proxy") << "Error receiving data from proxy control channel, status: " << result << " "
                              << apr_error_text(result) << ZY_ENDL;
            zy_apr_warn_status(result);
        }
        else if (received != in_length)
        {
            ZY_WARNS("Proxy") << "Incorrect data length received. Expected: " << in_length
                              << " Received: " << received << ZY_ENDL;
            result = -1;
        }
        else
        {
            result = APR_SUCCESS;
        }
    }

    channel->setNonBlocking();
    return result;
}

ZySocket::ptr_t tcp_open_channel(const ZyHost& host)
{
    ZySocket::ptr_t socket = ZySocket::create(nullptr, ZySocket::SOCKET_TCP, 0, nullptr);
    if (socket && !socket->blockingConnect(host))
    {
        socket.reset();
    }
    return socket;
}

void tcp_close_channel(ZySocket::ptr_t* channel)
{
    ZY_DEBUGS("Proxy") << "Resetting proxy ZySocket handle, use_count == " << channel->use_count() << ZY_ENDL;
    channel->reset();
}

void check_curl_setopt(CURLcode code, const char* what)
{
    if (code != CURLE_OK)
    {
        ZY_WARNS("Proxy") << "libcurl refused " << what << ": " << curl_easy_strerror(code) << ZY_ENDL;
    }
}
} // namespace

ZyProxy::ZyProxy() = default;

void ZyProxy::initSingleton()
{
    sProxyInstance = this;
}

ZyProxy::~ZyProxy()
{
    if (zy_apr_is_initialized())
    {
        stopSOCKSProxy();
        disableHTTPProxy();
    }
    sProxyInstance = nullptr;
}

std::int32_t ZyProxy::proxyHandshake(const ZyHost& proxy)
{
    const std::uint8_t method = static_cast<std::uint8_t>(getSelectedAuthMethod());
    const std::array<std::uint8_t, 3> selection{SOCKS_VERSION, 0x01, method};
    std::array<std::uint8_t, 2> selection_reply{};
    apr_status_t status =
        tcp_blocking_handshake(mProxyControlChannel, selection.data(), selection.size(), selection_reply.data(), 2);
    if (status != APR_SUCCESS)
    {
        ZY_WARNS("Proxy") << "SOCKS authentication request failed, error on TCP control channel : " << status
                          << ZY_ENDL;
        stopSOCKSProxy();
        return SOCKS_CONNECT_ERROR;
    }
    if (selection_reply[1] == SOCKS_METHOD_UNACCEPTABLE)
    {
        ZY_WARNS("Proxy") << "SOCKS 5 server refused all our authentication methods." << ZY_ENDL;
        stopSOCKSProxy();
        return SOCKS_NOT_ACCEPTABLE;
    }

    if (selection_reply[1] == AUTH_METHOD_PASSWORD)
    {
        std::string user;
        std::string password;
        {
            ZyMutexLock lock(&mProxyMutex);
            user = mSocksUsername;
            password = mSocksPassword;
        }
        // Lengths are checked by setAuthPassword; a server that picks this method without our
        // offering it still gets a well-formed (if empty) message.
        std::vector<std::uint8_t> credentials;
        credentials.reserve(user.size() + password.size() + 3);
        credentials.push_back(SOCKS_AUTH_VERSION);
        credentials.push_back(static_cast<std::uint8_t>(user.size()));
        credentials.insert(credentials.end(), user.begin(), user.end());
        credentials.push_back(static_cast<std::uint8_t>(password.size()));
        credentials.insert(credentials.end(), password.begin(), password.end());
        std::array<std::uint8_t, 2> auth_reply{};
        status = tcp_blocking_handshake(mProxyControlChannel, credentials.data(), credentials.size(),
                                        auth_reply.data(), 2);
        if (status != APR_SUCCESS)
        {
            ZY_WARNS("Proxy") << "SOCKS authentication failed, error on TCP control channel : " << status << ZY_ENDL;
            stopSOCKSProxy();
            return SOCKS_CONNECT_ERROR;
        }
        if (auth_reply[1] != 0x00)
        {
            ZY_WARNS("Proxy") << "SOCKS authentication failed" << ZY_ENDL;
            stopSOCKSProxy();
            return SOCKS_AUTH_FAIL;
        }
    }

    const std::array<std::uint8_t, 10> associate{SOCKS_VERSION, SOCKS_CMD_UDP_ASSOCIATE, 0x00, SOCKS_ADDR_IPV4, 0, 0,
                                                 0, 0, 0, 0};
    std::array<std::uint8_t, 10> associate_reply{};
    status = tcp_blocking_handshake(mProxyControlChannel, associate.data(), associate.size(),
                                    associate_reply.data(), associate_reply.size());
    if (status != APR_SUCCESS)
    {
        ZY_WARNS("Proxy") << "SOCKS connect request failed, error on TCP control channel : " << status << ZY_ENDL;
        stopSOCKSProxy();
        return SOCKS_CONNECT_ERROR;
    }
    if (associate_reply[1] != 0x00)
    {
        ZY_WARNS("Proxy") << "Connection to SOCKS 5 server failed, UDP forward request not granted" << ZY_ENDL;
        stopSOCKSProxy();
        return SOCKS_UDP_FWD_NOT_GRANTED;
    }

    // The relay is on the server's own address; the bound address in the reply is not used.
    mUDPProxy.setAddress(proxy.getAddress());
    mUDPProxy.setPort(read_u16_be(&associate_reply[8]));
    ZY_INFOS("Proxy") << "SOCKS 5 UDP proxy connected on " << mUDPProxy << ZY_ENDL;
    return 0;
}

std::int32_t ZyProxy::startSOCKSProxy(const ZyHost& host)
{
    if (!host.isOk())
    {
        return SOCKS_INVALID_HOST;
    }
    mTCPProxy = host;
    stopSOCKSProxy();

    mProxyControlChannel = tcp_open_channel(mTCPProxy);
    if (!mProxyControlChannel)
    {
        return SOCKS_HOST_CONNECT_FAILED;
    }
    const std::int32_t status = proxyHandshake(mTCPProxy);
    if (status != 0)
    {
        stopSOCKSProxy();
        return status;
    }
    sUDPProxyEnabled = true;
    return 0;
}

void ZyProxy::stopSOCKSProxy()
{
    sUDPProxyEnabled = false;
    {
        // The HTTP-level proxy was the SOCKS server itself: it is gone with the relay.
        ZyMutexLock lock(&mProxyMutex);
        if (mProxyType == PROXY_TYPE_SOCKS)
        {
            mHTTPProxyEnabled = false;
        }
    }
    if (mProxyControlChannel)
    {
        tcp_close_channel(&mProxyControlChannel);
    }
}

bool ZyProxy::enableHTTPProxy(const ZyHost& host, ZyHttpProxyType type)
{
    if (!host.isOk())
    {
        ZY_WARNS("Proxy") << "Invalid SOCKS 5 Server" << ZY_ENDL;
        return false;
    }
    ZyMutexLock lock(&mProxyMutex);
    mHTTPProxy = host;
    mProxyType = type;
    mHTTPProxyEnabled = true;
    return true;
}

void ZyProxy::disableHTTPProxy()
{
    ZyMutexLock lock(&mProxyMutex);
    mHTTPProxyEnabled = false;
}

void ZyProxy::setAuthNone()
{
    ZyMutexLock lock(&mProxyMutex);
    mAuthMethodSelected = AUTH_METHOD_NONE;
}

bool ZyProxy::setAuthPassword(const std::string& user, const std::string& password)
{
    if (user.empty() || password.empty() || user.size() > SOCKSMAXUSERNAMELEN ||
        password.size() > SOCKSMAXPASSWORDLEN)
    {
        ZY_WARNS("Proxy") << "Invalid SOCKS 5 password or username length." << ZY_ENDL;
        return false;
    }
    ZyMutexLock lock(&mProxyMutex);
    mAuthMethodSelected = AUTH_METHOD_PASSWORD;
    mSocksUsername = user;
    mSocksPassword = password;
    return true;
}

ZyHost ZyProxy::getHTTPProxy() const
{
    ZyMutexLock lock(&mProxyMutex);
    return mHTTPProxy;
}

ZyHttpProxyType ZyProxy::getHTTPProxyType() const
{
    ZyMutexLock lock(&mProxyMutex);
    return mProxyType;
}

ZySocks5AuthType ZyProxy::getSelectedAuthMethod() const
{
    ZyMutexLock lock(&mProxyMutex);
    return mAuthMethodSelected;
}

std::string ZyProxy::getSocksUser() const
{
    ZyMutexLock lock(&mProxyMutex);
    return mSocksUsername;
}

std::string ZyProxy::getSocksPwd() const
{
    ZyMutexLock lock(&mProxyMutex);
    return mSocksPassword;
}

void ZyProxy::applyProxySettings(CURL* handle)
{
    ZyProxy* proxy = sProxyInstance;
    if (!proxy || !proxy->mHTTPProxyEnabled)
    {
        return;
    }
    ZyMutexLock lock(&proxy->mProxyMutex);
    if (!proxy->mHTTPProxyEnabled)
    {
        return;
    }
    const std::string address = proxy->mHTTPProxy.getIPString();
    check_curl_setopt(curl_easy_setopt(handle, CURLOPT_PROXY, address.c_str()), "CURLOPT_PROXY");
    check_curl_setopt(curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(proxy->mHTTPProxy.getPort())),
                      "CURLOPT_PROXYPORT");
    if (proxy->mProxyType == PROXY_TYPE_SOCKS)
    {
        check_curl_setopt(curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5)),
                          "CURLOPT_PROXYTYPE");
        if (proxy->mAuthMethodSelected == AUTH_METHOD_PASSWORD)
        {
            // Name and password go separately: a ':' in the name must not split it.
            check_curl_setopt(curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy->mSocksUsername.c_str()),
                              "CURLOPT_PROXYUSERNAME");
            check_curl_setopt(curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy->mSocksPassword.c_str()),
                              "CURLOPT_PROXYPASSWORD");
        }
    }
    else
    {
        check_curl_setopt(curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)),
                          "CURLOPT_PROXYTYPE");
    }
}

void ZyProxy::cleanupClass()
{
    if (instanceExists())
    {
        getInstance()->stopSOCKSProxy();
        deleteSingleton();
    }
}
