// The HTTP policy: per-class queues, budgets from the connection limits, the one-second request
// throttle, retries with exponential back-off or the server's Retry-After, and cancellation.
#include "_httppolicy.h"

#include "_httplibcurl.h"
#include "_httpoprequest.h"
#include "httpstats.h"
#include "zyerror.h"
#include "zytimer.h"

#include <algorithm>

namespace ZyCore
{
namespace
{
constexpr std::uint64_t THROTTLE_WINDOW_US = 1000000;
constexpr int RETRY_SHIFT_LIMIT = 10;
constexpr int RETRY_AFTER_MAX_SECONDS = 29;
} // namespace

struct HttpPolicy::ClassState
{
    HttpReadyQueue mReadyQueue;
    HttpRetryQueue mRetryQueue;
    HttpPolicyClass mOptions;
    std::uint64_t mThrottleEnd = 0;
    std::int64_t mThrottleLeft = 0;
    std::int64_t mRequestCount = 0;
    bool mStallStaging = false;
};

bool HttpOpRetryCompare::operator()(const std::shared_ptr<HttpOpRequest>& lhs,
                                    const std::shared_ptr<HttpOpRequest>& rhs) const
{
    return lhs->mPolicyRetryAt > rhs->mPolicyRetryAt;
}

std::shared_ptr<HttpOpRequest> HttpRetryQueue::removeByHandle(HttpOpHandle handle)
{
    for (auto it = c.begin(); it != c.end(); ++it)
    {
        if ((*it)->getHandle() == handle)
        {
            std::shared_ptr<HttpOpRequest> op = *it;
            c.erase(it);
            std::make_heap(c.begin(), c.end(), comp);
            return op;
        }
    }
    return std::shared_ptr<HttpOpRequest>();
}

HttpPolicy::HttpPolicy(HttpService* service) : mService(service)
{
    createPolicyClass();
}

HttpPolicy::~HttpPolicy()
{
    shutdown();
    for (ClassState* state : mClasses)
        delete state;
    mClasses.clear();
    mService = nullptr;
}

policy_t HttpPolicy::createPolicyClass()
{
    if (mClasses.size() >= HTTP_POLICY_CLASS_LIMIT)
        return INVALID_POLICY_CLASS;
    mClasses.push_back(new ClassState());
    return static_cast<policy_t>(mClasses.size() - 1);
}

void HttpPolicy::start()
{
}

void HttpPolicy::shutdown()
{
    for (ClassState* state : mClasses)
    {
        while (!state->mRetryQueue.empty())
        {
            opReqPtr_t op = state->mRetryQueue.top();
            state->mRetryQueue.pop();
            (void)op->cancel();
        }
        while (!state->mReadyQueue.empty())
        {
            opReqPtr_t op = state->mReadyQueue.front();
            state->mReadyQueue.pop_front();
            (void)op->cancel();
        }
    }
}

HttpPolicyClass& HttpPolicy::getClassOptions(policy_t pclass)
{
    ZY_ASSERT(pclass < mClasses.size());
    return mClasses[pclass]->mOptions;
}

void HttpPolicy::addOp(const opReqPtr_t& op)
{
    op->mPolicyRetries = 0;
    op->mPolicy503Retries = 0;
    // A class that does not exist falls back to the default class rather than indexing past
    // the class states.
    if (op->mReqPolicy >= mClasses.size())
    {
        ZY_WARNS("CoreHttp") << "HTTP request " << op->getHandle() << " names unknown policy class "
                             << op->mReqPolicy << "; using the default class." << ZY_ENDL;
        op->mReqPolicy = DEFAULT_POLICY_CLASS;
    }
    mClasses[op->mReqPolicy]->mReadyQueue.push_back(op);
}

void HttpPolicy::retryOp(const opReqPtr_t& op)
{
    const std::uint64_t now = totalTime();
    const int shift = std::min(op->mPolicyRetries, RETRY_SHIFT_LIMIT);
    std::uint64_t delta = std::min(op->mPolicyMinRetryBackoff << std::max(shift, 0), op->mPolicyMaxRetryBackoff);
    bool external = false;
    if (op->mReplyRetryAfter > 0 && op->mReplyRetryAfter <= RETRY_AFTER_MAX_SECONDS)
    {
        delta = static_cast<std::uint64_t>(op->mReplyRetryAfter) * 1000000u;
        external = true;
    }
    op->mPolicyRetryAt = now + delta;
    ++op->mPolicyRetries;
    if (op->mStatus == HttpStatus(503))
        ++op->mPolicy503Retries;
    ZY_DEBUGS("CoreHttp") << "HTTP request " << op->getHandle() << " retry " << op->mPolicyRetries
                          << " scheduled in " << (delta / 1000) << " mS (" << (external ? "external" : "internal")
                          << ").  Status:  " << op->mStatus.toTerseString() << ZY_ENDL;
    if (op->mTracing > 0)
        ZY_INFOS("CoreHttp") << "TRACE, ToRetryQueue, Handle:  " << op->getHandle() << ", Delta:  " << (delta / 1000)
                             << ", Retries:  " << op->mPolicyRetries << ZY_ENDL;
    mClasses[op->mReqPolicy]->mRetryQueue.push(op);
}

namespace
{
/// One start against the class's throttle; true when the window is used up.
bool throttleStep(std::int64_t rate, std::uint64_t now, std::uint64_t& windowEnd, std::int64_t& left,
                  std::int64_t requestCount)
{
    if (rate <= 0)
        return false;
    if (now >= windowEnd)
    {
        ZY_DEBUGS("CoreHttp") << "Throttle expired with " << left << " requests to go and " << requestCount
                              << " requests issued." << ZY_ENDL;
        left = rate;
        windowEnd = now + THROTTLE_WINDOW_US;
    }
    const std::int64_t taken = left;
    left = taken - 1;
    return taken < 2;
}
} // namespace

HttpService::ELoopSpeed HttpPolicy::processReadyQueue()
{
    const std::uint64_t now = totalTime();
    HttpService::ELoopSpeed result = HttpService::LOOP_WAIT_FOR_REQUEST;
    HttpLibcurl& transport = mService->getTransport();

    for (policy_t pclass = 0; pclass < mClasses.size(); ++pclass)
    {
        ClassState& state = *mClasses[pclass];
        if (state.mStallStaging)
        {
            result = HttpService::LOOP_POLL;
            continue;
        }
        if (state.mReadyQueue.empty() && state.mRetryQueue.empty())
            continue;
        const std::int64_t rate = state.mOptions.mThrottleRate;
        if (rate > 0 && now < state.mThrottleEnd && state.mThrottleLeft <= 0)
        {
            result = HttpService::LOOP_POLL;
            continue;
        }

        const std::int64_t active = transport.getActiveCountInClass(pclass);
        std::int64_t budget = state.mOptions.mPipelining > 1
                                  ? state.mOptions.mPipelining * state.mOptions.mPerHostConnectionLimit - active
                                  : state.mOptions.mConnectionLimit - active;

        bool usedUp = false;
        while (budget > 0 && !state.mRetryQueue.empty())
        {
            opReqPtr_t op = state.mRetryQueue.top();
            if (op->mPolicyRetryAt > now)
                break;
            state.mRetryQueue.pop();
            op->stageFromReady(mService);
            ++state.mRequestCount;
            --budget;
            if (throttleStep(rate, now, state.mThrottleEnd, state.mThrottleLeft, state.mRequestCount))
            {
                usedUp = true;
                break;
            }
        }
        while (!usedUp && budget > 0 && !state.mReadyQueue.empty())
        {
            opReqPtr_t op = state.mReadyQueue.front();
            state.mReadyQueue.pop_front();
            op->stageFromReady(mService);
            ++state.mRequestCount;
            --budget;
            if (throttleStep(rate, now, state.mThrottleEnd, state.mThrottleLeft, state.mRequestCount))
                usedUp = true;
        }
        if (!state.mReadyQueue.empty() || !state.mRetryQueue.empty())
            result = HttpService::LOOP_POLL;
    }
    return result;
}

bool HttpPolicy::stageAfterCompletion(const opReqPtr_t& op)
{
    if (!op->mStatus)
    {
        if (op->mPolicyRetries < op->mPolicyRetryLimit && op->mStatus.isRetryable())
        {
            retryOp(op);
            return true;
        }
        ZY_WARNS("CoreHttp") << "HTTP request " << op->getHandle() << " failed after " << op->mPolicyRetries
                             << " retries.  Reason:  " << op->mStatus.toString() << " ("
                             << op->mStatus.toTerseString() << ")" << ZY_ENDL;
    }
    else if (op->mPolicyRetries > 0)
    {
        ZY_DEBUGS("CoreHttp") << "HTTP request " << op->getHandle() << " succeeded on retry " << op->mPolicyRetries
                              << "." << ZY_ENDL;
    }
    op->stageFromActive(mService);
    if (HTTPStats* stats = HTTPStats::getInstance())
        stats->recordResultCode(static_cast<std::uint16_t>(op->mStatus.getType()));
    return false;
}

bool HttpPolicy::cancel(HttpOpHandle handle)
{
    for (ClassState* state : mClasses)
    {
        if (opReqPtr_t op = state->mRetryQueue.removeByHandle(handle))
        {
            (void)op->cancel();
            return true;
        }
        for (auto it = state->mReadyQueue.begin(); it != state->mReadyQueue.end(); ++it)
        {
            if ((*it)->getHandle() == handle)
            {
                opReqPtr_t op = *it;
                state->mReadyQueue.erase(it);
                (void)op->cancel();
                return true;
            }
        }
    }
    return false;
}

int HttpPolicy::getReadyCount(policy_t pclass) const
{
    if (pclass >= mClasses.size())
        return 0;
    return static_cast<int>(mClasses[pclass]->mReadyQueue.size() + mClasses[pclass]->mRetryQueue.size());
}

bool HttpPolicy::stallPolicy(policy_t pclass, bool stall)
{
    if (pclass >= mClasses.size())
        return false;
    const bool previous = mClasses[pclass]->mStallStaging;
    mClasses[pclass]->mStallStaging = stall;
    return previous;
}
} // namespace ZyCore
