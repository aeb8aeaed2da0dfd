// Decides when each HTTP request may start: per policy class a ready queue, a retry queue with
// back-off, connection limits, pipelining depth and a request-rate throttle; and, when a transfer
// ends, whether to retry it or hand it back to its caller. Runs on the worker thread only (and on
// the managing thread before the worker starts).
//
// The request fields it reads and writes: mReqPolicy, mStatus, mTracing (from HttpOperation) and
// mPolicyRetries, mPolicy503Retries, mPolicyRetryAt, mPolicyRetryLimit, mPolicyMinRetryBackoff,
// mPolicyMaxRetryBackoff and mReplyRetryAfter of HttpOpRequest.
#pragma once

#include "_httppolicyclass.h"
#include "_httppolicyglobal.h"
#include "_httpreadyqueue.h"
#include "_httpretryqueue.h"
#include "_httpservice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZyCore
{
class HttpOpRequest;

class HttpPolicy
{
public:
    typedef std::shared_ptr<HttpOpRequest> opReqPtr_t;

    explicit HttpPolicy(HttpService* service);
    virtual ~HttpPolicy();
    HttpPolicy(const HttpPolicy&) = delete;
    HttpPolicy& operator=(const HttpPolicy&) = delete;

    /// A new class with default options, or INVALID_POLICY_CLASS when 32 exist.
    policy_t createPolicyClass();
    void start();
    /// Cancels every queued and retrying request.
    void shutdown();

    /// Starts what each class's limits allow, retries first.
    HttpService::ELoopSpeed processReadyQueue();
    /// Files a new request on its class's ready queue.
    void addOp(const opReqPtr_t& op);
    /// Schedules a retry after the back-off or the server's Retry-After.
    void retryOp(const opReqPtr_t& op);
    /// After a transfer: true when a retry was scheduled, false when the request went back.
    bool stageAfterCompletion(const opReqPtr_t& op);
    /// Removes and cancels a queued request; true when found.
    bool cancel(HttpOpHandle handle);

    HttpPolicyGlobal& getGlobalOptions() { return mGlobalOptions; }
    const HttpPolicyGlobal& getGlobalOptions() const { return mGlobalOptions; }
    HttpPolicyClass& getClassOptions(policy_t pclass);

    /// Ready plus retry queue lengths; 0 for an unknown class.
    int getReadyCount(policy_t pclass) const;
    /// Sets the class's stall flag and returns its previous value (false for an unknown class).
    bool stallPolicy(policy_t pclass, bool stall);
    policy_t getClassCount() const { return static_cast<policy_t>(mClasses.size()); }

protected:
    struct ClassState;

    HttpPolicyGlobal mGlobalOptions;
    std::vector<ClassState*> mClasses;
    HttpService* mService;
};
} // namespace ZyCore
