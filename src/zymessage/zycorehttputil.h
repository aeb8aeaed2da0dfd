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
#include "zyassettype.h"
#include "zysd.h"
#include "zyuuid.h"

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

/// Queue a request whose body is the value written as structured-data XML; the invalid handle
/// (with the reason in the request object's status) when it could not be queued.
ZyCore::HttpOpHandle requestPostWithZySD(ZyCore::HttpRequest* request, ZyCore::policy_t policyId,
                                         const std::string& url, const ZySD& body,
                                         const ZyCore::HttpOptions::ptr_t& options,
                                         const ZyCore::HttpHeaders::ptr_t& headers,
                                         const ZyCore::HttpHandler::ptr_t& handler);
ZyCore::HttpOpHandle requestPutWithZySD(ZyCore::HttpRequest* request, ZyCore::policy_t policyId,
                                        const std::string& url, const ZySD& body,
                                        const ZyCore::HttpOptions::ptr_t& options,
                                        const ZyCore::HttpHeaders::ptr_t& headers,
                                        const ZyCore::HttpHandler::ptr_t& handler);
ZyCore::HttpOpHandle requestPatchWithZySD(ZyCore::HttpRequest* request, ZyCore::policy_t policyId,
                                          const std::string& url, const ZySD& body,
                                          const ZyCore::HttpOptions::ptr_t& options,
                                          const ZyCore::HttpHeaders::ptr_t& headers,
                                          const ZyCore::HttpHandler::ptr_t& handler);

/// While it lives, delivers the finished operations of one request object once per frame (on
/// each event of the "mainloop" pump).
class HttpRequestPumper
{
public:
    explicit HttpRequestPumper(const std::shared_ptr<ZyCore::HttpRequest>& request);
    ~HttpRequestPumper();
    HttpRequestPumper(const HttpRequestPumper&) = delete;
    HttpRequestPumper& operator=(const HttpRequestPumper&) = delete;

    bool pollRequest(const ZySD& event);

private:
    ZyTempBoundListener mConnection;
    std::shared_ptr<ZyCore::HttpRequest> mRequest;
};

/// Runs one HTTP request at a time from a coroutine: each member of the AndSuspend family
/// queues its request, suspends the coroutine until the reply and returns the result record.
class HttpCoroutineAdapter
{
public:
    typedef std::shared_ptr<HttpCoroutineAdapter> ptr_t;
    typedef std::shared_ptr<ZyCore::HttpRequest> request_ptr_t;
    typedef std::function<void(const ZySD&)> completionCallback_t;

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

    HttpCoroutineAdapter(const std::string& name, ZyCore::policy_t policyId);
    /// Cancels a request still pending.
    ~HttpCoroutineAdapter();
    HttpCoroutineAdapter(const HttpCoroutineAdapter&) = delete;
    HttpCoroutineAdapter& operator=(const HttpCoroutineAdapter&) = delete;

