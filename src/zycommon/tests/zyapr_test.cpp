// Tests of the portable-runtime wrappers: pool recycling, files, whole-call helpers and warnings.
#include "zyapr.h"

#include "zyapp.h"
#include "zyerror.h"

#include <apr_file_io.h>
#include <apr_pools.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
class ZyAPRTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
        zy_init_apr();
        mDir = std::filesystem::path(std::getenv("TMPDIR")) /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override
    {
        zy_cleanup_apr();
        ZyError::resetConfiguration();
    }

    std::string path(const std::string& name) const { return (mDir / name).string(); }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int countLogged(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : mLines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    std::filesystem::path mDir;
    std::vector<std::string> mLines;
};

apr_status_t countCleanup(void* data)
{
    ++*static_cast<int*>(data);
    return APR_SUCCESS;
}
} // namespace

TEST_F(ZyAPRTest, StartIsRepeatableAndEndClearsEverything)
{
    EXPECT_TRUE(zy_apr_is_initialized());
    apr_pool_t* root = gAPRPoolp;
    ZyVolatileAPRPool* files = ZyAPRFile::sAPRFilePoolp;
    ASSERT_NE(root, nullptr);
    ASSERT_NE(files, nullptr);
    zy_init_apr();
    EXPECT_EQ(gAPRPoolp, root);
    EXPECT_EQ(ZyAPRFile::sAPRFilePoolp, files);
    zy_cleanup_apr();
    EXPECT_FALSE(zy_apr_is_initialized());
    EXPECT_EQ(gAPRPoolp, nullptr);
    EXPECT_EQ(ZyAPRFile::sAPRFilePoolp, nullptr);
    // Without APR the helpers fail instead of touching a missing pool.
    char byte;
    EXPECT_EQ(ZyAPRFile::readEx(path("x"), &byte, 0, 1), 0);
    EXPECT_FALSE(ZyAPRFile::isExist(path("x")));
    zy_init_apr();
}

TEST_F(ZyAPRTest, WarnStatusIsSilentForSuccessAndNamesThePlaceOtherwise)
{
    EXPECT_FALSE(_zy_apr_warn_status(APR_SUCCESS, "here.cpp", 1));
    EXPECT_TRUE(mLines.empty());
    EXPECT_TRUE(_zy_apr_warn_status(APR_EOF, "there.cpp", 42));
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_NE(mLines[0].find("WARNING #APR# "), std::string::npos) << mLines[0];
    EXPECT_NE(mLines[0].find("APR: there.cpp:42 End of file found"), std::string::npos) << mLines[0];
}

TEST_F(ZyAPRTest, VolatilePoolClearsOnlyWhenItsLastUserLeaves)
{
    for (bool local : {true, false})
    {
        ZyVolatileAPRPool pool(local);
        int cleanups = 0;
        apr_pool_t* first = pool.getVolatileAPRPool();
        apr_pool_t* second = pool.getAPRPool();
        EXPECT_EQ(first, second);
        EXPECT_EQ(pool.getNumActiveRef(), 2);
        apr_pool_cleanup_register(first, &cleanups, countCleanup, apr_pool_cleanup_null);
        pool.clearVolatileAPRPool();
        EXPECT_EQ(cleanups, 0) << "a user still holds the pool";
        pool.clearVolatileAPRPool();
        EXPECT_EQ(cleanups, 1);
        EXPECT_EQ(pool.getTotalUses(), 2) << "clearing keeps the count of uses";
        EXPECT_EQ(pool.getVolatileAPRPool(), first) << "a cleared pool keeps its handle";
        pool.clearVolatileAPRPool();
    }
}

TEST_F(ZyAPRTest, VolatilePoolIsRemadeAfterMoreThan1024Uses)
{
    ZyVolatileAPRPool pool;
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_NE(pool.getVolatileAPRPool(), nullptr);
        pool.clearVolatileAPRPool();
    }
    EXPECT_EQ(pool.getTotalUses(), 1024);
    int cleanups = 0;
    apr_pool_t* old = pool.getVolatileAPRPool();
    apr_pool_cleanup_register(old, &cleanups, countCleanup, apr_pool_cleanup_null);
    pool.clearVolatileAPRPool();
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(pool.getTotalUses(), 0);
    ASSERT_NE(pool.getVolatileAPRPool(), nullptr);
    EXPECT_EQ(pool.getTotalUses(), 1);
    pool.clearVolatileAPRPool();
}

