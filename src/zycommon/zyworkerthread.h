// A queued thread whose requests are pieces of work of worker objects: a worker adds one piece at
// a time, has it done by doWork on the thread, collects it with checkWork from its own thread,
// and schedules its own deletion, which the thread's update carries out once no work is in flight.
#pragma once

#include "zymutex.h"
#include "zyqueuedthread.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

class ZyWorkerClass;

class ZyWorkerThread : public ZyQueuedThread
{
    ZY_LOG_CLASS(ZyWorkerThread);
    friend class ZyWorkerClass;

public:
    class WorkRequest : public ZyQueuedThread::QueuedRequest
    {
    public:
        WorkRequest(handle_t handle, std::int32_t param, ZyWorkerClass* workerclass);
        std::int32_t getParam() const { return mParam; }
        ZyWorkerClass* getWorkerClass() const { return mWorkerClass; }

        bool processRequest() override;
        void finishRequest(bool completed) override;

    private:
        ZyWorkerClass* mWorkerClass;
        std::int32_t mParam;
    };

    ZyWorkerThread(const std::string& name, bool threaded = true, bool should_pause = false);
    ~ZyWorkerThread() override;

    /// The queued thread's update, then the delete pass; adds the objects deleted and aborted.
    std::int32_t update(float max_time_ms) override;
    /// Adds the worker's request; fatal once the thread is quitting.
    handle_t addWorkRequest(ZyWorkerClass* workerclass, std::int32_t param);
    /// Deletes every object still listed for deletion; for once the thread has stopped.
    void clearDeleteList();

private:
    void deleteWorker(ZyWorkerClass* workerclass);
    void warnIfListed();

    std::list<ZyWorkerClass*> mDeleteList;
    ZyMutex* mDeleteMutex;
};

class ZyWorkerClass
{
    ZY_LOG_CLASS(ZyWorkerClass);
    friend class ZyWorkerThread;
    friend class ZyWorkerThread::WorkRequest;

public:
    typedef ZyWorkerThread::handle_t handle_t;
    enum FLAGS
    {
        WCF_HAVE_WORK = 0x01,
        WCF_WORKING = 0x02,
        WCF_WORK_FINISHED = 0x10,
        WCF_WORK_ABORTED = 0x20,
        WCF_DELETE_REQUESTED = 0x40,
        WCF_ABORT_REQUESTED = 0x80
    };

    ZyWorkerClass(ZyWorkerThread* workerthread, const std::string& name);
    virtual ~ZyWorkerClass();

    /// Runs on the worker thread; true when the work is done.
    virtual bool doWork(std::int32_t param) = 0;
    /// Runs on the worker thread when the request finishes, with the data lock held.
    virtual void finishWork(std::int32_t param, bool completed) {}
    /// False keeps an object scheduled for deletion alive.
    virtual bool deleteOK() { return true; }

    /// Starts a piece of work; fatal while one is in flight.
    void addWork(std::int32_t param);
    /// True when no work is in flight (collecting finished work through endWork).
    bool checkWork(bool aborting = false);
    /// Hands the object to the thread for deletion; the owner must not use it afterwards.
    void scheduleDelete();

    bool haveWork() { return getFlags(WCF_HAVE_WORK) != 0; }
    std::uint32_t getFlags(std::uint32_t flags) { return mWorkFlags & flags; }
    const std::string& getName() const { return mWorkerClassName; }

protected:
    /// Runs on the caller's thread in addWork.
    virtual void startWork(std::int32_t param) = 0;
    /// Runs on the caller's thread in checkWork.
    virtual void endWork(std::int32_t param, bool aborted) = 0;

    void setWorking(bool working);
    void setFlags(std::uint32_t flags) { mWorkFlags |= flags; }
    void clearFlags(std::uint32_t flags) { mWorkFlags &= ~flags; }

    ZyWorkerThread* mWorkerThread;
    std::string mWorkerClassName;
    handle_t mRequestHandle = 0;

private:
    ZyMutex mMutex;
    std::atomic<std::uint32_t> mWorkFlags{0};
};
