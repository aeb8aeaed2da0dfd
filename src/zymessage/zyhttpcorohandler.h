// The reply handlers of coroutine HTTP calls: each turns a finished request into the result
// record (the decoded body plus the "http_result" status entry) and posts it on the call's
// reply stream, which wakes the waiting coroutine. Three kinds decode the body three ways:
// structured-data XML, raw bytes and JSON.
#pragma once

#include "httphandler.h"
#include "httpstatus.h"
#include "zysd.h"

#include <memory>
#include <string>

class ZyEventPump;

namespace ZyCore
{
class HttpResponse;
}

namespace ZyCoreHttpUtil
{
class HttpCoroHandler : public ZyCore::HttpHandler
{
public:
    typedef std::shared_ptr<HttpCoroHandler> ptr_t;

    /// Bound to the call's reply stream without owning it: once the stream is gone (the call
    /// unwound) or has had its result, later completions are dropped.
    explicit HttpCoroHandler(const std::shared_ptr<ZyEventPump>& replyStream);

    void onCompleted(ZyCore::HttpOpHandle handle, ZyCore::HttpResponse* response) override;

    /// The handle of the request whose result the call waits for: completions of other
    /// operations sharing this handler (the cancel of that request) are then dropped.
    void setRequestHandle(ZyCore::HttpOpHandle handle) { mRequestHandle = handle; }

    /// The "http_result" entry (status codes, URL and reply headers) stored into result.
    static void buildStatusEntry(ZyCore::HttpResponse* response, const ZyCore::HttpStatus& status,
                                 ZySD& result);
    /// "success", "type", "status", "message" and "url" of the status into entry.
    static void writeStatusCodes(const ZyCore::HttpStatus& status, const std::string& url, ZySD& entry);

protected:
    /// The result of a successful request; may turn the status into a failure.
    virtual ZySD handleSuccess(ZyCore::HttpResponse* response, ZyCore::HttpStatus& status) = 0;
    /// The decoded body; success false when it did not decode.
    virtual ZySD parseBody(ZyCore::HttpResponse* response, bool& success) = 0;

private:
    std::weak_ptr<ZyEventPump> mReplyStream;
    ZyCore::HttpOpHandle mRequestHandle = ZyCore::ZY_CORE_HTTP_HANDLE_INVALID;
    bool mPosted = false;
};

/// Decodes the body as structured-data XML.
class HttpCoroZySDHandler : public HttpCoroHandler
{
public:
    using HttpCoroHandler::HttpCoroHandler;

protected:
    ZySD handleSuccess(ZyCore::HttpResponse* response, ZyCore::HttpStatus& status) override;
    ZySD parseBody(ZyCore::HttpResponse* response, bool& success) override;
};

/// Keeps the body's bytes under "raw".
class HttpCoroRawHandler : public HttpCoroHandler
{
public:
    using HttpCoroHandler::HttpCoroHandler;

protected:
    ZySD handleSuccess(ZyCore::HttpResponse* response, ZyCore::HttpStatus& status) override;
    ZySD parseBody(ZyCore::HttpResponse* response, bool& success) override;
};

/// Decodes the body as JSON.
class HttpCoroJSONHandler : public HttpCoroHandler
{
public:
    using HttpCoroHandler::HttpCoroHandler;

protected:
    ZySD handleSuccess(ZyCore::HttpResponse* response, ZyCore::HttpStatus& status) override;
    ZySD parseBody(ZyCore::HttpResponse* response, bool& success) override;
};
} // namespace ZyCoreHttpUtil
