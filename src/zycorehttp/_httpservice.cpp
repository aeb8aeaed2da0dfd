// The HTTP service: life cycle, worker loop, request-queue drain, shutdown and the option entry
// points with their scope and kind checks.
#include "_httpservice.h"

#include "_httplibcurl.h"
#include "_httpoperation.h"
#include "_httppolicy.h"
#include "_httprequestqueue.h"
#include "_thread.h"
#include "zycallstacks.h"
#include "zyerror.h"
#include "zyexception.h"
#include "zythread.h"
#include "zytimer.h"
#include "zyuserwarningmsg.h"

#include <algorithm>
#include <new>

namespace ZyCore
{
const HttpService::OptionDescriptor HttpService::sOptionDesc[PO_LAST] = {
    // long   dynamic global class  callback
    {true, true, true, true, false},     // OPT_CONNECTIONS
    {true, true, false, true, false},    // OPT_CONNECTIONS_PER_HOST
    {false, false, true, false, false},  // OPT_CA_DIRECTORY
    {false, false, true, false, false},  // OPT_CA_BUNDLE_FILE
    {false, true, true, false, false},   // OPT_PROXY_URL
    {true, true, true, false, false},    // OPT_APP_PROXY
    {true, true, true, false, false},    // OPT_TRACE_LEVEL
    {true, true, false, true, false},    // OPT_PIPELINE_DEPTH
    {true, true, false, true, false},    // OPT_REQUESTS_PER_SECOND
    {false, false, true, false, true},   // OPT_CERT_VERIFY_CALLBACK
};

HttpService* HttpService::sInstance = nullptr;
std::atomic<int> HttpService::sState{HttpService::NOT_INITIALIZED};

namespace
{
HttpStatus badOption()
{
    return HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_OPTION_TYPE);
}
} // namespace

HttpService::HttpService(HttpRequestQueue* queue) : mRequestQueue(queue)
{
    mRequestQueue->addRef();
}

HttpService::~HttpService()
{
    // term() gets here once the worker has ended, or never ran; an abandoned worker destroys
    // the service itself as its last act.
    if (mThread && !mThread->isCurrentThread())
        (void)stopAndJoinThread(JOIN_LIMIT_MS);
    if (mRequestQueue)
    {
        mRequestQueue->release();
        mRequestQueue = nullptr;
    }
    delete mTransport;
    mTransport = nullptr;
    delete mPolicy;
    mPolicy = nullptr;
    if (mThread)
    {
        mThread->release();
        mThread = nullptr;
    }
}

bool HttpService::stopAndJoinThread(unsigned int limitMs)
{
    mExitRequested = 1;
    if (!mThread)
        return true;
    if (mRequestQueue && mRequestQueue->stopQueue())
        ms_sleep(10);
    return mThread->timedJoin(limitMs);
}

void HttpService::init(HttpRequestQueue* queue)
{
    ZY_ASSERT(! sInstance);
    ZY_ASSERT(NOT_INITIALIZED == sState);
    sInstance = new HttpService(queue);
    sInstance->mPolicy = new HttpPolicy(sInstance);
    sInstance->mTransport = new HttpLibcurl(sInstance);
    sState = INITIALIZED;
}

void HttpService::term()
{
    if (sInstance)
    {
        HttpService* service = sInstance;
        if (sState == RUNNING && service->mThread)
        {
            service->mExitRequested = 1;
            service->mRequestQueue->stopQueue();
            for (unsigned int i = 0; i < TERM_GRACE_CHECKS && sState == RUNNING; ++i)
                ms_sleep(TERM_GRACE_CHECK_MS);
        }
        if (service->mThread && !service->stopAndJoinThread(JOIN_LIMIT_MS))
        {
            // The worker leaves its loop at its next pass; destroying what it still uses, or
            // cancelling it in the middle of a transfer, would be worse than letting it finish
            // alone. The service is left to it, and it destroys the service when it ends.
            ZY_WARNS("CoreHttp") << "Destroying HttpService with running thread.  Expect problems." << "\n"
                                 << "State: " << sState.load() << " Last policy: " << service->mLastPolicy
                                 << ZY_ENDL;
            if (service->mAbandoned.exchange(true))
                delete service; // it ended meanwhile
        }
        else
            delete service;
        sInstance = nullptr;
    }
    sState = NOT_INITIALIZED;
}