TEST_F(ZyAPRTest, ProgrammingErrorsAreFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyVolatileAPRPool pool;
            pool.clearVolatileAPRPool();
        },
        "ASSERT \\(mNumActiveRef > 0\\)");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyAPRFilePoolScope scope;
            (void)scope.getVolatileAPRPool();
            (void)scope.getVolatileAPRPool();
        },
        "ZyAPRFilePoolScope is not supposed to be initialized twice");
    write("f", "x");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyAPRFile file(path("f"), APR_FOPEN_READ);
            (void)file.open(path("f"), APR_FOPEN_READ);
        },
        "ASSERT \\(!mFile\\)");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyAPRFile file;
            (void)file.open(path("f"), APR_FOPEN_READ, false);
        },
        "ASSERT \\(use_global_pool\\)");
}

TEST_F(ZyAPRTest, OpenWithSizeReportsSizeAndStartsAtZero)
{
    std::string hundred(100, '\0');
    for (int i = 0; i < 100; ++i)
        hundred[i] = static_cast<char>(i);
    write("hundred", hundred);

    {
        ZyVolatileAPRPool pool;
        ZyAPRFile opened(path("hundred"), APR_FOPEN_READ, &pool);
        ASSERT_NE(opened.getFileHandle(), nullptr);
        EXPECT_EQ(pool.getNumActiveRef(), 1);
        ZyAPRFile missing(path("nothing"), APR_FOPEN_READ, &pool);
        EXPECT_EQ(missing.getFileHandle(), nullptr);
        EXPECT_EQ(pool.getNumActiveRef(), 1);
    } // files give their pool use back before the pool goes

    ZyAPRFile file;
    std::int32_t size = -5;
    ASSERT_EQ(file.open(path("hundred"), APR_FOPEN_READ | APR_FOPEN_BINARY, nullptr, &size), APR_SUCCESS);
    EXPECT_EQ(size, 100);
    EXPECT_EQ(ZyAPRFile::sAPRFilePoolp->getNumActiveRef(), 1);
    char buf[4];
    EXPECT_EQ(file.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), hundred.substr(0, 4));
    EXPECT_EQ(file.seek(APR_SET, 98), 98);
    EXPECT_EQ(file.read(buf, 4), 2) << "a read near the end delivers what is left";
    EXPECT_EQ(file.seek(APR_SET, -1), 100) << "a negative offset seeks to the end";
    EXPECT_TRUE(mLines.empty());

    EXPECT_EQ(file.read(buf, 4), 0);
    EXPECT_EQ(countLogged("End of file found"), 1);
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(file.close(), APR_SUCCESS);
    EXPECT_EQ(ZyAPRFile::sAPRFilePoolp->getNumActiveRef(), 0);
    EXPECT_EQ(file.close(), APR_SUCCESS) << "closing a closed file is a no-op";
}

TEST_F(ZyAPRTest, FailedOpenLeavesFileClosedWithoutPool)
{
    ZyVolatileAPRPool pool;
    ZyAPRFile file;
    std::int32_t size = 77;
    EXPECT_NE(file.open(path("missing"), APR_FOPEN_READ, &pool, &size), APR_SUCCESS);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(file.getFileHandle(), nullptr);
    EXPECT_EQ(pool.getNumActiveRef(), 0);
    EXPECT_TRUE(mLines.empty()) << "open reports by its status, not by a line";

    // The object is reusable after the failure.
    write("there", "abc");
    EXPECT_EQ(file.open(path("there"), APR_FOPEN_READ, &pool, &size), APR_SUCCESS);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(pool.getNumActiveRef(), 1);
}

TEST_F(ZyAPRTest, ClosedFileRefusesReadWriteAndSeek)
{
    ZyAPRFile file;
    char buf[2] = {};
    EXPECT_EQ(file.read(buf, 2), 0);
    EXPECT_EQ(file.write(buf, 2), 0);
    EXPECT_EQ(file.seek(APR_SET, 0), -1);
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(countLogged("apr mFile is removed by somebody else. Can not read."), 1);
    EXPECT_EQ(countLogged("apr mFile is removed by somebody else. Can not write."), 1);
}

TEST_F(ZyAPRTest, GlobalPoolOpenWritesMarkerFiles)
{
    ZyAPRFile marker;
    ASSERT_EQ(marker.open(path("marker"), APR_FOPEN_WRITE | APR_FOPEN_CREATE, true), APR_SUCCESS);
    EXPECT_EQ(marker.write("live", 4), 4);
    EXPECT_EQ(ZyAPRFile::sAPRFilePoolp->getNumActiveRef(), 0);
    EXPECT_EQ(marker.close(), APR_SUCCESS);
    EXPECT_EQ(contents("marker"), "live");
}

