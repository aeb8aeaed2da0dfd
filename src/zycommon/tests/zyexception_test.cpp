// Exceptions with their stack traces, the unhandled-exception and cleanup reports, the call-stack
// trail and the user warnings.
#include "zycallstacks.h"
#include "zyerror.h"
#include "zyexception.h"
#include "zyuserwarningmsg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include <boost/exception/get_error_info.hpp>
#include <boost/stacktrace.hpp>

namespace
{
class CaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mRecorder = ZyError::addGenericRecorder([this](ZyError::ELevel level, const std::string& line) {
            mLevels.push_back(level);
            mLines.push_back(line);
        });
    }
    void TearDown() override { ZyError::resetConfiguration(); }
    // The message part of each captured line.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const std::string& line : mLines)
            out.push_back(line.substr(line.find(" : ") + 3));
        return out;
    }

    std::vector<std::string> mLines;
    std::vector<ZyError::ELevel> mLevels;
    ZyError::RecorderPtr mRecorder;
};

__attribute__((noinline)) void throwContinueError()
{
    ZY_THROW(ZyContinueError("transfer abandoned"));
}

const int kReportLine = __LINE__ + 7; // the line of the report call below
void reportCaught(const std::string& context)
{
    try
    {
        throwContinueError();
    }
    catch (...) { log_unhandled_exception_(__FILE__, __LINE__, "void reportCaught()", context); }
}

void crashOnCaught()
{
    ZyError::resetConfiguration();
    ZyError::logToStderr();
    try
    {
        throwContinueError();
    }
    catch (...)
    {
        ZY_CRASH_ON_UNHANDLED_EXCEPTION("http service");
    }
}

void cleanupAboveError()
{
    ZyError::resetConfiguration();
    ZyError::logToStderr();
    log_subsystem_cleanup(static_cast<ZyError::ELevel>(9), "/x/norra/zycommon/zyapp.cpp", 5,
                          "ZyApp::~ZyApp()", "ZyTimer");
}
} // namespace

TEST(ExceptionTest, ThrownExceptionCarriesTraceAndPlace)
{
    try
    {
        throwContinueError();
        FAIL() << "nothing thrown";
    }
    catch (const ZyContinueError& e)
    {
        EXPECT_STREQ(e.what(), "transfer abandoned");
        EXPECT_NE(dynamic_cast<const ZyException*>(&e), nullptr);
        EXPECT_NE(dynamic_cast<const std::runtime_error*>(&e), nullptr);
        const boost::stacktrace::stacktrace* trace = boost::get_error_info<errinfo_stacktrace_>(e);
        ASSERT_NE(trace, nullptr);
        ASSERT_GT(trace->size(), 1u);
        EXPECT_LE(trace->size(), 100u);
        // The first frame is the thrower, not the function that captured the trace.
        EXPECT_THAT(trace->as_vector()[0].name(), testing::HasSubstr("throwContinueError"));
        const char* const* file = boost::get_error_info<boost::throw_file>(e);
        ASSERT_NE(file, nullptr);
        EXPECT_THAT(*file, testing::HasSubstr("zyexception_test.cpp"));
        ASSERT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
        EXPECT_THAT(*boost::get_error_info<boost::throw_function>(e),
                    testing::HasSubstr("throwContinueError"));
    }
}

TEST_F(CaptureTest, UnhandledExceptionReport)
{
    struct Case
    {
        const char* context;
        std::string head;
    };
    const std::string place =
        "zycommon/tests/zyexception_test.cpp(" + std::to_string(kReportLine) + ")";
    const Case cases[] = {
        {"", place + ": Unhandled exception caught in void reportCaught():\n"},
        {"worker loop", place + ": Unhandled exception caught in void reportCaught(): worker loop:\n"},
    };
    for (const Case& c : cases)
    {
        mLines.clear();
        mLevels.clear();
        reportCaught(c.context);
        ASSERT_EQ(mLines.size(), 1u) << c.context;
        EXPECT_EQ(mLevels[0], ZyError::LEVEL_WARN);
        EXPECT_THAT(mLines[0], testing::HasSubstr(" WARNING #ZyException# "));
        EXPECT_THAT(mLines[0], testing::HasSubstr(" log_unhandled_exception_ : "));
        const std::string message = messages()[0];
        EXPECT_EQ(message.rfind(c.head, 0), 0u) << message;
        EXPECT_THAT(message, testing::HasSubstr("ZyContinueError"));
        EXPECT_THAT(message, testing::HasSubstr("transfer abandoned"));
        EXPECT_THAT(message, testing::HasSubstr("throwContinueError"));    // the stack trace
        EXPECT_THAT(message, testing::HasSubstr("zyexception_test.cpp:")); // with file and line
    }
}

TEST_F(CaptureTest, UnhandledStandardExceptionReport)
{
    try
    {
        throw std::out_of_range("index 7");
    }
    catch (...)
    {
        ZY_LOG_UNHANDLED_EXCEPTION("");
    }
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_THAT(messages()[0], testing::HasSubstr("std::out_of_range"));
    EXPECT_THAT(messages()[0], testing::HasSubstr("index 7"));
}

