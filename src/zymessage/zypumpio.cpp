// Pipes and the pipe-chain pump.
#include "zypumpio.h"

#include "message.h"
#include "zyapr.h"
#include "zyerror.h"

#include <apr_pools.h>

#include <map>
#include <sstream>

namespace {

struct StatusName
{
    std::int32_t status;
    const char* name;
};

// Built once, when the program starts.
const StatusName STATUS_NAMES[] = {
    {ZyIOPipe::STATUS_OK, "STATUS_OK"},
    {ZyIOPipe::STATUS_STOP, "STATUS_STOP"},
    {ZyIOPipe::STATUS_DONE, "STATUS_DONE"},
    {ZyIOPipe::STATUS_BREAK, "STATUS_BREAK"},
    {ZyIOPipe::STATUS_NEED_PROCESS, "STATUS_NEED_PROCESS"},
    {ZyIOPipe::STATUS_ERROR, "STATUS_ERROR"},
    {ZyIOPipe::STATUS_NOT_IMPLEMENTED, "STATUS_NOT_IMPLEMENTED"},
    {ZyIOPipe::STATUS_PRECONDITION_NOT_MET, "STATUS_PRECONDITION_NOT_MET"},
    {ZyIOPipe::STATUS_NO_CONNECTION, "STATUS_NO_CONNECTION"},
    {ZyIOPipe::STATUS_LOST_CONNECTION, "STATUS_LOST_CONNECTION"},
    {ZyIOPipe::STATUS_EXPIRED, "STATUS_EXPIRED"},
};

constexpr std::int16_t POLL_TROUBLE = APR_POLLERR | APR_POLLHUP | APR_POLLNVAL;

} // namespace

// ---------------------------------------------------------------------------------------------
std::string ZyIOPipe::lookupStatusString(std::int32_t status)
{
    for (const StatusName& entry : STATUS_NAMES)
    {
        if (entry.status == status)
            return entry.name;
    }
    return std::string();
}

ZyIOPipe::~ZyIOPipe() = default;

ZyIOPipe::EStatus ZyIOPipe::handleError(EStatus status, ZyPumpIO*)
{
    return status;
}

bool ZyIOPipe::isValid()
{
    return true;
}

std::string events_2_string(std::int32_t events)
{
    static const struct
    {
        std::int32_t bit;
        const char* word;
    } words[] = {{APR_POLLIN, "read,"},   {APR_POLLPRI, "priority,"}, {APR_POLLOUT, "write,"},
                 {APR_POLLERR, "error,"}, {APR_POLLHUP, "hangup,"},   {APR_POLLNVAL, "invalid,"}};
    std::string text;
    for (const auto& w : words)
    {
        if (events & w.bit)
            text += w.word;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

// ---------------------------------------------------------------------------------------------
ZyPumpIO::ZyChainInfo::ZyChainInfo()
{
    mTimer.resetWithExpiry(DEFAULT_CHAIN_EXPIRY_SECS);
}

void ZyPumpIO::ZyChainInfo::setTimeout(float timeout)
{
    mTimer.start();
    mTimer.setTimerExpirySec(timeout);
}

ZyPumpIO::ZyPumpIO(apr_pool_t* pool) : mPool(pool)
{
}

ZyPumpIO::~ZyPumpIO()
{
    if (mPollset)
    {
        apr_pollset_destroy(mPollset);
        mPollset = nullptr;
    }
    if (mCurrentPool)
    {
        apr_pool_destroy(mCurrentPool);
        mCurrentPool = nullptr;
    }
    mPool = nullptr;
}

bool ZyPumpIO::addChain(const chain_t& chain, float timeout, bool threaded)
{
    if (chain.empty())
        return false;
    ZyChainInfo info;
    if (timeout > 0.0f)
        info.setTimeout(timeout);
    else
        info.mTimer.stop();
    info.mData = std::make_shared<ZyBufferArray>();
    info.mData->setThreaded(threaded);
    info.mThreaded = threaded;
    ZY_DEBUGS() << "ZyPumpIO::addChain() " << chain[0].get() << ZY_ENDL;
    for (const ZyIOPipe::ptr_t& pipe : chain)
        info.mChainLinks.push_back(ZyLinkInfo{pipe, info.mData->nextChannel()});
    mPendingChains.push_back(std::move(info));
    return true;
}

bool ZyPumpIO::setConditional(ZyIOPipe* pipe, const apr_pollfd_t* poll)
{
    if (!pipe)
        return false;
    ZY_DEBUGS() << "Setting conditionals (" << (poll ? events_2_string(poll->reqevents) : std::string("null"))
                << ") " << " at " << static_cast<const void*>(pipe) << ZY_ENDL;
    if (!mCurrentChain)
    {
        // Only a pipe of the chain being processed can say what that chain waits for.
        ZY_WARNS() << "setConditional called outside chain processing; ignored" << ZY_ENDL;
        return false;
    }
    std::vector<ZyPollEntry>& entries = mCurrentChain->mDescriptors;
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->mPipe.get() == pipe)
        {
            it = entries.erase(it);
            mRebuildPollset = true;
        }
        else
        {
            ++it;
        }
    }
    if (!poll)
    {
        mRebuildPollset = true;
        return true;
    }
    ZyPollEntry entry;
    entry.mPipe = pipe;
    entry.mDescriptor = *poll;
    if (!entry.mDescriptor.p)
        entry.mDescriptor.p = mPool;
    entry.mDescriptor.rtnevents = 0;
    entry.mClientId = std::make_shared<std::int32_t>(++mPollsetClientID);
    entry.mDescriptor.client_data = entry.mClientId.get();
    entries.push_back(std::move(entry));
    mRebuildPollset = true;
    return true;
}

