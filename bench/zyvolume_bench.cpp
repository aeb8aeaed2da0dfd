// Cost of volume generation for common shapes at every detail level: building a volume, and
// rebuilding its faces (regen), which must not touch the heap once warmed up. Then the decoding of
// mesh level-of-detail blocks and each phase of the optimisation of their faces.
#include "zypointer.h"
#include "zysd.h"
#include "zytangentspace.h"
#include "zyuziphelper.h"
#include "zyvolume.h"
#include "zyvolumemgr.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <array>
#include <atomic>
#include <cmath>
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

namespace
{
/// A wavy grid of side x side vertices with its triangles in random order, as a mesh asset has
/// them before optimisation.
struct MeshGrid
{
    explicit MeshGrid(int side)
    {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const float fx = float(x) / float(side - 1);
                const float fy = float(y) / float(side - 1);
                pos.push_back({fx - 0.5f, fy - 0.5f, 0.05f * std::sin(fx * 20.f) * std::cos(fy * 20.f)});
                normal.push_back({0.f, 0.f, 1.f});
                uv.push_back({fx, fy});
            }
        std::vector<std::array<unsigned, 3>> tris;
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x)
            {
                const unsigned k = unsigned(y * side + x);
                tris.push_back({k, k + 1, k + unsigned(side) + 1});
                tris.push_back({k, k + unsigned(side) + 1, k + unsigned(side)});
            }
        std::shuffle(tris.begin(), tris.end(), std::mt19937(7));
        for (const auto& t : tris)
            indices.insert(indices.end(), t.begin(), t.end());
    }

    std::string block() const
    {
        auto u16 = [](ZySD::Binary& out, float unit) {
            const unsigned q = unsigned(std::clamp(unit, 0.f, 1.f) * 65535.f + 0.5f);
            out.push_back(std::uint8_t(q & 0xff));
            out.push_back(std::uint8_t(q >> 8));
        };
        ZySD::Binary p, n, t, i;
        for (std::size_t v = 0; v < pos.size(); ++v)
        {
            for (int c = 0; c < 3; ++c)
            {
                u16(p, pos[v][c] + 0.5f);
                u16(n, normal[v][c] * 0.5f + 0.5f);
            }
            u16(t, uv[v][0]);
            u16(t, uv[v][1]);
        }
        for (unsigned idx : indices)
        {
            i.push_back(std::uint8_t(idx & 0xff));
            i.push_back(std::uint8_t(idx >> 8));
        }
        ZySD face;
        face["Position"] = p;
        face["Normal"] = n;
        face["TexCoord0"] = t;
        face["TriangleList"] = i;
        for (int c = 0; c < 3; ++c)
        {
            face["PositionDomain"]["Min"].append(ZySD(-0.5));
            face["PositionDomain"]["Max"].append(ZySD(0.5));
        }
        for (int c = 0; c < 2; ++c)
        {
            face["TexCoord0Domain"]["Min"].append(ZySD(0.0));
            face["TexCoord0Domain"]["Max"].append(ZySD(1.0));
        }
        ZySD faces;
        faces.append(face);
        return zip_zysd(faces);
    }

    std::vector<std::array<float, 3>> pos;
    std::vector<std::array<float, 3>> normal;
    std::vector<std::array<float, 2>> uv;
    std::vector<unsigned> indices;
};

/// The corners of a grid, one entry per index, as the optimiser hands them to the tangent
/// generator.
struct Corners : ZyTangentSpaceMesh
{
    explicit Corners(const MeshGrid& g)
    {
        for (unsigned i : g.indices)
        {
            p.push_back(g.pos[i]);
            n.push_back(g.normal[i]);
            uv.push_back(g.uv[i]);
        }
        t.resize(p.size());
    }
    int getNumFaces() const override { return int(p.size() / 3); }
    void getPosition(float out[3], int f, int c) const override { std::copy_n(p[f * 3 + c].data(), 3, out); }
    void getNormal(float out[3], int f, int c) const override { std::copy_n(n[f * 3 + c].data(), 3, out); }
    void getTexCoord(float out[2], int f, int c) const override { std::copy_n(uv[f * 3 + c].data(), 2, out); }
    void setTangent(const float tg[3], float sign, int f, int c) override { t[f * 3 + c] = {tg[0], tg[1], tg[2], sign}; }
    std::vector<std::array<float, 3>> p, n;
    std::vector<std::array<float, 2>> uv;
    std::vector<std::array<float, 4>> t;
};

