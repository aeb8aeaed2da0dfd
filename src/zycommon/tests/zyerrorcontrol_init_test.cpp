// Start-up of the log for the application: the standard-error destination and the control file,
// watched on a clock the test moves.
#include "zyerrorcontrol.h"

#include "zyerror.h"
#include "zyeventtimer.h"
#include "zyframetimer.h"
#include "zytimer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::uint64_t gMono = 1000000;
std::uint64_t testMono()
{
    return gMono;
}
std::uint64_t testWall()
{
    return 1700000000000000ull;
}
const ZyClockSource kTestSource{&testMono, &testWall};

const char* const kWarnDocument = "<zysd><map><key>default-level</key><string>WARN</string>"
                                  "<key>settings</key><array><map><key>level</key><string>DEBUG"
                                  "</string><key>tags</key><array><string>Net</string></array>"
                                  "</map></array></map></zysd>\n";

std::string controlDocument(const char* level)
{
    return std::string("<zysd>\n<map>\n<key>default-level</key><string>") + level +
           "</string>\n</map>\n</zysd>\n";
}

class InitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        set_clock_source(&kTestSource);
        ZyFrameTimer::updateFrameTime();
        const std::string tmp = std::getenv("TMPDIR");
        mUserDir = tmp + "/user_settings";
        mAppDir = tmp + "/app_settings";
        // Empty folders: no control file left by an earlier test of this process.
        std::filesystem::remove_all(mUserDir);
        std::filesystem::remove_all(mAppDir);
        std::filesystem::create_directories(mUserDir);
        std::filesystem::create_directories(mAppDir);
        mAppFile = mAppDir + "/logcontrol.xml";
        mDevFile = mUserDir + "/logcontrol-dev.xml";
    }
    void TearDown() override
    {
        ZyError::resetConfiguration();
        set_clock_source(nullptr);
    }
    void init(bool toStderr = false)
    {
        ZyError::initForApplication(mUserDir, mAppDir, toStderr);
        mRecorder = ZyError::addGenericRecorder(
            [this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
    }
    // Writes a control file with the given modification time (seconds since the epoch).
    static void write(const std::string& path, const std::string& text, std::int64_t modTime)
    {
        std::ofstream(path) << text;
        const struct timespec times[2] = {{modTime, 0}, {modTime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Lets the main loop run past the control file's 5-second period.
    static void runPastPeriod()
    {
        gMono += 5500000;
        ZyFrameTimer::updateFrameTime();
        ZyEventTimer::updateClass();
    }
    bool anyLineHas(const std::string& text) const
    {
        for (const std::string& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string mUserDir, mAppDir, mAppFile, mDevFile;
    std::vector<std::string> mLines;
    ZyError::RecorderPtr mRecorder;
};
} // namespace

TEST_F(InitTest, FreshConfigurationWithoutControlFile)
{
    std::vector<std::string> before;
    ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string& line) { before.push_back(line); });
    ZyError::setDefaultLevel(ZyError::LEVEL_NONE);
    init();
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_INFO);
    EXPECT_TRUE(ZyError::getAlwaysFlush());
    EXPECT_EQ(ZyError::getEnabledLogTypesMask(), 0xFFFFFFFFu);
    ZY_INFOS() << "after start" << ZY_ENDL;
    EXPECT_TRUE(before.empty()) << "recorders of the old configuration are dropped";
    ASSERT_EQ(mLines.size(), 1u);
    // The UTC time leads the line: 2024-05-01T13:45:07Z INFO ...
    EXPECT_THAT(mLines[0], testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z INFO .*"));
}

TEST_F(InitTest, AppFileUsedAndDeveloperFileCreatedLaterIgnored)
{
    write(mAppFile, kWarnDocument, 1000);
    init();
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_WARN);

    write(mDevFile, controlDocument("DEBUG"), 2000);
    runPastPeriod();
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_WARN);

    write(mAppFile, controlDocument("INFO"), 3000);
    runPastPeriod();
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_INFO);
    EXPECT_TRUE(anyLineHas(" INFO #LogControlFile# ")) << testing::PrintToString(mLines);
    EXPECT_TRUE(anyLineHas(") (anonymous namespace)::LogControlFile::loadFile : logging reconfigured from " +
                           mAppFile));
}

TEST_F(InitTest, DeveloperFileWinsWhenPresentAtStart)
{
    write(mAppFile, controlDocument("ERROR"), 1000);
    write(mDevFile, controlDocument("DEBUG"), 1000);
    init();
    EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_DEBUG);
}

