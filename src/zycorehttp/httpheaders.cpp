// Header list lookups: find scans from the back (the last duplicate wins), remove from the front.
#include "httpheaders.h"

#include <algorithm>

namespace ZyCore
{
HttpHeaders::~HttpHeaders() = default;

void HttpHeaders::append(const std::string& name, const std::string& value)
{
    mHeaders.emplace_back(name, value);
}

void HttpHeaders::append(const char* name, const char* value)
{
    mHeaders.emplace_back(name ? name : "", value ? value : "");
}

std::optional<std::string> HttpHeaders::find(const std::string& name) const
{
    for (auto it = mHeaders.rbegin(); it != mHeaders.rend(); ++it)
        if (it->first == name)
            return it->second;
    return std::nullopt;
}

void HttpHeaders::remove(const std::string& name)
{
    const auto it = std::find_if(mHeaders.begin(), mHeaders.end(),
                                 [&name](const header_t& header) { return header.first == name; });
    if (it != mHeaders.end())
        mHeaders.erase(it);
}
} // namespace ZyCore
