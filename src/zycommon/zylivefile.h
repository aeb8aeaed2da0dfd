// ZyLiveFile: a file re-read whenever it is created, changed or deleted, without a restart. A
// derived class says how to load it; the base decides when, looking at the file's modification
// time at most once per refresh period (on the frame clock).
#pragma once

#include <string>

class ZyLiveFile
{
public:
    /// No file access here; the first check looks at the file whatever the period.
    ZyLiveFile(const std::string& filename, float refreshPeriod);
    virtual ~ZyLiveFile();
    ZyLiveFile(const ZyLiveFile&) = delete;
    ZyLiveFile& operator=(const ZyLiveFile&) = delete;

    /// Checks the file (at most once per period) and loads it when it appeared, changed or
    /// disappeared; true only when a load succeeded.
    [[nodiscard]] bool checkAndReload();
    std::string filename() const;
    /// From now on the main loop's timer pass checks the file once per period.
    void addToEventTimer();

protected:
    /// Reads and applies the file; true when it was loaded.
    [[nodiscard]] virtual bool loadFile() = 0;
    /// Called after every successful load.
    virtual void changed();

private:
    class LiveFileEventTimer;
    struct Impl;
    Impl* mImpl;
};
