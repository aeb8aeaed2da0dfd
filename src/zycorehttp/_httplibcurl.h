// The transport stage of the HTTP service: one libcurl multi handle per policy class, the live
// transfers and a cache of reusable easy handles. Everything here runs on the worker thread.
#pragma once

#include "_httpservice.h"
#include "httpcommon.h"
#include "httpheaders.h"
#include "zyhttp.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZyCore
{
class HttpOpRequest;

class HttpLibcurl
{
public:
    typedef std::shared_ptr<HttpOpRequest> opReqPtr_t;

    /// Idle easy handles for reuse; the first handle ever freed becomes the template that new
    /// handles are duplicated from.
    class HandleCache
    {
    public:
        static constexpr std::size_t CAPACITY_STEP = 50;

        HandleCache();
        ~HandleCache();
        HandleCache(const HandleCache&) = delete;
        HandleCache& operator=(const HandleCache&) = delete;

        /// The most recently freed handle, else a duplicate of the template, else a new one; may be null.
        CURL* getHandle();
        /// Resets the handle and keeps it; null is ignored.
        void freeHandle(CURL* handle);

        std::size_t idleCount() const { return mCache.size(); }
        bool hasTemplate() const { return mHandleTemplate != nullptr; }

    private:
        CURL* mHandleTemplate = nullptr;
        std::vector<CURL*> mCache;
    };

    explicit HttpLibcurl(HttpService* service);
    virtual ~HttpLibcurl();
    HttpLibcurl(const HttpLibcurl&) = delete;
    HttpLibcurl& operator=(const HttpLibcurl&) = delete;

    /// Creates one multi handle per class and applies each class's options; once only.
    void start(policy_t policy_count);
    /// Cancels every active transfer and destroys the multi handles.
    void shutdown();

    /// Makes a request live. A request that cannot be prepared or added still completes: its
    /// failure goes through the policy's completion path like any finished transfer.
    void addOp(const opReqPtr_t& op);
    /// One pass over every class's transfers.
    HttpService::ELoopSpeed processTransport();
    /// Waits at most limit_ms for any class's sockets, libcurl's own timers or wake_fd (when
    /// not -1) to need attention; returns at once after a pass that finished transfers, so
    /// freed connections are taken up without delay. True when wake_fd became readable.
    bool waitForActivity(int wake_fd, int limit_ms);
    /// Cancels the active transfer with that handle; true when one was found.
    bool cancel(HttpOpHandle handle);
    /// Applies the class options now, or once the class has no active transfer.
    void policyUpdated(policy_t policy_class);
    int getActiveCountInClass(policy_t policy_class) const;

    HandleCache& getHandleCache() { return mHandleCache; }
    policy_t getPolicyCount() const { return mPolicyCount; }
    /// The size of the active set.
    std::size_t getActiveCount() const { return mActiveOps.size(); }
    /// Whether a class has an option change waiting (for diagnostics and tests).
    bool isDirty(policy_t policy_class) const;

protected:
    /// Finishes a transfer that libcurl reports done; true when the policy scheduled a retry.
    bool completeRequest(CURLM* multi_handle, CURL* handle, CURLcode status);
    void cancelRequest(const opReqPtr_t& op);
    /// Hands a request that never became active back through the policy with its failure.
    void failRequest(const opReqPtr_t& op, const HttpStatus& status);

    typedef std::set<opReqPtr_t> active_set_t;

    HttpService* mService;
    HandleCache mHandleCache;
    active_set_t mActiveOps;
    policy_t mPolicyCount = 0;
    CURLM** mMultiHandles = nullptr;
    int* mActiveHandles = nullptr;
    bool* mDirtyPolicy = nullptr;
    /// Set by a pass that finished a transfer; the next wait then does not block.
    bool mCompletedInPass = false;
    /// Set by a wait that proved no socket or timer of any class needs attention (only new
    /// requests arrived, or a pass just finished transfers and no timer is due): the next pass
    /// then drives only the classes that were handed a new transfer. libcurl's sockets are
    /// level-triggered, so anything skipped ends the following wait at once.
    bool mQuietSinceWait = false;
    /// One bit per class that was handed a transfer since its last drive.
    std::uint32_t mFreshClasses = 0;
    /// Whether the last pass drove every class with transfers (none was left alone).
    bool mLastPassDroveAll = true;
    /// Reused by every wait: the wake descriptor and the sockets of the classes not polled directly.
    std::vector<curl_waitfd> mWaitFds;
};

/// Appends each header, in order, as "name: value" to a libcurl string list; returns the list.
curl_slist* append_headers_to_slist(const HttpHeaders::ptr_t& headers, curl_slist* slist);
} // namespace ZyCore
