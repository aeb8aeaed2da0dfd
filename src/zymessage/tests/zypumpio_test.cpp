// Pipe-chain pump: status handling, heads, expiry through the frame clock, error offers,
// polled sockets and the receive entry's pump step.
#include "zypumpio.h"

#include "zyapr.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <apr_network_io.h>
#include <apr_portable.h>

#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

namespace {

typedef ZyIOPipe::EStatus EStatus;

// A pipe that records its calls in a shared journal and answers from a script.
class ScriptPipe : public ZyIOPipe
{
public:
    ScriptPipe(std::string name, std::vector<std::string>& journal, EStatus status = STATUS_OK)
        : mStatus(status), mName(std::move(name)), mJournal(journal)
    {
    }

    // Statuses to answer in order; afterwards the standing status.
    std::deque<EStatus> mScript;
    EStatus mStatus;
    // What handleError answers for each offered error, or the error itself when absent.
    std::vector<std::pair<EStatus, EStatus>> mHandles;
    bool mValid = true;
    bool mSawEOS = false;
    std::vector<std::int32_t> mOffered;

    EStatus handleError(EStatus status, ZyPumpIO*) override
    {
        mOffered.push_back(status);
        for (const auto& [offered, answer] : mHandles)
            if (offered == status)
                return answer;
        return status;
    }
    bool isValid() override { return mValid; }

protected:
    EStatus process_impl(const ZyChannelDescriptors&, buffer_ptr_t&, bool& eos, ZySD&, ZyPumpIO*) override
    {
        mJournal.push_back(mName);
        mSawEOS = eos;
        if (!mScript.empty())
        {
            const EStatus s = mScript.front();
            mScript.pop_front();
            return s;
        }
        return mStatus;
    }

private:
    std::string mName;
    std::vector<std::string>& mJournal;
};

class ZyPumpIOTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        zy_init_apr();
        mSavedFrameTime = ZyFrameTimer::sFrameTime;
        ZyFrameTimer::sFrameTime = 1000.0;
        mPump = std::make_unique<ZyPumpIO>(gAPRPoolp);
    }
    void TearDown() override
    {
        mPump.reset();
        ZyFrameTimer::sFrameTime = mSavedFrameTime;
        ZyLogTest::TearDown();
    }

    ZyPointer<ScriptPipe> pipe(const std::string& name, EStatus status = ZyIOPipe::STATUS_OK)
    {
        return ZyPointer<ScriptPipe>(new ScriptPipe(name, mJournal, status));
    }
    void add(std::initializer_list<ZyPointer<ScriptPipe>> pipes, float timeout = ZyPumpIO::NEVER_CHAIN_EXPIRY_SECS,
             bool threaded = false)
    {
        ZyPumpIO::chain_t chain(pipes.begin(), pipes.end());
        ASSERT_TRUE(mPump->addChain(chain, timeout, threaded));
    }
    // The journal of one pass.
    std::vector<std::string> pass()
    {
        mJournal.clear();
        mPump->pump();
        return mJournal;
    }

    typedef std::vector<std::string> Names;
    std::vector<std::string> mJournal;
    std::unique_ptr<ZyPumpIO> mPump;
    double mSavedFrameTime = 0.0;
};

} // namespace

TEST(ZyIOPipe, StatusNamesAndEventWords)
{
    const std::pair<std::int32_t, const char*> names[] = {
        {0, "STATUS_OK"},        {1, "STATUS_STOP"},
        {2, "STATUS_DONE"},      {3, "STATUS_BREAK"},
        {4, "STATUS_NEED_PROCESS"}, {-1, "STATUS_ERROR"},
        {-2, "STATUS_NOT_IMPLEMENTED"}, {-3, "STATUS_PRECONDITION_NOT_MET"},
        {-4, "STATUS_NO_CONNECTION"}, {-5, "STATUS_LOST_CONNECTION"},
        {-6, "STATUS_EXPIRED"},  {-7, ""},
        {5, ""},
    };
    for (const auto& [status, name] : names)
        EXPECT_EQ(ZyIOPipe::lookupStatusString(status), name) << status;

    const std::pair<std::int32_t, const char*> words[] = {
        {0x00, ""}, {0x05, "read,write"}, {0x21, "read,hangup"}, {0x7F, "read,priority,write,error,hangup,invalid"},
        {0x10, "error"},
    };
    for (const auto& [events, text] : words)
        EXPECT_EQ(events_2_string(events), text) << events;
}

