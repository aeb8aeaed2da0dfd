// Worker threads: work requests of worker objects, their collection, and the delete pass.
#include "zyworkerthread.h"

#include "zyapr.h"

#include <vector>

ZyWorkerThread::ZyWorkerThread(const std::string& name, bool threaded, bool should_pause)
    : ZyQueuedThread(name, threaded, should_pause), mDeleteMutex(new ZyMutex)
{
    if (!mLocalAPRFilePoolp)
        mLocalAPRFilePoolp = new ZyVolatileAPRPool(true, nullptr, 0, true);
}

ZyWorkerThread::~ZyWorkerThread()
{
    // The processing thread may still touch worker objects: stop it before anything goes.
    shutdown();
    ZyThread::shutdown();
    warnIfListed();
    delete mDeleteMutex;
    mDeleteMutex = nullptr;
    mDeleteList.clear();
}

void ZyWorkerThread::warnIfListed()
{
    if (!mDeleteList.empty())
    {
        ZY_WARNS() << "Worker Thread: " << mName << " destroyed with " << mDeleteList.size()
                   << " entries in delete list." << ZY_ENDL;
    }
}

void ZyWorkerThread::clearDeleteList()
{
    warnIfListed();
    ZyMutexLock lock(mDeleteMutex);
    for (ZyWorkerClass* worker : mDeleteList)
    {
        worker->mRequestHandle = 0;
        worker->clearFlags(ZyWorkerClass::WCF_HAVE_WORK | ZyWorkerClass::WCF_WORKING);
        delete worker;
    }
    mDeleteList.clear();
}

std::int32_t ZyWorkerThread::update(float max_time_ms)
{
    std::int32_t result = ZyQueuedThread::update(max_time_ms);

    std::vector<ZyWorkerClass*> toDelete, toAbort;
    mDeleteMutex->lock();
    for (auto it = mDeleteList.begin(); it != mDeleteList.end();)
    {
        ZyWorkerClass* worker = *it;
        if (worker->deleteOK())
        {
            if (worker->getFlags(ZyWorkerClass::WCF_WORK_FINISHED))
            {
                worker->setFlags(ZyWorkerClass::WCF_DELETE_REQUESTED);
                toDelete.push_back(worker);
                it = mDeleteList.erase(it);
                continue;
            }
            if (!worker->getFlags(ZyWorkerClass::WCF_ABORT_REQUESTED))
                toAbort.push_back(worker);
        }
        ++it;
    }
    mDeleteMutex->unlock();

    for (ZyWorkerClass* worker : toAbort)
    {
        ZyMutexLock lock(&worker->mMutex);
        if (worker->mRequestHandle)
        {
            abortRequest(worker->mRequestHandle, false);
            worker->setFlags(ZyWorkerClass::WCF_ABORT_REQUESTED);
        }
    }
    for (ZyWorkerClass* worker : toDelete)
    {
        if (worker->mRequestHandle)
        {
            (void)completeRequest(worker->mRequestHandle);
            worker->mRequestHandle = 0;
            worker->clearFlags(ZyWorkerClass::WCF_HAVE_WORK);
        }
        delete worker;
    }
    return result + std::int32_t(toDelete.size() + toAbort.size());
}

ZyWorkerThread::handle_t ZyWorkerThread::addWorkRequest(ZyWorkerClass* workerclass, std::int32_t param)
{
    const handle_t handle = generateHandle();
    WorkRequest* request = new WorkRequest(handle, param, workerclass);
    if (!addRequest(request))
    {
        ZY_ERRS() << "add called after ZyWorkerThread::cleanupClass()" << ZY_ENDL;
        request->deleteRequest();
        return nullHandle();
    }
    return handle;
}

ZyWorkerThread::WorkRequest::WorkRequest(handle_t handle, std::int32_t param, ZyWorkerClass* workerclass)
    : QueuedRequest(handle, 0), mWorkerClass(workerclass), mParam(param)
{
}

bool ZyWorkerThread::WorkRequest::processRequest()
{
    mWorkerClass->setWorking(true);
    const bool done = mWorkerClass->doWork(mParam);
    mWorkerClass->setWorking(false);
    return done;
}

void ZyWorkerThread::WorkRequest::finishRequest(bool completed)
{
    mWorkerClass->finishWork(mParam, completed);
    mWorkerClass->setFlags(ZyWorkerClass::WCF_WORK_FINISHED | (completed ? 0 : ZyWorkerClass::WCF_WORK_ABORTED));
}

