// The socket reader: drains a socket in 1024-byte reads into its output channel, ends its part
// of the chain at end of file, and drives a chain through the pump's poll.
#include "zyiosocketreader.h"

#include "zyapr.h"
#include "zybufferstream.h"
#include "zyfreeport.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <apr_network_io.h>
#include <apr_portable.h>
#include <apr_pools.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A connected pair on loopback: `reading` is the reader's end, `sending` the peer.
class ZyIOSocketReaderTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        zy_init_apr();
        const std::uint16_t port = zyFreePort();
        ZySocket::ptr_t server = ZySocket::create(nullptr, ZySocket::SOCKET_TCP, port, "127.0.0.1");
        ASSERT_TRUE(server);
        mReading = ZySocket::create(nullptr, ZySocket::SOCKET_TCP);
        ASSERT_TRUE(mReading);
        ASSERT_TRUE(mReading->blockingConnect(ZyHost("127.0.0.1", port)));
        apr_pool_t* pool = nullptr;
        ASSERT_EQ(apr_pool_create(&pool, nullptr), APR_SUCCESS);
        apr_socket_t* accepted = nullptr;
        server->setBlocking(1000000);
        ASSERT_EQ(apr_socket_accept(&accepted, server->getSocket(), pool), APR_SUCCESS);
        mSending = ZySocket::create(accepted, pool);
        mSending->setBlocking(1000000);
    }

    void send(const std::string& data)
    {
        apr_size_t len = data.size();
        ASSERT_EQ(apr_socket_send(mSending->getSocket(), data.data(), &len), APR_SUCCESS);
        ASSERT_EQ(len, data.size());
    }
    // Waits (at most a second) until the reader's end has something to read or has been closed.
    void waitReadable()
    {
        apr_os_sock_t fd = -1;
        ASSERT_EQ(apr_os_sock_get(&fd, mReading->getSocket()), APR_SUCCESS);
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 1000), 1);
    }
    // Waits until `n` bytes are queued on the reader's end.
    void waitQueued(int n)
    {
        apr_os_sock_t fd = -1;
        ASSERT_EQ(apr_os_sock_get(&fd, mReading->getSocket()), APR_SUCCESS);
        for (int i = 0; i < 1000; ++i)
        {
            char buf[4096];
            const ssize_t queued = ::recv(fd, buf, sizeof(buf), MSG_PEEK | MSG_DONTWAIT);
            if (queued >= n)
                return;
            waitReadable();
        }
        FAIL() << "bytes did not arrive";
    }

    ZySocket::ptr_t mReading;
    ZySocket::ptr_t mSending;
};

std::vector<std::int32_t> sizesOn(ZyBufferArray& array, std::int32_t channel)
{
    std::vector<std::int32_t> sizes;
    for (auto it = array.beginSegment(); it != array.endSegment(); ++it)
        if (it->isOnChannel(channel))
            sizes.push_back(it->size());
    return sizes;
}

} // namespace

TEST_F(ZyIOSocketReaderTest, WithoutASocketThePreconditionFails)
{
    ZyPointer<ZyIOSocketReader> reader(new ZyIOSocketReader(nullptr));
    ZyIOPipe::buffer_ptr_t buffer = std::make_shared<ZyBufferArray>();
    bool eos = false;
    ZySD context;
    ZyPumpIO pump(gAPRPoolp);
    EXPECT_EQ(reader->process(ZyChannelDescriptors(0), buffer, eos, context, &pump),
              ZyIOPipe::STATUS_PRECONDITION_NOT_MET);
    EXPECT_FALSE(logged("setConditional"));
    EXPECT_FALSE(eos);
}

TEST_F(ZyIOSocketReaderTest, DrainsEverythingWaitingInOneCall)
{
    struct Case
    {
        int waiting;
        std::vector<std::int32_t> appended;
    };
    const Case cases[] = {
        {2500, {1024, 1024, 452}},
        {1024, {1024}},
        {10, {10}},
        {0, {}},
    };
    ZyPointer<ZyIOSocketReader> reader(new ZyIOSocketReader(mReading));
    for (const Case& c : cases)
    {
        if (c.waiting)
        {
            send(std::string(std::size_t(c.waiting), 'x'));
            waitQueued(c.waiting);
        }
        ZyIOPipe::buffer_ptr_t buffer = std::make_shared<ZyBufferArray>();
        bool eos = false;
        ZySD context;
        EXPECT_EQ(reader->process(ZyChannelDescriptors(3), buffer, eos, context, nullptr), ZyIOPipe::STATUS_OK)
            << c.waiting;
        EXPECT_EQ(sizesOn(*buffer, 4), c.appended) << c.waiting;
        EXPECT_FALSE(eos);
    }
}

TEST_F(ZyIOSocketReaderTest, PeerCloseEndsTheReaderAfterItsLastBytes)
{
    ZyPointer<ZyIOSocketReader> reader(new ZyIOSocketReader(mReading));
    send("0123456789");
    mSending.reset();
    waitQueued(10);
    ZyIOPipe::buffer_ptr_t buffer = std::make_shared<ZyBufferArray>();
    bool eos = false;
    ZySD context;
    EXPECT_EQ(reader->process(ZyChannelDescriptors(0), buffer, eos, context, nullptr), ZyIOPipe::STATUS_OK);
    EXPECT_EQ(sizesOn(*buffer, 1), std::vector<std::int32_t>{10});
    EXPECT_FALSE(eos);
    EXPECT_EQ(reader->process(ZyChannelDescriptors(0), buffer, eos, context, nullptr), ZyIOPipe::STATUS_DONE);
    EXPECT_EQ(sizesOn(*buffer, 1), std::vector<std::int32_t>{10});
    EXPECT_TRUE(eos);
}

namespace {

// Reads its input channel through a buffer stream, as a protocol parser would.
class Collector : public ZyIOPipe
{
public:
    std::string mText;
    bool mSawEOS = false;
    int mCalls = 0;

protected:
    EStatus process_impl(const ZyChannelDescriptors& channels, buffer_ptr_t& buffer, bool& eos, ZySD&,
                         ZyPumpIO*) override
    {
        ++mCalls;
        ZyBufferStream in(channels, buffer.get());
        char chunk[1024];
        while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0)
            mText.append(chunk, std::size_t(in.gcount()));
        mSawEOS = eos;
        return eos ? STATUS_STOP : STATUS_OK;
    }
};

} // namespace

TEST_F(ZyIOSocketReaderTest, ChainRunsWhenTheSocketSpeaksUntilThePeerLeaves)
{
    ZyPumpIO pump(gAPRPoolp);
    ZyPointer<ZyIOSocketReader> reader(new ZyIOSocketReader(mReading));
    ZyPointer<Collector> collector(new Collector);
    ASSERT_TRUE(pump.addChain({reader, collector}, ZyPumpIO::NEVER_CHAIN_EXPIRY_SECS, false));
    pump.pump(); // registers the reader's poll descriptor
    EXPECT_EQ(collector->mCalls, 1);
    pump.pump();
    pump.pump();
    EXPECT_EQ(collector->mCalls, 1) << "a quiet socket does not run the chain";

    send("hello, ");
    pump.pump(1000000);
    send("daemon");
    waitQueued(6);
    pump.pump(1000000);
    EXPECT_EQ(collector->mText, "hello, daemon");

    mSending.reset();
    waitReadable();
    pump.pump(1000000);
    EXPECT_TRUE(collector->mSawEOS);
    EXPECT_EQ(reader->getNumRefs(), 1) << "the finished chain is gone";
}
