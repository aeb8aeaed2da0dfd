// Disk cache: the least-recently-used purge and its account, which files count as cache files,
// the size sum, clearing, old-format removal, the shared instance and the purge thread.
#include "zydiskcache.h"

#include "zyapp.h"
#include "zyapr.h"
#include "zydir.h"
#include "zyeventually.h"
#include "zythreadtestenv.h"
#include "zytracethreadrecorder.h"
#include "zyuuid.h"

#include "diskcachefixture.h"
#include "zyfolderlogtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const std::int64_t kNow = std::int64_t(std::time(nullptr));

// Files of a cache directory, each with its size and its age in seconds (its last use).
struct Spec
{
    const char* name;
    std::uint64_t size;
    int age;
};

void setMTime(const std::string& path, std::int64_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A file of the given size whose blocks are never written (sparse), so that large sizes cost
// nothing.
void makeFile(const std::string& path, std::uint64_t size, int age)
{
    fs::create_directories(fs::path(path).parent_path());
    {
        std::ofstream out(path, std::ios::binary);
    }
    fs::resize_file(path, size);
    setMTime(path, kNow - age);
}

std::set<std::string> filesIn(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

// Makes a file impossible to delete, even for root, until the guard ends; false where the file
// system cannot do it.
class Immutable
{
public:
    explicit Immutable(const std::string& path) : mPath(path) { mSet = setFlag(true); }
    ~Immutable()
    {
        if (mSet)
            (void)setFlag(false);
    }
    bool isSet() const { return mSet; }

private:
    bool setFlag(bool on)
    {
        const int fd = ::open(mPath.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok)
        {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    std::string mPath;
    bool mSet = false;
};

class DiskCacheTest : public ZyFolderLogTest
{
protected:
    void populate(const std::string& dir, const std::vector<Spec>& specs)
    {
        for (const Spec& spec : specs)
            makeFile(dir + "/" + spec.name, spec.size, spec.age);
    }
};

} // namespace

TEST_F(DiskCacheTest, PurgeKeepsTheNewestFilesThatFitTogether)
{
    struct Case
    {
        const char* what;
        std::uint64_t limit;
        std::vector<Spec> files;
        std::set<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"within the limit", 1000, {{"ov_cache_a", 100, 10}, {"ov_cache_b", 200, 20}}, {"ov_cache_a", "ov_cache_b"}},
        {"exactly the limit", 300, {{"ov_cache_a", 100, 10}, {"ov_cache_b", 200, 20}}, {"ov_cache_a", "ov_cache_b"}},
        {"oldest go first",
         250,
         {{"ov_cache_old", 100, 300}, {"ov_cache_new", 100, 10}, {"ov_cache_mid", 100, 100}},
         {"ov_cache_new", "ov_cache_mid"}},
        {"a small older file still goes once the limit was passed",
         250,
         {{"ov_cache_new", 200, 10}, {"ov_cache_big", 100, 20}, {"ov_cache_tiny", 1, 30}},
         {"ov_cache_new"}},
        {"newest larger than the limit", 100, {{"ov_cache_huge", 101, 1}, {"ov_cache_small", 5, 50}}, {}},
        {"limit 0 keeps only leading empty files",
         0,
         {{"ov_cache_empty_new", 0, 1}, {"ov_cache_full", 10, 5}, {"ov_cache_empty_old", 0, 9}},
         {"ov_cache_empty_new"}},
        {"files without the mark are neither counted nor deleted",
         150,
         {{"ov_cache_a", 100, 10}, {"huge.asset", 100000, 1}, {"ov_cache_b", 100, 20}, {"sub/ov_cache_c", 100000, 1}},
         {"ov_cache_a", "huge.asset", "sub/ov_cache_c"}},
        {"empty directory", 10, {}, {}},
    };
    for (const Case& c : cases)
    {
        const std::string dir = path(std::string("case_") + std::to_string(&c - cases.data()));
        fs::create_directories(dir);
        populate(dir, c.files);
        ZyDiskCache::purge(dir, c.limit, false);
        EXPECT_EQ(filesIn(dir), c.kept) << c.what;
        EXPECT_TRUE(logged("Purging cache to a maximum of " + std::to_string(c.limit) + " bytes")) << c.what;
    }
    EXPECT_FALSE(logged("KEEP:")) << "no account outside debug mode";
}

TEST_F(DiskCacheTest, DebugPurgeAccountsForEveryFileWithOneTotal)
{
    const std::string dir = path("cache");
    populate(dir, {{"ov_cache_new", 100, 10}, {"ov_cache_mid", 100, 100}, {"ov_cache_old", 100, 1000}, {"x", 7, 1}});
    ZyDiskCache::purge(dir, 250, true);

    std::vector<std::string> account;
    for (const std::string& line : lines())
        if (line.find("KEEP:  ") != std::string::npos || line.find("DELETE:  ") != std::string::npos)
            account.push_back(line);
    ASSERT_EQ(account.size(), 3u);
    const std::string rows[] = {
        "KEEP:  " + std::to_string(kNow - 10) + "  100  " + dir + "/ov_cache_new (300/250)",
        "KEEP:  " + std::to_string(kNow - 100) + "  100  " + dir + "/ov_cache_mid (300/250)",
        "DELETE:  " + std::to_string(kNow - 1000) + "  100  " + dir + "/ov_cache_old (300/250)",
    };
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(account[i].find(rows[i]), std::string::npos) << account[i] << "\nwanted: " << rows[i];
    EXPECT_TRUE(logged("Total dir size before purge is 300"));
    EXPECT_TRUE(logged("Total dir size after purge is 200"));
    EXPECT_TRUE(logged(" ms to execute for 3 files"));
    EXPECT_TRUE(logged("Cache purge took "));
}

// A cache folder whose own path holds the file-name mark must not turn the other files in it
// into cache files: only the entry's name counts.
TEST_F(DiskCacheTest, MarkInTheFolderPathDoesNotMakeEveryFileACacheFile)
{
    const std::string dir = path("ov_cache_folder");
    populate(dir, {{"notes.txt", 40, 1}, {"ov_cache_a_0.asset", 10, 5}, {"settings.xml", 30, 2}});
    EXPECT_EQ(ZyDiskCache::dirFileSize(dir), 10u);
    ZyDiskCache::purge(dir, 0, false);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"notes.txt", "settings.xml"}));
    populate(dir, {{"ov_cache_b_0.asset", 10, 5}});
    ZyDiskCache::clearCache(dir);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"notes.txt", "settings.xml"}));
}