ZyWorkerClass::ZyWorkerClass(ZyWorkerThread* workerthread, const std::string& name)
    : mWorkerThread(workerthread), mWorkerClassName(name)
{
    if (!mWorkerThread)
    {
        ZY_ERRS() << "ZyWorkerClass() called with NULL workerthread: " << name << ZY_ENDL;
    }
}

ZyWorkerClass::~ZyWorkerClass()
{
    ZY_ASSERT(!(mWorkFlags & WCF_WORKING));
    ZY_ASSERT(mWorkFlags & WCF_DELETE_REQUESTED);
    ZY_ASSERT(!mMutex.isLocked());
    if (mRequestHandle != 0)
    {
        ZyWorkerThread::WorkRequest* request =
            static_cast<ZyWorkerThread::WorkRequest*>(mWorkerThread->getRequest(mRequestHandle));
        if (!request)
        {
            ZY_ERRS() << "ZyWorkerClass destroyed with stale work handle" << ZY_ENDL;
        }
        else if (request->getStatus() != ZyQueuedThread::STATUS_COMPLETE &&
                 request->getStatus() != ZyQueuedThread::STATUS_ABORTED)
        {
            ZY_ERRS() << "ZyWorkerClass destroyed with active worker! Worker Status: " << request->getStatus()
                      << ZY_ENDL;
        }
    }
}

void ZyWorkerClass::setWorking(bool working)
{
    ZyMutexLock lock(&mMutex);
    if (working)
    {
        ZY_ASSERT(!(mWorkFlags & WCF_WORKING));
        setFlags(WCF_WORKING);
    }
    else
    {
        ZY_ASSERT((mWorkFlags & WCF_WORKING));
        clearFlags(WCF_WORKING);
    }
}

void ZyWorkerClass::addWork(std::int32_t param)
{
    ZyMutexLock lock(&mMutex);
    ZY_ASSERT(!(mWorkFlags & (WCF_WORKING | WCF_HAVE_WORK)));
    if (mRequestHandle != 0)
    {
        ZY_ERRS() << "ZyWorkerClass attempt to add work with active worker!" << ZY_ENDL;
    }
    startWork(param);
    clearFlags(WCF_WORK_FINISHED | WCF_WORK_ABORTED);
    setFlags(WCF_HAVE_WORK);
    mRequestHandle = mWorkerThread->addWorkRequest(this, param);
}

bool ZyWorkerClass::checkWork(bool aborting)
{
    ZyMutexLock lock(&mMutex);
    if (mRequestHandle == 0)
        return true;
    ZyWorkerThread::WorkRequest* workreq =
        static_cast<ZyWorkerThread::WorkRequest*>(mWorkerThread->getRequest(mRequestHandle));
    if (!workreq)
    {
        const ZyThread::EThreadStatus status = mWorkerThread->getStatus();
        if (status != ZyThread::STOPPED && status != ZyThread::CRASHED && status != ZyThread::QUITTING)
        {
            ZY_ASSERT(workreq);
        }
        mRequestHandle = 0;
        clearFlags(WCF_HAVE_WORK);
        return true;
    }
    const ZyQueuedThread::status_t status = workreq->getStatus();
    if (status != ZyQueuedThread::STATUS_COMPLETE && status != ZyQueuedThread::STATUS_ABORTED)
    {
        ZY_ASSERT(!aborting || (workreq->getFlags() & ZyQueuedThread::FLAG_ABORT));
        return false;
    }
    ZY_ASSERT(!(getFlags(WCF_WORKING)));
    endWork(workreq->getParam(), status == ZyQueuedThread::STATUS_ABORTED);
    (void)mWorkerThread->completeRequest(mRequestHandle);
    mRequestHandle = 0;
    clearFlags(WCF_HAVE_WORK);
    return true;
}

void ZyWorkerClass::scheduleDelete()
{
    bool listIt = false;
    {
        ZyMutexLock lock(&mMutex);
        if (!(mWorkFlags & WCF_DELETE_REQUESTED))
        {
            setFlags(WCF_DELETE_REQUESTED);
            listIt = true;
        }
    }
    if (listIt)
    {
        ZyMutexLock lock(mWorkerThread->mDeleteMutex);
        mWorkerThread->mDeleteList.push_back(this);
    }
}
