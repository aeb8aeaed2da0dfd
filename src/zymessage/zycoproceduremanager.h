// Coprocedure pools: named pools of coroutines, each with its own HTTP coroutine adapter, that
// run queued procedures in order, so that at most the pool's width of them is in flight.
//
//   ZyCoprocedureManager::getInstance()->initializePool("ExpCache");
//   ZyUUID id = ZyCoprocedureManager::getInstance()->enqueueCoprocedure("ExpCache", "lookup",
//       [](ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t& adapter, const ZyUUID& id) { ... });
#pragma once

#include "zycorehttputil.h"
#include "zyevents.h"
#include "zysingleton.h"
#include "zyuuid.h"

#include <boost/fiber/buffered_channel.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class ZyCoprocedurePool
{
public:
    typedef std::function<void(ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t&, const ZyUUID&)> CoprocedureFn;

    /// Capacity of each pool's queue; it holds one procedure less than this.
    static constexpr std::size_t POOL_QUEUE_CAPACITY = 1048576;

    struct QueuedCoproc
    {
        typedef std::shared_ptr<QueuedCoproc> ptr_t;
        QueuedCoproc(const std::string& name, const ZyUUID& id, CoprocedureFn proc)
            : procName(name), procId(id), procBody(std::move(proc))
        {
        }
        std::string procName;
        ZyUUID procId;
        CoprocedureFn procBody;
    };
    typedef boost::fibers::buffered_channel<QueuedCoproc::ptr_t> CoprocQueue;
    typedef std::shared_ptr<CoprocQueue> CoprocQueuePtr;

    /// Starts `size` coroutines that wait for work, and closes the queue when the application
    /// leaves the running status.
    ZyCoprocedurePool(const std::string& name, std::size_t size);
    ~ZyCoprocedurePool();
    ZyCoprocedurePool(const ZyCoprocedurePool&) = delete;
    ZyCoprocedurePool& operator=(const ZyCoprocedurePool&) = delete;

    /// The procedure's id, or the null id when the pool is closed.
    ZyUUID enqueueCoprocedure(const std::string& name, CoprocedureFn proc);
    /// Queued procedures still run; new ones are refused; idle coroutines end.
    void close();

    std::uint64_t countPending() const { return mState->mQueuedCount; }
    std::uint64_t countActive() const { return mState->mRunningCount; }
    std::size_t getWidth() const { return mWidth; }
    const std::string& getName() const { return mState->mLabel; }

private:
    // What the pool's coroutines use: shared with them, so that a pool destroyed while they
    // still drain its closed queue leaves them nothing dangling.
    struct State
    {
        std::string mLabel;
        std::uint64_t mRunningCount = 0;
        std::uint64_t mQueuedCount = 0;
    };

    static void coprocedureInvokerCoro(std::shared_ptr<State> state, CoprocQueuePtr queue,
                                       ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t adapter);

    std::shared_ptr<State> mState;
    std::size_t mWidth;
    CoprocQueuePtr mQueue;
    ZyTempBoundListener mAppStatusConnection;
    ZyCore::policy_t mPolicyId = ZyCore::DEFAULT_POLICY_CLASS;
    std::map<std::string, ZyCoreHttpUtil::HttpCoroutineAdapter::ptr_t> mAdapters;
};

class ZyCoprocedureManager : public ZySingleton<ZyCoprocedureManager>
{
    ZY_SINGLETON(ZyCoprocedureManager);
    ~ZyCoprocedureManager() override;

public:
    typedef ZyCoprocedurePool::CoprocedureFn CoprocedureFn;
    typedef std::function<std::uint32_t(const std::string&)> SettingQuery_t;
    typedef std::function<void(const std::string&, std::uint32_t, const std::string&)> SettingUpdate_t;

    /// Pools without a size setting or a default size of their own get this many coroutines.
    static constexpr std::size_t POOL_SIZE_FALLBACK = 5;

    /// The application's setting accessors; creates the "Upload" and "AIS" pools.
    void setPropertyMethods(SettingQuery_t query, SettingUpdate_t declare);
    /// Creates the named pool, sized by the setting "PoolSize" + name.
    void initializePool(const std::string& name);

    /// The procedure's id, or the null id when the pool refused it.
    ZyUUID enqueueCoprocedure(const std::string& pool, const std::string& name, CoprocedureFn proc);
    /// Procedures queued on the pool and not yet started; 0 for an unknown pool.
    std::size_t countPending(const std::string& pool) const;
    void close(const std::string& pool);

    /// The named pool, or null.
    std::shared_ptr<ZyCoprocedurePool> getPool(const std::string& pool) const;

private:
    std::map<std::string, std::shared_ptr<ZyCoprocedurePool>> mPools;
    SettingQuery_t mSizeQuery;
    SettingUpdate_t mSizeDeclare;
};