    // The request family. Empty options take the request layer's defaults; a header list that
    // is given receives the default headers it lacked.
    ZySD postAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                        ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                        ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD postAndSuspend(request_ptr_t request, const std::string& url, ZyCore::BufferArray* rawbody,
                        ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                        ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD postRawAndSuspend(request_ptr_t request, const std::string& url, ZyCore::BufferArray* rawbody,
                           ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                           ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    /// Posts the file's bytes (an empty body when it cannot be opened for reading and writing).
    ZySD postFileAndSuspend(request_ptr_t request, const std::string& url, const std::string& fileName,
                            ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                            ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    /// Posts the bytes of the asset's cached file (an empty body when there is none).
    ZySD postFileAndSuspend(request_ptr_t request, const std::string& url, const ZyUUID& assetId,
                            ZyAssetType::EType assetType,
                            ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                            ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD postJsonAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                            ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                            ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD putAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                       ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                       ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD putJsonAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                           ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                           ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD getAndSuspend(request_ptr_t request, const std::string& url,
                       ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                       ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD getRawAndSuspend(request_ptr_t request, const std::string& url,
                          ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                          ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD getJsonAndSuspend(request_ptr_t request, const std::string& url,
                           ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                           ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD deleteAndSuspend(request_ptr_t request, const std::string& url,
                          ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                          ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD deleteJsonAndSuspend(request_ptr_t request, const std::string& url,
                              ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                              ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    ZySD patchAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                         ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                         ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());
    /// COPY with the destination in a "Destination" header (always appended).
    ZySD copyAndSuspend(request_ptr_t request, const std::string& url, const std::string& destination,
                        ZyCore::HttpOptions::ptr_t options = ZyCore::HttpOptions::ptr_t(),
                        ZyCore::HttpHeaders::ptr_t headers = ZyCore::HttpHeaders::ptr_t());

    // With new default options and the given header list.
    ZySD postAndSuspend(request_ptr_t& request, const std::string& url, const ZySD& body,
                        ZyCore::HttpHeaders::ptr_t& headers);
    ZySD postJsonAndSuspend(request_ptr_t& request, const std::string& url, const ZySD& body,
                            ZyCore::HttpHeaders::ptr_t& headers);
    ZySD putJsonAndSuspend(request_ptr_t& request, const std::string& url, const ZySD& body,
                           ZyCore::HttpHeaders::ptr_t& headers);
    ZySD getJsonAndSuspend(request_ptr_t& request, const std::string& url, ZyCore::HttpHeaders::ptr_t& headers);

    /// Cancels the request being waited on; nothing when none is pending.
    void cancelSuspendedOperation();

    /// The status a result record's "http_result" entry describes (its message is not kept).
    static ZyCore::HttpStatus getStatusFromZySD(const ZySD& statusEntry);

    /// Launch a coroutine that runs one request with its own adapter and hands the result
    /// record (success) or its status entry (failure) to the callback given.
    static void callbackHttpGet(const std::string& url, ZyCore::policy_t policyId,
                                completionCallback_t success = nullptr, completionCallback_t failure = nullptr);
    static void callbackHttpGet(const std::string& url, completionCallback_t success = nullptr,
                                completionCallback_t failure = nullptr);
    static void callbackHttpPost(const std::string& url, ZyCore::policy_t policyId, const ZySD& postData,
                                 completionCallback_t success = nullptr, completionCallback_t failure = nullptr);
    static void callbackHttpPost(const std::string& url, const ZySD& postData,
                                 completionCallback_t success = nullptr, completionCallback_t failure = nullptr);
    static void callbackHttpDel(const std::string& url, ZyCore::policy_t policyId,
                                completionCallback_t success = nullptr, completionCallback_t failure = nullptr);
    /// Posts and logs successMessage or failureMessage (when not empty) with the reply.
    static void messageHttpPost(const std::string& url, const ZySD& postData, const std::string& successMessage,
                                const std::string& failureMessage);

    const std::string& getName() const { return mName; }

private:
    typedef std::shared_ptr<ZyEventPump> stream_ptr_t;

    ZySD postAndSuspend_(request_ptr_t& request, const std::string& url, const ZySD& body,
                         ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                         const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream);
    ZySD postAndSuspend_(request_ptr_t& request, const std::string& url, ZyCore::BufferArray* rawbody,
                         ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                         const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream);
    ZySD putAndSuspend_(request_ptr_t& request, const std::string& url, const ZySD& body,
                        ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                        const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream);
    ZySD putAndSuspend_(request_ptr_t& request, const std::string& url, ZyCore::BufferArray* rawbody,
                        ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                        const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream);
    ZySD getAndSuspend_(request_ptr_t& request, const std::string& url, ZyCore::HttpOptions::ptr_t& options,
                        ZyCore::HttpHeaders::ptr_t& headers, const HttpCoroHandler::ptr_t& handler,
                        const stream_ptr_t& stream);
    ZySD deleteAndSuspend_(request_ptr_t& request, const std::string& url, ZyCore::HttpOptions::ptr_t& options,
                           ZyCore::HttpHeaders::ptr_t& headers, const HttpCoroHandler::ptr_t& handler,
                           const stream_ptr_t& stream);
    ZySD patchAndSuspend_(request_ptr_t& request, const std::string& url, const ZySD& body,
                          ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                          const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream);
    ZySD copyAndSuspend_(request_ptr_t& request, const std::string& url, const std::string& destination,
                         ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                         const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream);

    /// Steps shared by every member once the request is queued: the immediate error result for
    /// the invalid handle, else the wait for the handler's result.
    ZySD waitForResult(request_ptr_t& request, const std::string& url, ZyCore::HttpOpHandle handle,
                       const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream);

    static void checkDefaultHeaders(ZyCore::HttpHeaders::ptr_t& headers);
    static ZySD buildImmediateErrorResult(const request_ptr_t& request, const std::string& url);

    static void trivialGetCoro(std::string url, ZyCore::policy_t policyId, completionCallback_t success,
                               completionCallback_t failure);
    static void trivialPostCoro(std::string url, ZyCore::policy_t policyId, ZySD postData,
                                completionCallback_t success, completionCallback_t failure);
    static void trivialDelCoro(std::string url, ZyCore::policy_t policyId, completionCallback_t success,
                               completionCallback_t failure);

    std::string mName;
    ZyCore::policy_t mPolicyId;
    ZyCore::HttpOpHandle mPendingHandle = ZyCore::ZY_CORE_HTTP_HANDLE_INVALID;
    std::weak_ptr<ZyCore::HttpRequest> mPendingRequest;
    std::weak_ptr<ZyCore::HttpHandler> mPendingHandler;
};
} // namespace ZyCoreHttpUtil