TEST_F(ZyAPRTest, ReadExReadsFromOffsetOrFailsWithLines)
{
    write("data", "0123456789");
    struct Case
    {
        std::int32_t offset, nbytes, expected;
        const char* text;
    };
    const Case cases[] = {
        {0, 4, 4, "0123"}, {3, 4, 4, "3456"}, {8, 10, 2, "89"}, {0, 0, 0, ""}, {-1, 4, 0, ""},
    };
    for (const Case& c : cases)
    {
        char buf[16] = {};
        EXPECT_EQ(ZyAPRFile::readEx(path("data"), buf, c.offset, c.nbytes), c.expected) << c.offset;
        EXPECT_EQ(std::string(buf, c.expected), c.text);
    }
    EXPECT_TRUE(mLines.empty());

    char buf[4];
    EXPECT_EQ(ZyAPRFile::readEx(path("missing"), buf, 0, 4), 0);
    EXPECT_EQ(countLogged(" Attempting to open filename: " + path("missing")), 1);
    EXPECT_EQ(countLogged("APR: "), 1);

    // Reading at the end is a failure status: the place and the file are named.
    mLines.clear();
    EXPECT_EQ(ZyAPRFile::readEx(path("data"), buf, 10, 4), 0);
    EXPECT_EQ(countLogged(" Attempting to read filename: " + path("data")), 1);
    EXPECT_EQ(ZyAPRFile::sAPRFilePoolp->getNumActiveRef(), 0);
}

TEST_F(ZyAPRTest, WriteExOverwritesAppendsAndCreates)
{
    struct Case
    {
        const char* before; // null: no file
        std::int32_t offset;
        const char* data;
        std::string after;
    };
    const Case cases[] = {
        {"abcdef", -1, "XY", "abcdefXY"}, {"abcdef", 0, "XY", "XYcdef"}, {"abcdef", 2, "XY", "abXYef"},
        {nullptr, -1, "new", "new"},      {nullptr, 0, "new", "new"},    {"ab", 4, "Z", std::string("ab\0\0Z", 5)},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(path("w"));
        if (c.before)
            write("w", c.before);
        const auto n = static_cast<std::int32_t>(std::string(c.data).size());
        EXPECT_EQ(ZyAPRFile::writeEx(path("w"), c.data, c.offset, n), n) << c.offset;
        EXPECT_EQ(contents("w"), c.after) << c.offset;
    }
    EXPECT_TRUE(mLines.empty());
}

TEST_F(ZyAPRTest, CreatedFilesGetReadWriteModeTrimmedByUmask)
{
    const mode_t old = ::umask(022);
    ASSERT_EQ(ZyAPRFile::writeEx(path("made"), "x", 0, 1), 1);
    ZyAPRFile file;
    ASSERT_EQ(file.open(path("made2"), APR_FOPEN_WRITE | APR_FOPEN_CREATE), APR_SUCCESS);
    ::umask(old);
    for (const char* name : {"made", "made2"})
    {
        struct stat st;
        ASSERT_EQ(::stat(path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
    }
}

namespace
{
class DiskFullApp : public ZyApp
{
public:
    bool init() override { return true; }
    bool cleanup() override { return true; }
    bool frame() override { return true; }
    void writeDebugInfo(bool) override {}
    void sendOutOfDiskSpaceNotification() override { ++mNotices; }
    int mNotices = 0;
};
} // namespace

TEST_F(ZyAPRTest, WriteExToFullDeviceFailsAndTellsTheApplication)
{
    // Only the real device fails every write; a plain file of that name would take the bytes.
    if (!std::filesystem::is_character_file("/dev/full"))
        GTEST_SKIP() << "no /dev/full device";
    DiskFullApp app;
    EXPECT_EQ(ZyAPRFile::writeEx("/dev/full", "abc", 0, 3), 0);
    EXPECT_EQ(countLogged("Attempting to write filename: /dev/full"), 1);
    EXPECT_EQ(countLogged("No space left on device"), 1);
    EXPECT_EQ(app.mNotices, 1);

    // Other write failures are not about disk space.
    mLines.clear();
    EXPECT_EQ(ZyAPRFile::writeEx(mDir.string(), "abc", 0, 3), 0);
    EXPECT_EQ(app.mNotices, 1);
}

TEST_F(ZyAPRTest, ExistenceSizeAndRemoval)
{
    EXPECT_FALSE(ZyAPRFile::isExist(path("missing")));
    EXPECT_EQ(ZyAPRFile::size(path("missing")), 0);
    EXPECT_TRUE(mLines.empty());

    write("f", std::string(1234, 'a'));
    EXPECT_TRUE(ZyAPRFile::isExist(path("f"), nullptr, APR_FOPEN_READ | APR_FOPEN_BINARY));
    EXPECT_EQ(ZyAPRFile::size(path("f")), 1234);
    EXPECT_TRUE(ZyAPRFile::remove(path("f")));
    EXPECT_FALSE(std::filesystem::exists(path("f")));
    EXPECT_TRUE(mLines.empty());

    EXPECT_FALSE(ZyAPRFile::remove(path("f")));
    EXPECT_EQ(countLogged(" Attempting to remove filename: " + path("f")), 1);
    EXPECT_EQ(ZyAPRFile::sAPRFilePoolp->getNumActiveRef(), 0);
}