bool HttpService::isStopped()
{
    return sState == NOT_INITIALIZED || sState == STOPPED;
}

policy_t HttpService::createPolicyClass()
{
    const policy_t policy = mPolicy->createPolicyClass();
    if (policy != INVALID_POLICY_CLASS)
        mLastPolicy = policy;
    return policy;
}

void HttpService::startThread()
{
    ZY_ASSERT(INITIALIZED == sState || STOPPED == sState);
    ZY_ASSERT(! mThread || STOPPED == sState);
    if (mThread)
    {
        // The previous worker has set STOPPED as its last act; make sure it is gone.
        (void)mThread->timedJoin(JOIN_LIMIT_MS);
        mThread->release();
        mThread = nullptr;
    }
    mPolicy->start();
    mTransport->start(mLastPolicy + 1);
    mThread = new ZyCoreInt::HttpThread([this](ZyCoreInt::HttpThread* thread) { threadRun(thread); });
    sState = RUNNING;
}

bool HttpService::cancel(HttpOpHandle handle)
{
    if (mPolicy->cancel(handle))
        return true;
    return mTransport->cancel(handle);
}

void HttpService::shutdown()
{
    mRequestQueue->stopQueue();
    {
        HttpRequestQueue::OpContainer ops;
        mRequestQueue->fetchAll(false, ops);
        for (HttpOperation::ptr_t& op : ops)
        {
            (void)op->cancel();
            op.reset();
        }
    }
    mTransport->shutdown();
    mPolicy->shutdown();
}

void HttpService::threadRun(ZyCoreInt::HttpThread*)
{
    ZyThread::registerThreadID();
    ELoopSpeed loop = LOOP_WAIT_FOR_REQUEST;
    while (!mExitRequested)
    {
        try
        {
            loop = processRequestQueue(loop);
            loop = std::min(loop, mPolicy->processReadyQueue());
            loop = std::min(loop, mTransport->processTransport());
            // Work is pending: wait on the transfers' sockets and on new requests, never
            // longer than the polling pace.
            if (loop != LOOP_WAIT_FOR_REQUEST && mTransport->waitForActivity(mRequestQueue->wakeFd(), LOOP_POLL_MS))
                mRequestQueue->clearWake();
        }
        catch (const ZyContinueError&)
        {
            ZY_LOG_UNHANDLED_EXCEPTION("");
        }
        catch (const std::bad_alloc&)
        {
            ZyError::ZyUserWarningMsg::showOutOfMemory();
            ZyError::ZyCallStacks::print();
            ZY_ERRS() << "Bad memory allocation in HttpService::threadRun()!" << ZY_ENDL;
        }
        catch (...)
        {
            ZY_CRASH_ON_UNHANDLED_EXCEPTION("");
        }
    }
    shutdown();
    // A service abandoned by term may finish after a new one started: the state is then not ours.
    if (sInstance == this)
        sState = STOPPED;
    if (mAbandoned.exchange(true))
        delete this;
}

HttpService::ELoopSpeed HttpService::processRequestQueue(ELoopSpeed loop)
{
    HttpRequestQueue::OpContainer ops;
    mRequestQueue->fetchAll(loop == LOOP_WAIT_FOR_REQUEST, ops);
    const long globalTrace = static_cast<long>(mPolicy->getGlobalOptions().mTrace);
    for (HttpOperation::ptr_t& op : ops)
    {
        if (!mExitRequested)
        {
            op->mTracing = std::max(op->mTracing, static_cast<int>(globalTrace));
            if (op->mTracing > 0)
                ZY_INFOS("CoreHttp") << "TRACE, FromRequestQueue, Handle:  " << op->getHandle() << ZY_ENDL;
            op->stageFromRequest(this);
        }
        else
        {
            // Behind a stop in the same batch: never staged, but a request still owes its caller
            // a completion ("Operation canceled"), as those still queued at shutdown do.
            (void)op->cancel();
        }
        op.reset();
    }
    return LOOP_WAIT_FOR_REQUEST;
}

