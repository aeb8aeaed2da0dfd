// Cached asset files: reads, writes by mode, seeks and their clamping, existence and size,
// removal and renaming, and the once-an-hour refresh of a file's time of last use.
#include "zyfilesystem.h"

#include "diskcachefixture.h"
#include "zyfolderlogtest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
const ZyAssetType::EType kType = ZyAssetType::AT_TEXTURE;

class CachedFileTest : public ZyFolderLogTest
{
protected:
    void SetUp() override
    {
        ZyFolderLogTest::SetUp();
        ASSERT_NE(sharedDiskCache(), nullptr);
        mID.generate();
        mOther.generate();
    }
    void TearDown() override
    {
        for (const ZyUUID& id : {mID, mOther})
        {
            std::error_code ignored;
            fs::remove_all(file(id), ignored);
        }
        ZyFolderLogTest::TearDown();
    }
    static std::string file(const ZyUUID& id) { return ZyDiskCache::metaDataToFilepath(id, kType); }
    static void put(const ZyUUID& id, const std::string& bytes)
    {
        std::ofstream(file(id), std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string contents(const ZyUUID& id)
    {
        std::ifstream in(file(id), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::int64_t mtime(const ZyUUID& id)
    {
        struct stat st;
        return ::stat(file(id).c_str(), &st) == 0 ? std::int64_t(st.st_mtime) : -1;
    }
    static void setAge(const ZyUUID& id, std::int64_t seconds)
    {
        const std::int64_t when = std::int64_t(std::time(nullptr)) - seconds;
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file(id).c_str(), times, 0), 0);
    }
    static bool write(ZyFileSystem& handle, const std::string& bytes)
    {
        return handle.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::int32_t(bytes.size()));
    }

    ZyUUID mID, mOther;
};
} // namespace

TEST_F(CachedFileTest, ReadsFromThePositionUntilTheEnd)
{
    put(mID, std::string(40, 'a'));
    ZyFileSystem handle(mID, kType);
    std::vector<std::uint8_t> buffer(100, 0);
    EXPECT_TRUE(handle.read(buffer.data(), 100));
    EXPECT_EQ(handle.getLastBytesRead(), 40);
    EXPECT_EQ(handle.tell(), 40);
    EXPECT_TRUE(handle.eof());
    EXPECT_FALSE(handle.read(buffer.data(), 100));
    EXPECT_EQ(handle.getLastBytesRead(), 0);
    EXPECT_EQ(handle.tell(), 40);

    put(mID, "0123456789");
    ASSERT_TRUE(handle.seek(3, 0));
    EXPECT_FALSE(handle.eof());
    EXPECT_TRUE(handle.read(buffer.data(), 4));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "3456");
    EXPECT_EQ(handle.tell(), 7);

    // A missing file changes nothing, not even the count of the last read.
    ZyFileSystem missing(mOther, kType);
    EXPECT_TRUE(missing.read(buffer.data(), 0) == false);
    put(mOther, "xy");
    EXPECT_TRUE(missing.read(buffer.data(), 5));
    fs::remove(file(mOther));
    EXPECT_FALSE(missing.read(buffer.data(), 5));
    EXPECT_EQ(missing.getLastBytesRead(), 2);
    EXPECT_EQ(missing.tell(), 2);
}

TEST_F(CachedFileTest, SeeksStayInsideTheFile)
{
    put(mID, std::string(10, 'x'));
    struct Case
    {
        std::int32_t start, offset, origin;
        bool ok;
        std::int32_t position;
        const char* warning;
    };
    const Case cases[] = {
        {10, 0, -1, true, 10, nullptr},
        {10, 1, -1, false, 10, "Attempt to seek past end of file"},
        {0, -5, 0, false, 0, "Attempt to seek past beginning of file"},
        {4, -6, -1, false, 0, "Attempt to seek past beginning of file"},
        {0, 4, 6, true, 10, nullptr},
        {2, 2147483647, -1, false, 10, "Attempt to seek past end of file"},
        {0, -2147483647 - 1, 5, false, 0, "Attempt to seek past beginning of file"},
    };
    for (const Case& c : cases)
    {
        ZyFileSystem handle(mID, kType);
        ASSERT_TRUE(handle.seek(c.start, 0));
        clearLog();
        EXPECT_EQ(handle.seek(c.offset, c.origin), c.ok) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(handle.tell(), c.position) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(logged(c.warning ? c.warning : "Attempt to seek"), c.warning != nullptr) << c.offset;
    }
    // Without a file every position but 0 lies outside it.
    ZyFileSystem absent(mOther, kType);
    EXPECT_FALSE(absent.seek(1, 0));
    EXPECT_EQ(absent.tell(), 0);
    EXPECT_TRUE(absent.eof());
    EXPECT_EQ(absent.getMaxSize(), 2147483647);
}