void ZyPumpIO::pump()
{
    pump(DEFAULT_POLL_TIMEOUT);
}

void ZyPumpIO::removeChain(chains_t::iterator it)
{
    // Client ids go with their entries; the pollset forgets them at its next rebuild.
    mRunningChains.erase(it);
    mRebuildPollset = true;
}

void ZyPumpIO::pump(std::int32_t poll_timeout)
{
    mRunner.run();

    mRunningChains.splice(mRunningChains.end(), mPendingChains);

    if (mRebuildPollset)
    {
        // Cleared first: a rebuild that cannot make its pool asks for another try.
        mRebuildPollset = false;
        rebuildPollset();
    }

    std::map<std::int32_t, std::int16_t> signalled;
    if (mPollset)
    {
        std::int32_t count = 0;
        const apr_pollfd_t* descriptors = nullptr;
        if (apr_pollset_poll(mPollset, poll_timeout, &count, &descriptors) == APR_SUCCESS)
        {
            for (std::int32_t i = 0; i < count; ++i)
            {
                const auto* id = static_cast<const std::int32_t*>(descriptors[i].client_data);
                if (id)
                    signalled[*id] = descriptors[i].rtnevents;
            }
        }
    }

    for (auto it = mRunningChains.begin(); it != mRunningChains.end();)
    {
        ZyChainInfo& chain = *it;
        if (chain.mInit && chain.mTimer.getStarted() && chain.mTimer.hasExpired())
        {
            mCurrentChain = &chain;
            const bool handled = handleChainError(chain, ZyIOPipe::STATUS_EXPIRED);
            mCurrentChain = nullptr;
            if (!handled)
            {
                auto next = std::next(it);
                removeChain(it);
                it = next;
                continue;
            }
            if (chain.mTimer.getStarted() && chain.mTimer.hasExpired())
            {
                ZY_INFOS() << "Error handler forgot to reset timeout. " << "Resetting to "
                           << DEFAULT_CHAIN_EXPIRY_SECS << " seconds." << ZY_ENDL;
                chain.setTimeout(DEFAULT_CHAIN_EXPIRY_SECS);
            }
        }
        else if (chain.mThreaded)
        {
            bool valid = true;
            for (ZyLinkInfo& link : chain.mChainLinks)
            {
                if (!link.mPipe->isValid())
                {
                    valid = false;
                    break;
                }
            }
            if (!valid)
            {
                auto next = std::next(it);
                removeChain(it);
                it = next;
                continue;
            }
        }

        mCurrentChain = &chain;
        bool process = chain.mDescriptors.empty();
        if (!process && !signalled.empty())
        {
            for (const ZyPollEntry& entry : chain.mDescriptors)
            {
                auto found = signalled.find(*entry.mClientId);
                if (found == signalled.end())
                    continue;
                const std::int16_t events = found->second;
                if (events & POLL_TROUBLE)
                {
                    const ZyIOPipe::EStatus error =
                        (events & APR_POLLHUP) ? ZyIOPipe::STATUS_LOST_CONNECTION : ZyIOPipe::STATUS_ERROR;
                    if (!handleChainError(chain, error))
                    {
                        ZY_WARNS() << "Removing pipe " << chain.mChainLinks[0].mPipe.get() << " '"
                                   << "' because: " << events_2_string(events) << ZY_ENDL;
                        chain.mHead = chain.mChainLinks.size();
                    }
                }
                else
                {
                    process = true;
                }
                break;
            }
        }
        if (process)
        {
            if (!chain.mInit)
            {
                chain.mHead = 0;
                chain.mInit = true;
            }
            if (!chain.headAtEnd())
                processChain(chain);
        }
        mCurrentChain = nullptr;

        if (chain.mInit && chain.headAtEnd())
        {
            auto next = std::next(it);
            removeChain(it);
            it = next;
            continue;
        }
        ++it;
    }
    mCurrentChain = nullptr;
}

void ZyPumpIO::callback()
{
    mCallbacks.splice(mCallbacks.end(), mPendingCallbacks);
    for (ZyChainInfo& chain : mCallbacks)
    {
        chain.mInit = true;
        chain.mHead = 0;
        chain.mEOS = true;
        mCurrentChain = &chain;
        processChain(chain);
        mCurrentChain = nullptr;
    }
    mCallbacks.clear();
}

