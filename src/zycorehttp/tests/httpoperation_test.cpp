// HTTP operations and queues: the handle registry, delivery through reply queues, the request
// queue's hand-over and stop, the worker thread wrapper's time-limited join, option ranges.
#include "_httpoperation.h"
#include "_httppolicyclass.h"
#include "_httppolicyglobal.h"
#include "_httpreplyqueue.h"
#include "_httprequestqueue.h"
#include "_thread.h"
#include "httpresponse.h"
#include "zyerror.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ZyCore;

struct RecordingHandler : HttpHandler
{
    void onCompleted(HttpOpHandle handle, HttpResponse* response) override
    {
        mHandles.push_back(handle);
        mStatuses.push_back(response->getStatus());
    }
    std::vector<HttpOpHandle> mHandles;
    std::vector<HttpStatus> mStatuses;
};

// The base operation made concrete, as the stop operation is, for delivery tests.
struct PlainOp : HttpOperation
{
};

TEST(HttpOperation, HandlesAreRegisteredOnceAndForgottenOnRelease)
{
    ZyLogCapture log;
    const std::size_t before = HttpOperation::handleCount();
    auto op = std::make_shared<PlainOp>();
    const HttpOpHandle handle = op->getHandle();
    EXPECT_EQ(handle, static_cast<HttpOpHandle>(op.get()));
    EXPECT_EQ(op->getHandle(), handle);
    EXPECT_EQ(HttpOperation::handleCount(), before + 1);
    EXPECT_EQ(HttpOperation::findByHandle(handle), op);
    EXPECT_EQ(HttpOperation::fromHandle<PlainOp>(handle), op);

    op.reset();
    EXPECT_EQ(HttpOperation::handleCount(), before);
    EXPECT_EQ(HttpOperation::findByHandle(handle), nullptr);
    EXPECT_EQ(log.count("Could not find operation for handle "), 1);

    EXPECT_EQ(HttpOperation::findByHandle(nullptr), nullptr);
    EXPECT_EQ(log.count("Could not find operation for handle "), 1);
}

TEST(HttpOperation, AnOperationNotSharedHasNoHandle)
{
    PlainOp op;
    EXPECT_THROW(op.getHandle(), std::bad_weak_ptr);
}

TEST(HttpOperation, DeliversThroughTheReplyQueue)
{
    auto queue = std::make_shared<HttpReplyQueue>();
    auto handler = std::make_shared<RecordingHandler>();
    auto op = std::make_shared<PlainOp>();
    op->setReplyPath(queue, handler);
    const HttpOpHandle handle = op->getHandle();

    struct Filing : HttpOperation
    {
        void file() { addAsReply(); }
    };
    auto filed = std::make_shared<Filing>();
    filed->setReplyPath(queue, handler);
    filed->mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_HANDLE_NOT_FOUND);
    filed->file();
    ASSERT_EQ(queue->size(), 1u);

    HttpOperation::ptr_t taken = queue->fetchOp();
    ASSERT_EQ(taken, filed);
    taken->visitNotifier(nullptr);
    ASSERT_EQ(handler->mStatuses.size(), 1u);
    EXPECT_EQ(handler->mStatuses[0].toString(), "Request handle not found");
    EXPECT_EQ(handler->mHandles[0], filed->getHandle());
    EXPECT_NE(handler->mHandles[0], handle);
    EXPECT_EQ(queue->fetchOp(), nullptr);
}