TEST(ExceptionDeathTest, CrashReportEndsTheProcess)
{
    EXPECT_EXIT(crashOnCaught(), testing::KilledBySignal(SIGABRT),
                "ERROR #ZyException# .* log_unhandled_exception_ : .*Unhandled exception caught in "
                "void \\{anonymous\\}::crashOnCaught\\(\\): http service:");
}

TEST_F(CaptureTest, SubsystemCleanupReport)
{
    log_subsystem_cleanup(ZyError::LEVEL_INFO, "/x/norra/zycommon/zyapp.cpp", 120,
                          "virtual ZyApp::~ZyApp()", "ZyCommon");
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_THAT(mLines[0], testing::HasSubstr(" INFO #Cleanup# "));
    EXPECT_EQ(messages()[0],
              "zycommon/zyapp.cpp(120): calling ZyCommon::cleanupClass() in virtual ZyApp::~ZyApp()");
}

TEST(ExceptionDeathTest, CleanupReportAboveErrorUsesTheErrorSite)
{
    EXPECT_EXIT(cleanupAboveError(), testing::KilledBySignal(SIGABRT),
                "ERROR #Cleanup# .*: zycommon/zyapp.cpp\\(5\\): calling ZyTimer::cleanupClass\\(\\)");
}

TEST_F(CaptureTest, CallStackTrailPrintsNewestFirstThenEmpties)
{
    ZyError::ZyCallStacks::clear();
    ZyError::ZyCallStacks::print(); // empty trail: no banners
    EXPECT_TRUE(mLines.empty());

    ZyError::ZyCallStacks::push("a", 1);
    ZyError::ZyCallStacks::push("b", 2);
    ZyError::ZyCallStacks::print();
    const std::vector<std::string> expected = {
        " ************* PRINT OUT Zy CALL STACKS ************* ", "b line 2 ", "a line 1 ",
        " *************** END OF Zy CALL STACKS *************** "};
    EXPECT_EQ(messages(), expected);
    for (ZyError::ELevel level : mLevels)
        EXPECT_EQ(level, ZyError::LEVEL_INFO);
    mLines.clear();
    ZyError::ZyCallStacks::print(); // printing emptied it
    EXPECT_TRUE(mLines.empty());
}

TEST_F(CaptureTest, CallStackTrailHoldsAtMost512)
{
    struct Case
    {
        int pushes;
        std::size_t printed; // marks between the banners
    };
    const Case cases[] = {{1, 1}, {511, 511}, {512, 512}, {513, 1}, {1025, 1}, {1024, 512}};
    for (const Case& c : cases)
    {
        ZyError::ZyCallStacks::cleanup();
        mLines.clear();
        for (int i = 0; i < c.pushes; ++i)
            ZyError::ZyCallStacks::push("render", i);
        ZyError::ZyCallStacks::print();
        ASSERT_EQ(mLines.size(), c.printed + 2) << c.pushes;
        EXPECT_EQ(messages()[1], "render line " + std::to_string(c.pushes - 1) + " ") << c.pushes;
    }
}

TEST(UserWarningTest, HandlerReceivesTitleMessageAndType)
{
    typedef std::tuple<std::string, std::string, int> Shown;
    std::vector<Shown> shown;
    ZyError::ZyUserWarningMsg::show("nobody listens", -1); // no handler: nothing, no crash
    ZyError::ZyUserWarningMsg::showMissingFiles();
    ZyError::ZyUserWarningMsg::setHandler(
        [&](const std::string& title, const std::string& message, int type) {
            shown.emplace_back(title, message, type);
        });
    ZyError::ZyUserWarningMsg::showOutOfMemory(); // texts not set yet: nothing
    EXPECT_TRUE(shown.empty());

    ZyError::ZyUserWarningMsg::show("cannot read the skin", 2);
    ZyError::ZyUserWarningMsg::setOutOfMemoryStrings("Out of memory", "Close other programs.");
    ZyError::ZyUserWarningMsg::showOutOfMemory();
    ZyError::ZyUserWarningMsg::showMissingFiles();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], Shown("", "cannot read the skin", 2));
    EXPECT_EQ(shown[1], Shown("Out of memory", "Close other programs.", 1));
    EXPECT_EQ(std::get<0>(shown[2]), "Missing Files");
    EXPECT_EQ(std::get<2>(shown[2]), 2);
    const std::string& text = std::get<1>(shown[2]);
    EXPECT_EQ(text.rfind("Orvanta viewer couldn't access some of the files it needs and will be "
                         "closed.\n\nPlease reinstall viewer from  ",
                         0),
              0u)
        << text;
    EXPECT_THAT(text, testing::MatchesRegex(".* and contact .* if issue persists after reinstall\\."));

    ZyError::ZyUserWarningMsg::setOutOfMemoryStrings("", "");
    ZyError::ZyUserWarningMsg::showOutOfMemory(); // an empty title shows nothing
    EXPECT_EQ(shown.size(), 3u);
    ZyError::ZyUserWarningMsg::setHandler(nullptr);
}
