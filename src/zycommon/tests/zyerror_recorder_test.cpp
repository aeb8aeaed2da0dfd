// The composed log line, the once-only rule, the built-in recorders and the log mutex that is
// only ever tried.
#include "zyerror.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pty.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
std::string fixedTime()
{
    return "T0";
}

struct Lines : ZyLineBuffer
{
    std::vector<std::string> lines;
    void clear() override { lines.clear(); }
    void addLine(const std::string& line) override { lines.push_back(line); }
};

std::string readFile(const std::string& name)
{
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Points the process's standard error at a file for as long as it lives.
class StderrToFile
{
public:
    explicit StderrToFile(const std::string& name) : mName(name)
    {
        fflush(stderr);
        mSaved = dup(STDERR_FILENO);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrToFile() { restore(); }
    std::string text()
    {
        restore();
        return readFile(mName);
    }

private:
    void restore()
    {
        if (mSaved < 0)
            return;
        fflush(stderr);
        dup2(mSaved, STDERR_FILENO);
        close(mSaved);
        mSaved = -1;
    }
    std::string mName;
    int mSaved = -1;
};

std::string tempPath(const char* leaf)
{
    return std::string(std::getenv("TMPDIR")) + "/" + leaf;
}

class RecorderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mGeneric = ZyError::addGenericRecorder(
            [this](ZyError::ELevel level, const std::string& line) {
                std::lock_guard<std::mutex> lock(mMutex);
                mLevels.push_back(level);
                mLines.push_back(line);
            });
    }
    void TearDown() override
    {
        ZyError::logToFixedBuffer(nullptr);
        ZyError::resetConfiguration();
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

    std::mutex mMutex;
    std::vector<std::string> mLines;
    std::vector<ZyError::ELevel> mLevels;
    ZyError::RecorderPtr mGeneric;
};

const char* const kTags[] = {"A", "B"};

void flushMessage(const ZyError::CallSite& site, const std::string& message)
{
    std::ostringstream out;
    out << message;
    ZyError::Log::flush(out, site);
}
} // namespace

TEST_F(RecorderTest, LineLayoutPerRecorderFlags)
{
    enum Kind
    {
        GENERIC,
        FIXED,
        NO_TAGS_NO_LOCATION,
        SINGLE_LINE,
    };
    struct Case
    {
        Kind kind;
        ZyError::ELevel level;
        std::size_t tags;
        bool timeFunction;
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {GENERIC, ZyError::LEVEL_INFO, 2, true, "msg", "T0 INFO #A#B# f.cpp(7) fn : msg"},
        {GENERIC, ZyError::LEVEL_DEBUG, 0, false, "msg", " DEBUG # f.cpp(7) fn : msg"},
        {GENERIC, ZyError::LEVEL_WARN, 0, true, "a\nb", "T0 WARNING # f.cpp(7) fn : a\nb"},
        {FIXED, ZyError::LEVEL_INFO, 2, true, "msg", "T0 INFO   fn : msg"},
        {FIXED, ZyError::LEVEL_ERROR, 2, true, "msg", "T0 ERROR  f.cpp(7) fn : msg"},
        {FIXED, ZyError::LEVEL_INFO, 0, false, "msg", " INFO   fn : msg"},
        {NO_TAGS_NO_LOCATION, ZyError::LEVEL_WARN, 1, true, "m", "T0 WARNING   fn : m"},
        {NO_TAGS_NO_LOCATION, ZyError::LEVEL_ERROR, 1, true, "m", "T0 ERROR  f.cpp(7) fn : m"},
        {SINGLE_LINE, ZyError::LEVEL_INFO, 0, true, "a\nb\rc\\", "T0 INFO # f.cpp(7) fn : a\\nb\\rc\\\\"},
        {SINGLE_LINE, ZyError::LEVEL_INFO, 0, true, "end\\", "T0 INFO # f.cpp(7) fn : end\\\\"},
    };
    for (const Case& c : cases)
    {
        ZyError::resetConfiguration();
        if (c.timeFunction)
            ZyError::setTimeFunction(&fixedTime);
        std::vector<std::string> got;
        auto capture = [&](ZyError::ELevel, const std::string& line) { got.push_back(line); };
        Lines buffer;
        switch (c.kind)
        {
        case GENERIC: ZyError::addGenericRecorder(capture); break;
        case FIXED: ZyError::logToFixedBuffer(&buffer); break;
        case NO_TAGS_NO_LOCATION:
        {
            auto recorder = ZyError::addGenericRecorder(capture);
            recorder->showTags(false);
            recorder->showLocation(false);
            break;
        }
        case SINGLE_LINE: ZyError::addGenericRecorder(capture)->showMultiline(false); break;
        }
        ZyError::CallSite site(c.level, "/x/norra/f.cpp", 7, typeid(ZyError::NoClassInfo), "fn",
                               false, kTags, c.tags);
        flushMessage(site, c.message);
        ZyError::logToFixedBuffer(nullptr);
        const std::vector<std::string>& lines = c.kind == FIXED ? buffer.lines : got;
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST_F(RecorderTest, StatementLineCarriesUtcTime)
{
    ZyError::setTimeFunction(&ZyError::utcTime);
    ZY_INFOS() << "stamped" << ZY_ENDL;
    ASSERT_EQ(lines().size(), 1u);
    const std::string line = lines()[0];
    // 2024-05-01T13:45:07Z INFO # ...
    ASSERT_GT(line.size(), 21u);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], 'T');
    EXPECT_EQ(line.substr(19, 7), "Z INFO ");
}

