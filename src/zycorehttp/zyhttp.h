// The process-wide libcurl setup (global initialisation and clean-up, the version text) and the
// common check of libcurl option results.
#pragma once

#include <curl/curl.h>

#include <string>

namespace ZyCore
{
/// The process-wide libcurl setup and its common error check.
class ZyHttp
{
public:
    /// Global libcurl initialisation; on the main thread before the worker starts.
    static void initialize();
    /// Global libcurl clean-up; after the worker has ended.
    static void cleanup();
    static std::string getCURLVersion();
    /// Logs a warning naming libcurl's text and the option number unless code is success.
    static void check_curl_code(CURLcode code, int curl_setopt_option);
};
} // namespace ZyCore