TEST_F(DiskCacheTest, SizeSumCountsOnlyPlainCacheFilesDirectlyInside)
{
    const std::string dir = path("cache");
    populate(dir, {{"ov_cache_a", 100, 1}, {"ov_cache_b", 23, 1}, {"other", 1000, 1}, {"deep/ov_cache_c", 1000, 1}});
    fs::create_directories(dir + "/ov_cache_dir");
    fs::create_symlink(dir + "/other", dir + "/ov_cache_link");
    struct Case
    {
        std::string dir;
        std::uint64_t size;
    };
    for (const Case& c : std::vector<Case>{{dir, 123}, {dir + "/", 123}, {path("missing"), 0}, {dir + "/other", 0}})
        EXPECT_EQ(ZyDiskCache::dirFileSize(c.dir), c.size) << c.dir;
    ZyDiskCache::purge(dir, 0, false);
    EXPECT_TRUE(fs::is_symlink(dir + "/ov_cache_link")) << "a link is not a cache file";
    EXPECT_TRUE(fs::is_directory(dir + "/ov_cache_dir"));
}

TEST_F(DiskCacheTest, ClearDeletesCacheFilesOnlyAndMissingFoldersAreQuiet)
{
    const std::string dir = path("cache");
    populate(dir, {{"ov_cache_a", 1, 1}, {"ov_cache_b", 0, 1}, {"keep.txt", 1, 1}, {"ov_cache_sub/ov_cache_c", 1, 1}});
    ZyDiskCache::clearCache(dir);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"keep.txt", "ov_cache_sub/ov_cache_c"}));
    ZyDiskCache::clearCache(path("missing"));
    ZyDiskCache::purge(path("missing"), 10, false);
    EXPECT_EQ(ZyDiskCache::dirFileSize(path("missing")), 0u);
    EXPECT_FALSE(logged("Failed to delete"));
}

