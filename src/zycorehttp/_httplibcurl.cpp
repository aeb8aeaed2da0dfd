// The libcurl transport: per-class multi handles and their options, starting, driving,
// completing and cancelling transfers, and the easy-handle cache.
#include "_httplibcurl.h"

#include "_httpoprequest.h"
#include "_httppolicy.h"
#include "zyerror.h"

#include <sys/select.h>

#include <algorithm>
#include <ios>

namespace ZyCore
{
namespace
{
void multiSetopt(CURLM* multi, CURLMoption option, long value)
{
    const CURLMcode code = curl_multi_setopt(multi, option, value);
    if (code != CURLM_OK)
        ZY_WARNS("CoreHttp") << "libcurl multi error detected:  " << curl_multi_strerror(code)
                             << ", curl_multi_setopt option:  " << static_cast<int>(option) << ZY_ENDL;
}
} // namespace

// ---- Handle cache ----

HttpLibcurl::HandleCache::HandleCache()
{
    mCache.reserve(CAPACITY_STEP);
}

HttpLibcurl::HandleCache::~HandleCache()
{
    if (mHandleTemplate)
    {
        curl_easy_cleanup(mHandleTemplate);
        mHandleTemplate = nullptr;
    }
    for (CURL* handle : mCache)
        curl_easy_cleanup(handle);
    mCache.clear();
}

CURL* HttpLibcurl::HandleCache::getHandle()
{
    if (!mCache.empty())
    {
        CURL* handle = mCache.back();
        mCache.pop_back();
        return handle;
    }
    if (mHandleTemplate)
        return curl_easy_duphandle(mHandleTemplate);
    return curl_easy_init();
}

void HttpLibcurl::HandleCache::freeHandle(CURL* handle)
{
    if (!handle)
        return;
    // A reset keeps the cookie-file list of a transfer that never started, and loses track of
    // it; clearing it also keeps one caller's cookies from riding along with the next caller.
    ZyHttp::check_curl_code(curl_easy_setopt(handle, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr)),
                            CURLOPT_COOKIEFILE);
    curl_easy_reset(handle);
    if (!mHandleTemplate)
    {
        mHandleTemplate = handle;
        return;
    }
    if (mCache.size() == mCache.capacity())
        mCache.reserve(mCache.capacity() + CAPACITY_STEP);
    mCache.push_back(handle);
}

// ---- Transport ----

HttpLibcurl::HttpLibcurl(HttpService* service) : mService(service) {}

HttpLibcurl::~HttpLibcurl()
{
    shutdown();
    mService = nullptr;
}

void HttpLibcurl::start(policy_t policy_count)
{
    ZY_ASSERT(policy_count <= HTTP_POLICY_CLASS_LIMIT);
    ZY_ASSERT(! mMultiHandles);

    mMultiHandles = new CURLM*[policy_count];
    mActiveHandles = new int[policy_count];
    mDirtyPolicy = new bool[policy_count];
    mPolicyCount = policy_count;
    for (policy_t policy = 0; policy < policy_count; ++policy)
    {
        mMultiHandles[policy] = curl_multi_init();
        if (!mMultiHandles[policy])
            ZY_ERRS("CoreHttp") << "Failed to allocate multi handle in libcurl." << ZY_ENDL;
        mActiveHandles[policy] = 0;
        mDirtyPolicy[policy] = false;
    }
    for (policy_t policy = 0; policy < policy_count; ++policy)
        policyUpdated(policy);
}

void HttpLibcurl::shutdown()
{
    while (!mActiveOps.empty())
    {
        opReqPtr_t op = *mActiveOps.begin();
        mActiveOps.erase(mActiveOps.begin());
        cancelRequest(op);
        if (op->mReqPolicy < mPolicyCount)
            --mActiveHandles[op->mReqPolicy];
    }
    if (mMultiHandles)
    {
        for (policy_t policy = 0; policy < mPolicyCount; ++policy)
        {
            if (mMultiHandles[policy])
            {
                curl_multi_cleanup(mMultiHandles[policy]);
                mMultiHandles[policy] = nullptr;
            }
        }
        delete[] mMultiHandles;
        mMultiHandles = nullptr;
    }
    delete[] mActiveHandles;
    mActiveHandles = nullptr;
    delete[] mDirtyPolicy;
    mDirtyPolicy = nullptr;
    mPolicyCount = 0;
}