void ZyPumpIO::processChain(ZyChainInfo& chain)
{
    bool need_process_signaled = false;
    for (std::size_t index = chain.mHead; index < chain.mChainLinks.size(); ++index)
    {
        // A copy: the pipe may change the chain's links through the pump.
        ZyLinkInfo link = chain.mChainLinks[index];
        const ZyIOPipe::EStatus status =
            link.mPipe->process(link.mChannels, chain.mData, chain.mEOS, chain.mContext, this);
        if (ZyIOPipe::isError(status))
        {
            ZY_INFOS() << "Pump generated pipe err: '" << ZyIOPipe::lookupStatusString(status) << "'" << ZY_ENDL;
            chain.mHead = index;
            if (!handleChainError(chain, status))
                chain.mHead = chain.mChainLinks.size();
            return;
        }
        switch (status)
        {
        case ZyIOPipe::STATUS_OK:
            break;
        case ZyIOPipe::STATUS_STOP:
            chain.mHead = chain.mChainLinks.size();
            return;
        case ZyIOPipe::STATUS_DONE:
            chain.mHead = index + 1;
            chain.mEOS = true;
            break;
        case ZyIOPipe::STATUS_BREAK:
            return;
        case ZyIOPipe::STATUS_NEED_PROCESS:
            if (!need_process_signaled)
            {
                need_process_signaled = true;
                chain.mHead = index;
            }
            break;
        default:
            ZY_INFOS() << "Unhandled status code: " << std::int32_t(status) << ":"
                       << ZyIOPipe::lookupStatusString(status) << ZY_ENDL;
            break;
        }
    }
}

bool ZyPumpIO::handleChainError(ZyChainInfo& chain, ZyIOPipe::EStatus error)
{
    if (chain.mChainLinks.empty())
        return false;
    std::size_t index = chain.headAtEnd() ? chain.mChainLinks.size() - 1 : chain.mHead;
    ZyIOPipe::EStatus offered = error;
    while (true)
    {
        ZyIOPipe::ptr_t pipe = chain.mChainLinks[index].mPipe;
        const ZyIOPipe::EStatus status = pipe->handleError(offered, this);
        if (status == ZyIOPipe::STATUS_OK)
        {
            chain.mHead = index + 1;
            return true;
        }
        if ((status >= ZyIOPipe::STATUS_STOP && status <= ZyIOPipe::STATUS_NEED_PROCESS) ||
            status == ZyIOPipe::STATUS_EXPIRED)
        {
            return false;
        }
        if (status > ZyIOPipe::STATUS_NEED_PROCESS)
        {
            ZY_INFOS() << "Unhandled status code: " << std::int32_t(status) << ":"
                       << ZyIOPipe::lookupStatusString(status) << ZY_ENDL;
            return false;
        }
        if (index == 0)
            return false;
        offered = status;
        --index;
    }
}

void ZyPumpIO::rebuildPollset()
{
    if (mPollset)
    {
        apr_pollset_destroy(mPollset);
        mPollset = nullptr;
    }
    std::uint32_t count = 0;
    for (const ZyChainInfo& chain : mRunningChains)
        count += std::uint32_t(chain.mDescriptors.size());
    if (!count)
        return;
    if (mCurrentPool)
    {
        // Pools free memory only when destroyed: replace the pollset's pool now and then.
        if (++mCurrentPoolReallocCount % 100 == 0)
        {
            apr_pool_destroy(mCurrentPool);
            mCurrentPool = nullptr;
            mCurrentPoolReallocCount = 0;
        }
    }
    if (!mCurrentPool)
    {
        if (zy_apr_warn_status(apr_pool_create(&mCurrentPool, mPool)))
        {
            // Without a pool there is no pollset: polled chains wait until a later rebuild works.
            mCurrentPool = nullptr;
            mRebuildPollset = true;
            return;
        }
    }
    if (zy_apr_warn_status(apr_pollset_create(&mPollset, count, mCurrentPool, 0)))
    {
        mPollset = nullptr;
        return;
    }
    for (ZyChainInfo& chain : mRunningChains)
    {
        for (ZyPollEntry& entry : chain.mDescriptors)
            zy_apr_warn_status(apr_pollset_add(mPollset, &entry.mDescriptor));
    }
}

// ---------------------------------------------------------------------------------------------
bool zy_check_all_messages(const std::function<bool()>& check_messages,
                           const std::function<std::int64_t()>& packets_in, ZyPumpIO* pump)
{
    if (check_messages())
        return true;
    ZY_ASSERT(pump);
    const std::int64_t before = packets_in();
    pump->pump();
    pump->callback();
    return packets_in() != before;
}

// The frame loop's entry into the receive loop: whenever the UDP receive step handles no
// message, the pump gets its pass.
bool ZyMessageSystem::checkAllMessages(LockMessageChecker& checker, int64_t frame_count, ZyPumpIO* pump)
{
    return zy_check_all_messages([&] { return checkMessages(checker, frame_count); },
                                 [this] { return std::int64_t(mPacketsIn); }, pump);
}
