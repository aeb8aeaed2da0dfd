// The request interface: service set-up and tear-down, queueing of every kind of operation and
// delivery of completions on the caller's thread.
#include "httprequest.h"

#include "_httpopcancel.h"
#include "_httpoprequest.h"
#include "_httpopsetget.h"
#include "_httpreplyqueue.h"
#include "_httprequestqueue.h"
#include "_httpservice.h"
#include "httpstats.h"
#include "zyerror.h"
#include "zytimer.h"

namespace ZyCore
{
namespace
{
bool has_inited = false;

HttpStatus notDynamic()
{
    return HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_OPTION_NOT_DYNAMIC);
}
} // namespace

HttpRequest::HttpRequest() : mRequestQueue(HttpRequestQueue::instanceOf())
{
    ZY_ASSERT(mRequestQueue);
    mRequestQueue->addRef();
    mReplyQueue = std::make_shared<HttpReplyQueue>();
    if (HTTPStats* stats = HTTPStats::getInstance())
        stats->recordRequestCreated();
}

HttpRequest::~HttpRequest()
{
    // Finished operations hold the reply queue that holds them: close it so that they, and any
    // still in flight, are let go instead of keeping each other alive.
    mReplyQueue->close();
    mReplyQueue.reset();
    if (mRequestQueue)
    {
        mRequestQueue->release();
        mRequestQueue = nullptr;
    }
}

HttpStatus HttpRequest::createService()
{
    if (!has_inited)
    {
        HttpRequestQueue::init();
        HttpService::init(HttpRequestQueue::instanceOf());
        HTTPStats::createInstance();
        has_inited = true;
    }
    return HttpStatus();
}

HttpStatus HttpRequest::destroyService()
{
    if (has_inited)
    {
        HttpService::term();
        HttpRequestQueue::term();
        HTTPStats::deleteSingleton();
        has_inited = false;
    }
    return HttpStatus();
}

HttpStatus HttpRequest::setStaticPolicyOption(EPolicyOption opt, policy_t pclass, long value, long* ret_value)
{
    if (HttpService::getState() == HttpService::RUNNING)
        return notDynamic();
    return HttpService::instanceOf()->setPolicyOption(opt, pclass, value, ret_value);
}

HttpStatus HttpRequest::setStaticPolicyOption(EPolicyOption opt, policy_t pclass, const std::string& value,
                                              std::string* ret_value)
{
    if (HttpService::getState() == HttpService::RUNNING)
        return notDynamic();
    return HttpService::instanceOf()->setPolicyOption(opt, pclass, value, ret_value);
}

HttpStatus HttpRequest::setStaticPolicyOption(EPolicyOption opt, policy_t pclass, policyCallback_t value,
                                              policyCallback_t* ret_value)
{
    if (HttpService::getState() == HttpService::RUNNING)
        return notDynamic();
    return HttpService::instanceOf()->setPolicyOption(opt, pclass, std::move(value), ret_value);
}

policy_t HttpRequest::createPolicyClass()
{
    if (HttpService::getState() == HttpService::RUNNING)
        return 0;
    return HttpService::instanceOf()->createPolicyClass();
}

HttpStatus HttpRequest::startThread()
{
    HttpService::instanceOf()->startThread();
    return HttpStatus();
}

HttpStatus HttpRequest::getStatus() const
{
    return mLastReqStatus;
}

HttpOpHandle HttpRequest::queueOp(const std::shared_ptr<HttpOperation>& op, const HttpStatus& setup,
                                   HttpHandler::ptr_t handler)
{
    if (!setup)
    {
        mLastReqStatus = setup;
        return ZY_CORE_HTTP_HANDLE_INVALID;
    }
    op->setReplyPath(mReplyQueue, std::move(handler));
    const HttpOpHandle handle = op->getHandle();
    const HttpStatus status = mRequestQueue->addOp(op);
    if (!status)
    {
        mLastReqStatus = status;
        return ZY_CORE_HTTP_HANDLE_INVALID;
    }
    mLastReqStatus = HttpStatus();
    return handle;
}

HttpOpHandle HttpRequest::setPolicyOption(EPolicyOption opt, policy_t pclass, long value, HttpHandler::ptr_t handler)
{
    auto op = std::make_shared<HttpOpSetGet>();
    return queueOp(op, op->setupSet(opt, pclass, value), std::move(handler));
}

