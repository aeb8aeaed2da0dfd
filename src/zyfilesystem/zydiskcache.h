// ZyDiskCache: downloaded assets kept as plain files, one per asset id, in one cache directory
// that a purge holds to a size limit by deleting the least recently used files (a file's
// modification time is its last use). ZyPurgeDiskCacheThread runs that purge once a minute
// while the application runs.
#pragma once

#include "zyassettype.h"
#include "zysingleton.h"
#include "zythread.h"

#include <chrono>
#include <cstdint>
#include <string>

class ZyUUID;

class ZyDiskCache : public ZyParamSingleton<ZyDiskCache>
{
    ZY_PARAM_SINGLETON(ZyDiskCache);
    ZY_LOG_CLASS(ZyDiskCache);

    /// Creates the directory (owner only) when missing; a failure is only logged.
    ZyDiskCache(const std::string& cache_dir, std::uint64_t max_size_bytes, bool enable_cache_debug_info);

public:
    /// The mark in every cache file's name; files without it are never counted or deleted.
    static constexpr const char* CACHE_FILENAME_PREFIX = "ov_cache";

    /// Deletes the oldest cache files until the rest fit within the size limit.
    void purge();
    /// The same purge of any directory with any limit (the instance uses its own).
    static void purge(const std::string& cache_dir, std::uint64_t max_size_bytes, bool debug);

    /// The summed size of the cache files directly in the directory; 0 when it cannot be read.
    static std::uint64_t dirFileSize(const std::string& dir);
    /// The cache file of an asset; the type takes no part in the name.
    static std::string metaDataToFilepath(const ZyUUID& id, ZyAssetType::EType at);
    /// "Max size <MB> MB (<used>% used)", both with one decimal.
    std::string getCacheInfo() const;

    /// Deletes every cache file of the cache directory.
    void clearCache();
    /// Deletes the cache files of any directory.
    static void clearCache(const std::string& dir);
    /// Deletes the files of earlier cache formats from the cache root.
    void removeOldVFSFiles();

    static const std::string& getCacheDir() { return sCacheDir; }
    std::uint64_t getMaxSizeBytes() const { return mMaxSizeBytes; }

private:
    static std::string sCacheDir;
    std::uint64_t mMaxSizeBytes;
    bool mEnableCacheDebugInfo;
};

/// Purges the disk cache every minute until the application leaves its running status.
class ZyPurgeDiskCacheThread : public ZyThread
{
public:
    static constexpr std::chrono::seconds PURGE_PERIOD{60};

    ZyPurgeDiskCacheThread();
    ~ZyPurgeDiskCacheThread() override;

protected:
    void run() override;
    /// Waits at most `period` for the application to leave running; true when it has, or when
    /// this thread was asked to stop. Wakes at once on a status change.
    virtual bool waitForAppExit(std::chrono::seconds period);
};
