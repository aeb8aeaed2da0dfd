// The base of everything a caller asks of the HTTP service: an operation travels from the
// caller's thread through the request queue to the worker, and back through the reply queue of
// the request object that issued it. Handles are operations' addresses, resolved through a
// registry of weak references so that a handle never keeps an operation alive.
#pragma once

#include "httpcommon.h"
#include "httphandler.h"
#include "httpstatus.h"

#include <memory>

namespace ZyCore
{
class HttpReplyQueue;
class HttpRequest;
class HttpService;

class HttpOperation : public std::enable_shared_from_this<HttpOperation>
{
public:
    typedef std::shared_ptr<HttpOperation> ptr_t;
    typedef std::weak_ptr<HttpOperation> wptr_t;
    typedef std::shared_ptr<HttpReplyQueue> HttpReplyQueuePtr_t;

    HttpOperation();
    virtual ~HttpOperation();
    HttpOperation(const HttpOperation&) = delete;
    HttpOperation& operator=(const HttpOperation&) = delete;

    /// Where the finished operation goes and who hears of it; either may be empty.
    void setReplyPath(HttpReplyQueuePtr_t replyQueue, HttpHandler::ptr_t handler);
    const HttpHandler::ptr_t& getUserHandler() const { return mUserHandler; }

    /// The worker took the operation from the request queue.
    virtual void stageFromRequest(HttpService* service);
    /// The policy lets a queued request start.
    virtual void stageFromReady(HttpService* service);
    /// The transport finished the request.
    virtual void stageFromActive(HttpService* service);
    /// Delivery on the caller's thread: tells the handler, if any.
    virtual void visitNotifier(HttpRequest* request);
    /// Ends the operation early; only requests have anything to cancel.
    virtual HttpStatus cancel();

    /// The operation's handle, registered on first use.
    HttpOpHandle getHandle();
    /// The live operation of a handle, or empty (a warning for an unknown non-null handle).
    static ptr_t findByHandle(HttpOpHandle handle);
    template <typename OPTYPE> static std::shared_ptr<OPTYPE> fromHandle(HttpOpHandle handle)
    {
        return std::dynamic_pointer_cast<OPTYPE>(findByHandle(handle));
    }
    /// Number of registered handles (for diagnostics and tests).
    static std::size_t handleCount();

protected:
    /// Files the operation on its reply queue; without one it is simply let go.
    void addAsReply();

    HttpReplyQueuePtr_t mReplyQueue;
    HttpHandler::ptr_t mUserHandler;

public:
    policy_t mReqPolicy = DEFAULT_POLICY_CLASS;
    HttpStatus mStatus;
    int mTracing = 0;

private:
    HttpOpHandle createHandle();

    HttpOpHandle mMyHandle = nullptr;
};

/// Asks the service to stop; its completion reaches the caller.
class HttpOpStop : public HttpOperation
{
public:
    HttpOpStop();
    ~HttpOpStop() override;
    void stageFromRequest(HttpService* service) override;
};
} // namespace ZyCore
