// Live files: when the modification-time check reloads a file, on a frame clock the test moves.
#include "zylivefile.h"

#include "zyerror.h"
#include "zyeventtimer.h"
#include "zyframetimer.h"
#include "zytimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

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

class CountingLiveFile : public ZyLiveFile
{
public:
    using ZyLiveFile::ZyLiveFile;
    bool loadFile() override
    {
        ++mLoads;
        return mLoadSucceeds;
    }
    void changed() override { ++mChanged; }
    int mLoads = 0;
    int mChanged = 0;
    bool mLoadSucceeds = true;
};

class LiveFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        set_clock_source(&kTestSource);
        ZyFrameTimer::updateFrameTime();
        mPath = std::string(std::getenv("TMPDIR")) + "/live.xml";
        std::remove(mPath.c_str()); // left by an earlier test of this process
        ZyError::resetConfiguration();
        mRecorder = ZyError::addGenericRecorder([this](ZyError::ELevel level, const std::string& line) {
            mLines.push_back(line);
        });
    }
    void TearDown() override
    {
        ZyError::resetConfiguration();
        set_clock_source(nullptr);
    }
    // Moves the frame clock on, as the main loop does once per frame.
    static void advance(double seconds)
    {
        gMono += std::uint64_t(seconds * 1e6);
        ZyFrameTimer::updateFrameTime();
    }
    // Writes the file and gives it the modification time (seconds since the epoch).
    void write(std::int64_t modTime)
    {
        std::ofstream(mPath) << "<llsd/>";
        const struct timespec times[2] = {{modTime, 0}, {modTime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, mPath.c_str(), times, 0), 0);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const std::string& line : mLines)
            out.push_back(line.substr(line.find(" : ") + 3));
        return out;
    }

    std::string mPath;
    std::vector<std::string> mLines;
    ZyError::RecorderPtr mRecorder;
};
} // namespace

TEST_F(LiveFileTest, ReloadsWhenTheFileChangesAtMostOncePerPeriod)
{
    enum Action
    {
        NOTHING,
        WRITE,
        REMOVE,
    };
    struct Step
    {
        const char* what;
        Action action;
        std::int64_t modTime;
        double advance; // seconds of frame time before the check
        bool loadSucceeds;
        bool reloaded; // checkAndReload's result
        int loads, changed;
    };
    const Step steps[] = {
        {"present at construction: loaded at once", WRITE, 1000, 0, true, true, 1, 1},
        {"same period: not looked at", WRITE, 2000, 0, true, false, 1, 1},
        {"still within the period", NOTHING, 0, 4.9, true, false, 1, 1},
        {"period over: the change is seen", NOTHING, 0, 0.2, true, true, 2, 2},
        {"unchanged", NOTHING, 0, 5.0, true, false, 2, 2},
        {"older file in its place: not reloaded", WRITE, 1500, 5.0, true, false, 2, 2},
        {"newer, but the load fails", WRITE, 3000, 5.0, false, false, 3, 2},
        {"offered again every period", NOTHING, 0, 5.0, false, false, 4, 2},
        {"and loads at last", NOTHING, 0, 5.0, true, true, 5, 3},
        {"deleted: one load of the missing file", REMOVE, 0, 5.0, false, false, 6, 3},
        {"still absent: nothing", NOTHING, 0, 5.0, false, false, 6, 3},
        {"still absent: nothing again", NOTHING, 0, 5.0, false, false, 6, 3},
        {"re-created with an old time: loaded", WRITE, 10, 5.0, true, true, 7, 4},
    };
    CountingLiveFile file(mPath, 5.0f);
    EXPECT_EQ(file.filename(), mPath);
    for (const Step& s : steps)
    {
        if (s.action == WRITE)
        {
            write(s.modTime);
        }
        else if (s.action == REMOVE)
        {
            ASSERT_EQ(std::remove(mPath.c_str()), 0);
        }
        advance(s.advance);
        file.mLoadSucceeds = s.loadSucceeds;
        EXPECT_EQ(file.checkAndReload(), s.reloaded) << s.what;
        EXPECT_EQ(file.mLoads, s.loads) << s.what;
        EXPECT_EQ(file.mChanged, s.changed) << s.what;
    }
}

TEST_F(LiveFileTest, MissingAtFirstCheckIsPickedUpWhenCreated)
{
    CountingLiveFile file(mPath, 1.0f);
    EXPECT_FALSE(file.checkAndReload());
    EXPECT_EQ(file.mLoads, 0);
    EXPECT_TRUE(mLines.empty());
    write(500);
    advance(1.5);
    EXPECT_TRUE(file.checkAndReload());
    EXPECT_EQ(file.mLoads, 1);
}

TEST_F(LiveFileTest, ReportsEachKindOfChange)
{
    CountingLiveFile file(mPath, 1.0f);
    const std::string name = "'" + mPath + "'";
    write(100);
    (void)file.checkAndReload();
    advance(2);
    write(200);
    (void)file.checkAndReload();
    advance(2);
    std::remove(mPath.c_str());
    file.mLoadSucceeds = false;
    (void)file.checkAndReload();
    const std::vector<std::string> expected = {
        "detected created file " + name, "detected file change " + name,
        "detected updated file " + name, "detected file change " + name,
        "detected deleted file " + name, "detected file change " + name};
    EXPECT_EQ(messages(), expected);
    ASSERT_EQ(mLines.size(), 6u);
    EXPECT_NE(mLines[0].find(" DEBUG # "), std::string::npos) << mLines[0];
    EXPECT_NE(mLines[1].find(" INFO # "), std::string::npos) << mLines[1];
    EXPECT_NE(mLines[1].find(") ZyLiveFile::check : "), std::string::npos) << mLines[1];
}

TEST_F(LiveFileTest, EventTimerChecksEveryPeriodUntilTheFileDies)
{
    write(100);
    auto* file = new CountingLiveFile(mPath, 5.0f);
    (void)file->checkAndReload();
    file->addToEventTimer();
    file->addToEventTimer(); // replaces the first timer: still one check per pass
    write(200);
    advance(5.5);
    ZyEventTimer::updateClass();
    EXPECT_EQ(file->mLoads, 2);
    write(300);
    advance(1.0);
    ZyEventTimer::updateClass(); // the period is not over
    EXPECT_EQ(file->mLoads, 2);
    advance(5.0);
    ZyEventTimer::updateClass();
    EXPECT_EQ(file->mLoads, 3);
    delete file;
    write(400);
    advance(10.0);
    ZyEventTimer::updateClass(); // the timer went with the file: nothing ticks a dead object
}
