// The disk cache of assets: directory scans, the least-recently-used purge, clearing, and the
// purge thread.
#include "zydiskcache.h"

#include "zyapp.h"
#include "zydir.h"
#include "zyfile.h"
#include "zyuuid.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ZyDiskCache::sCacheDir;

namespace
{
struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

std::string systemMessage(int error)
{
    return std::generic_category().message(error);
}

std::string joinPath(const std::string& dir, const char* name)
{
    std::string path = dir;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// Only the entry's own name decides: a cache folder whose path happens to hold the mark must not
// make every file in it look like a cache file.
bool nameHas(const char* name, const char* pattern)
{
    return std::strstr(name, pattern) != nullptr;
}

// What one directory entry is, as far as the scans care.
enum class EntryKind
{
    REGULAR,
    OTHER,
    UNREADABLE
};

// The entry's kind, filling `st` for a regular file. Symbolic links are not followed: the
// cache only ever makes plain files, and a link must not make another file's size count here.
EntryKind statEntry(int dir_fd, const dirent* entry, struct stat& st)
{
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
        return EntryKind::OTHER;
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::UNREADABLE;
    return S_ISREG(st.st_mode) ? EntryKind::REGULAR : EntryKind::OTHER;
}

// Deletes every regular file directly in `dir` whose name holds one of the patterns; a failure
// is logged and the walk goes on.
void deleteMatching(const std::string& dir, std::initializer_list<const char*> patterns)
{
    DirPtr handle(::opendir(dir.c_str()));
    if (!handle)
        return;
    const int fd = ::dirfd(handle.get());
    while (const dirent* entry = ::readdir(handle.get()))
    {
        const bool wanted = std::any_of(patterns.begin(), patterns.end(),
                                        [&](const char* pattern) { return nameHas(entry->d_name, pattern); });
        if (!wanted)
            continue;
        struct stat st;
        if (statEntry(fd, entry, st) != EntryKind::REGULAR)
            continue;
        if (::unlinkat(fd, entry->d_name, 0) != 0)
        {
            const int error = errno;
            std::string quoted;
            for (char c : joinPath(dir, entry->d_name))
            {
                if (c == '"' || c == '&')
                    quoted += '&';
                quoted += c;
            }
            ZY_WARNS() << "Failed to delete cache file \"" << quoted << "\": " << systemMessage(error) << ZY_ENDL;
        }
    }
}

struct CacheFile
{
    std::int64_t mTime;
    std::uint64_t mSize;
    std::string mPath;
};
} // namespace

ZyDiskCache::ZyDiskCache(const std::string& cache_dir, std::uint64_t max_size_bytes, bool enable_cache_debug_info)
    : mMaxSizeBytes(max_size_bytes), mEnableCacheDebugInfo(enable_cache_debug_info)
{
    sCacheDir = cache_dir;
    (void)ZyFile::mkdir(cache_dir, 0700);
}

void ZyDiskCache::purge()
{
    purge(sCacheDir, mMaxSizeBytes, mEnableCacheDebugInfo);
}

void ZyDiskCache::purge(const std::string& cache_dir, std::uint64_t max_size_bytes, bool debug)
{
    if (debug)
    {
        ZY_INFOS() << "Total dir size before purge is " << dirFileSize(cache_dir) << ZY_ENDL;
    }
    const auto start = std::chrono::steady_clock::now();

    std::vector<CacheFile> files;
    if (DirPtr handle{::opendir(cache_dir.c_str())})
    {
        const int fd = ::dirfd(handle.get());
        while (const dirent* entry = ::readdir(handle.get()))
        {
            if (!nameHas(entry->d_name, CACHE_FILENAME_PREFIX))
                continue;
            struct stat st;
            const EntryKind kind = statEntry(fd, entry, st);
            // A file that went away under us (another purge, a reader's removal) ends this
            // gathering; the next purge sees the rest.
            if (kind == EntryKind::UNREADABLE)
                break;
            if (kind == EntryKind::REGULAR)
                files.push_back({std::int64_t(st.st_mtime), std::uint64_t(st.st_size), joinPath(cache_dir, entry->d_name)});
        }
    }

    std::sort(files.begin(), files.end(), [](const CacheFile& a, const CacheFile& b) { return a.mTime > b.mTime; });

    ZY_INFOS() << "Purging cache to a maximum of " << max_size_bytes << " bytes" << ZY_ENDL;

    std::vector<bool> file_removed;
    if (debug)
        file_removed.reserve(files.size());
    std::uint64_t total = 0;
    for (const CacheFile& file : files)
    {
        total += file.mSize;
        const bool remove = total > max_size_bytes;
        if (debug)
            file_removed.push_back(remove);
        if (remove && ::unlink(file.mPath.c_str()) != 0)
        {
            const int error = errno;
            ZY_WARNS() << "Failed to delete cache file " << file.mPath << ": " << systemMessage(error) << ZY_ENDL;
        }
    }

    if (debug)
    {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        for (std::size_t i = 0; i < files.size(); ++i)
        {
            const CacheFile& file = files[i];
            ZY_INFOS() << (file_removed[i] ? "DELETE:" : "KEEP:") << "  " << file.mTime << "  " << file.mSize << "  "
                       << file.mPath << " (" << total << "/" << max_size_bytes << ")" << ZY_ENDL;
        }
        ZY_INFOS() << "Total dir size after purge is " << dirFileSize(cache_dir) << ZY_ENDL;
        ZY_INFOS() << "Cache purge took " << elapsed << " ms to execute for " << files.size() << " files" << ZY_ENDL;
    }
}

std::uint64_t ZyDiskCache::dirFileSize(const std::string& dir)
{
    std::uint64_t total = 0;
    DirPtr handle(::opendir(dir.c_str()));
    if (!handle)
        return 0;
    const int fd = ::dirfd(handle.get());
    while (const dirent* entry = ::readdir(handle.get()))
    {
        if (!nameHas(entry->d_name, CACHE_FILENAME_PREFIX))
            continue;
        struct stat st;
        if (statEntry(fd, entry, st) == EntryKind::REGULAR)
            total += std::uint64_t(st.st_size);
    }
    return total;
}

std::string ZyDiskCache::metaDataToFilepath(const ZyUUID& id, ZyAssetType::EType /*at*/)
{
    return sCacheDir + gDirUtilp->getDirDelimiter() + CACHE_FILENAME_PREFIX + "_" + id.asString() + "_0.asset";
}

std::string ZyDiskCache::getCacheInfo() const
{
    const float max_in_mb = float(double(mMaxSizeBytes) / 1048576.0);
    const std::uint64_t used = dirFileSize(sCacheDir);
    // With no room at all any file overfills the cache.
    const float percent_used =
        mMaxSizeBytes ? float(double(used) / double(mMaxSizeBytes) * 100.0) : (used ? 100.f : 0.f);
    std::ostringstream info;
    info << std::fixed << std::setprecision(1) << "Max size " << max_in_mb << " MB "
         << "(" << percent_used << "% used)";
    return info.str();
}

void ZyDiskCache::clearCache()
{
    clearCache(sCacheDir);
}

void ZyDiskCache::clearCache(const std::string& dir)
{
    deleteMatching(dir, {CACHE_FILENAME_PREFIX});
}

void ZyDiskCache::removeOldVFSFiles()
{
    deleteMatching(gDirUtilp->getExpandedFilename(ZY_PATH_CACHE, ""), {"inv.zysd", "db2.x"});
}

ZyPurgeDiskCacheThread::ZyPurgeDiskCacheThread() : ZyThread("PurgeDiskCacheThread") {}

ZyPurgeDiskCacheThread::~ZyPurgeDiskCacheThread()
{
    // The thread calls the virtual wait: it must be gone before this object's part of it is.
    shutdown();
}

bool ZyPurgeDiskCacheThread::waitForAppExit(std::chrono::seconds period)
{
    // A second at a time, so that stopping this thread alone (shutdown while the application
    // still runs) does not wait out the minute either.
    for (std::chrono::seconds waited{0}; waited < period; waited += std::chrono::seconds(1))
    {
        if (ZyApp::waitForStatusChange(ZyApp::APP_RUNNING, std::chrono::seconds(1)) || isQuitting())
            return true;
    }
    return false;
}

void ZyPurgeDiskCacheThread::run()
{
    while (!isQuitting())
    {
        if (waitForAppExit(PURGE_PERIOD))
            break;
        if (isQuitting())
            break;
        ZyDiskCache::getInstance()->purge();
    }
}