TEST_F(RecorderTest, OnceOnlyCountsEachTextSeparately)
{
    std::vector<std::string> messages;
    for (int i = 1; i <= 200; ++i)
    {
        ZY_INFOS_ONCE() << "same" << ZY_ENDL;
        if (i <= 10)
        {
            ZY_INFOS_ONCE() << "other " << (i % 2) << ZY_ENDL;
        }
    }
    ZY_WARNS_ONCE() << "same" << ZY_ENDL; // another statement, same text: 201st sighting
    std::vector<std::string> tails;
    for (const std::string& line : lines())
        tails.push_back(line.substr(line.find(" : ") + 3));
    const std::vector<std::string> expected = {
        "ONCE: same", "ONCE: other 1", "ONCE: other 0", "ONCE (10th time seen): same",
        "ONCE (50th time seen): same", "ONCE (100th time seen): same",
        "ONCE (200th time seen): same"};
    EXPECT_EQ(tails, expected);
}

TEST_F(RecorderTest, FatalFunctionGetsErrorMessagesOnly)
{
    std::vector<std::string> fatal;
    ZyError::setFatalFunction([&](const std::string& message) { fatal.push_back(message); });
    ZyError::CallSite info(ZyError::LEVEL_INFO, "f.cpp", 1, typeid(ZyError::NoClassInfo), "fn",
                           false, nullptr, 0);
    ZyError::CallSite error(ZyError::LEVEL_ERROR, "f.cpp", 2, typeid(ZyError::NoClassInfo), "fn",
                            false, nullptr, 0);
    ZyError::CallSite errorOnce(ZyError::LEVEL_ERROR, "f.cpp", 3, typeid(ZyError::NoClassInfo),
                                "fn", true, nullptr, 0);
    flushMessage(info, "not fatal");
    flushMessage(error, "boom");
    flushMessage(errorOnce, "once");
    flushMessage(errorOnce, "once"); // suppressed: no recorder, no fatal function
    EXPECT_EQ(fatal, (std::vector<std::string>{"boom", "ONCE: once"}));
    EXPECT_EQ(lines().size(), 3u);
}

TEST_F(RecorderTest, AddAndRemoveRecorders)
{
    ZyError::addRecorder(mGeneric); // twice in the list: every line twice
    ZyError::addRecorder(nullptr);
    ZY_INFOS() << "twice" << ZY_ENDL;
    EXPECT_EQ(lines().size(), 2u);
    ZyError::removeRecorder(nullptr);
    ZyError::removeRecorder(mGeneric); // removes both entries
    ZY_INFOS() << "nobody" << ZY_ENDL;
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(RecorderTest, RecorderMayRemoveItselfWhileRecording)
{
    int calls = 0;
    ZyError::RecorderPtr self;
    self = ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string&) {
        ++calls;
        ZyError::removeRecorder(self);
        ZyError::addGenericRecorder([](ZyError::ELevel, const std::string&) {});
    });
    ZY_INFOS() << "first" << ZY_ENDL;
    ZY_INFOS() << "second" << ZY_ENDL;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lines().size(), 2u);
    self.reset();
}

