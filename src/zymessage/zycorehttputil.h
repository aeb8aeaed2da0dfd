// HTTP from coroutines: HttpCoroutineAdapter queues one request, suspends the calling coroutine
// until the reply and returns it as a result record (the decoded body plus the "http_result"
// status entry); beside it, the one-shot callback requests and small body and log helpers.
//
//   auto adapter = std::make_shared<ZyCoreHttpUtil::HttpCoroutineAdapter>("fetch", policy);
//   ZySD result = adapter->getAndSuspend(request, url);
//   ZyCore::HttpStatus status = ZyCoreHttpUtil::HttpCoroutineAdapter::getStatusFromZySD(
//       result[ZyCoreHttpUtil::HttpCoroutineAdapter::HTTP_RESULTS]);
#pragma once

#include "httpcommon.h"
#include "httphandler.h"
#include "httpheaders.h"
#include "httpoptions.h"
#include "httpstatus.h"
#include "zyevents.h"
#include "zyhttpcorohandler.h"
#include "zysd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ZyCore
{
class BufferArray;
class HttpRequest;
class HttpResponse;
} // namespace ZyCore

namespace ZyCoreHttpUtil
{
/// The boolean setting that makes failed replies log their whole body.
inline constexpr char HTTP_LOGBODY_KEY[] = "HTTPLogBodyOnError";

/// Structured-data replies larger or deeper than this are refused rather than decoded.
inline constexpr std::int64_t HTTP_MAX_ZYSD_REPLY_BYTES = 64 * 1024 * 1024;
inline constexpr int HTTP_MAX_ZYSD_REPLY_DEPTH = 128;

typedef std::function<bool(const std::string&)> BoolSettingQuery_t;
typedef std::function<void(const std::string&, bool, const std::string&)> BoolSettingUpdate_t;

/// The application's boolean setting accessors; the declarer is called at once for
/// HTTP_LOGBODY_KEY.
void setPropertyMethods(BoolSettingQuery_t getter, BoolSettingUpdate_t setter);
/// The stored getter's value for name; false while none is installed.
bool getBoolSetting(const std::string& name);

/// Decodes the body as structured-data XML (within the reply limits above). False, with out
/// unchanged, for no body or one that does not decode.
[[nodiscard]] bool responseToZySD(ZyCore::HttpResponse* response, bool logErrors, ZySD& out);
/// A printable form of the body, at most 1024 characters; "[Empty]" when there is none.
std::string responseToString(ZyCore::HttpResponse* response);

/// The URL with any password in its user information replaced by "***", for log lines.
std::string urlForLog(const std::string& url);

/// Log lines of fire-and-forget posts: INFO "<origin> Success '<message>' for <url>" and,
/// tagged "CoreHTTP", "<origin> Possible failure '<message>' for <url>".
void logMessageSuccess(const std::string& origin, const std::string& url, const std::string& message);
void logMessageFail(const std::string& origin, const std::string& url, const std::string& message);

/// Runs HTTP requests from coroutines; for now, the keys of the result record and the status
/// it describes.
class HttpCoroutineAdapter
{
public:
    typedef std::shared_ptr<HttpCoroutineAdapter> ptr_t;

    // Keys of the result record and of its status entry.
    static const std::string HTTP_RESULTS;
    static const std::string HTTP_RESULTS_SUCCESS;
    static const std::string HTTP_RESULTS_TYPE;
    static const std::string HTTP_RESULTS_STATUS;
    static const std::string HTTP_RESULTS_MESSAGE;
    static const std::string HTTP_RESULTS_URL;
    static const std::string HTTP_RESULTS_HEADERS;
    static const std::string HTTP_RESULTS_CONTENT;
    static const std::string HTTP_RESULTS_RAW;

    /// The status a result record's "http_result" entry describes (its message is not kept).
    static ZyCore::HttpStatus getStatusFromZySD(const ZySD& statusEntry);
};
} // namespace ZyCoreHttpUtil
