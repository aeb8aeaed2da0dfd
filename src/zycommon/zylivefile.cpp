// The modification-time check of live files and the event timer that runs it every period.
#include "zylivefile.h"

#include "zyerror.h"
#include "zyeventtimer.h"
#include "zyfile.h"
#include "zyframetimer.h"

#include <cstdint>
#include <memory>

#include <sys/stat.h>

class ZyLiveFile::LiveFileEventTimer : public ZyEventTimer
{
public:
    LiveFileEventTimer(ZyLiveFile& liveFile, float period) : ZyEventTimer(period), mLiveFile(liveFile)
    {
    }
    bool tick() override
    {
        (void)mLiveFile.checkAndReload();
        return false; // keeps running for as long as the live file lives
    }

private:
    ZyLiveFile& mLiveFile;
};

struct ZyLiveFile::Impl
{
    // The check's lines read as the live file's own ("ZyLiveFile::check"), while classes
    // derived from ZyLiveFile keep their own logging class.
    ZY_LOG_CLASS(ZyLiveFile);

    Impl(const std::string& filename, float refreshPeriod)
        : mRefreshPeriod(refreshPeriod), mFilename(filename)
    {
    }

    /// True when the file appeared, changed or disappeared since the last look.
    bool check();

    bool mForceCheck = true;
    float mRefreshPeriod;
    ZyFrameTimer mRefreshTimer;
    std::string mFilename;
    std::int64_t mLoadedModTime = 0;
    std::int64_t mSeenModTime = 0;
    bool mFileExisted = false;
    std::unique_ptr<LiveFileEventTimer> mEventTimer;
};

bool ZyLiveFile::Impl::check()
{
    if (!mForceCheck && mRefreshTimer.getElapsedTimeF32() < mRefreshPeriod)
        return false;
    mForceCheck = false;
    mRefreshTimer.reset();

    struct stat status;
    if (ZyFile::stat(mFilename, &status) != 0)
    {
        if (!mFileExisted)
            return false;
        mFileExisted = false;
        ZY_DEBUGS() << "detected deleted file '" << mFilename << "'" << ZY_ENDL;
    }
    else
    {
        const std::int64_t modTime = status.st_mtime;
        if (mFileExisted)
        {
            if (modTime <= mLoadedModTime)
            {
                mSeenModTime = modTime;
                return false;
            }
            ZY_DEBUGS() << "detected updated file '" << mFilename << "'" << ZY_ENDL;
        }
        else
        {
            ZY_DEBUGS() << "detected created file '" << mFilename << "'" << ZY_ENDL;
        }
        mFileExisted = true;
        mSeenModTime = modTime;
    }
    ZY_INFOS() << "detected file change '" << mFilename << "'" << ZY_ENDL;
    return true;
}

ZyLiveFile::ZyLiveFile(const std::string& filename, float refreshPeriod)
    : mImpl(new Impl(filename, refreshPeriod))
{
}

ZyLiveFile::~ZyLiveFile()
{
    mImpl->mEventTimer.reset(); // no tick can reach this object any more
    delete mImpl;
}

bool ZyLiveFile::checkAndReload()
{
    if (!mImpl->check() || !loadFile())
        return false;
    mImpl->mLoadedModTime = mImpl->mSeenModTime;
    changed();
    return true;
}

std::string ZyLiveFile::filename() const
{
    return mImpl->mFilename;
}

void ZyLiveFile::addToEventTimer()
{
    // A second call replaces the first timer; the replaced one is deleted, never left ticking.
    mImpl->mEventTimer = std::make_unique<LiveFileEventTimer>(*this, mImpl->mRefreshPeriod);
}

void ZyLiveFile::changed()
{
}
