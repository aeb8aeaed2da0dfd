// The coprocedure manager and its pools.
#include "zycoproceduremanager.h"

#include "zycoros.h"
#include "zyerror.h"
#include "zyexception.h"
#include "zysdserialize.h"
#include "zyuserwarningmsg.h"

#include <chrono>
#include <new>

namespace
{
const std::map<std::string, std::size_t> DefaultPoolSizes = {{"Upload", 1}, {"AIS", 1}};
} // namespace

// ---------------------------------------------------------------------------------------------
// Pools

ZyCoprocedurePool::ZyCoprocedurePool(const std::string& name, std::size_t size)
    : mState(std::make_shared<State>()), mWidth(size)
{
    mState->mLabel = name;
    try
    {
        mQueue = std::make_shared<CoprocQueue>(POOL_QUEUE_CAPACITY);
        try
        {
            CoprocQueuePtr queue = mQueue;
            mAppStatusConnection = ZyEventPumps::instance().obtain("ZyApp").listen(
                name + "_pool",
                [queue, name](const ZySD& event)
                {
                    const ZySD& status = event["status"];
                    if (status.asString() != "running")
                    {
                        ZY_INFOS("CoProcMgr") << "Pool " << name << " closing queue because status " << status
                                              << ZY_ENDL;
                        queue->close();
                    }
                    return false;
                });
        }
        catch (const ZyEventPump::DupListenerName&)
        {
            ZY_WARNS("CoProcMgr") << "Attempted to register dupplicate listener name: " << name
                                  << "_pool. Failed to start listener." << ZY_ENDL;
        }
    }
    catch (const std::bad_alloc&)
    {
        ZyError::ZyUserWarningMsg::showOutOfMemory();
        ZY_ERRS() << "Bad memory allocation in ZyCoprocedurePool::ZyCoprocedurePool!" << ZY_ENDL;
    }

    for (std::size_t count = 0; count < mWidth; ++count)
    {
        auto adapter = std::make_shared<ZyCoreHttpUtil::HttpCoroutineAdapter>(name + "Adapter", mPolicyId);
        std::shared_ptr<State> state = mState;
        CoprocQueuePtr queue = mQueue;
        const std::string coroName = ZyCoros::instance().launch(
            "ZyCoprocedurePool(" + name + ")::coprocedureInvokerCoro",
            [state, queue, adapter] { coprocedureInvokerCoro(state, queue, adapter); });
        mAdapters[coroName] = adapter;
    }

    ZY_INFOS("CoProcMgr") << "Created coprocedure pool named \"" << name << "\" with " << size
                          << " items, queue max " << POOL_QUEUE_CAPACITY << ZY_ENDL;
}

ZyCoprocedurePool::~ZyCoprocedurePool()
{
    // Waiting coroutines wake up and end; they hold the queue and the state themselves.
    close();
}

ZyUUID ZyCoprocedurePool::enqueueCoprocedure(const std::string& name, CoprocedureFn proc)
{
    const ZyUUID id = ZyUUID::generateNewID();
    State& state = *mState;
    if (state.mLabel == "AIS")
    {
        ZY_DEBUGS("CoProcMgr", "Inventory") << "Coprocedure(" << name << ") enqueuing with id=" << id.asString()
                                            << " in pool \"" << state.mLabel << "\" at " << state.mQueuedCount
                                            << ZY_ENDL;
        if (state.mQueuedCount >= POOL_QUEUE_CAPACITY - 1)
            ZY_WARNS("CoProcMgr", "Inventory") << "About to run out of queue space for Coprocedure(" << name
                                               << ") enqueuing with id=" << id.asString()
                                               << " Already pending:" << state.mQueuedCount << ZY_ENDL;
    }
    else
    {
        ZY_INFOS("CoProcMgr") << "Coprocedure(" << name << ") enqueuing with id=" << id.asString() << " in pool \""
                              << state.mLabel << "\" at " << state.mQueuedCount << ZY_ENDL;
    }

    auto queued = std::make_shared<QueuedCoproc>(name, id, std::move(proc));
    const boost::fibers::channel_op_status pushed = mQueue->try_push(queued);
    if (pushed == boost::fibers::channel_op_status::closed)
    {
        ZY_WARNS("CoProcMgr") << "Discarding coprocedure '" << name << "' because shutdown" << ZY_ENDL;
        return ZyUUID();
    }
    if (pushed != boost::fibers::channel_op_status::success)
        ZY_ERRS("CoProcMgr") << "Enqueue into '" << name << "' failed (" << static_cast<int>(pushed) << ")"
                             << ZY_ENDL;
    ++state.mQueuedCount;
    return id;
}

void ZyCoprocedurePool::close()
{
    if (mQueue)
        mQueue->close();
}