void HttpLibcurl::addOp(const opReqPtr_t& op)
{
    ZY_ASSERT(op->mReqPolicy < mPolicyCount);
    ZY_ASSERT(mMultiHandles[op->mReqPolicy] != NULL);

    const HttpStatus prepared = op->prepareRequest(mService);
    if (!prepared)
    {
        failRequest(op, prepared);
        return;
    }

    const CURLMcode code = curl_multi_add_handle(mMultiHandles[op->mReqPolicy], op->mCurlHandle);
    if (code != CURLM_OK)
    {
        ZY_WARNS("CoreHttp") << "libcurl multi error detected:  " << curl_multi_strerror(code) << ZY_ENDL;
        failRequest(op, HttpStatus(HttpStatus::STATUS_TYPE_CURL_MULTI, code));
        return;
    }

    op->mCurlActive = true;
    mActiveOps.insert(op);
    ++mActiveHandles[op->mReqPolicy];
    mFreshClasses |= std::uint32_t(1) << op->mReqPolicy;

    if (op->mTracing > 0)
        ZY_INFOS("CoreHttp") << "TRACE, ToActiveQueue, Handle:  " << op->getHandle()
                             << ", Actives:  " << mActiveOps.size()
                             << ", Readies:  " << mService->getPolicy().getReadyCount(op->mReqPolicy) << ZY_ENDL;
}

void HttpLibcurl::failRequest(const opReqPtr_t& op, const HttpStatus& status)
{
    // The transfer never started, but its caller still waits for one completion.
    op->mCurlActive = false;
    mHandleCache.freeHandle(op->mCurlHandle);
    op->mCurlHandle = nullptr;
    op->mStatus = status;
    ZY_WARNS("CoreHttp") << "HTTP request " << op->getHandle() << " could not be started: "
                         << status.toTerseString() << ZY_ENDL;
    (void)mService->getPolicy().stageAfterCompletion(op);
}

HttpService::ELoopSpeed HttpLibcurl::processTransport()
{
    HttpService::ELoopSpeed result = HttpService::LOOP_WAIT_FOR_REQUEST;
    // A drive walks every transfer of the class and asks each of its sockets; after a wait in
    // which none of them stirred, only a class with a new transfer has anything to do.
    const bool quiet = mQuietSinceWait;
    const std::uint32_t fresh = mFreshClasses;
    mQuietSinceWait = false;
    mFreshClasses = 0;
    mLastPassDroveAll = true;
    for (policy_t policy = 0; policy < mPolicyCount; ++policy)
    {
        CURLM* multi = mMultiHandles[policy];
        if (!multi)
            continue;
        if (!mActiveHandles[policy])
        {
            if (mDirtyPolicy[policy])
                policyUpdated(policy);
            continue;
        }
        if (quiet && !(fresh & (std::uint32_t(1) << policy)))
        {
            mLastPassDroveAll = false;
            continue;
        }

        int running = 0;
        CURLMcode status = CURLM_OK;
        do
        {
            running = 0;
            status = curl_multi_perform(multi, &running);
        } while (running != 0 && status == CURLM_CALL_MULTI_PERFORM);

        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        {
            if (msg->msg == CURLMSG_DONE)
            {
                CURL* easy = msg->easy_handle;
                const CURLcode code = msg->data.result;
                (void)completeRequest(multi, easy, code);
                mCompletedInPass = true;
                // A connection may have come free for the next ready request.
                result = HttpService::LOOP_POLL;
            }
            else if (msg->msg != CURLMSG_NONE)
            {
                ZY_WARNS_ONCE("CoreHttp") << "Unexpected message from libcurl.  Msg code:  "
                                          << static_cast<int>(msg->msg) << ZY_ENDL;
            }
        }
    }
    if (!mActiveOps.empty())
        return HttpService::LOOP_POLL;
    return result;
}