HttpOpHandle HttpRequest::requestGet(policy_t policy_id, const std::string& url, const HttpOptions::ptr_t& options,
                                     const HttpHeaders::ptr_t& headers, HttpHandler::ptr_t handler)
{
    auto op = std::make_shared<HttpOpRequest>();
    return queueOp(op, op->setupGet(policy_id, url, options, headers), std::move(handler));
}

HttpOpHandle HttpRequest::requestGetByteRange(policy_t policy_id, const std::string& url, std::size_t offset,
                                              std::size_t len, const HttpOptions::ptr_t& options,
                                              const HttpHeaders::ptr_t& headers, HttpHandler::ptr_t handler)
{
    auto op = std::make_shared<HttpOpRequest>();
    return queueOp(op, op->setupGetByteRange(policy_id, url, offset, len, options, headers), std::move(handler));
}

HttpOpHandle HttpRequest::requestPost(policy_t policy_id, const std::string& url, BufferArray* body,
                                      const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers,
                                      HttpHandler::ptr_t handler)
{
    auto op = std::make_shared<HttpOpRequest>();
    return queueOp(op, op->setupPost(policy_id, url, body, options, headers), std::move(handler));
}

HttpOpHandle HttpRequest::requestPut(policy_t policy_id, const std::string& url, BufferArray* body,
                                     const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers,
                                     HttpHandler::ptr_t handler)
{
    auto op = std::make_shared<HttpOpRequest>();
    return queueOp(op, op->setupPut(policy_id, url, body, options, headers), std::move(handler));
}

HttpOpHandle HttpRequest::requestDelete(policy_t policy_id, const std::string& url, const HttpOptions::ptr_t& options,
                                        const HttpHeaders::ptr_t& headers, HttpHandler::ptr_t handler)
{
    auto op = std::make_shared<HttpOpRequest>();
    return queueOp(op, op->setupDelete(policy_id, url, options, headers), std::move(handler));
}

HttpOpHandle HttpRequest::requestPatch(policy_t policy_id, const std::string& url, BufferArray* body,
                                       const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers,
                                       HttpHandler::ptr_t handler)
{
    auto op = std::make_shared<HttpOpRequest>();
    return queueOp(op, op->setupPatch(policy_id, url, body, options, headers), std::move(handler));
}

HttpOpHandle HttpRequest::requestCopy(policy_t policy_id, const std::string& url, const HttpOptions::ptr_t& options,
                                      const HttpHeaders::ptr_t& headers, HttpHandler::ptr_t handler)
{
    auto op = std::make_shared<HttpOpRequest>();
    return queueOp(op, op->setupCopy(policy_id, url, options, headers), std::move(handler));
}

HttpOpHandle HttpRequest::requestCancel(HttpOpHandle request, HttpHandler::ptr_t handler)
{
    return queueOp(std::make_shared<HttpOpCancel>(request), HttpStatus(), std::move(handler));
}

HttpOpHandle HttpRequest::requestStopThread(HttpHandler::ptr_t handler)
{
    return queueOp(std::make_shared<HttpOpStop>(), HttpStatus(), std::move(handler));
}

HttpStatus HttpRequest::update(long usecs)
{
    // Callers poll this in loops: with nothing waiting it must cost no lock and no allocation.
    if (!mReplyQueue->hasOps())
        return HttpStatus();
    // A handler may end this request object: the queue is kept alive here until the loop ends.
    const std::shared_ptr<HttpReplyQueue> queue = mReplyQueue;
    if (usecs > 0)
    {
        const std::uint64_t deadline = totalTime() + static_cast<std::uint64_t>(usecs);
        while (totalTime() <= deadline)
        {
            HttpOperation::ptr_t op = queue->fetchOp();
            if (!op)
                break;
            op->visitNotifier(this);
        }
    }
    else
    {
        // Everything waiting now, in arrival order; later arrivals wait for the next call. The
        // list keeps its storage from call to call.
        HttpReplyQueue::OpContainer ops = queue->takeSpare();
        queue->fetchAll(ops);
        for (HttpOperation::ptr_t& op : ops)
        {
            op->visitNotifier(this);
            op.reset();
        }
        queue->returnSpare(std::move(ops));
    }
    return HttpStatus();
}
} // namespace ZyCore
