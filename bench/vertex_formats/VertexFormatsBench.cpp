// Declaration look-ups that hit a format's cache and interning of distinct
// layouts, each beside the plain standard container doing the same look-up.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "tests/Support/CountingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace
{
// Times two paths of the vertex format code against standard maps: fetching a declaration that a
// format already holds, and interning 1,000 layouts in an empty manager. DistinctLayout and Mask
// turn small integers into distinct keys, which the baselines use as well. This device stands in
// for the real one and makes a new declaration per request, which it owns through unique pointers,
// so the addresses it hands out stay valid while the vector grows.
class DeclarationDevice : public CountingDevice
{
public:
    std::vector<std::unique_ptr<VertexDeclaration>> made;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        made.push_back(std::make_unique<VertexDeclaration>(layout));
        return made.back().get();
    }
};

// Spreads i over two bytes, so layouts differ for i from 0 to 65,535. For i = 300 the low byte 44
// gives 12 + 44 = 56 and the high byte gives 1. The addition may wrap in eight bits, as 12 + 255
// becomes 11, but the 256 results remain distinct.
VertexChannelLayout DistinctLayout(int i)
{
    VertexChannelLayout layout = {};
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[3] = {0, static_cast<std::uint8_t>(12 + (i & 0xFF)), 0, 2};
    layout.channels[1] = {static_cast<std::uint8_t>(i >> 8), 0, 0, 3};
    return layout;
}

// Orders layouts by their raw bytes. The order has no meaning beyond giving the map a consistent
// key comparison.
struct LayoutLess
{
    bool operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const
    {
        return std::memcmp(&a, &b, sizeof(a)) < 0;
    }
};

constexpr int kFormats = 64;
constexpr int kMasks = 16;

// Bits 0, 1 and 3 are fixed and i fills bits 4 to 7, so Mask(5) is 0x5B. There are 16 different
// masks; a larger kMasks would repeat them.
std::uint32_t Mask(int i)
{
    return 0x0Bu | (static_cast<std::uint32_t>(i & 0xF) << 4);
}
} // namespace

static void BM_DeclarationCacheHit(benchmark::State& state)
{
    DeclarationDevice device;
    SetGfxDevice(&device);
    GetDeviceCaps().deviceDefaultChannelMask = 0;
    VertexFormatManager manager;
    std::vector<VertexFormat*> formats;
    for (int i = 0; i < kFormats; ++i)
        formats.push_back(manager.FindOrCreate(DistinctLayout(i)));
    // Asks for each pair of format and mask once before timing, so the timed loop repeats requests
    // already answered.
    for (VertexFormat* format : formats)
        for (int m = 0; m < kMasks; ++m)
            format->GetVertexDeclaration(Mask(m));
    for (auto _ : state)
        for (VertexFormat* format : formats)
            for (int m = 0; m < kMasks; ++m)
                benchmark::DoNotOptimize(format->GetVertexDeclaration(Mask(m)));
    state.SetItemsProcessed(state.iterations() * kFormats * kMasks);
    // The device is a local variable, so the global pointer is cleared before it goes out of
    // scope.
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_DeclarationCacheHit);

static void BM_UnorderedMapLookupBaseline(benchmark::State& state)
{
    std::vector<std::unordered_map<std::uint64_t, void*>> caches(kFormats);
    for (auto& cache : caches)
        for (int m = 0; m < kMasks; ++m)
            cache[Mask(m)] = &cache;
    for (auto _ : state)
        for (auto& cache : caches)
            for (int m = 0; m < kMasks; ++m)
                benchmark::DoNotOptimize(cache.find(Mask(m))->second);
    state.SetItemsProcessed(state.iterations() * kFormats * kMasks);
}
BENCHMARK(BM_UnorderedMapLookupBaseline);

static void BM_FindOrCreate1000Layouts(benchmark::State& state)
{
    std::vector<VertexChannelLayout> layouts;
    for (int i = 0; i < 1000; ++i)
        layouts.push_back(DistinctLayout(i));
    for (auto _ : state)
    {
        // A new manager per iteration makes the layouts new to it again. Its construction and
        // destruction are timed, as the map's are in the baseline.
        VertexFormatManager manager;
        for (const VertexChannelLayout& layout : layouts)
            benchmark::DoNotOptimize(manager.FindOrCreate(layout));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FindOrCreate1000Layouts);

static void BM_StdMapInsert1000LayoutsBaseline(benchmark::State& state)
{
    std::vector<VertexChannelLayout> layouts;
    for (int i = 0; i < 1000; ++i)
        layouts.push_back(DistinctLayout(i));
    for (auto _ : state)
    {
        std::map<VertexChannelLayout, std::uint32_t, LayoutLess> map;
        std::uint32_t next = 0;
        for (const VertexChannelLayout& layout : layouts)
            benchmark::DoNotOptimize(map.try_emplace(layout, ++next).first);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StdMapInsert1000LayoutsBaseline);

BENCHMARK_MAIN();
