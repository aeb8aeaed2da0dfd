// Work queue throughput with one and with many producers feeding a pool, and how a pool of
// worker threads scales on CPU-bound items against a single worker.
#include "threadpool.h"
#include "workqueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Trivial items: the cost measured is the queue's, posting and popping across threads.
void BM_PostToPool(benchmark::State& state)
{
    const int producers = int(state.range(0));
    const int perProducer = 200000 / producers;
    std::int64_t items = 0;
    for (auto _ : state)
    {
        Zy::ThreadPool pool("BenchPost", 4);
        pool.start();
        std::atomic<std::int64_t> ran{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < perProducer; ++i)
                        (void)pool.getQueue().post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
                });
        for (std::thread& thread : threads)
            thread.join();
        pool.close();
        items += ran.load();
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_PostToPool)->Arg(1)->Arg(4)->Arg(14)->UseRealTime()->Unit(benchmark::kMillisecond);

// About 200 µs of arithmetic that the optimiser cannot drop.
std::uint64_t cpuBound(std::uint64_t seed)
{
    std::uint64_t x = seed | 1;
    for (int i = 0; i < 200000; ++i)
        x = (x * 6364136223846793005ull + 1442695040888963407ull) ^ (x >> 29);
    return x;
}

void BM_PoolCpuBound(benchmark::State& state)
{
    const std::size_t width = std::size_t(state.range(0));
    const int count = 14 * 40;
    std::int64_t items = 0;
    // Processor time of the whole process over wall time: how many workers really ran at once,
    // which tells a pool that serialises its items from a machine with no cores to spare.
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        Zy::ThreadPool pool("BenchCpu", width);
        pool.start();
        std::atomic<std::uint64_t> sink{0};
        for (int i = 0; i < count; ++i)
            (void)pool.getQueue().post([&sink, i] { sink.fetch_xor(cpuBound(std::uint64_t(i)), std::memory_order_relaxed); });
        pool.close();
        benchmark::DoNotOptimize(sink.load());
        items += count;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    state.counters["parallelism"] = double(std::clock() - cpuStart) / CLOCKS_PER_SEC / wall;
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_PoolCpuBound)->Arg(1)->Arg(14)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