TEST_F(ZyPumpIOTest, EmptyChainIsRefusedAndNewChainsStartNextPass)
{
    EXPECT_FALSE(mPump->addChain({}, 0.0f, false));
    EXPECT_TRUE(pass().empty());

    // A chain added by a pipe during a pass waits for the next pass.
    class Adder : public ZyIOPipe
    {
    public:
        Adder(ZyPumpIO::chain_t chain) : mChain(std::move(chain)) {}
        ZyPumpIO::chain_t mChain;

    protected:
        EStatus process_impl(const ZyChannelDescriptors&, buffer_ptr_t&, bool&, ZySD&, ZyPumpIO* pump) override
        {
            EXPECT_TRUE(pump->addChain(mChain, 0.0f, false));
            return STATUS_STOP;
        }
    };
    auto late = pipe("late");
    ZyPumpIO::chain_t adder{ZyIOPipe::ptr_t(new Adder({late}))};
    ASSERT_TRUE(mPump->addChain(adder, 0.0f, false));
    EXPECT_EQ(pass(), Names{});
    EXPECT_EQ(pass(), Names{"late"});
}

TEST_F(ZyPumpIOTest, StatusesMoveTheHead)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<EStatus>> scripts; // per pipe, one status per call
        std::vector<Names> passes;                 // which pipes run in each pass
        bool removedAfter;
    };
    const EStatus OK = ZyIOPipe::STATUS_OK, DONE = ZyIOPipe::STATUS_DONE, BRK = ZyIOPipe::STATUS_BREAK,
                  STOP = ZyIOPipe::STATUS_STOP, NEED = ZyIOPipe::STATUS_NEED_PROCESS;
    const Case cases[] = {
        {"all ok", {{OK, OK, OK}, {OK, OK, OK}}, {{"a", "b"}, {"a", "b"}, {"a", "b"}}, false},
        {"first done", {{DONE}, {OK, OK, OK}}, {{"a", "b"}, {"b"}, {"b"}}, false},
        {"break", {{BRK, OK}, {OK}}, {{"a"}, {"a", "b"}}, false},
        {"stop", {{STOP}, {OK}}, {{"a"}, {}}, true},
        {"last done", {{OK}, {DONE}}, {{"a", "b"}, {}}, true},
        {"need process", {{OK, OK}, {NEED, OK}, {NEED, OK}}, {{"a", "b", "c"}, {"b", "c"}}, false},
        {"unknown status", {{EStatus(9)}, {OK}}, {{"a", "b"}}, false},
    };
    for (const Case& c : cases)
    {
        mPump = std::make_unique<ZyPumpIO>(gAPRPoolp);
        std::vector<ZyPointer<ScriptPipe>> pipes;
        const char* names[] = {"a", "b", "c"};
        ZyPumpIO::chain_t chain;
        for (std::size_t i = 0; i < c.scripts.size(); ++i)
        {
            pipes.push_back(pipe(names[i]));
            pipes.back()->mScript.assign(c.scripts[i].begin(), c.scripts[i].end());
            chain.push_back(pipes.back());
        }
        ASSERT_TRUE(mPump->addChain(chain, 0.0f, false));
        chain.clear();
        for (std::size_t p = 0; p < c.passes.size(); ++p)
        {
            ZyFrameTimer::sFrameTime += 1000.0; // no expiry without a timeout
            EXPECT_EQ(pass(), c.passes[p]) << c.what << ", pass " << p;
        }
        // A removed chain has let go of its pipes.
        EXPECT_EQ(pipes[0]->getNumRefs() == 1, c.removedAfter) << c.what;
    }
}

TEST_F(ZyPumpIOTest, DoneSetsEndOfStreamForTheRest)
{
    auto a = pipe("a", ZyIOPipe::STATUS_DONE);
    auto b = pipe("b");
    add({a, b});
    pass();
    EXPECT_FALSE(a->mSawEOS);
    EXPECT_TRUE(b->mSawEOS);
}

TEST_F(ZyPumpIOTest, UnhandledStatusIsLogged)
{
    add({pipe("a", EStatus(9))});
    pass();
    EXPECT_TRUE(logged("Unhandled status code: 9:"));
}

TEST_F(ZyPumpIOTest, ChainExpiresAtItsTimeout)
{
    auto a = pipe("a");
    add({a}, 5.0f);
    ZyFrameTimer::sFrameTime += 4.9;
    EXPECT_EQ(pass(), Names{"a"});
    ZyFrameTimer::sFrameTime += 0.1;
    EXPECT_EQ(pass(), Names{});
    EXPECT_EQ(a->mOffered, std::vector<std::int32_t>{ZyIOPipe::STATUS_EXPIRED});
    EXPECT_EQ(a->getNumRefs(), 1);
}