TEST_F(DiskCacheTest, FailedDeletionIsLoggedAndTheRestGoOn)
{
    const std::string dir = path("cache");
    populate(dir, {{"ov_cache_\"q&\"", 10, 100}, {"ov_cache_b", 10, 200}, {"ov_cache_new", 10, 1}});
    Immutable stuck(dir + "/ov_cache_\"q&\"");
    if (!stuck.isSet())
        GTEST_SKIP() << "this file system cannot make a file undeletable";
    ZyDiskCache::purge(dir, 10, false);
    EXPECT_TRUE(logged("Failed to delete cache file " + dir + "/ov_cache_\"q&\": Operation not permitted"));
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"ov_cache_new", "ov_cache_\"q&\""}));

    populate(dir, {{"ov_cache_b", 10, 200}});
    ZyDiskCache::clearCache(dir);
    EXPECT_TRUE(logged("Failed to delete cache file \"" + dir + "/ov_cache_&\"q&&&\"\": Operation not permitted"));
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"ov_cache_\"q&\""}));
}

TEST_F(DiskCacheTest, SharedInstanceNamesFilesAndReportsItsUse)
{
    ZyDiskCache* cache = sharedDiskCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(ZyDiskCache::getInstance(), cache);
    const std::string dir = ZyDiskCache::getCacheDir();
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const ZyUUID id("01234567-89ab-cdef-0123-456789abcdef");
    const std::string file = ZyDiskCache::metaDataToFilepath(id, ZyAssetType::AT_TEXTURE);
    EXPECT_EQ(file, dir + "/ov_cache_01234567-89ab-cdef-0123-456789abcdef_0.asset");
    EXPECT_EQ(ZyDiskCache::metaDataToFilepath(id, ZyAssetType::AT_SOUND), file) << "one file per id";

    cache->clearCache();
    EXPECT_EQ(cache->getCacheInfo(), "Max size 1024.0 MB (0.0% used)");
    makeFile(file, 384ull * 1024 * 1024, 1);
    makeFile(dir + "/unrelated", 512ull * 1024 * 1024, 1);
    EXPECT_EQ(cache->getCacheInfo(), "Max size 1024.0 MB (37.5% used)");
    cache->purge();
    EXPECT_TRUE(fs::exists(file));
    cache->clearCache();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir + "/unrelated"));
    fs::remove(dir + "/unrelated");
}

TEST_F(DiskCacheTest, OldFormatFilesLeaveTheCacheRootOnly)
{
    ZyDiskCache* cache = sharedDiskCache();
    ASSERT_NE(cache, nullptr);
    const std::string root = path("root");
    fs::create_directories(root);
    ASSERT_TRUE(gDirUtilp->setCacheDir(root));
    populate(root, {{"agent.inv.zysd.gz", 5, 1}, {"texture.db2.x.1", 5, 1}, {"keep.xml", 5, 1}, {"sub/x.inv.zysd", 5, 1}});
    populate(ZyDiskCache::getCacheDir(), {{"old.inv.zysd", 5, 1}});
    cache->removeOldVFSFiles();
    EXPECT_EQ(filesIn(root), (std::set<std::string>{"keep.xml", "sub/x.inv.zysd"}));
    EXPECT_TRUE(fs::exists(ZyDiskCache::getCacheDir() + "/old.inv.zysd")) << "the asset folder is not the root";
    fs::remove(ZyDiskCache::getCacheDir() + "/old.inv.zysd");
    ASSERT_TRUE(gDirUtilp->setCacheDir(""));
}