HttpStatus HttpService::getPolicyOption(EPolicyOption opt, policy_t pclass, long* ret_value)
{
    if (opt < 0 || opt >= PO_LAST || !sOptionDesc[opt].mIsLong)
        return badOption();
    if (pclass == GLOBAL_POLICY_CLASS)
    {
        if (!sOptionDesc[opt].mIsGlobal)
            return badOption();
        return mPolicy->getGlobalOptions().get(opt, ret_value);
    }
    if (pclass > mLastPolicy || !sOptionDesc[opt].mIsClass)
        return badOption();
    return mPolicy->getClassOptions(pclass).get(opt, ret_value);
}

HttpStatus HttpService::getPolicyOption(EPolicyOption opt, policy_t pclass, std::string* ret_value)
{
    if (opt < 0 || opt >= PO_LAST || sOptionDesc[opt].mIsLong || sOptionDesc[opt].mIsCallback ||
        pclass != GLOBAL_POLICY_CLASS || !sOptionDesc[opt].mIsGlobal)
        return badOption();
    return mPolicy->getGlobalOptions().get(opt, ret_value);
}

HttpStatus HttpService::getPolicyOption(EPolicyOption opt, policy_t pclass, policyCallback_t* ret_value)
{
    if (opt < 0 || opt >= PO_LAST || !sOptionDesc[opt].mIsCallback || pclass != GLOBAL_POLICY_CLASS ||
        !sOptionDesc[opt].mIsGlobal)
        return badOption();
    return mPolicy->getGlobalOptions().get(opt, ret_value);
}

HttpStatus HttpService::setPolicyOption(EPolicyOption opt, policy_t pclass, long value, long* ret_value)
{
    if (opt < 0 || opt >= PO_LAST || !sOptionDesc[opt].mIsLong)
        return badOption();
    if (pclass == GLOBAL_POLICY_CLASS)
    {
        if (!sOptionDesc[opt].mIsGlobal)
            return badOption();
    }
    else if (pclass > mLastPolicy || !sOptionDesc[opt].mIsClass)
        return badOption();
    if (sState == RUNNING && !sOptionDesc[opt].mIsDynamic)
        return badOption();

    if (pclass == GLOBAL_POLICY_CLASS)
    {
        HttpStatus status = mPolicy->getGlobalOptions().set(opt, value);
        if (status && ret_value)
            status = mPolicy->getGlobalOptions().get(opt, ret_value);
        return status;
    }
    HttpStatus status = mPolicy->getClassOptions(pclass).set(opt, value);
    if (status)
    {
        mTransport->policyUpdated(pclass);
        if (ret_value)
            status = mPolicy->getClassOptions(pclass).get(opt, ret_value);
    }
    return status;
}

HttpStatus HttpService::setPolicyOption(EPolicyOption opt, policy_t pclass, const std::string& value,
                                        std::string* ret_value)
{
    if (opt < 0 || opt >= PO_LAST || sOptionDesc[opt].mIsLong || pclass != GLOBAL_POLICY_CLASS ||
        !sOptionDesc[opt].mIsGlobal || (sState == RUNNING && !sOptionDesc[opt].mIsDynamic))
        return badOption();
    HttpStatus status = mPolicy->getGlobalOptions().set(opt, value);
    if (status && ret_value)
        status = mPolicy->getGlobalOptions().get(opt, ret_value);
    return status;
}

HttpStatus HttpService::setPolicyOption(EPolicyOption opt, policy_t pclass, policyCallback_t value,
                                        policyCallback_t* ret_value)
{
    if (opt < 0 || opt >= PO_LAST || sOptionDesc[opt].mIsLong || pclass != GLOBAL_POLICY_CLASS ||
        !sOptionDesc[opt].mIsGlobal || (sState == RUNNING && !sOptionDesc[opt].mIsDynamic))
        return badOption();
    HttpStatus status = mPolicy->getGlobalOptions().set(opt, std::move(value));
    if (status && ret_value)
        status = mPolicy->getGlobalOptions().get(opt, ret_value);
    return status;
}
} // namespace ZyCore
