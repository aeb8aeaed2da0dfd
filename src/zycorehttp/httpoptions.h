// Per-request settings (timeouts, retries, back-off, redirects, certificate checks), built by
// the caller and read by the worker thread once the request is queued.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace ZyCore
{
class HttpOptions
{
public:
    typedef std::shared_ptr<HttpOptions> ptr_t;

    HttpOptions();
    virtual ~HttpOptions();
    HttpOptions(const HttpOptions&) = delete;
    HttpOptions& operator=(const HttpOptions&) = delete;

    void setWantHeaders(bool wanted) { mWantHeaders = wanted; }
    bool getWantHeaders() const { return mWantHeaders; }

    int getTrace() const { return mTracing; }

    void setTimeout(unsigned int seconds) { mTimeout = seconds; }
    unsigned int getTimeout() const { return mTimeout; }

    /// 0 means the same as the connection timeout.
    void setTransferTimeout(unsigned int seconds) { mTransferTimeout = seconds; }
    unsigned int getTransferTimeout() const { return mTransferTimeout; }

    void setRetries(unsigned int retries) { mRetries = retries; }
    unsigned int getRetries() const { return mRetries; }

    void setMinBackoff(std::uint64_t microseconds) { mMinRetryBackoff = microseconds; }
    std::uint64_t getMinBackoff() const { return mMinRetryBackoff; }

    void setMaxBackoff(std::uint64_t microseconds) { mMaxRetryBackoff = microseconds; }
    std::uint64_t getMaxBackoff() const { return mMaxRetryBackoff; }

    void setUseRetryAfter(bool use) { mUseRetryAfter = use; }
    bool getUseRetryAfter() const { return mUseRetryAfter; }

    void setFollowRedirects(bool follow) { mFollowRedirects = follow; }
    bool getFollowRedirects() const { return mFollowRedirects; }

    void setSSLVerifyPeer(bool verify) { mVerifyPeer = verify; }
    bool getSSLVerifyPeer() const { return mVerifyPeer; }

    void setSSLVerifyHost(bool verify) { mVerifyHost = verify; }
    bool getSSLVerifyHost() const { return mVerifyHost; }

    /// Seconds; -1 keeps resolved names forever.
    void setDNSCacheTimeout(int seconds) { mDNSCacheTimeout = seconds; }
    int getDNSCacheTimeout() const { return mDNSCacheTimeout; }

    /// A headers-only request always wants its headers back.
    void setHeadersOnly(bool only);
    bool getHeadersOnly() const { return mNoBody; }

    /// The verify-peer value of options constructed from now on. Peers are verified unless the
    /// application turns it off on the user's explicit request.
    static void setDefaultSSLVerifyPeer(bool verify);
    static bool getDefaultSSLVerifyPeer();

private:
    static std::atomic<bool> sDefaultVerifyPeer;

    bool mWantHeaders = false;
    int mTracing = 0;
    unsigned int mTimeout = 30;
    unsigned int mTransferTimeout = 0;
    unsigned int mRetries = 5;
    std::uint64_t mMinRetryBackoff = 1000000;
    std::uint64_t mMaxRetryBackoff = 50000006;
    bool mUseRetryAfter = true;
    bool mFollowRedirects = true;
    bool mVerifyPeer;
    bool mVerifyHost = true;
    int mDNSCacheTimeout = -1;
    bool mNoBody = false;
};
} // namespace ZyCore
