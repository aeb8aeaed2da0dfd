// The application base: run status, signal handling, options and process services.
#include "zyapp.h"

#include "zycommon.h"
#include "zyerror.h"
#include "zyevents.h"
#include "zyscalarcond.h"
#include "zytimer.h"

#include <atomic>
#include <cstring>
#include <map>

#include <unistd.h>

ZyApp* ZyApp::sApplication = nullptr;
bool ZyApp::sDisableCrashlogger = false;

namespace
{
ZyScalarCond<ZyApp::e_app_status>& statusCond()
{
    // Stopped from static initialisation on, before any application object exists.
    static ZyScalarCond<ZyApp::e_app_status> sStatus(ZyApp::APP_STOPPED);
    return sStatus;
}

const std::map<int, std::string>& statusNames()
{
    static const std::map<int, std::string> sNames = {
        {ZyApp::APP_RUNNING, "running"},
        {ZyApp::APP_QUITTING, "quitting"},
        {ZyApp::APP_STOPPED, "stopped"},
        {ZyApp::APP_ERROR, "error"},
    };
    return sNames;
}

// What signal handlers may touch: lock-free atomics only.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
/// The status as last stored, readable from a signal handler.
std::atomic<int> sStatusMirror{ZyApp::APP_STOPPED};
/// A crash signal was handled: the status reads as error from then on.
std::atomic<bool> sCrashed{false};
/// An interrupt or termination request waits for processPendingSignals.
std::atomic<bool> sQuitRequested{false};
/// The crash logger setting, as the handlers see it.
std::atomic<bool> sCrashloggerDisabledFlag{false};

const int kHandledSignals[] = {SIGABRT, SIGALRM, SIGBUS, SIGFPE, SIGHUP, SIGILL, SIGPIPE, SIGSEGV, SIGSYS,
                               ZY_HEARTBEAT_SIGNAL, ZY_SMACKDOWN_SIGNAL, SIGCHLD, SIGUSR2, SIGTERM, SIGINT, SIGQUIT};

void installForAll(bool handler)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    if (handler)
        action.sa_sigaction = default_unix_signal_handler;
    else
        action.sa_handler = SIG_DFL;
    for (int signum : kHandledSignals)
        sigaction(signum, &action, nullptr);
}

void writeToStderr(const char* text)
{
    // write(2) is async-signal-safe; the log is not.
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

/// Ends the process with `signum` through the operating system's default action.
void crashWith(int signum, bool quiet)
{
    if (sStatusMirror.load() == ZyApp::APP_ERROR || sCrashed.load())
    {
        clear_signals();
        raise(signum);
        return;
    }
    if (sCrashloggerDisabledFlag.load())
    {
        clear_signals();
        if (!quiet)
            writeToStderr("WARNING: Fatal signal received, not handling the crash here, passing back to operating system\n");
        raise(signum);
        return;
    }
    sCrashed.store(true);
    sStatusMirror.store(ZyApp::APP_ERROR);
    clear_signals();
    raise(signum);
}
} // namespace

void default_unix_signal_handler(int signum, siginfo_t* info, void* context)
{
    switch (signum)
    {
    case SIGINT:
    case SIGTERM:
        // Only recorded: the main loop requests the quit (which logs, locks and posts).
        sQuitRequested.store(true);
        return;
    case SIGABRT:
        clear_signals();
        raise(SIGABRT);
        return;
    case SIGQUIT:
    case SIGILL:
    case SIGFPE:
    case SIGBUS:
    case SIGSEGV:
        crashWith(signum, false);
        return;
    case ZY_SMACKDOWN_SIGNAL:
        // Silence is immediate: the process ends here, and the handler writes nothing.
        crashWith(SIGABRT, true);
        return;
    default: // SIGHUP, SIGCHLD, SIGALRM, SIGPIPE, SIGSYS, the heartbeat: ignored
        return;
    }
}

void setup_signals() { installForAll(true); }

void clear_signals() { installForAll(false); }

ZyApp::ZyApp()
{
    setStatus(APP_RUNNING);
    ZyCommon::initClass();
    mOptions = ZySD::emptyArray();
    for (int layer = 0; layer < OPTION_LAYERS; ++layer)
        mOptions.append(ZySD());
    sApplication = this;
}

ZyApp::~ZyApp()
{
    setStatus(APP_STOPPED);
    // Nothing may reach a destroyed application through instance().
    if (sApplication == this)
        sApplication = nullptr;
    log_subsystem_cleanup(ZyError::LEVEL_DEBUG, __FILE__, __LINE__, "ZyApp::~ZyApp", "ZyCommon");
    ZyCommon::cleanupClass();
}

std::string ZyApp::statusText(int status)
{
    auto found = statusNames().find(status);
    return found == statusNames().end() ? std::to_string(status) : found->second;
}

void ZyApp::setStatus(e_app_status status)
{
    const std::string text = statusText(status);
    ZY_INFOS() << "status: " << text << ZY_ENDL;
    statusCond().set(status);
    sStatusMirror.store(status);
    // After the pump registry was deleted at shutdown, the change is only stored and logged.
    if (!ZyEventPumps::wasDeleted())
    {
        ZySD announcement = ZySD::emptyMap();
        announcement["status"] = text;
        ZyEventPumps::instance().obtain("ZyApp").post(announcement);
    }
}

ZyApp::e_app_status ZyApp::getStatus()
{
    if (sCrashed.load())
        return APP_ERROR;
    return statusCond().get();
}

void ZyApp::setQuitting()
{
    if (isExiting())
        return;
    ZY_INFOS() << "Setting app state to QUITTING" << ZY_ENDL;
    setStatus(APP_QUITTING);
}

bool ZyApp::waitForStatusChange(e_app_status status, std::chrono::seconds limit)
{
    return statusCond().wait_for_unequal(limit, status);
}

ZySD ZyApp::getOption(const std::string& name) const
{
    for (int layer = 0; layer < OPTION_LAYERS; ++layer)
    {
        const ZySD& options = mOptions[layer];
        if (options.isMap() && options.has(name))
            return options[name];
    }
    return ZySD();
}

void ZyApp::setupErrorHandling(bool)
{
    setup_signals();
}

void ZyApp::disableCrashlogger()
{
    sDisableCrashlogger = true;
    sCrashloggerDisabledFlag.store(true);
}

void ZyApp::processPendingSignals()
{
    if (sQuitRequested.exchange(false))
        setQuitting(); // does nothing when already quitting or in error
}

void ZyApp::setDebugFileNames(const std::string& path)
{
    mStaticDebugFileName = path + "static_debug_info.log";
    mDynamicDebugFileName = path + "dynamic_debug_info.log";
}

void ZyApp::sendOutOfDiskSpaceNotification()
{
    ZY_WARNS() << "Should never be called" << ZY_ENDL;
}

void ZyApp::notifyOutOfDiskSpace()
{
    static constexpr std::uint32_t MIN_INTERVAL_SECONDS = 60;
    static std::uint32_t sNextNotification = 0;
    const std::uint32_t now = std::uint32_t(ZyTimer::getTotalTime() / 1000000);
    if (now < sNextNotification)
        return;
    sNextNotification = now + MIN_INTERVAL_SECONDS;
    if (ZyApp* app = instance())
        app->sendOutOfDiskSpaceNotification();
    else
        ZY_WARNS() << "No app instance" << ZY_ENDL;
}

int ZyApp::getPid()
{
    return int(getpid());
}