bool HttpLibcurl::waitForActivity(int wake_fd, int limit_ms)
{
    mQuietSinceWait = false;
    if (mCompletedInPass)
    {
        mCompletedInPass = false;
        // When the pass that finished transfers drove every other transfer too, they only need
        // driving again once their sockets stir or one of libcurl's timers is due. After a pass
        // that left some alone, the next one drives all: a class finishing transfers in every
        // pass must not keep another class's replies waiting.
        bool due = !mLastPassDroveAll;
        for (policy_t policy = 0; policy < mPolicyCount && !due; ++policy)
        {
            long left = -1;
            if (mMultiHandles[policy] && mActiveHandles[policy] &&
                (curl_multi_timeout(mMultiHandles[policy], &left) != CURLM_OK || left == 0))
                due = true;
        }
        mQuietSinceWait = !due;
        return false;
    }
    mWaitFds.clear();
    if (wake_fd >= 0)
        mWaitFds.push_back(curl_waitfd{wake_fd, CURL_WAIT_POLLIN, 0});
    long timeout = limit_ms;
    // libcurl polls one multi handle itself; the sockets of the others ride along as extra
    // descriptors. A class whose sockets cannot be listed is still served by the time limit.
    CURLM* polled = nullptr;
    for (policy_t policy = 0; policy < mPolicyCount; ++policy)
    {
        CURLM* multi = mMultiHandles[policy];
        if (!multi || !mActiveHandles[policy])
            continue;
        long due = -1;
        if (curl_multi_timeout(multi, &due) == CURLM_OK && due >= 0)
            timeout = std::min(timeout, due);
        if (!polled)
        {
            polled = multi;
            continue;
        }
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        int maxfd = -1;
        if (curl_multi_fdset(multi, &readable, &writable, &failed, &maxfd) != CURLM_OK)
            continue;
        for (int fd = 0; fd <= maxfd; ++fd)
        {
            short events = 0;
            if (FD_ISSET(fd, &readable))
                events |= CURL_WAIT_POLLIN;
            if (FD_ISSET(fd, &writable))
                events |= CURL_WAIT_POLLOUT;
            if (FD_ISSET(fd, &failed))
                events |= CURL_WAIT_POLLPRI;
            if (events)
                mWaitFds.push_back(curl_waitfd{fd, events, 0});
        }
    }
    if (timeout <= 0)
        return false;
    if (!polled)
    {
        if (!mMultiHandles || !mMultiHandles[0])
            return false;
        polled = mMultiHandles[0]; // nothing active: it only waits on the wake descriptor
    }
    int ready = 0;
    const CURLMcode code = curl_multi_poll(polled, mWaitFds.data(), static_cast<unsigned int>(mWaitFds.size()),
                                           static_cast<int>(timeout), &ready);
    if (code != CURLM_OK)
    {
        ZY_WARNS_ONCE("CoreHttp") << "libcurl multi error detected:  " << curl_multi_strerror(code) << ZY_ENDL;
        return false;
    }
    const bool woken = wake_fd >= 0 && (mWaitFds[0].revents & CURL_WAIT_POLLIN) != 0;
    // Ended by the wake descriptor alone, before any timer: no transfer has news.
    mQuietSinceWait = woken && ready == 1;
    return woken;
}

bool HttpLibcurl::completeRequest(CURLM* multi_handle, CURL* handle, CURLcode status)
{
    char* privateData = nullptr;
    const CURLcode ccode = curl_easy_getinfo(handle, CURLINFO_PRIVATE, &privateData);
    if (ccode != CURLE_OK)
    {
        ZY_WARNS("CoreHttp") << "libcurl error: " << ccode << " Unable to retrieve operation handle from CURL handle"
                             << ZY_ENDL;
        return false;
    }
    opReqPtr_t op = HttpOperation::fromHandle<HttpOpRequest>(static_cast<HttpOpHandle>(privateData));
    if (!op)
    {
        ZY_WARNS("CoreHttp") << "Unable to locate operation by handle. May have expired!" << ZY_ENDL;
        return false;
    }
    if (handle != op->mCurlHandle || !op->mCurlActive)
    {
        ZY_WARNS("CoreHttp") << "libcurl handle and HttpOpRequest handle in disagreement or inactive request."
                             << "  Handle:  " << static_cast<void*>(handle) << ZY_ENDL;
        return false;
    }
    const auto found = mActiveOps.find(op);
    if (found == mActiveOps.end())
    {
        ZY_WARNS("CoreHttp") << "libcurl completion for request not on active list.  Continuing."
                             << "  Handle:  " << static_cast<void*>(handle) << ZY_ENDL;
        return false;
    }

    mActiveOps.erase(found);
    --mActiveHandles[op->mReqPolicy];
    op->mCurlActive = false;

    // A failure recorded during the transfer (a bad Content-Range, a rejected certificate) stands.
    if (op->mStatus)
    {
        // The transfer's own result stands unless it succeeded; then the reply's code decides.
        // Each outcome is built once: a status record per completion is all the worker pays.
        if (status != CURLE_OK)
            op->mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CURL_EASY, status);
        else
        {
            int httpStatus = 200;
            if (!handle)
            {
                ZY_WARNS("CoreHttp") << "Attempt to retrieve status from NULL handle!" << ZY_ENDL;
                op->mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CURL_EASY, status);
            }
            else
            {
                long responseCode = 0;
                if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &responseCode) != CURLE_OK)
                    op->mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_HTTP_STATUS);
                else if (responseCode < 100 || responseCode > 999)
                {
                    ZY_WARNS("CoreHttp") << "Invalid HTTP response code (" << responseCode
                                         << ") received from server." << ZY_ENDL;
                    op->mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_HTTP_STATUS);
                }
                else
                {
                    httpStatus = static_cast<int>(responseCode);
                    char* contentType = nullptr;
                    const CURLcode typeCode = curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
                    if (typeCode != CURLE_OK)
                        ZY_WARNS("CoreHttp") << "CURL error:" << typeCode << " Attempting to get content type."
                                             << ZY_ENDL;
                    else if (contentType)
                        op->mReplyConType = contentType;
                    op->mStatus = HttpStatus(httpStatus);
                }
            }
        }
    }

    if (handle)
    {
        curl_off_t sizeDownload = 0;
        double totalTime = 0.0;
        curl_off_t speedDownload = 0;
        if (curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &sizeDownload) == CURLE_OK)
            op->mTransferStats.mSizeDownload = static_cast<double>(sizeDownload);
        if (curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME, &totalTime) == CURLE_OK)
            op->mTransferStats.mTotalTime = totalTime;
        if (curl_easy_getinfo(handle, CURLINFO_SPEED_DOWNLOAD_T, &speedDownload) == CURLE_OK)
            op->mTransferStats.mSpeedDownload = static_cast<double>(speedDownload);
    }

    if (multi_handle && handle)
    {
        curl_multi_remove_handle(multi_handle, handle);
        mHandleCache.freeHandle(handle);
    }
    else
    {
        ZY_WARNS("CoreHttp") << "Curl multi_handle or handle is NULL on remove! multi:" << std::hex
                             << reinterpret_cast<std::uintptr_t>(multi_handle)
                             << " h:" << reinterpret_cast<std::uintptr_t>(handle) << std::dec << ZY_ENDL;
    }
    op->mCurlHandle = nullptr;

    if (op->mTracing > 0)
        ZY_INFOS("CoreHttp") << "TRACE, RequestComplete, Handle:  " << op->getHandle()
                             << ", Status:  " << op->mStatus.toTerseString() << ZY_ENDL;

    return mService->getPolicy().stageAfterCompletion(op);
}