void ZyCoprocedurePool::coprocedureInvokerCoro(std::shared_ptr<State> state, CoprocQueuePtr queue,
                                               ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t adapter)
{
    for (;;)
    {
        QueuedCoproc::ptr_t coproc;
        boost::fibers::channel_op_status status;
        {
            ZyCoros::TempStatus waiting("waiting for work for 10s");
            status = queue->pop_wait_for(coproc, std::chrono::seconds(10));
        }
        if (status == boost::fibers::channel_op_status::closed)
            break;
        if (status == boost::fibers::channel_op_status::timeout)
        {
            ZY_DEBUGS_ONCE("CoProcMgr") << "pool '" << state->mLabel << "' waiting." << ZY_ENDL;
            continue;
        }

        ++state->mRunningCount;
        --state->mQueuedCount;
        ZY_DEBUGS("CoProcMgr") << "Dequeued and invoking coprocedure(" << coproc->procName
                               << ") with id=" << coproc->procId.asString() << " in pool \"" << state->mLabel
                               << "\" (" << state->mQueuedCount << " left)" << ZY_ENDL;
        try
        {
            coproc->procBody(adapter, coproc->procId);
            ZY_DEBUGS("CoProcMgr") << "Finished coprocedure(" << coproc->procName << ")"
                                   << " in pool \"" << state->mLabel << "\"" << ZY_ENDL;
        }
        catch (const ZyCoros::Stop& e)
        {
            ZY_INFOS("ZyCoros") << "coprocedureInvokerCoro terminating because " << e.what() << ZY_ENDL;
            throw;
        }
        catch (...)
        {
            ZY_LOG_UNHANDLED_EXCEPTION("Coprocedure('" + coproc->procName + "', id=" + coproc->procId.asString() +
                                       ") in pool '" + state->mLabel + "'");
        }
        --state->mRunningCount;
    }
}

// ---------------------------------------------------------------------------------------------
// The manager

ZyCoprocedureManager::ZyCoprocedureManager() = default;

ZyCoprocedureManager::~ZyCoprocedureManager()
{
    for (auto& [name, pool] : mPools)
        pool->close();
    mSizeQuery = nullptr;
    mSizeDeclare = nullptr;
    mPools.clear();
}

void ZyCoprocedureManager::setPropertyMethods(SettingQuery_t query, SettingUpdate_t declare)
{
    mSizeQuery = std::move(query);
    mSizeDeclare = std::move(declare);
    initializePool("Upload");
    initializePool("AIS");
}

void ZyCoprocedureManager::initializePool(const std::string& name)
{
    if (mPools.count(name))
        ZY_ERRS("CoprocedureManager") << "Pool is already present " << name << ZY_ENDL;
    const std::string keyName = "PoolSize" + name;
    if (name.empty())
        ZY_ERRS("CoprocedureManager") << "(poolName.empty())" << "Poolname must not be empty" << ZY_ENDL;

    ZY_INFOS("CoprocedureManager") << "Initializing pool " << name << ZY_ENDL;
    std::size_t size = mSizeQuery ? mSizeQuery(keyName) : 0;
    if (size == 0)
    {
        auto found = DefaultPoolSizes.find(name);
        size = found != DefaultPoolSizes.end() ? found->second : POOL_SIZE_FALLBACK;
        if (mSizeDeclare)
            mSizeDeclare(keyName, static_cast<std::uint32_t>(size), "Coroutine Pool size for " + name);
        ZY_WARNS("CoProcMgr") << "ZyCoprocedureManager: No setting for \"" << keyName
                              << "\" setting pool size to default of " << size << ZY_ENDL;
    }

    auto pool = std::make_shared<ZyCoprocedurePool>(name, size);
    if (!pool)
        ZY_ERRS("CoprocedureManager") << "(!pool)" << "Unable to create pool named \"" << name << "\" FATAL!"
                                      << ZY_ENDL;
    const bool inserted = mPools.emplace(name, pool).second;
    if (!inserted)
        ZY_ERRS("CoprocedureManager") << "(!inserted)" << "Unable to add pool named \"" << name
                                      << "\" to map. FATAL!" << ZY_ENDL;
}

ZyUUID ZyCoprocedureManager::enqueueCoprocedure(const std::string& pool, const std::string& name,
                                                CoprocedureFn proc)
{
    auto found = mPools.find(pool);
    if (found == mPools.end())
    {
        ZY_ERRS("CoprocedureManager") << "Uninitialized pool " << pool << ZY_ENDL;
        return ZyUUID();
    }
    return found->second->enqueueCoprocedure(name, std::move(proc));
}

std::size_t ZyCoprocedureManager::countPending(const std::string& pool) const
{
    auto found = mPools.find(pool);
    return found == mPools.end() ? 0 : found->second->countPending();
}

void ZyCoprocedureManager::close(const std::string& pool)
{
    auto found = mPools.find(pool);
    if (found != mPools.end())
        found->second->close();
}

std::shared_ptr<ZyCoprocedurePool> ZyCoprocedureManager::getPool(const std::string& pool) const
{
    auto found = mPools.find(pool);
    return found == mPools.end() ? nullptr : found->second;
}