TEST_F(ZyPumpIOTest, HandledExpiryWithoutResetGetsThirtyMoreSeconds)
{
    auto a = pipe("a");
    auto b = pipe("b");
    a->mHandles = {{ZyIOPipe::STATUS_EXPIRED, ZyIOPipe::STATUS_OK}};
    add({a, b}, 5.0f);
    EXPECT_EQ(pass(), (Names{"a", "b"}));
    ZyFrameTimer::sFrameTime += 5.0;
    // The handler's link is passed; the second pipe runs in the same pass.
    EXPECT_EQ(pass(), Names{"b"});
    EXPECT_TRUE(logged("Error handler forgot to reset timeout. Resetting to 30 seconds."));
    ZyFrameTimer::sFrameTime += 29.9;
    EXPECT_EQ(pass(), Names{"b"});
    EXPECT_EQ(a->mOffered.size(), 1u);
    ZyFrameTimer::sFrameTime += 0.1;
    // Offered to b first (the head); its answer, the expiry itself, ends the walk and the chain.
    EXPECT_EQ(pass(), Names{});
    EXPECT_EQ(b->mOffered, std::vector<std::int32_t>{ZyIOPipe::STATUS_EXPIRED});
    EXPECT_EQ(a->mOffered.size(), 1u);
    EXPECT_EQ(a->getNumRefs(), 1);
}

TEST_F(ZyPumpIOTest, ExpiryHandledByTheLastPipeEndsTheChain)
{
    auto a = pipe("a");
    auto b = pipe("b");
    b->mHandles = {{ZyIOPipe::STATUS_EXPIRED, ZyIOPipe::STATUS_OK}};
    add({a, b}, 5.0f);
    pass();
    ZyFrameTimer::sFrameTime += 6.0;
    EXPECT_EQ(pass(), Names{});
    EXPECT_EQ(a->getNumRefs(), 1);
}

TEST_F(ZyPumpIOTest, ErrorsAreOfferedBackwardsUntilHandled)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<EStatus, EStatus>> firstHandles;
        std::vector<std::pair<EStatus, EStatus>> secondHandles;
        Names nextPass;
        bool removed;
    };
    const EStatus ERR = ZyIOPipe::STATUS_ERROR, OK = ZyIOPipe::STATUS_OK, NOCONN = ZyIOPipe::STATUS_NO_CONNECTION;
    const Case cases[] = {
        {"nobody handles", {}, {}, {}, true},
        {"failing pipe handles", {}, {{ERR, OK}}, {"c"}, false},
        {"earlier pipe handles", {{ERR, OK}}, {}, {"b", "c"}, false},
        {"translated then handled", {{NOCONN, OK}}, {{ERR, NOCONN}}, {"b", "c"}, false},
        {"stop answer ends the walk", {{ERR, OK}}, {{ERR, ZyIOPipe::STATUS_BREAK}}, {}, true},
    };
    for (const Case& c : cases)
    {
        mPump = std::make_unique<ZyPumpIO>(gAPRPoolp);
        clearLog();
        auto a = pipe("a");
        auto b = pipe("b");
        auto cc = pipe("c");
        a->mHandles = c.firstHandles;
        b->mHandles = c.secondHandles;
        b->mScript = {ZyIOPipe::STATUS_ERROR};
        add({a, b, cc});
        EXPECT_EQ(pass(), (Names{"a", "b"})) << c.what;
        EXPECT_TRUE(logged("Pump generated pipe err: 'STATUS_ERROR'")) << c.what;
        EXPECT_EQ(pass(), c.nextPass) << c.what;
        EXPECT_EQ(a->getNumRefs() == 1, c.removed) << c.what;
    }
}

TEST_F(ZyPumpIOTest, ThreadedChainWithInvalidPipeIsRemoved)
{
    auto a = pipe("a");
    auto b = pipe("b");
    add({a, b}, 0.0f, true);
    EXPECT_EQ(pass(), (Names{"a", "b"}));
    b->mValid = false;
    EXPECT_EQ(pass(), Names{});
    EXPECT_EQ(a->getNumRefs(), 1);

    // An unthreaded chain never asks.
    auto c = pipe("c");
    c->mValid = false;
    add({c});
    EXPECT_EQ(pass(), Names{"c"});
}

TEST_F(ZyPumpIOTest, SetConditionalNeedsAPipe)
{
    class Probe : public ZyIOPipe
    {
    public:
        std::vector<bool> results;

    protected:
        EStatus process_impl(const ZyChannelDescriptors&, buffer_ptr_t&, bool&, ZySD&, ZyPumpIO* pump) override
        {
            apr_pollfd_t poll{};
            results.push_back(pump->setConditional(this, nullptr));
            results.push_back(pump->setConditional(nullptr, &poll));
            return STATUS_OK;
        }
    };
    ZyPointer<Probe> probe(new Probe);
    ASSERT_TRUE(mPump->addChain({probe}, 0.0f, false));
    mPump->pump();
    EXPECT_EQ(probe->results, (std::vector<bool>{true, false}));
}

