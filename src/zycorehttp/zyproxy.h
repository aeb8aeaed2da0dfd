// The application's proxy settings: the SOCKS 5 negotiation that gives the UDP relay, and the
// HTTP-level proxy (HTTP or SOCKS 5) applied to every transfer of the HTTP service.
#pragma once

#include "zyhost.h"
#include "zymutex.h"
#include "zysingleton.h"
#include "zysocket.h"

#include <atomic>
#include <cstdint>
#include <string>

typedef void CURL;

// Result codes of startSOCKSProxy, as the start-up's notifications name them.
constexpr std::int32_t SOCKS_CONNECT_ERROR = -1;
constexpr std::int32_t SOCKS_NOT_PERMITTED = -2;
constexpr std::int32_t SOCKS_NOT_ACCEPTABLE = -3;
constexpr std::int32_t SOCKS_AUTH_FAIL = -4;
constexpr std::int32_t SOCKS_UDP_FWD_NOT_GRANTED = -5;
constexpr std::int32_t SOCKS_HOST_CONNECT_FAILED = -6;
constexpr std::int32_t SOCKS_INVALID_HOST = -7;

constexpr std::size_t SOCKSMAXUSERNAMELEN = 255;
constexpr std::size_t SOCKSMAXPASSWORDLEN = 255;

enum ZyHttpProxyType
{
    PROXY_TYPE_SOCKS = 0,
    PROXY_TYPE_HTTP = 1
};

enum ZySocks5AuthType
{
    AUTH_METHOD_NONE = 0x00,
    AUTH_METHOD_PASSWORD = 0x02
};

class ZyProxy : public ZySingleton<ZyProxy>
{
    ZY_SINGLETON(ZyProxy);

public:
    ~ZyProxy() override;

    /// Negotiates a UDP relay with the SOCKS 5 server at host; 0 or a SOCKS_ result code.
    [[nodiscard]] std::int32_t startSOCKSProxy(const ZyHost& host);
    void stopSOCKSProxy();

    [[nodiscard]] bool enableHTTPProxy(const ZyHost& host, ZyHttpProxyType type);
    void disableHTTPProxy();

    void setAuthNone();
    /// Each of user and password must be 1 to 255 bytes; otherwise nothing changes.
    [[nodiscard]] bool setAuthPassword(const std::string& user, const std::string& password);

    /// Applies the HTTP-level proxy, when on, to a libcurl easy handle. Any thread.
    static void applyProxySettings(CURL* handle);
    static void cleanupClass();

    bool isHTTPProxyEnabled() const { return mHTTPProxyEnabled; }
    ZyHost getHTTPProxy() const;
    ZyHttpProxyType getHTTPProxyType() const;
    const ZyHost& getUDPProxy() const { return mUDPProxy; }
    const ZyHost& getTCPProxy() const { return mTCPProxy; }
    static bool isSOCKSProxyEnabled() { return sUDPProxyEnabled; }
    ZySocks5AuthType getSelectedAuthMethod() const;
    std::string getSocksUser() const;
    std::string getSocksPwd() const;

    static bool sUDPProxyEnabled;

private:
    void initSingleton() override;
    [[nodiscard]] std::int32_t proxyHandshake(const ZyHost& proxy);

    static ZyProxy* sProxyInstance;

    std::atomic<bool> mHTTPProxyEnabled{false};
    mutable ZyMutex mProxyMutex;
    ZyHost mUDPProxy;
    ZyHost mTCPProxy;
    ZySocket::ptr_t mProxyControlChannel;
    ZyHost mHTTPProxy;
    ZyHttpProxyType mProxyType = PROXY_TYPE_SOCKS;
    ZySocks5AuthType mAuthMethodSelected = AUTH_METHOD_NONE;
    std::string mSocksUsername;
    std::string mSocksPassword;
};
