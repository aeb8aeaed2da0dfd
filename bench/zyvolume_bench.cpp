// Cost of volume generation for common shapes at every detail level: building a volume, and
// rebuilding its faces (regen), which must not touch the heap once warmed up.
#include "zypointer.h"
#include "zyvolume.h"
#include "zyvolumemgr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>

// Every heap allocation of the process goes through these, so regen's allocations can be counted.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* ptr, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

namespace
{
std::atomic<long> gAllocations{0};
}

extern "C" void* malloc(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* ptr, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(ptr, size);
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;
}

namespace
{
ZyVolumeParams shapeParams(int shape)
{
    ZyVolumeParams p;
    bool ok = true;
    switch (shape)
    {
    case 0: // box
        break;
    case 1: // cylinder
        ok = p.setType(0x00, 0x10);
        break;
    case 2: // sphere
        ok = p.setType(0x05, 0x20);
        break;
    case 3: // torus
        ok = p.setType(0x00, 0x20) && p.setRatio(1.f, 0.25f);
        break;
    default: // twisted prism
        ok = p.setType(0x03, 0x10) && p.setTwistEnd(0.5f);
        break;
    }
    if (!ok)
    {
        std::abort();
    }
    return p;
}

const char* const SHAPES[] = {"box", "cylinder", "sphere", "torus", "twisted_prism"};

void build(benchmark::State& state)
{
    const ZyVolumeParams params = shapeParams(static_cast<int>(state.range(0)));
    const float detail = ZyVolumeLODGroup::getVolumeScaleFromDetail(static_cast<std::int32_t>(state.range(1)));
    std::int32_t triangles = 0;
    const long before = gAllocations.load();
    for (auto _ : state)
    {
        ZyPointer<ZyVolume> volume = new ZyVolume(params, detail);
        triangles = volume->getNumTriangles();
        benchmark::DoNotOptimize(volume.get());
    }
    const long after = gAllocations.load();
    state.SetLabel(SHAPES[state.range(0)]);
    state.counters["triangles"] = triangles;
    state.counters["allocs_per_build"] =
        benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
}

void regen(benchmark::State& state)
{
    const ZyVolumeParams params = shapeParams(static_cast<int>(state.range(0)));
    const float detail = ZyVolumeLODGroup::getVolumeScaleFromDetail(static_cast<std::int32_t>(state.range(1)));
    ZyPointer<ZyVolume> volume = new ZyVolume(params, detail);
    volume->regen(); // warm-up: scratch arrays reach their size
    const long before = gAllocations.load();
    for (auto _ : state)
    {
        volume->regen();
        benchmark::DoNotOptimize(volume->getVolumeFace(0).mPositions);
    }
    const long after = gAllocations.load();
    state.SetLabel(SHAPES[state.range(0)]);
    state.counters["allocs_per_regen"] =
        benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
}

void shapesAndLevels(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"shape", "lod"});
    for (int shape = 0; shape < 5; ++shape)
        for (int lod = 0; lod < 4; ++lod)
            b->Args({shape, lod});
}
} // namespace

BENCHMARK(build)->Apply(shapesAndLevels);
BENCHMARK(regen)->Apply(shapesAndLevels);