TEST(HttpOperation, WithoutAReplyQueueNothingIsDelivered)
{
    struct Filing : HttpOperation
    {
        void file() { addAsReply(); }
    };
    auto handler = std::make_shared<RecordingHandler>();
    std::weak_ptr<Filing> watch;
    {
        auto op = std::make_shared<Filing>();
        op->setReplyPath(nullptr, handler);
        op->file();
        watch = op;
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(handler->mStatuses.empty());

    // Without a handler, delivery does nothing either.
    auto silent = std::make_shared<PlainOp>();
    silent->visitNotifier(nullptr);
}

TEST(HttpOperationDeathTest, DefaultStagesAreFatal)
{
    struct Case
    {
        void (HttpOperation::*mStage)(HttpService*);
        const char* mText;
    };
    const Case cases[] = {
        {&HttpOperation::stageFromRequest, "Default stageFromRequest method may not be called."},
        {&HttpOperation::stageFromReady, "Default stageFromReady method may not be called."},
        {&HttpOperation::stageFromActive, "Default stageFromActive method may not be called."},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(
            {
                ZyError::logToStderr();
                auto op = std::make_shared<PlainOp>();
                ((*op).*c.mStage)(nullptr);
            },
            c.mText);
}

TEST(HttpReplyQueue, KeepsArrivalOrder)
{
    HttpReplyQueue queue;
    std::vector<HttpOperation::ptr_t> ops;
    for (int i = 0; i < 4; ++i)
    {
        ops.push_back(std::make_shared<PlainOp>());
        queue.addOp(ops.back());
    }
    EXPECT_EQ(queue.fetchOp(), ops[0]);
    HttpReplyQueue::OpContainer rest;
    queue.fetchAll(rest);
    EXPECT_EQ(rest, (HttpReplyQueue::OpContainer{ops[1], ops[2], ops[3]}));
    EXPECT_EQ(queue.size(), 0u);
}

// The request queue's instance is process-wide; each test makes and ends its own.
struct RequestQueueTest : ::testing::Test
{
    RequestQueueTest() { HttpRequestQueue::init(); }
    ~RequestQueueTest() override { HttpRequestQueue::term(); }
    HttpRequestQueue& queue() { return *HttpRequestQueue::sInstance; }
};

TEST_F(RequestQueueTest, StopRefusesLaterOperations)
{
    auto first = std::make_shared<PlainOp>();
    EXPECT_TRUE(queue().addOp(first).isSuccess());
    EXPECT_TRUE(queue().stopQueue());
    EXPECT_FALSE(queue().stopQueue());

    auto late = std::make_shared<PlainOp>();
    const HttpStatus refused = queue().addOp(late);
    EXPECT_EQ(refused, HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_SHUTTING_DOWN));
    EXPECT_EQ(refused.toString(), "Services shutting down");
    EXPECT_EQ(late.use_count(), 1);

    // What was queued before the stop can still be taken, without waiting.
    HttpRequestQueue::OpContainer ops;
    queue().fetchAll(true, ops);
    EXPECT_EQ(ops, (HttpRequestQueue::OpContainer{first}));
}

TEST_F(RequestQueueTest, AddWakesABlockedWorkerAndBatchesArrivals)
{
    std::atomic<bool> waiting{false};
    HttpRequestQueue::OpContainer taken;
    std::thread worker(
        [&]
        {
            waiting = true;
            queue().fetchAll(true, taken);
        });
    while (!waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto op = std::make_shared<PlainOp>();
    ASSERT_TRUE(queue().addOp(op).isSuccess());
    worker.join();
    EXPECT_EQ(taken, (HttpRequestQueue::OpContainer{op}));

    // Two arrivals before the next fetch come out in one batch, in order.
    auto a = std::make_shared<PlainOp>();
    auto b = std::make_shared<PlainOp>();
    ASSERT_TRUE(queue().addOp(a).isSuccess());
    ASSERT_TRUE(queue().addOp(b).isSuccess());
    HttpRequestQueue::OpContainer batch;
    queue().fetchAll(false, batch);
    EXPECT_EQ(batch, (HttpRequestQueue::OpContainer{a, b}));
}

TEST_F(RequestQueueTest, StopWakesABlockedWorkerWithNothing)
{
    HttpRequestQueue::OpContainer taken;
    std::thread worker([&] { queue().fetchAll(true, taken); });
    EXPECT_TRUE(queue().stopQueue());
    worker.join();
    EXPECT_TRUE(taken.empty());
}

// The wake descriptor lets the worker sleep on sockets and requests at once: it must turn
// readable for every event that would wake a worker blocked on the condition, and stay so
// until cleared, whichever comes first, the event or the wait.
TEST_F(RequestQueueTest, WakeDescriptorSignalsArrivalsAndStop)
{
    const auto readable = [this]
    {
        pollfd fd{queue().wakeFd(), POLLIN, 0};
        return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
    };
    ASSERT_GE(queue().wakeFd(), 0);
    EXPECT_FALSE(readable());

    auto a = std::make_shared<PlainOp>();
    ASSERT_TRUE(queue().addOp(a).isSuccess());
    EXPECT_TRUE(readable());
    EXPECT_TRUE(readable()); // level, not edge: a late waiter still sees it
    queue().clearWake();
    EXPECT_FALSE(readable());

    // Taken and cleared: the next arrival on the empty queue signals again.
    HttpRequestQueue::OpContainer ops;
    queue().fetchAll(false, ops);
    auto b = std::make_shared<PlainOp>();
    ASSERT_TRUE(queue().addOp(b).isSuccess());
    EXPECT_TRUE(readable());
    queue().clearWake();

    EXPECT_TRUE(queue().stopQueue());
    EXPECT_TRUE(readable());
    queue().clearWake();
    EXPECT_FALSE(queue().stopQueue()); // a repeated stop wakes as well
    EXPECT_TRUE(readable());
}

TEST(HttpThread, RunsAndJoinsWithinItsLimit)
{
    std::atomic<bool> release{false};
    std::atomic<ZyCoreInt::HttpThread*> seen{nullptr};
    auto* thread = new ZyCoreInt::HttpThread(
        [&](ZyCoreInt::HttpThread* self)
        {
            seen = self;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    // Still running: the limited join gives up instead of cancelling it.
    EXPECT_FALSE(thread->timedJoin(5));
    EXPECT_FALSE(thread->hasEnded());
    release = true;
    EXPECT_TRUE(thread->timedJoin(60000));
    EXPECT_TRUE(thread->hasEnded());
    EXPECT_EQ(seen.load(), thread);
    EXPECT_EQ(thread->getRefCount(), 1);
    thread->release();
}

TEST(HttpThread, OutlivesItsCreatorsReference)
{
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    auto* thread = new ZyCoreInt::HttpThread(
        [&](ZyCoreInt::HttpThread* self)
        {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(self->getRefCount(), 1);
            done = true;
        });
    thread->release();
    release = true;
    while (!done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(HttpPolicyOptions, ClassValuesAreForcedIntoRange)
{
    struct Case
    {
        EPolicyOption mOption;
        long mValue;
        long mStored;
    };
    const Case cases[] = {
        {OPT_CONNECTIONS, 1000, 256}, {OPT_CONNECTIONS, 0, 1},      {OPT_CONNECTIONS, 1, 1},
        {OPT_CONNECTIONS, 2, 2},      {OPT_CONNECTIONS, -5, 1},     {OPT_CONNECTIONS_PER_HOST, 20, 8},
        {OPT_CONNECTIONS_PER_HOST, 0, 1}, {OPT_CONNECTIONS_PER_HOST, -3, 1}, {OPT_CONNECTIONS_PER_HOST, 5, 5},
        {OPT_PIPELINE_DEPTH, 25, 20}, {OPT_PIPELINE_DEPTH, -1, 0},  {OPT_REQUESTS_PER_SECOND, 2000000, 1000000},
        {OPT_REQUESTS_PER_SECOND, -1, 0},
    };
    for (const Case& c : cases)
    {
        HttpPolicyClass options;
        ASSERT_TRUE(options.set(c.mOption, c.mValue).isSuccess());
        long value = -99;
        ASSERT_TRUE(options.get(c.mOption, &value).isSuccess());
        EXPECT_EQ(value, c.mStored) << c.mOption << " " << c.mValue;
    }
    HttpPolicyClass options;
    long untouched = -99;
    for (EPolicyOption opt : {OPT_CA_DIRECTORY, OPT_APP_PROXY, OPT_TRACE_LEVEL, OPT_CERT_VERIFY_CALLBACK})
    {
        EXPECT_EQ(options.set(opt, 1), HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_OPTION_TYPE));
        EXPECT_FALSE(options.get(opt, &untouched).isSuccess());
    }
    EXPECT_EQ(untouched, -99);
}

TEST(HttpPolicyOptions, GlobalValuesByKind)
{
    HttpPolicyGlobal global;
    struct Case
    {
        EPolicyOption mOption;
        long mValue;
        long mStored;
    };
    const Case cases[] = {{OPT_CONNECTIONS, 300, 256}, {OPT_APP_PROXY, 7, 1},   {OPT_APP_PROXY, 0, 0},
                          {OPT_APP_PROXY, -2, 0},      {OPT_TRACE_LEVEL, 9, 3}, {OPT_TRACE_LEVEL, -1, 0}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(global.set(c.mOption, c.mValue).isSuccess());
        long value = -99;
        ASSERT_TRUE(global.get(c.mOption, &value).isSuccess());
        EXPECT_EQ(value, c.mStored) << c.mOption;
    }
    EXPECT_FALSE(global.set(OPT_PIPELINE_DEPTH, 2L).isSuccess());
    EXPECT_FALSE(global.set(OPT_CA_BUNDLE_FILE, 2L).isSuccess());

    for (EPolicyOption opt : {OPT_CA_DIRECTORY, OPT_CA_BUNDLE_FILE, OPT_PROXY_URL})
    {
        const std::string text = "value-" + std::to_string(opt);
        ASSERT_TRUE(global.set(opt, text).isSuccess());
        std::string value;
        ASSERT_TRUE(global.get(opt, &value).isSuccess());
        EXPECT_EQ(value, text);
    }
    EXPECT_FALSE(global.set(OPT_TRACE_LEVEL, std::string("x")).isSuccess());

    int calls = 0;
    ASSERT_TRUE(global
                    .set(OPT_CERT_VERIFY_CALLBACK,
                         policyCallback_t([&calls](const std::string&, const HttpHandler::ptr_t&, void*)
                                          {
                                              ++calls;
                                              return HttpStatus(403);
                                          }))
                    .isSuccess());
    policyCallback_t callback;
    ASSERT_TRUE(global.get(OPT_CERT_VERIFY_CALLBACK, &callback).isSuccess());
    EXPECT_EQ(callback("https://x", nullptr, nullptr), HttpStatus(403));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(global.set(OPT_PROXY_URL, policyCallback_t()).isSuccess());
}
} // namespace