bool HttpLibcurl::cancel(HttpOpHandle handle)
{
    opReqPtr_t op = HttpOperation::fromHandle<HttpOpRequest>(handle);
    if (!op)
        return false;
    const auto found = mActiveOps.find(op);
    if (found == mActiveOps.end())
        return false;
    cancelRequest(op);
    mActiveOps.erase(found);
    --mActiveHandles[op->mReqPolicy];
    return true;
}

void HttpLibcurl::cancelRequest(const opReqPtr_t& op)
{
    op->mCurlActive = false;
    if (mMultiHandles && op->mReqPolicy < mPolicyCount && mMultiHandles[op->mReqPolicy] && op->mCurlHandle)
        curl_multi_remove_handle(mMultiHandles[op->mReqPolicy], op->mCurlHandle);
    mHandleCache.freeHandle(op->mCurlHandle);
    op->mCurlHandle = nullptr;
    if (op->mTracing > 0)
        ZY_INFOS("CoreHttp") << "TRACE, RequestCanceled, Handle:  " << op->getHandle()
                             << ", Status:  " << op->mStatus.toTerseString() << ZY_ENDL;
    (void)op->cancel();
}

void HttpLibcurl::policyUpdated(policy_t policy_class)
{
    if (!mMultiHandles || policy_class >= mPolicyCount || !mMultiHandles[policy_class])
        return;
    HttpPolicy& policy = mService->getPolicy();
    if (mActiveHandles[policy_class] > 0)
    {
        // Changing a multi handle under running transfers is unsafe: hold new starts back and
        // apply the change once the class is idle.
        if (mDirtyPolicy[policy_class])
            return;
        mDirtyPolicy[policy_class] = true;
        (void)policy.stallPolicy(policy_class, true);
        return;
    }

    const HttpPolicyClass& options = policy.getClassOptions(policy_class);
    (void)policy.stallPolicy(policy_class, false);
    mDirtyPolicy[policy_class] = false;
    CURLM* multi = mMultiHandles[policy_class];
    if (options.mPipelining > 1)
    {
        // HTTP/1.1 pipelining is gone from libcurl; a pipelined class multiplexes over HTTP/2
        // wherever the server offers it.
        multiSetopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        multiSetopt(multi, CURLMOPT_MAX_PIPELINE_LENGTH, static_cast<long>(options.mPipelining));
        multiSetopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(options.mPerHostConnectionLimit));
    }
    else
    {
        multiSetopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
        multiSetopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
    }
    multiSetopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(options.mConnectionLimit));
}

int HttpLibcurl::getActiveCountInClass(policy_t policy_class) const
{
    ZY_ASSERT(policy_class < mPolicyCount);
    return mActiveHandles[policy_class];
}

bool HttpLibcurl::isDirty(policy_t policy_class) const
{
    return mDirtyPolicy && policy_class < mPolicyCount && mDirtyPolicy[policy_class];
}

curl_slist* append_headers_to_slist(const HttpHeaders::ptr_t& headers, curl_slist* slist)
{
    if (!headers)
        return slist;
    for (const HttpHeaders::header_t& header : *headers)
    {
        const std::string line = header.first + ": " + header.second;
        if (curl_slist* longer = curl_slist_append(slist, line.c_str()))
            slist = longer;
    }
    return slist;
}
} // namespace ZyCore
