// Test helper: the test process's one disk-cache instance (the cache can be made only once per
// process), shared by every test that reaches cache files through it.
#pragma once

#include "zydiskcache.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

inline constexpr std::uint64_t kSharedCacheLimit = 1024ull * 1024 * 1024;

inline ZyDiskCache* sharedDiskCache()
{
    static ZyDiskCache* cache = [] {
        const std::string dir = std::string(std::getenv("TMPDIR")) + "/shared/cache_root/assets";
        std::filesystem::create_directories(std::filesystem::path(dir).parent_path());
        return ZyDiskCache::initParamSingleton(dir, kSharedCacheLimit, true);
    }();
    return cache;
}
