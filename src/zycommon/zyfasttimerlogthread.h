// The thread that writes the block timers' performance log: it drains the log queue into
// "<log name>.vuv" in the logs folder about every 32 ms until the application quits.
//   ZyTrace::BlockTimer::setLogLock(&logLock);
//   ZyFastTimerLogThread logThread(ZyTrace::BlockTimer::sLogName, logsDir);
//   logThread.start();
#pragma once

#include "zythread.h"

#include <string>

class ZyFastTimerLogThread : public ZyThread
{
    ZY_LOG_CLASS(ZyFastTimerLogThread);

public:
    /// The file is `logsDir`/`logName`.vuv, opened for writing when the thread starts.
    ZyFastTimerLogThread(const std::string& logName, const std::string& logsDir);
    ~ZyFastTimerLogThread() override;

    const std::string& getFileName() const { return mFile; }

protected:
    void run() override;

private:
    std::string mFile;
};