namespace {

// Registers a poll on its socket in its first call, then counts the bytes it drains.
class PolledPipe : public ZyIOPipe
{
public:
    explicit PolledPipe(apr_socket_t* socket) : mSocket(socket) {}
    int mCalls = 0;
    std::string mRead;

protected:
    EStatus process_impl(const ZyChannelDescriptors&, buffer_ptr_t&, bool&, ZySD&, ZyPumpIO* pump) override
    {
        ++mCalls;
        if (mCalls == 1)
        {
            apr_pollfd_t poll{};
            poll.desc_type = APR_POLL_SOCKET;
            poll.reqevents = APR_POLLIN;
            poll.desc.s = mSocket;
            EXPECT_TRUE(pump->setConditional(this, &poll));
        }
        char buf[64];
        apr_size_t len = sizeof(buf);
        if (apr_socket_recv(mSocket, buf, &len) == APR_SUCCESS)
            mRead.append(buf, len);
        return STATUS_OK;
    }

private:
    apr_socket_t* mSocket;
};

} // namespace

TEST_F(ZyPumpIOTest, PolledChainRunsOnlyWhenItsSocketSpeaksAndEndsOnHangup)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    apr_pool_t* pool = nullptr;
    ASSERT_EQ(apr_pool_create(&pool, gAPRPoolp), APR_SUCCESS);
    apr_socket_t* socket = nullptr;
    apr_os_sock_t native = fds[0];
    ASSERT_EQ(apr_os_sock_put(&socket, &native, pool), APR_SUCCESS);
    apr_socket_opt_set(socket, APR_SO_NONBLOCK, 1);
    apr_socket_timeout_set(socket, 0);

    ZyPointer<PolledPipe> reader(new PolledPipe(socket));
    auto after = pipe("after");
    ASSERT_TRUE(mPump->addChain({reader, after}, 0.0f, false));
    mPump->pump(); // first pass registers the poll
    EXPECT_EQ(reader->mCalls, 1);
    for (int i = 0; i < 3; ++i)
        mPump->pump();
    EXPECT_EQ(reader->mCalls, 1) << "a quiet socket costs its chain nothing";

    ASSERT_EQ(::write(fds[1], "hi", 2), 2);
    mPump->pump(1000000);
    EXPECT_EQ(reader->mCalls, 2);
    EXPECT_EQ(reader->mRead, "hi");

    ::close(fds[1]);
    mPump->pump(1000000);
    EXPECT_EQ(reader->mCalls, 2);
    EXPECT_EQ(reader->getNumRefs(), 1) << "the chain is removed";
    bool found = false;
    for (const std::string& line : lines())
        if (line.find("Removing pipe ") != std::string::npos)
        {
            found = true;
            const std::string trimmed = line.substr(0, line.find_last_not_of(" \n") + 1);
            EXPECT_EQ(trimmed.substr(trimmed.size() - 6), "hangup") << line;
        }
    EXPECT_TRUE(found);
    mPump.reset(); // the pollset goes before the socket
    ::close(fds[0]);
    apr_pool_destroy(pool);
}

TEST_F(ZyPumpIOTest, ReceiveEntryPumpsOnlyWhenNoMessageWasHandled)
{
    std::int64_t packetsIn = 0;
    bool messageWaiting = true;
    auto check = [&]
    {
        if (!messageWaiting)
            return false;
        messageWaiting = false;
        ++packetsIn;
        return true;
    };
    // A pipe that, like a handler run from the pump, counts a received packet.
    class Counting : public ZyIOPipe
    {
    public:
        explicit Counting(std::int64_t& counter) : mCounter(counter) {}
        bool mCount = false;
        int mCalls = 0;

    protected:
        EStatus process_impl(const ZyChannelDescriptors&, buffer_ptr_t&, bool&, ZySD&, ZyPumpIO*) override
        {
            ++mCalls;
            mCounter += mCount;
            return STATUS_OK;
        }

    private:
        std::int64_t& mCounter;
    };
    ZyPointer<Counting> counting(new Counting(packetsIn));
    ASSERT_TRUE(mPump->addChain({counting}, 0.0f, false));
    auto packets = [&] { return packetsIn; };

    EXPECT_TRUE(zy_check_all_messages(check, packets, mPump.get()));
    EXPECT_EQ(counting->mCalls, 0);
    EXPECT_FALSE(zy_check_all_messages(check, packets, mPump.get()));
    EXPECT_EQ(counting->mCalls, 1);
    counting->mCount = true;
    EXPECT_TRUE(zy_check_all_messages(check, packets, mPump.get()));
    EXPECT_EQ(counting->mCalls, 2);
}