namespace
{
// A purge thread whose wait answers from a script instead of the application's status.
class ScriptedPurgeThread : public ZyPurgeDiskCacheThread
{
public:
    explicit ScriptedPurgeThread(int periods_before_exit) : mPeriodsLeft(periods_before_exit) {}
    std::atomic<int> mWaits{0};
    std::atomic<long long> mAskedSeconds{0};

protected:
    bool waitForAppExit(std::chrono::seconds period) override
    {
        ++mWaits;
        mAskedSeconds = period.count();
        return mPeriodsLeft-- <= 0;
    }
    std::atomic<int> mPeriodsLeft;
};

class PurgeThreadTest : public DiskCacheTest
{
protected:
    void SetUp() override
    {
        DiskCacheTest::SetUp();
        zy_init_apr();
        mThreads.emplace();
        mStatus = ZyApp::getStatus();
    }
    void TearDown() override
    {
        ZyApp::setStatus(mStatus);
        mThreads.reset();
        DiskCacheTest::TearDown();
    }
    std::optional<ZyThreadTestEnv> mThreads;
    ZyApp::e_app_status mStatus{};
};
} // namespace

TEST_F(PurgeThreadTest, PurgesAfterEachQuietPeriodAndEndsWhenTheAppLeavesRunning)
{
    ASSERT_NE(sharedDiskCache(), nullptr);
    const std::string dir = ZyDiskCache::getCacheDir();
    ZyDiskCache::clearCache(dir);
    makeFile(dir + "/ov_cache_new", kSharedCacheLimit, 1);
    makeFile(dir + "/ov_cache_old", 1, 10);

    ScriptedPurgeThread thread(2);
    EXPECT_EQ(thread.getName(), "PurgeDiskCacheThread");
    thread.start();
    ASSERT_TRUE(zyEventually([&] { return thread.isStopped(); }, 10s));
    EXPECT_EQ(thread.mWaits, 3);
    EXPECT_EQ(thread.mAskedSeconds, 60);
    EXPECT_EQ(mLog->count("Purging cache to a maximum of 1073741824 bytes"), 2);
    EXPECT_TRUE(fs::exists(dir + "/ov_cache_new"));
    EXPECT_FALSE(fs::exists(dir + "/ov_cache_old"));
    ZyDiskCache::clearCache(dir);
}

TEST_F(PurgeThreadTest, StatusChangeEndsTheWaitAtOnce)
{
    ASSERT_NE(sharedDiskCache(), nullptr);
    // Not running from the start: the thread ends without a purge.
    ZyApp::setStatus(ZyApp::APP_QUITTING);
    {
        ZyPurgeDiskCacheThread thread;
        thread.start();
        ASSERT_TRUE(zyEventually([&] { return thread.isStopped(); }, 10s));
    }
    // Running: the thread waits its minute, and leaves as soon as the status changes.
    ZyApp::setStatus(ZyApp::APP_RUNNING);
    ZyPurgeDiskCacheThread thread;
    thread.start();
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(thread.isStopped());
    ZyApp::setStatus(ZyApp::APP_QUITTING);
    EXPECT_TRUE(zyEventually([&] { return thread.isStopped(); }, 20s)) << "well within the minute";

    // Stopping the thread alone, the application still running, does not wait out the minute.
    // (With the real poll sleep, so that a thread that ignored the request would be waited for
    // that long rather than cancelled early.)
    ZyThread::setShutdownPollSleep(nullptr);
    ZyApp::setStatus(ZyApp::APP_RUNNING);
    ZyPurgeDiskCacheThread alone;
    alone.start();
    std::this_thread::sleep_for(5ms);
    const auto before = std::chrono::steady_clock::now();
    alone.shutdown();
    EXPECT_TRUE(alone.isStopped());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
    EXPECT_FALSE(logged("Purging cache"));
}
