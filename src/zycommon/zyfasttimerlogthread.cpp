// The performance log's writer thread.
#include "zyfasttimerlogthread.h"

#include "zyfasttimer.h"
#include "zytimer.h"

#include <fstream>

ZyFastTimerLogThread::ZyFastTimerLogThread(const std::string& logName, const std::string& logsDir)
    : ZyThread("fast timer log"), mFile(logsDir + "/" + logName + ".vuv")
{
}

ZyFastTimerLogThread::~ZyFastTimerLogThread()
{
    // run() uses this object's members: stop it before they go.
    shutdown();
}

void ZyFastTimerLogThread::run()
{
    // An unopenable file leaves a failed stream: the records are still taken off the queue, so
    // it cannot grow without bound.
    std::ofstream os(mFile, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!os)
    {
        ZY_WARNS("FastTimers") << "Cannot open the performance log " << mFile << ZY_ENDL;
    }
    while (!isQuitting())
    {
        ZyTrace::BlockTimer::writeLog(os);
        os.flush();
        ms_sleep(32);
    }
    // Records queued while this thread slept are written too, not lost at quitting.
    ZyTrace::BlockTimer::writeLog(os);
    os.close();
}
