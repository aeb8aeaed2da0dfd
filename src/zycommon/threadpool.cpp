// Thread pools: configured width, start, the quit listener and close.
#include "threadpool.h"

#include "commoncontrol.h"
#include "zyevents.h"
#include "zysd.h"
#include "zysdserialize.h"

#include <sstream>

namespace Zy
{
namespace
{
const char* const kAppPump = "ZyApp";
}

ThreadPoolBase::ThreadPoolBase(const std::string& name, std::size_t threads, WorkQueueBase* queue,
                               bool auto_shutdown)
    : ZyInstanceTracker(name), mQueue(queue), mAutomaticShutdown(auto_shutdown), mName("ThreadPool:" + name),
      mThreadCount(getConfiguredWidth(name, threads))
{
}

ThreadPoolBase::~ThreadPoolBase()
{
    close();
    if (mListening && !ZyEventPumps::wasDeleted() && ZyEventPumps::instanceExists())
        ZyEventPumps::instance().obtain(kAppPump).stopListening(mName);
}

std::size_t ThreadPoolBase::getConfiguredWidth(const std::string& name, std::size_t dft)
{
    ZySD sizes;
    try
    {
        sizes = CommonControl::get("Global", "ThreadPoolSizes");
        if (sizes.isUndefined())
        {
            ZY_WARNS("ThreadPool") << "No 'ThreadPoolSizes' setting for ThreadPool '" << name << "'" << ZY_ENDL;
        }
    }
    catch (const std::exception& error)
    {
        // Any failure of the settings service (also a second request in flight on another
        // thread, which meets the temporary reply pump's name) leaves the built-in width.
        ZY_WARNS("ThreadPool") << "Can't check 'ThreadPoolSizes': " << error.what() << ZY_ENDL;
    }
    return widthFromSizes(sizes, name, dft);
}

std::size_t ThreadPoolBase::widthFromSizes(const ZySD& sizes, const std::string& name, std::size_t dft)
{
    ZY_DEBUGS("ThreadPool") << "ThreadPoolSizes = " << sizes << ZY_ENDL;
    const ZySD entry = sizes[name];
    if (entry.type() != ZySD::TypeInteger)
        return dft;
    const auto width = entry.asInteger();
    if (width < 0)
    {
        // Converted as it stands it would ask for billions of threads.
        ZY_WARNS("ThreadPool") << "ThreadPoolSizes entry " << width << " for ThreadPool '" << name
                               << "' is negative: no threads" << ZY_ENDL;
        return 0;
    }
    return std::size_t(width);
}

std::vector<std::string> ThreadPoolBase::getThreadNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, thread] : mThreads)
        names.push_back(name);
    return names;
}

void ThreadPoolBase::start()
{
    for (std::size_t i = 1; i <= mThreadCount; ++i)
    {
        std::ostringstream threadName;
        threadName << mName << ":" << i << "/" << mThreadCount;
        const std::string name = threadName.str();
        mThreads.emplace_back(name, std::thread(
                                        [this, name]
                                        {
                                            ZY_DEBUGS("ThreadPool") << name << " starting" << ZY_ENDL;
                                            run();
                                            ZY_DEBUGS("ThreadPool") << name << " stopping" << ZY_ENDL;
                                        }));
    }
    if (mAutomaticShutdown && !mListening)
    {
        ZyEventPumps::instance().obtain(kAppPump).listen(mName, [this](const ZySD& event) { return onAppStatus(event); });
        mListening = true;
    }
}

bool ThreadPoolBase::onAppStatus(const ZySD& event)
{
    const std::string status = event["status"].asString();
    if (status != "running")
    {
        ZY_DEBUGS("ThreadPool") << mName << " saw " << status << ZY_ENDL;
        close();
    }
    return false;
}

void ThreadPoolBase::close()
{
    if (mQueue->isClosed())
        return;
    ZY_DEBUGS("ThreadPool") << mName << " closing queue and joining threads" << ZY_ENDL;
    mQueue->close();
    for (auto& [name, thread] : mThreads)
    {
        if (thread.joinable())
        {
            ZY_DEBUGS("ThreadPool") << mName << " waiting on thread " << name << ZY_ENDL;
            thread.join();
        }
    }
    ZY_DEBUGS("ThreadPool") << mName << " shutdown complete" << ZY_ENDL;
}

void ThreadPoolBase::run()
{
    mQueue->runUntilClose();
}
} // namespace Zy
