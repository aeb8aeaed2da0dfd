// Worker thread wrapper: the thread holds its own reference while it runs and marks its end, so
// a time-limited join needs no cancellation.
#include "_thread.h"

#include <chrono>

namespace ZyCoreInt
{
HttpThread::HttpThread(thread_func function) : mThreadFunc(std::move(function))
{
    // The thread's own reference, taken before it can run so that the wrapper outlives it.
    addRef();
    mThread = std::thread([this] { run(); });
}

HttpThread::~HttpThread()
{
    if (mThread.joinable())
    {
        if (mThread.get_id() == std::this_thread::get_id())
            mThread.detach();
        else
            mThread.join();
    }
    mThreadFunc = nullptr;
}

void HttpThread::run()
{
    struct ReleaseAtExit
    {
        HttpThread* mSelf;
        ~ReleaseAtExit()
        {
            {
                std::lock_guard<std::mutex> lock(mSelf->mMutex);
                mSelf->mEnded = true;
            }
            mSelf->mEndedCV.notify_all();
            mSelf->release();
        }
    } releaseAtExit{this};
    mThreadFunc(this);
}

bool HttpThread::timedJoin(unsigned int milliseconds)
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mEndedCV.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mEnded; }))
            return false;
    }
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
    return true;
}

bool HttpThread::hasEnded() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEnded;
}
} // namespace ZyCoreInt