TEST_F(RecorderTest, FileRecorderAppendsAndReopens)
{
    const std::string name = tempPath("viewer.log");
    {
        std::ofstream old(name);
        old << "from before\n";
    }
    ZyError::logToFile(name);
    EXPECT_EQ(ZyError::logFileName(), name);
    ZY_INFOS() << "first line" << ZY_ENDL;
    // Always flush is on: the line is on disk without closing the file.
    EXPECT_NE(readFile(name).find(" : first line\n"), std::string::npos);
    ZyError::logToFile(name); // the same name again: re-opened for appending
    ZY_INFOS() << "second line" << ZY_ENDL;
    const std::string text = readFile(name);
    EXPECT_EQ(text.rfind("from before\n", 0), 0u) << text;
    EXPECT_LT(text.find("first line"), text.find("second line")) << text;

    ZyError::logToFile("");
    EXPECT_EQ(ZyError::logFileName(), "");
    ZY_INFOS() << "third line" << ZY_ENDL;
    EXPECT_EQ(readFile(name).find("third line"), std::string::npos);
}

TEST_F(RecorderTest, UnopenableLogFileIsReportedAndNotAdded)
{
    const std::string name = tempPath("no/such/folder/viewer.log");
    ZyError::logToFile(name);
    EXPECT_EQ(ZyError::logFileName(), "");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find(" INFO # "), std::string::npos) << lines()[0];
    EXPECT_NE(lines()[0].find(") RecordToFile : Error setting log file to " + name), std::string::npos)
        << lines()[0];
}

TEST_F(RecorderTest, TypesMaskGovernsStderrAndFixedBufferOnly)
{
    struct Case
    {
        std::uint32_t mask;
        bool toStderr, toBuffer;
    };
    const Case cases[] = {{0, false, false}, {4, true, false}, {8, false, true}, {0xFFFFFFFF, true, true}};
    const std::string logName = tempPath("mask.log");
    for (const Case& c : cases)
    {
        ZyError::resetConfiguration();
        int generic = 0;
        ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string&) { ++generic; });
        Lines buffer;
        ZyError::logToFixedBuffer(&buffer);
        ZyError::logToFile(logName);
        ZyError::setEnabledLogTypesMask(c.mask);
        EXPECT_EQ(ZyError::getEnabledLogTypesMask(), c.mask);
        StderrToFile err(tempPath("stderr.txt"));
        ZyError::logToStderr();
        ZyError::logToStderr(); // at most one standard-error recorder
        ZY_INFOS() << "mask " << c.mask << ZY_ENDL;
        const std::string errText = err.text();
        ZyError::logToFixedBuffer(nullptr);
        EXPECT_EQ(generic, 1) << c.mask;
        EXPECT_EQ(buffer.lines.size(), c.toBuffer ? 1u : 0u) << c.mask;
        const std::size_t at = errText.find(" : mask ");
        EXPECT_EQ(at != std::string::npos, c.toStderr) << c.mask << errText;
        if (c.toStderr)
        {
            // Not a terminal: plain text, exactly one line, no escape sequences.
            EXPECT_EQ(errText.find('\033'), std::string::npos) << errText;
            EXPECT_EQ(errText.find(" : mask ", at + 1), std::string::npos) << errText;
        }
    }
    const std::string fileText = readFile(logName);
    for (const Case& c : cases)
        EXPECT_NE(fileText.find(" : mask " + std::to_string(c.mask) + "\n"), std::string::npos);
}

