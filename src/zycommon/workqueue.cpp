// Work queues: names, running items with their error handling, and the main thread's queue.
#include "workqueue.h"

#include "zyexception.h"
#include "zythreadsafequeue.h"

#include <boost/fiber/mutex.hpp>

namespace Zy
{
namespace
{
const std::size_t kMainQueueCapacity = 1024 * 1024;
const char* const kMainQueueName = "mainloop";

boost::fibers::mutex& nameMutex()
{
    static boost::fibers::mutex sMutex;
    return sMutex;
}
unsigned sNameCounter = 0;
} // namespace

WorkQueue& main_queue()
{
    static WorkQueue sMainQueue(kMainQueueName, kMainQueueCapacity);
    return sMainQueue;
}

namespace
{
// The main queue exists from static initialisation on, whoever asks for it first.
[[maybe_unused]] WorkQueue& sMainQueueAtStart = main_queue();
} // namespace

WorkQueueBase::WorkQueueBase(const std::string& name) : ZyInstanceTracker(makeName(name)) {}

std::string WorkQueueBase::makeName(const std::string& name)
{
    if (!name.empty())
        return name;
    unsigned number;
    {
        std::lock_guard<boost::fibers::mutex> lock(nameMutex());
        number = sNameCounter++;
    }
    return "WorkQueue" + std::to_string(number);
}

WorkQueueBase::weak_t WorkQueueBase::getWeak()
{
    return getInstance(getKey());
}

void WorkQueueBase::callWork(const Work& work)
{
    try
    {
        work();
    }
    catch (const ZyContinueError&)
    {
        ZY_LOG_UNHANDLED_EXCEPTION(getKey());
    }
    catch (...)
    {
        WorkQueueBase& mainQueue = main_queue();
        if (this == &mainQueue)
        {
            // Handing it to "mainloop" would put it back on this very queue, to be thrown and
            // handed over again for ever: report it here and drop the item.
            ZY_LOG_UNHANDLED_EXCEPTION(getKey());
            return;
        }
        ZY_WARNS("ZyCoros") << "Capturing and rethrowing uncaught exception in WorkQueueBase " << getKey()
                            << ZY_ENDL;
        std::exception_ptr error = std::current_exception();
        if (!mainQueue.post([error] { std::rethrow_exception(error); }))
        {
            ZY_LOG_UNHANDLED_EXCEPTION(getKey() + " (the main queue is closed)");
        }
    }
}

void WorkQueueBase::runUntilClose()
{
    try
    {
        for (;;)
            callWork(pop_());
    }
    catch (const ZyThreadSafeQueueInterrupt&)
    {
        // closed and drained
    }
}

bool WorkQueueBase::runUntil(const TimePoint& until)
{
    while (std::chrono::steady_clock::now() < until)
    {
        Work work;
        if (!tryPop_(work))
            break;
        callWork(work);
    }
    return !done();
}

WorkQueue::WorkQueue(const std::string& name, std::size_t capacity)
    : ZyInstanceTrackerSubclass(name), mQueue(std::make_unique<ZyThreadSafeQueue<Work, std::deque<Work>>>(capacity))
{
}

WorkQueue::~WorkQueue() = default;

void WorkQueue::close()
{
    mQueue->close();
}

std::size_t WorkQueue::size()
{
    return mQueue->size();
}

bool WorkQueue::isClosed()
{
    return mQueue->isClosed();
}

bool WorkQueue::done()
{
    return mQueue->done();
}

bool WorkQueue::post(const Work& work)
{
    return mQueue->pushIfOpen(work);
}

bool WorkQueue::tryPost(const Work& work)
{
    return mQueue->tryPush(work);
}

WorkQueueBase::Work WorkQueue::pop_()
{
    return mQueue->pop();
}

bool WorkQueue::tryPop_(Work& work)
{
    return mQueue->tryPop(work);
}
} // namespace Zy
