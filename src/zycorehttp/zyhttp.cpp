// The global libcurl setup and the warning for a refused libcurl option.
#include "zyhttp.h"

#include "zyerror.h"

namespace ZyCore
{
void ZyHttp::initialize()
{
    const CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
    check_curl_code(code, CURL_GLOBAL_ALL);
}

void ZyHttp::cleanup()
{
    curl_global_cleanup();
}

std::string ZyHttp::getCURLVersion()
{
    return std::string(curl_version());
}

void ZyHttp::check_curl_code(CURLcode code, int curl_setopt_option)
{
    if (code == CURLE_OK)
        return;
    ZY_WARNS("CoreHttp") << "libcurl error detected:  " << curl_easy_strerror(code)
                         << ", curl_easy_setopt option:  " << curl_setopt_option << ZY_ENDL;
}
} // namespace ZyCore