namespace
{
// Runs in a child process: standard error becomes a terminal, so the recorder colours its lines.
// Exits 0 when each WARN line starts with the colour of ZY_ANSI_WARN_COLOR_CODE as it was at the
// first line, 1 otherwise.
void colourOnTerminal(bool noColour)
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        std::_Exit(3);
    dup2(slave, STDERR_FILENO);
    setenv("ZY_ANSI_WARN_COLOR_CODE", "208", 1);
    if (noColour)
        setenv("ZY_NO_ANSI_COLOR", "", 1);
    else
        unsetenv("ZY_NO_ANSI_COLOR");
    ZyError::resetConfiguration();
    ZyError::logToStderr();
    ZY_WARNS() << "first" << ZY_ENDL;
    setenv("ZY_ANSI_WARN_COLOR_CODE", "99", 1);
    ZY_WARNS() << "second" << ZY_ENDL;
    ZY_INFOS() << "third" << ZY_ENDL;
    fflush(stderr);
    // The terminal hands data on asynchronously: read until the last line is in (or 5 s pass).
    std::string text;
    for (int polls = 0; text.find(" : third") == std::string::npos && polls < 50; ++polls)
    {
        struct pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof(buffer));
        if (n > 0)
            text.append(buffer, n);
    }
    const std::string warn = "\033[38;5;208m", info = "\033[38;5;177m", reset = "\033[0m";
    bool ok;
    if (noColour)
        ok = text.find('\033') == std::string::npos && text.find(" : second") != std::string::npos;
    else
        ok = text.rfind(warn, 0) == 0 && text.find(warn, 1) != std::string::npos &&
             text.find("\033[38;5;99m") == std::string::npos &&
             text.find(info) != std::string::npos && text.find(" : third") != std::string::npos &&
             text.find(reset) != std::string::npos;
    if (!ok)
        fprintf(stdout, "unexpected terminal text: %s\n", text.c_str());
    std::_Exit(ok ? 0 : 1);
}
} // namespace

TEST(RecorderColourTest, TerminalLinesColouredOnceFromEnvironment)
{
    EXPECT_EXIT(colourOnTerminal(false), testing::ExitedWithCode(0), "");
}

TEST(RecorderColourTest, NoColourVariableTurnsColourOff)
{
    EXPECT_EXIT(colourOnTerminal(true), testing::ExitedWithCode(0), "");
}

namespace
{
// Holds the log mutex from another thread: a statement there whose recorder waits until
// release() is called.
class MutexHolder
{
public:
    MutexHolder()
    {
        mRecorder = ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) {
            if (line.find(" : hold") == std::string::npos)
                return;
            mHolding = true;
            while (!mRelease)
                std::this_thread::yield();
        });
        mThread = std::thread([] { ZY_INFOS() << "hold" << ZY_ENDL; });
        while (!mHolding)
            std::this_thread::yield();
    }
    ~MutexHolder() { release(); }
    void release()
    {
        mRelease = true;
        if (mThread.joinable())
            mThread.join();
        ZyError::removeRecorder(mRecorder);
    }

private:
    std::atomic<bool> mHolding{false}, mRelease{false};
    std::thread mThread;
    ZyError::RecorderPtr mRecorder;
};

bool loggedWhileHeld(MutexHolder*& holder)
{
    bool evaluated = false;
    ZY_INFOS() << "contended " << (evaluated = true) << ZY_ENDL;
    return evaluated;
}

// Child process: an ERROR statement decided as enabled, whose flush meets the log mutex held by
// another thread; its line is lost, yet the process must end.
void errorWhoseLineIsDropped()
{
    ZyError::resetConfiguration();
    ZyError::addGenericRecorder([](ZyError::ELevel, const std::string& line) {
        fprintf(stderr, "recorded:%s\n", line.c_str());
    });
    MutexHolder* holder = nullptr;
    auto grabMutexElsewhere = [&] {
        holder = new MutexHolder; // never released: the process ends first
        return "message";
    };
    ZY_ERRS() << grabMutexElsewhere() << ZY_ENDL;
    fprintf(stderr, "still running\n");
    std::_Exit(0);
}
} // namespace

TEST_F(RecorderTest, HeldLogMutexDropsLinesWithoutCachingDecision)
{
    MutexHolder* holder = new MutexHolder;
    EXPECT_FALSE(loggedWhileHeld(holder)) << "the decision met the held mutex";
    holder->release();
    delete holder;
    EXPECT_TRUE(loggedWhileHeld(holder)) << "an uncached site decides again";
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find(" : hold"), std::string::npos);
    EXPECT_NE(got[1].find(" : contended 1"), std::string::npos);
}

TEST(RecorderDeathTest, ErrorWithDroppedLineStillEnds)
{
    EXPECT_EXIT(errorWhoseLineIsDropped(), testing::KilledBySignal(SIGABRT),
                testing::AllOf(testing::HasSubstr("recorded: INFO"),
                               testing::Not(testing::HasSubstr("message")),
                               testing::Not(testing::HasSubstr("still running"))));
}
