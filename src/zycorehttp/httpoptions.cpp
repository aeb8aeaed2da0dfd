// Request options and the process-wide verify-peer default, which starts on: a transfer made
// before the application's HTTP setup runs must not trust an unverified server.
#include "httpoptions.h"

namespace ZyCore
{
std::atomic<bool> HttpOptions::sDefaultVerifyPeer{true};

HttpOptions::HttpOptions() : mVerifyPeer(sDefaultVerifyPeer.load()) {}

HttpOptions::~HttpOptions() = default;

void HttpOptions::setHeadersOnly(bool only)
{
    mNoBody = only;
    if (only)
        mWantHeaders = true;
}

void HttpOptions::setDefaultSSLVerifyPeer(bool verify)
{
    sDefaultVerifyPeer = verify;
}

bool HttpOptions::getDefaultSSLVerifyPeer()
{
    return sDefaultVerifyPeer.load();
}
} // namespace ZyCore