TEST_F(InitTest, RefusedDocumentsLeaveTheConfiguration)
{
    const std::string content = " missing, ill-formed, or simply undefined content; not changing configuration";
    struct Case
    {
        const char* text; // null: the file is deleted
        std::string warning;
    };
    const Case cases[] = {
        {"<zysd><map></map></zysd>\n", content},
        {"<zysd><array><string>WARN</string></array></zysd>\n", content},
        {"<zysd><string>DEBUG</string></zysd>\n", content},
        {"this is <not xml\n", " parcing error; not changing configuration"},
        {nullptr, " failed to open file; not changing configuration"},
    };
    std::int64_t modTime = 1000;
    for (const Case& c : cases)
    {
        write(mAppFile, kWarnDocument, modTime++);
        init();
        ZY_WARNS_ONCE() << "counted" << ZY_ENDL;
        ASSERT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_WARN);
        if (c.text)
            write(mAppFile, c.text, modTime++);
        else
            std::filesystem::remove(mAppFile);
        runPastPeriod();
        EXPECT_TRUE(anyLineHas(" WARNING # ")) << c.warning;
        EXPECT_TRUE(anyLineHas(mAppFile + c.warning)) << testing::PrintToString(mLines);
        EXPECT_EQ(ZyError::getDefaultLevel(), ZyError::LEVEL_WARN) << c.warning;
        mLines.clear();
        ZY_WARNS_ONCE() << "counted" << ZY_ENDL;
        EXPECT_TRUE(mLines.empty()) << "once-only counts kept: " << c.warning;
        bool netDebug = false;
        ZY_DEBUGS("Net") << (netDebug = true) << ZY_ENDL;
        EXPECT_TRUE(netDebug) << "tag levels kept: " << c.warning;
        mLines.clear();
    }
}

namespace
{
// Points standard error at the given descriptor for as long as it lives.
class StderrTo
{
public:
    explicit StderrTo(int fd) : mSaved(dup(STDERR_FILENO)) { dup2(fd, STDERR_FILENO); }
    ~StderrTo()
    {
        fflush(stderr);
        dup2(mSaved, STDERR_FILENO);
        close(mSaved);
    }

private:
    int mSaved;
};
} // namespace

TEST_F(InitTest, StandardErrorRecorderOnlyForTerminalOrPipe)
{
    struct Case
    {
        bool pipe;
        bool asked;
        bool expected;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases)
    {
        int fds[2];
        std::string path = std::string(std::getenv("TMPDIR")) + "/stderr.txt";
        if (c.pipe)
        {
            ASSERT_EQ(pipe(fds), 0);
            fcntl(fds[0], F_SETFL, O_NONBLOCK);
        }
        else
        {
            fds[0] = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            fds[1] = dup(fds[0]);
        }
        std::string text;
        {
            StderrTo redirect(fds[1]);
            init(c.asked);
            ZY_WARNS() << "probe" << ZY_ENDL;
        }
        close(fds[1]);
        if (c.pipe)
        {
            char buffer[4096];
            const ssize_t n = read(fds[0], buffer, sizeof(buffer));
            text.assign(buffer, n > 0 ? n : 0);
        }
        else
        {
            std::ifstream in(path);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        close(fds[0]);
        EXPECT_EQ(text.find(" : probe") != std::string::npos, c.expected)
            << "pipe " << c.pipe << " asked " << c.asked << ": " << text;
        EXPECT_EQ(text.find('\033'), std::string::npos);
    }
}

TEST_F(InitTest, FailedStatusQueryOfStandardErrorIsReportedDirectly)
{
    const std::string path = std::string(std::getenv("TMPDIR")) + "/stderr-after.txt";
    std::ostringstream direct;
    std::streambuf* const savedBuffer = std::cerr.rdbuf(direct.rdbuf());
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    close(STDERR_FILENO); // the status query of descriptor 2 now fails
    init(true);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    ZY_WARNS() << "probe" << ZY_ENDL; // no standard-error recorder was added
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::cerr.rdbuf(savedBuffer);
    EXPECT_EQ(direct.str(), "shouldLogToStderr: fstat(2) failed, errno " + std::to_string(EBADF) + "\n");
    std::ifstream in(path);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.find("probe"), std::string::npos) << written;
    ASSERT_EQ(mLines.size(), 1u) << "start-up went on";
}