TEST_F(CachedFileTest, ExistenceAndSizeAreMeasured)
{
    EXPECT_FALSE(ZyFileSystem::getExists(mID, kType));
    EXPECT_EQ(ZyFileSystem::getFileSize(mID, kType), 0);
    put(mID, "");
    EXPECT_FALSE(ZyFileSystem::getExists(mID, kType)) << "an empty file counts as absent";
    put(mID, "abc");
    EXPECT_TRUE(ZyFileSystem::getExists(mID, kType));
    EXPECT_EQ(ZyFileSystem::getFileSize(mID, kType), 3);
    EXPECT_TRUE(ZyFileSystem::getExists(mID, ZyAssetType::AT_SOUND)) << "the type takes no part in the name";
    EXPECT_EQ(ZyFileSystem(mID, kType).getSize(), 3);
}

TEST_F(CachedFileTest, WritesFollowTheMode)
{
    struct Step
    {
        std::int32_t seekTo; // -1: no seek before the write
        std::string bytes;
    };
    struct Case
    {
        const char* what;
        std::int32_t mode;
        const char* before; // null: no file
        std::vector<Step> steps;
        std::string after;
        std::int32_t position;
    };
    const std::vector<Case> cases = {
        {"WRITE replaces the file each time", ZyFileSystem::WRITE, "old content", {{-1, "abc"}, {-1, "de"}}, "de", 5},
        {"READ writes as WRITE does", ZyFileSystem::READ, nullptr, {{-1, "abc"}}, "abc", 3},
        {"READ_WRITE creates a missing file", ZyFileSystem::READ_WRITE, nullptr, {{-1, "abc"}}, "abc", 3},
        {"READ_WRITE overwrites in place without truncating",
         ZyFileSystem::READ_WRITE,
         "0123456789",
         {{4, "ab"}, {-1, "c"}},
         "0123abc789",
         7},
        {"READ_WRITE extends at the end", ZyFileSystem::READ_WRITE, "0123", {{4, "45"}}, "012345", 6},
        {"APPEND adds at the end", ZyFileSystem::APPEND, "0123", {{1, "45"}, {-1, "6"}}, "0123456", 7},
        {"APPEND creates a missing file", ZyFileSystem::APPEND, nullptr, {{-1, "xy"}}, "xy", 2},
    };
    for (const Case& c : cases)
    {
        fs::remove(file(mID));
        if (c.before)
            put(mID, c.before);
        ZyFileSystem handle(mID, kType, c.mode);
        for (const Step& step : c.steps)
        {
            if (step.seekTo >= 0)
            {
                ASSERT_TRUE(handle.seek(step.seekTo, 0)) << c.what;
            }
            EXPECT_TRUE(write(handle, step.bytes)) << c.what;
        }
        EXPECT_EQ(contents(mID), c.after) << c.what;
        EXPECT_EQ(handle.tell(), c.position) << c.what;
    }
}

TEST_F(CachedFileTest, WriteThatCannotReachTheFileFailsAndKeepsThePosition)
{
    // A folder where the file should be: nothing can open it as a file.
    fs::create_directories(file(mID));
    for (std::int32_t mode : {ZyFileSystem::WRITE, ZyFileSystem::READ_WRITE, ZyFileSystem::APPEND})
    {
        ZyFileSystem handle(mID, kType, mode);
        EXPECT_FALSE(write(handle, "abc")) << mode;
        EXPECT_EQ(handle.tell(), 0) << mode;
    }
    std::uint8_t byte = 0;
    ZyFileSystem reader(mID, kType);
    EXPECT_FALSE(reader.read(&byte, 1));
}

