// Names shared by the HTTP service's parts: policy class ids, the policy option numbers and the
// certificate-check callback.
#pragma once

#include "httphandler.h"
#include "httpstatus.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ZyCore
{
typedef std::uint32_t policy_t;

constexpr policy_t DEFAULT_POLICY_CLASS = 0;
constexpr policy_t HTTP_POLICY_CLASS_LIMIT = 32;
constexpr policy_t INVALID_POLICY_CLASS = 0xFFFFFFFFu;
constexpr policy_t GLOBAL_POLICY_CLASS = 0xFFFFFFFEu;

/// The policy options; the request interface names them HttpRequest::EPolicyOption.
enum EPolicyOption
{
    OPT_CONNECTIONS = 0,
    OPT_CONNECTIONS_PER_HOST = 1,
    OPT_CA_DIRECTORY = 2,
    OPT_CA_BUNDLE_FILE = 3,
    OPT_PROXY_URL = 4,
    OPT_APP_PROXY = 5,
    OPT_TRACE_LEVEL = 6,
    OPT_PIPELINE_DEPTH = 7,
    OPT_REQUESTS_PER_SECOND = 8,
    OPT_CERT_VERIFY_CALLBACK = 9,
    PO_LAST
};

/// Judges a server certificate chain: the request URL, its handler and the TLS library's
/// certificate-store context; success accepts the chain.
typedef std::function<HttpStatus(const std::string& url, const HttpHandler::ptr_t& handler, void* appdata)>
    policyCallback_t;
} // namespace ZyCore
