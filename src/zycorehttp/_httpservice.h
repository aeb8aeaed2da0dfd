// The single process-wide engine behind the HTTP request interface: it owns the policy and the
// libcurl transport, holds the request queue and runs the worker thread, whose loop drains the
// queue, lets the policy start what the limits allow and gives the transport time.
#pragma once

#include "_refcounted.h"
#include "httpcommon.h"
#include "httpstatus.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ZyCoreInt
{
class HttpThread;
}

namespace ZyCore
{
class HttpRequestQueue;
class HttpPolicy;
class HttpLibcurl;

class HttpService
{
public:
    enum EState
    {
        NOT_INITIALIZED = -1,
        INITIALIZED = 0,
        RUNNING = 1,
        STOPPED = 2
    };

    /// How the worker continues after a pass: poll again after 2 ms, or block for a request.
    enum ELoopSpeed
    {
        LOOP_POLL = 0,
        LOOP_WAIT_FOR_REQUEST = 1
    };

    /// The kinds of each policy option: is-long, is-dynamic, is-global, is-class, is-callback.
    struct OptionDescriptor
    {
        bool mIsLong;
        bool mIsDynamic;
        bool mIsGlobal;
        bool mIsClass;
        bool mIsCallback;
    };
    static const OptionDescriptor sOptionDesc[PO_LAST];

    /// How long the service waits for its worker when it is ended (milliseconds).
    static constexpr unsigned int TERM_GRACE_CHECKS = 10;
    static constexpr unsigned int TERM_GRACE_CHECK_MS = 100;
    static constexpr unsigned int JOIN_LIMIT_MS = 250;
    /// The longest the worker waits for activity while work is pending (milliseconds).
    static constexpr int LOOP_POLL_MS = 2;

    /// Creates the service on queue (INITIALIZED).
    static void init(HttpRequestQueue* queue);
    /// Stops the worker (with time limits) and destroys the service; NOT_INITIALIZED after.
    static void term();

    static HttpService* instanceOf() { return sInstance; }
    static EState getState() { return static_cast<EState>(sState.load()); }
    static bool isStopped();

    /// A new policy class id, or INVALID_POLICY_CLASS when the limit is reached.
    policy_t createPolicyClass();
    policy_t getLastPolicy() const { return mLastPolicy; }

    /// Starts the worker thread (RUNNING).
    void startThread();
    /// Makes the worker leave its loop at the top of its next pass.
    void stopRequested() { mExitRequested = 1; }
    /// Cancels a queued request or an active transfer; true when one was found.
    bool cancel(HttpOpHandle handle);

    HttpPolicy& getPolicy() { return *mPolicy; }
    HttpLibcurl& getTransport() { return *mTransport; }

    [[nodiscard]] HttpStatus getPolicyOption(EPolicyOption opt, policy_t pclass, long* ret_value);
    [[nodiscard]] HttpStatus getPolicyOption(EPolicyOption opt, policy_t pclass, std::string* ret_value);
    [[nodiscard]] HttpStatus getPolicyOption(EPolicyOption opt, policy_t pclass, policyCallback_t* ret_value);
    [[nodiscard]] HttpStatus setPolicyOption(EPolicyOption opt, policy_t pclass, long value, long* ret_value);
    [[nodiscard]] HttpStatus setPolicyOption(EPolicyOption opt, policy_t pclass, const std::string& value,
                                             std::string* ret_value);
    [[nodiscard]] HttpStatus setPolicyOption(EPolicyOption opt, policy_t pclass, policyCallback_t value,
                                             policyCallback_t* ret_value);

    /// One drain of the request queue, blocking first when loop is LOOP_WAIT_FOR_REQUEST.
    ELoopSpeed processRequestQueue(ELoopSpeed loop);

protected:
    explicit HttpService(HttpRequestQueue* queue);
    virtual ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    /// The worker thread's body.
    void threadRun(ZyCoreInt::HttpThread* thread);
    /// The worker's last act: cancels everything still queued, active or waiting.
    void shutdown();
    /// Asks the worker to stop and waits up to limitMs for it; true when it has ended.
    bool stopAndJoinThread(unsigned int limitMs);

    static HttpService* sInstance;
    static std::atomic<int> sState;

    HttpRequestQueue* mRequestQueue;
    std::atomic<std::uint32_t> mExitRequested{0};
    ZyCoreInt::HttpThread* mThread = nullptr;
    HttpPolicy* mPolicy = nullptr;
    HttpLibcurl* mTransport = nullptr;
    policy_t mLastPolicy = 0;
    /// Set by term() when the worker did not end in time, and by the worker as it ends: whoever
    /// comes second destroys the service.
    std::atomic<bool> mAbandoned{false};
};
} // namespace ZyCore