TEST_F(CachedFileTest, RenameReplacesTheTargetAndNeverLosesIt)
{
    put(mID, "source");
    put(mOther, "target");
    ZyFileSystem handle(mID, kType);
    ASSERT_TRUE(handle.rename(mOther, kType));
    EXPECT_EQ(contents(mOther), "source");
    EXPECT_FALSE(fs::exists(file(mID)));
    EXPECT_EQ(handle.getSize(), 6) << "the handle follows its file";

    // Onto an id without a file: nothing is said about the missing target.
    clearLog();
    ASSERT_TRUE(ZyFileSystem::renameFile(mOther, kType, mID, kType));
    EXPECT_EQ(contents(mID), "source");
    EXPECT_TRUE(lines().empty());

    // A missing source is a failure, and the file already under the new id survives it.
    put(mOther, "keep me");
    EXPECT_FALSE(ZyFileSystem::renameFile(ZyUUID::generateNewID(), kType, mOther, kType));
    EXPECT_EQ(contents(mOther), "keep me");
    EXPECT_TRUE(logged("Failed to rename "));
    EXPECT_TRUE(logged(" reason: No such file or directory"));
    ZyFileSystem stays(mID, kType);
    const ZyUUID nowhere = ZyUUID::generateNewID();
    fs::remove(file(mID));
    EXPECT_FALSE(stays.rename(nowhere, kType));
    put(mID, "back");
    EXPECT_EQ(stays.getSize(), 4) << "a failed rename leaves the handle on its id";
}

TEST_F(CachedFileTest, RemoveReportsWhetherTheFileIsGone)
{
    put(mID, "x");
    ZyFileSystem handle(mID, kType);
    EXPECT_TRUE(handle.remove());
    EXPECT_FALSE(fs::exists(file(mID)));
    clearLog();
    EXPECT_TRUE(ZyFileSystem::removeFile(mID, kType, ENOENT)) << "already gone";
    EXPECT_TRUE(lines().empty()) << "the expected error stays quiet";
    EXPECT_TRUE(ZyFileSystem::removeFile(mID, kType));
    EXPECT_TRUE(logged("Couldn't remove")) << "an unexpected error is logged";

    // A non-empty folder under the file's name cannot be removed.
    fs::create_directories(file(mID) + "/inner");
    EXPECT_FALSE(ZyFileSystem::removeFile(mID, kType));
}

TEST_F(CachedFileTest, OpeningForReadingRefreshesAnHourOldTime)
{
    struct Case
    {
        std::int32_t mode;
        std::int64_t age;
        bool refreshed;
    };
    const Case cases[] = {
        {ZyFileSystem::READ, 30 * 60, false},
        {ZyFileSystem::READ, 3600 - 5, false},
        {ZyFileSystem::READ, 2 * 3600, true},
        {ZyFileSystem::READ_WRITE, 2 * 3600, false},
        {ZyFileSystem::WRITE, 2 * 3600, false},
    };
    for (const Case& c : cases)
    {
        put(mID, "data");
        setAge(mID, c.age);
        const std::int64_t before = mtime(mID);
        const std::int64_t start = std::int64_t(std::time(nullptr));
        ZyFileSystem handle(mID, kType, c.mode);
        if (c.refreshed)
        {
            EXPECT_GE(mtime(mID), start) << c.mode << " " << c.age;
        }
        else
        {
            EXPECT_EQ(mtime(mID), before) << c.mode << " " << c.age;
        }
    }
    // A missing file is neither made nor complained about.
    clearLog();
    ZyFileSystem absent(mOther, kType, ZyFileSystem::READ);
    EXPECT_FALSE(fs::exists(file(mOther)));
    EXPECT_TRUE(lines().empty());
    ZyFileSystem::updateFileAccessTime(file(mOther));
    EXPECT_TRUE(logged("Failed to read last write time for cache file " + file(mOther) + ": No such file"));
}
