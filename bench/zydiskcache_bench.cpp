// Cost of the disk cache's directory scans over a cache of 100,000 files: the size sum and a
// purge whose limit keeps everything (the scan, the sort by last use and the walk; no file is
// deleted, so every iteration sees the same cache). The files are made once per run in a
// temporary folder, with distinct modification times, and removed at the end.
#include "zydiskcache.h"

#include "zyerror.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kFiles = 100000;
constexpr std::uint64_t kFileSize = 4096;

// The cache folder of this run: made on first use, deleted when the program ends.
class CacheFolder
{
public:
    CacheFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zydiskcache_bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        mDir = pattern;
        const std::int64_t now = std::int64_t(std::time(nullptr));
        for (int i = 0; i < kFiles; ++i)
        {
            // Names in creation order, times shuffled, so the sort has work to do.
            const std::string path = mDir + "/ov_cache_" + std::to_string(i) + "_0.asset";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::ftruncate(fd, off_t(kFileSize)) != 0)
                std::abort();
            const std::int64_t when = now - (std::int64_t(i) * 7919) % kFiles;
            const struct timespec times[2] = {{when, 0}, {when, 0}};
            ::futimens(fd, times);
            ::close(fd);
        }
    }
    ~CacheFolder() { std::filesystem::remove_all(mDir); }
    const std::string& dir() const { return mDir; }

private:
    std::string mDir;
};

const std::string& cacheDir()
{
    static CacheFolder folder;
    return folder.dir();
}

void dirFileSize(benchmark::State& state)
{
    const std::string& dir = cacheDir();
    for (auto _ : state)
    {
        const std::uint64_t total = ZyDiskCache::dirFileSize(dir);
        if (total != kFiles * kFileSize)
            state.SkipWithError("the size sum is wrong");
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(dirFileSize)->Unit(benchmark::kMillisecond);

void purgeKeepingEverything(benchmark::State& state)
{
    const std::string& dir = cacheDir();
    // The purge's own progress line is not what is measured.
    ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
    for (auto _ : state)
        ZyDiskCache::purge(dir, kFiles * kFileSize, false);
    if (ZyDiskCache::dirFileSize(dir) != kFiles * kFileSize)
        state.SkipWithError("the purge deleted files it should have kept");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(purgeKeepingEverything)->Unit(benchmark::kMillisecond);

// The usual case of a full cache: 1,000 files beyond the limit, the oldest, are deleted. Making
// them again between iterations is not timed.
void purgeDeletingTheOldest1000(benchmark::State& state)
{
    const std::string& dir = cacheDir();
    ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
    const std::int64_t old = std::int64_t(std::time(nullptr)) - 10 * kFiles;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i)
        {
            const std::string path = dir + "/ov_cache_extra" + std::to_string(i) + "_0.asset";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::ftruncate(fd, off_t(kFileSize)) != 0)
                std::abort();
            const struct timespec times[2] = {{old - i, 0}, {old - i, 0}};
            ::futimens(fd, times);
            ::close(fd);
        }
        state.ResumeTiming();
        ZyDiskCache::purge(dir, kFiles * kFileSize, false);
    }
    if (ZyDiskCache::dirFileSize(dir) != kFiles * kFileSize)
        state.SkipWithError("the purge did not delete exactly the extra files");
    state.SetItemsProcessed(state.iterations() * (kFiles + 1000));
}
BENCHMARK(purgeDeletingTheOldest1000)->Unit(benchmark::kMillisecond);
} // namespace
