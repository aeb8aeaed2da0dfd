// The abstract base of the process's one application object: the process-wide run status
// (running, quitting, stopped, error) that any thread can read and wait on, the POSIX signal
// handlers, the start and end of the foundation library and a few process services.
//
// Signal handlers only record what arrived in lock-free flags (crash signals end the process
// there and then); the application calls processPendingSignals() once per frame to act on
// interrupt and termination requests, where logging, locking and posting are safe.
#pragma once

#include "zyrunner.h"
#include "zysd.h"

#include <chrono>
#include <csignal>
#include <string>

#include <signal.h>

/// Asks the process to stop logging and abort (the "smackdown").
#define ZY_SMACKDOWN_SIGNAL SIGUSR1
/// A liveness ping from a watchdog; ignored.
#define ZY_HEARTBEAT_SIGNAL SIGUSR2

class ZyApp
{
public:
    enum e_app_status : int
    {
        APP_RUNNING = 0,
        APP_QUITTING = 1,
        APP_STOPPED = 2,
        APP_ERROR = 3,
    };

    /// Sets the status to running and starts the foundation library.
    ZyApp();
    /// Sets the status to stopped and ends the foundation library.
    virtual ~ZyApp();
    ZyApp(const ZyApp&) = delete;
    ZyApp& operator=(const ZyApp&) = delete;

    [[nodiscard]] virtual bool init() = 0;
    [[nodiscard]] virtual bool cleanup() = 0;
    /// Runs one frame; true when the application is to quit.
    virtual bool frame() = 0;
    /// Tells the user that the disk is full (rate-limited by notifyOutOfDiskSpace).
    virtual void sendOutOfDiskSpaceNotification();
    /// Writes the application's static or dynamic debug information to the file named by
    /// getStaticDebugFile() or getDynamicDebugFile().
    virtual void writeDebugInfo(bool isStatic) = 0;

    static ZyApp* instance() { return sApplication; }

    static void setStatus(e_app_status status);
    static e_app_status getStatus();
    /// Requests an orderly quit, unless quitting or in error already.
    static void setQuitting();
    static bool isRunning() { return getStatus() == APP_RUNNING; }
    static bool isQuitting() { return getStatus() == APP_QUITTING; }
    static bool isStopped() { return getStatus() == APP_STOPPED; }
    static bool isError() { return getStatus() == APP_ERROR; }
    static bool isExiting() { return isQuitting() || isError(); }
    /// Waits up to `limit` for the status to differ from `status`; true when it does.
    [[nodiscard]] static bool waitForStatusChange(e_app_status status, std::chrono::seconds limit);
    static std::string statusText(int status);

    /// The option's value from the highest-priority layer that defines it; undefined if none.
    ZySD getOption(const std::string& name) const;

    /// Installs the signal handlers; `flag` has no effect on this platform.
    void setupErrorHandling(bool flag = false);
    /// Crash signals then go straight back to the operating system.
    static void disableCrashlogger();
    static bool isCrashloggerDisabled() { return sDisableCrashlogger; }
    /// Acts on the interrupt and termination signals received since the last call (main loop).
    static void processPendingSignals();

    /// Debug file names: `path` + "static_debug_info.log" / "dynamic_debug_info.log".
    void setDebugFileNames(const std::string& path);
    const std::string& getStaticDebugFile() const { return mStaticDebugFileName; }
    const std::string& getDynamicDebugFile() const { return mDynamicDebugFileName; }
    void writeMiniDump() {} // no minidumps on this platform

    /// Sends at most one out-of-disk-space notification per 60 seconds.
    static void notifyOutOfDiskSpace();
    static int getPid();

    ZyRunner& getRunner() { return mRunner; }

protected:
    static constexpr int OPTION_LAYERS = 5;
    ZySD mOptions;

private:
    static ZyApp* sApplication;
    static bool sDisableCrashlogger;

    std::string mStaticDebugFileName;
    std::string mDynamicDebugFileName;
    ZyRunner mRunner;
};

/// The handler installed for every signal that setupErrorHandling covers.
void default_unix_signal_handler(int signum, siginfo_t* info, void* context);
/// Installs the handler for those signals.
void setup_signals();
/// Restores the default disposition of those signals.
void clear_signals();
