// Operation base behaviour, the handle registry and the stop operation.
#include "_httpoperation.h"

#include "_httpreplyqueue.h"
#include "httpresponse.h"
#include "zyerror.h"

#include <map>
#include <mutex>

namespace ZyCore
{
namespace
{
// The registry lives from program start to program end: operations released during static
// destruction still unregister safely, so it is never destroyed.
struct HandleRegistry
{
    std::mutex mOpMutex;
    std::map<HttpOpHandle, HttpOperation::wptr_t> mHandleMap;
};

HandleRegistry& registry()
{
    static HandleRegistry* sRegistry = new HandleRegistry();
    return *sRegistry;
}
} // namespace

HttpOperation::HttpOperation() = default;

HttpOperation::~HttpOperation()
{
    if (mMyHandle)
    {
        HandleRegistry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mOpMutex);
        reg.mHandleMap.erase(mMyHandle);
    }
    mReplyQueue.reset();
    mUserHandler.reset();
}

void HttpOperation::setReplyPath(HttpReplyQueuePtr_t replyQueue, HttpHandler::ptr_t handler)
{
    mReplyQueue = std::move(replyQueue);
    mUserHandler = std::move(handler);
}

void HttpOperation::stageFromRequest(HttpService*)
{
    ZY_ERRS("CoreHttp") << "Default stageFromRequest method may not be called." << ZY_ENDL;
}

void HttpOperation::stageFromReady(HttpService*)
{
    ZY_ERRS("CoreHttp") << "Default stageFromReady method may not be called." << ZY_ENDL;
}

void HttpOperation::stageFromActive(HttpService*)
{
    ZY_ERRS("CoreHttp") << "Default stageFromActive method may not be called." << ZY_ENDL;
}

void HttpOperation::visitNotifier(HttpRequest*)
{
    if (!mUserHandler)
        return;
    HttpResponse* response = new HttpResponse();
    response->setStatus(mStatus);
    mUserHandler->onCompleted(getHandle(), response);
    response->release();
}

HttpStatus HttpOperation::cancel()
{
    return HttpStatus();
}

HttpOpHandle HttpOperation::getHandle()
{
    if (!mMyHandle)
        return createHandle();
    return mMyHandle;
}

HttpOpHandle HttpOperation::createHandle()
{
    HandleRegistry& reg = registry();
    ptr_t self;
    {
        std::lock_guard<std::mutex> lock(reg.mOpMutex);
        self = weak_from_this().lock();
        if (self)
        {
            HttpOpHandle handle = static_cast<HttpOpHandle>(this);
            reg.mHandleMap[handle] = self;
            mMyHandle = handle;
        }
    }
    if (!self)
        throw std::bad_weak_ptr();
    return mMyHandle;
}

HttpOperation::ptr_t HttpOperation::findByHandle(HttpOpHandle handle)
{
    if (!handle)
        return ptr_t();
    wptr_t weak;
    bool missing = false;
    {
        HandleRegistry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mOpMutex);
        const auto found = reg.mHandleMap.find(handle);
        if (found != reg.mHandleMap.end())
            weak = found->second;
        else
            missing = true;
    }
    if (missing)
    {
        ZY_WARNS("CoreHttp") << "Could not find operation for handle " << handle << ZY_ENDL;
        return ptr_t();
    }
    return weak.lock();
}

std::size_t HttpOperation::handleCount()
{
    HandleRegistry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mOpMutex);
    return reg.mHandleMap.size();
}

void HttpOperation::addAsReply()
{
    if (mTracing > 0)
        ZY_INFOS("CoreHttp") << "TRACE, ToReplyQueue, Handle:  " << getHandle() << ZY_ENDL;
    if (mReplyQueue)
        mReplyQueue->addOp(shared_from_this());
}

} // namespace ZyCore
