// Tests of the file helpers: results, which failures are warned and what the warnings say.
#include "zyfile.h"

#include "zyerror.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
class ZyFileTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        mDir = std::filesystem::path(std::getenv("TMPDIR")) /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(mDir);
    }

    std::string path(const std::string& name) const { return (mDir / name).string(); }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::filesystem::path mDir;
};
} // namespace

TEST_F(ZyFileTest, MkdirOfExistingDirectoryIsQuietSuccess)
{
    EXPECT_EQ(ZyFile::mkdir(path("d")), 0);
    EXPECT_TRUE(ZyFile::isdir(path("d")));
    EXPECT_EQ(ZyFile::mkdir(path("d")), 0);
    EXPECT_TRUE(lines().empty());
}

TEST_F(ZyFileTest, MkdirUnderMissingParentWarnsWithErrnoText)
{
    const std::string target = path("missing/child");
    EXPECT_EQ(ZyFile::mkdir(target), -1);
    ASSERT_EQ(lines().size(), 1u);
    const std::string expected = "Couldn't mkdir '" + target + "' (errno 2): " + std::strerror(ENOENT);
    EXPECT_NE(lines()[0].find(" WARNING #ZyFile# "), std::string::npos) << lines()[0];
    EXPECT_NE(lines()[0].find(expected), std::string::npos) << lines()[0];
}

TEST_F(ZyFileTest, StatQueriesOfMissingOrWrongKindAreQuiet)
{
    write("regular", "x");
    struct stat st;
    EXPECT_EQ(ZyFile::stat(path("nothing"), &st), -1);
    EXPECT_FALSE(ZyFile::isfile(path("nothing")));
    EXPECT_FALSE(ZyFile::isdir(path("nothing")));
    EXPECT_FALSE(ZyFile::isdir(path("regular")));
    EXPECT_TRUE(ZyFile::isfile(path("regular")));
    EXPECT_FALSE(ZyFile::isfile(mDir.string()));
    EXPECT_TRUE(lines().empty());

    // Any other failure is worth a line: a path through a regular file is ENOTDIR.
    EXPECT_EQ(ZyFile::stat(path("regular/below"), &st), -1);
    EXPECT_TRUE(logged("Couldn't stat '" + path("regular/below") + "' (errno 20)"));
}

TEST_F(ZyFileTest, RemoveWarnsUnlessErrnoIsTheQuietOne)
{
    struct Case
    {
        int quiet;
        bool warned;
    };
    for (const Case& c : {Case{ENOENT, false}, Case{0, true}, Case{EACCES, true}})
    {
        clearLog();
        EXPECT_EQ(ZyFile::remove(path("absent"), c.quiet), -1);
        EXPECT_EQ(logged("Couldn't remove '" + path("absent") + "' (errno 2)"), c.warned) << c.quiet;
    }
    write("present", "x");
    ASSERT_EQ(ZyFile::mkdir(path("emptydir")), 0);
    EXPECT_EQ(ZyFile::remove(path("present")), 0);
    EXPECT_EQ(ZyFile::remove(path("emptydir")), 0);
    EXPECT_FALSE(std::filesystem::exists(path("present")));
    EXPECT_FALSE(std::filesystem::exists(path("emptydir")));
}

TEST_F(ZyFileTest, FailedRenameNamesNewThenOldPathAndTouchesNothing)
{
    write("old", "keep");
    const std::string target = path("nodir/new");
    EXPECT_EQ(ZyFile::rename(path("old"), target), -1);
    ASSERT_EQ(lines().size(), 1u);
    const std::string line = lines()[0];
    const auto begin = line.find("Couldn't rename to '" + target + "' from '" + path("old") + "' (errno 2)");
    EXPECT_NE(begin, std::string::npos) << line;
    EXPECT_EQ(ZyFile::getContents(path("old")), "keep");

    clearLog();
    EXPECT_EQ(ZyFile::rename(path("gone"), path("x"), ENOENT), -1);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(ZyFile::rename(path("old"), path("new")), 0);
    EXPECT_EQ(ZyFile::getContents(path("new")), "keep");
}

TEST_F(ZyFileTest, CopyMovesEveryByte)
{
    std::string big(40000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 256);
    for (const std::string& content : {std::string(), std::string("a\0b", 3), std::string(16384, 'q'), big})
    {
        write("src", content);
        write("dst", "previous longer content that must be truncated away by the copy");
        EXPECT_TRUE(ZyFile::copy(path("src"), path("dst")));
        EXPECT_EQ(ZyFile::getContents(path("dst")), content) << content.size();
    }
    EXPECT_TRUE(lines().empty());
}

TEST_F(ZyFileTest, CopyFailsQuietlyWhenEitherEndCannotOpen)
{
    write("src", "data");
    EXPECT_FALSE(ZyFile::copy(path("absent"), path("dst")));
    EXPECT_FALSE(std::filesystem::exists(path("dst")));
    EXPECT_FALSE(ZyFile::copy(path("src"), path("nodir/dst")));
    EXPECT_TRUE(lines().empty());
}

TEST_F(ZyFileTest, CopyToFullDeviceFails)
{
    // Only the real device fails every write; a plain file of that name would take the bytes.
    if (!std::filesystem::is_character_file("/dev/full"))
        GTEST_SKIP() << "no /dev/full device";
    write("src", std::string(100000, 'z'));
    EXPECT_FALSE(ZyFile::copy(path("src"), "/dev/full"));
}

TEST_F(ZyFileTest, GetContentsKeepsZeroBytesAndMissingFileIsEmpty)
{
    const std::string bytes("\0\x01\xff\0end", 7);
    write("zeros", bytes);
    EXPECT_EQ(ZyFile::getContents(path("zeros")), bytes);
    EXPECT_EQ(ZyFile::getContents(path("missing")), "");
    EXPECT_TRUE(lines().empty());
}

TEST_F(ZyFileTest, FopenAndCloseAndUniqueFile)
{
    EXPECT_EQ(ZyFile::fopen(path("missing"), "rb"), nullptr);
    EXPECT_EQ(ZyFile::close(nullptr), 0);
    {
        ZyUniqueFile file(path("made"), "wb");
        ASSERT_TRUE(file);
        std::fputs("hello", file);
    } // closing flushes
    EXPECT_EQ(ZyFile::getContents(path("made")), "hello");

    ZyUniqueFile file(path("made"), "a+b");
    std::fputs("!", file);
    EXPECT_EQ(file.close(), 0);
    EXPECT_FALSE(file);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(ZyFile::getContents(path("made")), "hello!");
    EXPECT_TRUE(lines().empty());
}

TEST(ZyFileTmpdir, FollowsTmpdirOnceWithTrailingSlash)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each case runs in a fresh process: the directory is fixed at its first call.
    EXPECT_EXIT(
        {
            setenv("TMPDIR", "/some/where", 1);
            const std::string first = ZyFile::tmpdir();
            setenv("TMPDIR", "/else/where/", 1);
            std::exit(first == "/some/where/" && ZyFile::tmpdir() == first ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            unsetenv("TMPDIR");
            std::exit(ZyFile::tmpdir() == "/tmp/" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            setenv("TMPDIR", "/with/slash/", 1);
            std::exit(ZyFile::tmpdir() == "/with/slash/" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
