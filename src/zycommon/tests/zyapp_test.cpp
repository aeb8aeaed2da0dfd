// The application base: status and its announcements, signals, library start and end, options,
// and the out-of-disk-space notification.
#include "zyapp.h"

#include "zyapr.h"
#include "zycommon.h"
#include "zyerror.h"
#include "zyevents.h"
#include "zymutex.h"
#include "zytimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// The application double: counts notifications, records debug-information requests.
class TestApp : public ZyApp
{
public:
    bool init() override { return true; }
    bool cleanup() override { return true; }
    bool frame() override { return isExiting(); }
    void sendOutOfDiskSpaceNotification() override { ++mDiskFullNotices; }
    void writeDebugInfo(bool isStatic) override { mDebugWrites.push_back(isStatic ? getStaticDebugFile() : getDynamicDebugFile()); }
    int mDiskFullNotices = 0;
    std::vector<std::string> mDebugWrites;
};

std::uint64_t gNowMicros = 1'700'000'000ull * 1'000'000ull;
std::uint64_t testMicros() { return gNowMicros; }
const ZyClockSource kTestClock{testMicros, testMicros};

class AppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(on_main_thread());
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
    }
    void TearDown() override
    {
        clear_signals();
        set_clock_source(nullptr);
        ZyError::resetConfiguration();
    }
    int count(const std::string& text) const
    {
        return int(std::count_if(mLines.begin(), mLines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    std::vector<std::string> mLines;
};
} // namespace

TEST_F(AppTest, StatusFollowsTheApplicationObject)
{
    EXPECT_TRUE(ZyApp::isStopped()) << "stopped before any application exists";
    EXPECT_EQ(ZyApp::instance(), nullptr);
    {
        TestApp app;
        EXPECT_EQ(ZyApp::instance(), &app);
        EXPECT_TRUE(ZyApp::isRunning());
        EXPECT_FALSE(ZyApp::isExiting());
        EXPECT_EQ(count(" : status: running"), 1);
        EXPECT_FALSE(app.frame());
    }
    EXPECT_TRUE(ZyApp::isStopped());
    EXPECT_EQ(ZyApp::instance(), nullptr) << "no dangling application after its destruction";
    EXPECT_EQ(count(" : status: stopped"), 1);
}

TEST_F(AppTest, StatusTransitions)
{
    TestApp app;
    struct Step
    {
        const char* name;
        void (*act)();
        ZyApp::e_app_status expected;
        const char* logged; // expected last line, or null for none
    };
    const Step steps[] = {
        {"quit request", [] { ZyApp::setQuitting(); }, ZyApp::APP_QUITTING, "Setting app state to QUITTING"},
        {"second quit request", [] { ZyApp::setQuitting(); }, ZyApp::APP_QUITTING, nullptr},
        {"error", [] { ZyApp::setStatus(ZyApp::APP_ERROR); }, ZyApp::APP_ERROR, "status: error"},
        {"quit in error", [] { ZyApp::setQuitting(); }, ZyApp::APP_ERROR, nullptr},
        {"status outside the table", [] { ZyApp::setStatus(ZyApp::e_app_status(7)); }, ZyApp::e_app_status(7), "status: 7"},
        {"back to running", [] { ZyApp::setStatus(ZyApp::APP_RUNNING); }, ZyApp::APP_RUNNING, "status: running"},
    };
    for (const Step& step : steps)
    {
        mLines.clear();
        step.act();
        EXPECT_EQ(ZyApp::getStatus(), step.expected) << step.name;
        if (step.logged)
        {
            EXPECT_EQ(count(std::string(" INFO # ")), int(mLines.size())) << step.name;
            EXPECT_EQ(count(std::string(" : ") + step.logged), 1) << step.name;
        }
        else
        {
            EXPECT_TRUE(mLines.empty()) << step.name;
        }
    }
    EXPECT_FALSE(ZyApp::isExiting());
}

TEST_F(AppTest, WaitersWakeWhenTheStatusChanges)
{
    TestApp app;
    EXPECT_FALSE(ZyApp::waitForStatusChange(ZyApp::APP_RUNNING, std::chrono::seconds(0)));
    bool changed = false;
    std::thread waiter([&] { changed = ZyApp::waitForStatusChange(ZyApp::APP_RUNNING, std::chrono::seconds(30)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ZyApp::setQuitting();
    waiter.join();
    EXPECT_TRUE(changed);
}

TEST_F(AppTest, LibraryStartsOnceAndEndsWhatItStarted)
{
    {
        TestApp app;
        EXPECT_TRUE(ZyCommon::sAprInitialized);
        EXPECT_TRUE(zy_apr_is_initialized());
        ZyTrace::ThreadRecorder* recorder = ZyCommon::sMasterThreadRecorder;
        ASSERT_NE(recorder, nullptr);
        ZyCommon::initClass();
        EXPECT_EQ(ZyCommon::sMasterThreadRecorder, recorder) << "one master recorder";
    }
    EXPECT_FALSE(ZyCommon::sAprInitialized);
    EXPECT_EQ(ZyCommon::sMasterThreadRecorder, nullptr);
    EXPECT_FALSE(zy_apr_is_initialized());
    EXPECT_EQ(count("calling ZyCommon::cleanupClass() in ZyApp::~ZyApp"), 1);
    EXPECT_EQ(count("calling ZyTimer::cleanupClass() in ZyCommon::cleanupClass"), 1);

    // A runtime that someone else started stays up.
    zy_init_apr();
    ZyCommon::cleanupClass();
    EXPECT_TRUE(zy_apr_is_initialized());
    zy_cleanup_apr();
}

TEST_F(AppTest, OptionsAndDebugFileNames)
{
    TestApp app;
    for (const char* name : {"SecureSessionId", "", "any"})
        EXPECT_TRUE(app.getOption(name).isUndefined()) << name;
    app.setDebugFileNames("/var/dumps/");
    app.writeDebugInfo(true);
    app.writeDebugInfo(false);
    EXPECT_EQ(app.mDebugWrites,
              (std::vector<std::string>{"/var/dumps/static_debug_info.log", "/var/dumps/dynamic_debug_info.log"}));
    EXPECT_EQ(ZyApp::getPid(), int(getpid()));
}

TEST_F(AppTest, OutOfDiskSpaceNoticesAreRateLimited)
{
    gNowMicros = ZyTimer::getTotalTime(); // the clock goes on from where it was
    set_clock_source(&kTestClock);
    ZyApp::notifyOutOfDiskSpace(); // no application: dropped with a warning
    EXPECT_EQ(count("No app instance"), 1);
    gNowMicros += 61'000'000;

    TestApp app;
    struct Step
    {
        double advanceSeconds;
        int expectedNotices;
    };
    const Step steps[] = {{0, 1}, {1, 1}, {58, 1}, {1.5, 2}, {30, 2}, {29, 2}, {1, 3}};
    for (const Step& step : steps)
    {
        gNowMicros += std::uint64_t(step.advanceSeconds * 1e6);
        ZyApp::notifyOutOfDiskSpace();
        EXPECT_EQ(app.mDiskFullNotices, step.expectedNotices) << "after +" << step.advanceSeconds << " s";
    }
}

TEST_F(AppTest, InterruptAndTerminationRequestAQuitFromTheMainLoop)
{
    TestApp app;
    app.setupErrorHandling();
    for (int signum : {SIGINT, SIGTERM})
    {
        ZyApp::setStatus(ZyApp::APP_RUNNING);
        mLines.clear();
        raise(signum);
        EXPECT_TRUE(ZyApp::isRunning()) << "the handler itself changes nothing";
        EXPECT_TRUE(mLines.empty()) << "the handler does not log";
        ZyApp::processPendingSignals();
        EXPECT_TRUE(ZyApp::isQuitting());
        raise(signum);
        ZyApp::processPendingSignals();
        EXPECT_EQ(count("Setting app state to QUITTING"), 1) << "a second signal does nothing";
    }
    // Ignored signals leave everything as it was.
    ZyApp::setStatus(ZyApp::APP_RUNNING);
    for (int signum : {SIGHUP, SIGCHLD, SIGALRM, SIGPIPE, SIGSYS, ZY_HEARTBEAT_SIGNAL})
        raise(signum);
    ZyApp::processPendingSignals();
    EXPECT_TRUE(ZyApp::isRunning());
}

namespace
{
/// Runs the handler for `signum` with the signal blocked, so the re-raised signal stays pending,
/// then reports through the exit code whether the status and the disposition are as expected.
[[noreturn]] void handleBlocked(int signum, bool disableCrashlogger, ZyApp::e_app_status expected)
{
    TestApp* app = new TestApp(); // lives until _exit
    app->setupErrorHandling();
    if (disableCrashlogger)
        ZyApp::disableCrashlogger();
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, signum);
    sigprocmask(SIG_BLOCK, &block, nullptr);
    default_unix_signal_handler(signum, nullptr, nullptr);
    struct sigaction now;
    sigaction(signum, nullptr, &now);
    sigset_t pending;
    sigpending(&pending);
    const bool ok = ZyApp::getStatus() == expected && now.sa_handler == SIG_DFL && sigismember(&pending, signum);
    std::_Exit(ok ? 0 : 1);
}
} // namespace

TEST(AppSignalDeathTest, CrashSignals)
{
    // The handler path, observed with the re-raised signal held back.
    EXPECT_EXIT(handleBlocked(SIGSEGV, false, ZyApp::APP_ERROR), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(handleBlocked(SIGBUS, true, ZyApp::APP_RUNNING), testing::ExitedWithCode(0),
                "Fatal signal received, not handling the crash here, passing back to operating system");

    // The real path: the operating system ends the process with the same signal.
    for (int signum : {SIGSEGV, SIGFPE, SIGILL, SIGQUIT, SIGABRT})
    {
        EXPECT_EXIT(
            {
                TestApp* app = new TestApp();
                app->setupErrorHandling();
                raise(signum);
                std::_Exit(0);
            },
            testing::KilledBySignal(signum), "")
            << signum;
    }
    // The smackdown ends the process as an abort, without a word.
    EXPECT_EXIT(
        {
            TestApp* app = new TestApp();
            app->setupErrorHandling();
            ZyApp::disableCrashlogger();
            raise(ZY_SMACKDOWN_SIGNAL);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGABRT), "^$");
}

TEST_F(AppTest, StatusChangesAreAnnouncedUntilThePumpsAreGone)
{
    std::vector<std::string> heard;
    ZyTempBoundListener listener = ZyEventPumps::instance().obtain("ZyApp").listen("test", [&](const ZySD& event) {
        heard.push_back(event["status"].asString());
        return false;
    });
    {
        TestApp app;
        ZyApp::setQuitting();
        ZyApp::setQuitting(); // nothing to announce
        ZyApp::setStatus(ZyApp::e_app_status(9));
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"running", "quitting", "9", "stopped"}));

    listener.disconnect();
    ZyEventPumps::deleteSingleton();
    ZyApp::setStatus(ZyApp::APP_RUNNING);
    EXPECT_TRUE(ZyApp::isRunning());
    EXPECT_TRUE(ZyEventPumps::wasDeleted()) << "announcing does not bring the registry back";
    ZyApp::setStatus(ZyApp::APP_STOPPED);
}
