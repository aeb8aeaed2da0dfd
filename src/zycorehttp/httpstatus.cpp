// Status texts: libcurl's own texts for its codes, the library's table, the HTTP reason phrases.
#include "httpstatus.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace ZyCore
{
namespace
{
const char* const sCoreTexts[] = {
    "",
    "HTTP error reply status",
    "Services shutting down",
    "Operation canceled",
    "Invalid Content-Range header encountered",
    "Request handle not found",
    "Invalid datatype for argument or option",
    "Option has not been explicitly set",
    "Option is not dynamic and must be set early",
    "Invalid HTTP status code received from server",
    "Could not allocate required resource",
};

struct HttpText
{
    int mCode;
    const char* mText;
};

// Sorted by code for the binary search.
const HttpText sHttpTexts[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Time-out"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {416, "Requested range not satisfiable"},
    {417, "Expectation Failed"},
    {499, "Quorin Catch-All"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "HTTP Version not supported"},
};

const char* const sUnknown = "Unknown error";
} // namespace

HttpStatus::HttpStatus() = default;

HttpStatus::HttpStatus(int httpCode)
{
    Details* details = record();
    details->mType = static_cast<type_enum_t>(httpCode);
    details->mStatus = (httpCode >= 200 && httpCode <= 299) ? CORE_SUCCESS : CORE_REPLY_ERROR;
}

HttpStatus::HttpStatus(int httpCode, const std::string& message) : HttpStatus(httpCode)
{
    record()->mMessage = message;
}

HttpStatus::HttpStatus(int type, int status)
{
    Details* details = record();
    details->mType = static_cast<type_enum_t>(type);
    details->mStatus = static_cast<std::int16_t>(status);
}

HttpStatus::HttpStatus(const HttpStatus& other)
{
    Details* details = other.record();
    details->mRefs.fetch_add(1, std::memory_order_relaxed);
    mDetails.store(details, std::memory_order_release);
}

HttpStatus& HttpStatus::operator=(const HttpStatus& other)
{
    Details* details = other.record();
    details->mRefs.fetch_add(1, std::memory_order_relaxed);
    unref(mDetails.exchange(details, std::memory_order_acq_rel));
    return *this;
}

HttpStatus::HttpStatus(HttpStatus&& other) noexcept
    : mDetails(other.mDetails.exchange(nullptr, std::memory_order_acq_rel))
{
}

HttpStatus& HttpStatus::operator=(HttpStatus&& other) noexcept
{
    if (this != &other)
        unref(mDetails.exchange(other.mDetails.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_acq_rel));
    return *this;
}

HttpStatus::~HttpStatus()
{
    unref(mDetails.load(std::memory_order_acquire));
}

HttpStatus::Details* HttpStatus::record() const
{
    Details* details = mDetails.load(std::memory_order_acquire);
    if (details)
        return details;
    Details* created = new Details();
    if (mDetails.compare_exchange_strong(details, created, std::memory_order_acq_rel))
        return created;
    delete created; // another thread copying this status made it first
    return details;
}

void HttpStatus::unref(Details* details)
{
    if (details && details->mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete details;
}

const std::string& HttpStatus::getMessage() const
{
    static const std::string sNoMessage;
    const Details* details = mDetails.load(std::memory_order_acquire);
    return details ? details->mMessage : sNoMessage;
}

const ZySD& HttpStatus::getErrorData() const
{
    static const ZySD sNoData;
    const Details* details = mDetails.load(std::memory_order_acquire);
    return details ? details->mErrorData : sNoData;
}

bool HttpStatus::operator==(const HttpStatus& rhs) const
{
    return getType() == rhs.getType() && getStatus() == rhs.getStatus();
}

HttpStatus::operator unsigned int() const
{
    const std::uint32_t type = static_cast<std::uint16_t>(getType());
    const std::int32_t status = getStatus();
    return (type << 16) | static_cast<std::uint32_t>(status);
}

std::string HttpStatus::toString() const
{
    if (isSuccess())
        return std::string();
    const int type = getType();
    const int status = getStatus();
    switch (type)
    {
    case STATUS_TYPE_CURL_EASY:
        return curl_easy_strerror(static_cast<CURLcode>(status));
    case STATUS_TYPE_CURL_MULTI:
        return curl_multi_strerror(static_cast<CURLMcode>(status));
    case STATUS_TYPE_CORE:
        if (status >= 0 && status < static_cast<int>(std::size(sCoreTexts)))
            return sCoreTexts[status];
        return sUnknown;
    default:
        break;
    }
    if (isHttpStatus())
    {
        if (type == 499 && !getMessage().empty())
            return getMessage();
        const auto found = std::lower_bound(std::begin(sHttpTexts), std::end(sHttpTexts), type,
                                            [](const HttpText& entry, int code) { return entry.mCode < code; });
        if (found != std::end(sHttpTexts) && found->mCode == type)
            return found->mText;
    }
    return sUnknown;
}

std::string HttpStatus::toTerseString() const
{
    const int type = getType();
    const unsigned status = static_cast<std::uint16_t>(getStatus());
    const char* prefix = "Unknown_";
    unsigned number = status;
    if (type == STATUS_TYPE_CURL_EASY)
        prefix = "Easy_";
    else if (type == STATUS_TYPE_CURL_MULTI)
        prefix = "Multi_";
    else if (type == STATUS_TYPE_CORE)
        prefix = "Core_";
    else if (isHttpStatus())
    {
        prefix = "Http_";
        number = static_cast<std::uint16_t>(type);
    }
    return prefix + std::to_string(number);
}

std::string HttpStatus::toHex() const
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned int>(*this));
    return text;
}

bool HttpStatus::isRetryable() const
{
    const int type = getType();
    const int status = getStatus();
    if (isHttpStatus())
        return type >= 499 && type <= 599;
    if (type == STATUS_TYPE_CURL_EASY)
    {
        switch (status)
        {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_PARTIAL_FILE:
        case CURLE_UPLOAD_FAILED:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_HTTP_POST_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return true;
        default:
            return false;
        }
    }
    if (type == STATUS_TYPE_CORE)
        return status == CORE_BAD_CONTENT_RANGE || status == CORE_BAD_HTTP_STATUS;
    return false;
}
} // namespace ZyCore
