// Pipes and the pipe-chain pump: a cooperative, single-threaded engine that moves data through
// chains of pipes sharing one buffer array and one context. A pipe waiting on a socket
// registers a poll descriptor; its chain then runs only when the poll reports that socket.
#pragma once

#include "zybufferarray.h"
#include "zyframetimer.h"
#include "zypointer.h"
#include "zyrefcount.h"
#include "zyrunner.h"
#include "zysd.h"

#include <apr_poll.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class ZyPumpIO;

/// One element of a chain: reads its input channel, writes its output channel.
class ZyIOPipe : public ZyRefCount
{
public:
    typedef ZyPointer<ZyIOPipe> ptr_t;
    typedef std::vector<ptr_t> chain_t;
    typedef std::shared_ptr<ZyBufferArray> buffer_ptr_t;

    /// Non-negative is success, negative an error.
    enum EStatus : std::int32_t
    {
        STATUS_OK = 0,
        STATUS_STOP = 1,
        STATUS_DONE = 2,
        STATUS_BREAK = 3,
        STATUS_NEED_PROCESS = 4,
        STATUS_ERROR = -1,
        STATUS_NOT_IMPLEMENTED = -2,
        STATUS_PRECONDITION_NOT_MET = -3,
        STATUS_NO_CONNECTION = -4,
        STATUS_LOST_CONNECTION = -5,
        STATUS_EXPIRED = -6,
    };

    /// The name of a status code, empty for a value that is none.
    static std::string lookupStatusString(std::int32_t status);
    static bool isError(std::int32_t status) { return status < 0; }
    static bool isSuccess(std::int32_t status) { return status >= 0; }

    /// Offered an error of its chain; returning STATUS_OK handles it. By default nothing is handled.
    virtual EStatus handleError(EStatus status, ZyPumpIO* pump);
    /// Threaded chains ask every pass; an invalid pipe ends its chain.
    virtual bool isValid();

    EStatus process(const ZyChannelDescriptors& channels, buffer_ptr_t& buffer, bool& eos, ZySD& context,
                    ZyPumpIO* pump)
    {
        return process_impl(channels, buffer, eos, context, pump);
    }

protected:
    ~ZyIOPipe() override;
    virtual EStatus process_impl(const ZyChannelDescriptors& channels, buffer_ptr_t& buffer, bool& eos,
                                 ZySD& context, ZyPumpIO* pump) = 0;
};

class ZyPumpIO
{
public:
    /// The poll timeout of pump(), in microseconds: the poll returns at once.
    static constexpr std::int32_t DEFAULT_POLL_TIMEOUT = 0;
    /// A chain added with this timeout never expires.
    static constexpr float NEVER_CHAIN_EXPIRY_SECS = 0.0f;
    /// Expiry given to a new chain, and to one whose handler forgot to reset it.
    static constexpr float DEFAULT_CHAIN_EXPIRY_SECS = 30.0f;

    typedef ZyIOPipe::chain_t chain_t;

    explicit ZyPumpIO(apr_pool_t* pool);
    ~ZyPumpIO();
    ZyPumpIO(const ZyPumpIO&) = delete;
    ZyPumpIO& operator=(const ZyPumpIO&) = delete;

    /// Queues a chain; it starts in the next pass. False for an empty chain.
    [[nodiscard]] bool addChain(const chain_t& chain, float timeout, bool threaded = false);
    /// Sets (or with null clears) what the chain being processed waits for on behalf of `pipe`.
    /// Only valid from a pipe's process_impl.
    [[nodiscard]] bool setConditional(ZyIOPipe* pipe, const apr_pollfd_t* poll);

    void pump();
    /// One pass over every chain; the poll waits at most `poll_timeout` microseconds.
    void pump(std::int32_t poll_timeout);
    /// One callback pass.
    void callback();

    struct ZyLinkInfo
    {
        ZyIOPipe::ptr_t mPipe;
        ZyChannelDescriptors mChannels;
    };

    struct ZyPollEntry
    {
        ZyIOPipe::ptr_t mPipe;
        apr_pollfd_t mDescriptor;
        /// Owned client id that the descriptor's client datum points at.
        std::shared_ptr<std::int32_t> mClientId;
    };

    struct ZyChainInfo
    {
        ZyChainInfo();
        void setTimeout(float timeout);

        bool mInit = false;
        bool mEOS = false;
        bool mThreaded = false;
        ZyFrameTimer mTimer;
        /// Index of the link where the next pass starts; the link count stands for the end.
        std::size_t mHead = 0;
        std::vector<ZyLinkInfo> mChainLinks;
        ZyIOPipe::buffer_ptr_t mData;
        ZySD mContext;
        std::vector<ZyPollEntry> mDescriptors;

        bool headAtEnd() const { return mHead >= mChainLinks.size(); }
    };

protected:
    void processChain(ZyChainInfo& chain);
    /// Offers an error to the chain's pipes from the head back; true when one handled it.
    bool handleChainError(ZyChainInfo& chain, ZyIOPipe::EStatus error);
    void rebuildPollset();

private:
    typedef std::list<ZyChainInfo> chains_t;

    void removeChain(chains_t::iterator it);

    bool mRebuildPollset = false;
    apr_pollset_t* mPollset = nullptr;
    std::int32_t mPollsetClientID = 0;
    ZyRunner mRunner;
    chains_t mPendingChains;
    chains_t mRunningChains;
    /// The chain being processed, or null outside processing.
    ZyChainInfo* mCurrentChain = nullptr;
    chains_t mPendingCallbacks;
    chains_t mCallbacks;
    apr_pool_t* mPool = nullptr;
    apr_pool_t* mCurrentPool = nullptr;
    std::int32_t mCurrentPoolReallocCount = 0;
};

/// The set bits of poll events in words ("read,hangup"), for log lines.
std::string events_2_string(std::int32_t events);

/// The pump step of the message system's receive entry: runs `check_messages`; when it handled
/// nothing, notes `packets_in`, runs one pump pass and one callback pass, and reports whether
/// the packets-received count moved meanwhile. ZyMessageSystem::checkAllMessages is this over
/// its checkMessages and its packets-received counter.
bool zy_check_all_messages(const std::function<bool()>& check_messages,
                           const std::function<std::int64_t()>& packets_in, ZyPumpIO* pump);
