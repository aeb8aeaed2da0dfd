// The door to the asynchronous HTTP service. Static functions create, configure, start and end
// the process-wide service; an instance is one thread's client handle: its requests return at
// once with a handle, and their completions reach the handlers only inside that instance's
// update, on the thread that calls it.
#pragma once

#include "httpcommon.h"
#include "httphandler.h"
#include "httpheaders.h"
#include "httpoptions.h"
#include "httpstatus.h"

#include <cstddef>
#include <memory>
#include <string>

namespace ZyCore
{
class BufferArray;
class HttpOperation;
class HttpReplyQueue;
class HttpRequestQueue;

class HttpRequest
{
public:
    typedef ZyCore::policy_t policy_t;
    typedef ZyCore::EPolicyOption EPolicyOption;
    using enum ZyCore::EPolicyOption;

    static constexpr policy_t DEFAULT_POLICY_CLASS = ZyCore::DEFAULT_POLICY_CLASS;
    static constexpr policy_t INVALID_POLICY_CLASS = ZyCore::INVALID_POLICY_CLASS;
    static constexpr policy_t GLOBAL_POLICY_CLASS = ZyCore::GLOBAL_POLICY_CLASS;

    HttpRequest();
    virtual ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // ---- The service (managing thread, in this order) ----

    /// Creates the request queue, the service and the statistics; once per process.
    static HttpStatus createService();
    /// Static options, only before the worker starts (CORE_OPTION_NOT_DYNAMIC after).
    static HttpStatus setStaticPolicyOption(EPolicyOption opt, policy_t pclass, long value, long* ret_value);
    static HttpStatus setStaticPolicyOption(EPolicyOption opt, policy_t pclass, const std::string& value,
                                            std::string* ret_value);
    static HttpStatus setStaticPolicyOption(EPolicyOption opt, policy_t pclass, policyCallback_t value,
                                            policyCallback_t* ret_value);
    /// The next class id; INVALID_POLICY_CLASS at the limit; 0 once the worker runs.
    static policy_t createPolicyClass();
    static HttpStatus startThread();
    /// Ends the service (with its time limits) and releases what createService made.
    static HttpStatus destroyService();

    // ---- Requests: each returns the operation's handle, or null with the reason in getStatus ----

    HttpStatus getStatus() const;

    /// Sets a dynamic long option on the worker thread; the handler hears the outcome.
    HttpOpHandle setPolicyOption(EPolicyOption opt, policy_t pclass, long value, HttpHandler::ptr_t handler);

    HttpOpHandle requestGet(policy_t policy_id, const std::string& url, const HttpOptions::ptr_t& options,
                            const HttpHeaders::ptr_t& headers, HttpHandler::ptr_t handler);
    /// Offset and length 0 and 0 ask for the whole resource.
    HttpOpHandle requestGetByteRange(policy_t policy_id, const std::string& url, std::size_t offset,
                                     std::size_t len, const HttpOptions::ptr_t& options,
                                     const HttpHeaders::ptr_t& headers, HttpHandler::ptr_t handler);
    /// The operation takes its own reference on body.
    HttpOpHandle requestPost(policy_t policy_id, const std::string& url, BufferArray* body,
                             const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers,
                             HttpHandler::ptr_t handler);
    HttpOpHandle requestPut(policy_t policy_id, const std::string& url, BufferArray* body,
                            const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers,
                            HttpHandler::ptr_t handler);
    HttpOpHandle requestDelete(policy_t policy_id, const std::string& url, const HttpOptions::ptr_t& options,
                               const HttpHeaders::ptr_t& headers, HttpHandler::ptr_t handler);
    HttpOpHandle requestPatch(policy_t policy_id, const std::string& url, BufferArray* body,
                              const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers,
                              HttpHandler::ptr_t handler);
    HttpOpHandle requestCopy(policy_t policy_id, const std::string& url, const HttpOptions::ptr_t& options,
                             const HttpHeaders::ptr_t& headers, HttpHandler::ptr_t handler);
    /// Cancels a queued or running request; the cancel operation has its own handle.
    HttpOpHandle requestCancel(HttpOpHandle request, HttpHandler::ptr_t handler);
    HttpOpHandle requestStopThread(HttpHandler::ptr_t handler);

    /// Delivers finished operations to their handlers on this thread: all that are waiting when
    /// usecs is 0, else until usecs microseconds have passed. Always success.
    HttpStatus update(long usecs);

private:
    /// Queues op, set up with the status setup, on its way back to this object; null with the
    /// reason in mLastReqStatus when the setup failed or the queue refused it.
    HttpOpHandle queueOp(const std::shared_ptr<HttpOperation>& op, const HttpStatus& setup,
                         HttpHandler::ptr_t handler);

    HttpStatus mLastReqStatus;
    std::shared_ptr<HttpReplyQueue> mReplyQueue;
    HttpRequestQueue* mRequestQueue;
};
} // namespace ZyCore