int gridSide(benchmark::State& state) { return int(state.range(0)); }

void meshDecode(benchmark::State& state)
{
    const MeshGrid grid(gridSide(state));
    const std::string block = grid.block();
    ZyVolumeParams params;
    if (!params.setSculptID(ZyUUID::null, ZY_SCULPT_TYPE_MESH))
        std::abort();
    ZyPointer<ZyVolume> volume = new ZyVolume(params, 1.f);
    for (auto _ : state)
    {
        if (!volume->unpackVolumeFaces(reinterpret_cast<const std::uint8_t*>(block.data()), int(block.size())))
            std::abort();
    }
    const ZyVolumeFace& face = volume->getVolumeFace(0);
    const auto before = meshopt_analyzeVertexCache(grid.indices.data(), grid.indices.size(), grid.pos.size(), 16, 0, 0);
    std::vector<unsigned> after(face.mIndices, face.mIndices + face.mNumIndices);
    const auto optimised = meshopt_analyzeVertexCache(after.data(), after.size(), std::size_t(face.mNumVertices), 16, 0, 0);
    state.counters["vertices"] = double(grid.pos.size());
    state.counters["acmr_before"] = before.acmr;
    state.counters["acmr_after"] = optimised.acmr;
    state.counters["miss_ratio_before"] = before.atvr;
    state.counters["miss_ratio_after"] = optimised.atvr;
}

void phaseTangents(benchmark::State& state)
{
    const MeshGrid grid(gridSide(state));
    Corners corners(grid);
    for (auto _ : state)
    {
        if (!zyGenTangentSpace(corners))
            std::abort();
    }
    state.counters["vertices"] = double(grid.pos.size());
}

void phaseWelding(benchmark::State& state)
{
    const MeshGrid grid(gridSide(state));
    Corners corners(grid);
    if (!zyGenTangentSpace(corners))
        std::abort();
    std::vector<unsigned> remap(corners.p.size());
    std::size_t unique = 0;
    const meshopt_Stream streams[] = {{corners.p.data(), 12, 12},
                                      {corners.n.data(), 12, 12},
                                      {corners.t.data(), 16, 16},
                                      {corners.uv.data(), 8, 8}};
    for (auto _ : state)
    {
        unique = meshopt_generateVertexRemapMulti(remap.data(), nullptr, remap.size(), remap.size(), streams, 4);
        benchmark::DoNotOptimize(remap.data());
    }
    state.counters["vertices"] = double(grid.pos.size());
    state.counters["welded"] = double(unique);
}

void phaseCacheOrder(benchmark::State& state)
{
    const MeshGrid grid(gridSide(state));
    std::vector<unsigned> out(grid.indices.size());
    for (auto _ : state)
    {
        meshopt_optimizeVertexCache(out.data(), grid.indices.data(), grid.indices.size(), grid.pos.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["vertices"] = double(grid.pos.size());
}

// 10,000, 40,000 and 65,025 vertices.
void meshSizes(benchmark::internal::Benchmark* b) { b->ArgName("side")->Arg(100)->Arg(200)->Arg(255)->Unit(benchmark::kMillisecond); }
} // namespace

BENCHMARK(meshDecode)->Apply(meshSizes);
BENCHMARK(phaseTangents)->Apply(meshSizes);
BENCHMARK(phaseWelding)->Apply(meshSizes);
BENCHMARK(phaseCacheOrder)->Apply(meshSizes);
