// The occlusion module's two data-heavy steps, each beside a plain baseline
// in the same run:
//   - CombineVisibilities of six visibilities over a tome of 100,000 objects
//     (each job answering its sixth, as our query splits them), against a
//     plain OR of six 100,000-bit sets;
//   - LoadTome of a 1 MB tome, against a memcpy of the same bytes.
#include "Platform/Umbra/OcclusionTome.h"
#include "Runtime/Camera/SceneCulling/CullingParameters.h"
#include "Runtime/Lighting/Occlusion/UmbraModule.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Builds synthetic tomes in memory and times two operations on them, merging per-job visibilities
// into one camera list and loading a tome. MakeTome supplies the bytes for both. Visibilities are
// created from a loaded tome, queried, combined and destroyed before that tome is unloaded. The
// baselines do comparable work on plain arrays of matching size.
constexpr int kCombineObjectCount = 100000;
constexpr int kJobCount = 6;
constexpr std::size_t kLoadBytes = 1 << 20;

// Object i gets user value i, and its six bounds floats are all 1. TomeByteSize and WriteTome must
// be given the same counts, as the first sizes the buffer that the second fills.
std::vector<std::uint8_t> MakeTome(int objects)
{
    std::vector<std::int32_t> users(static_cast<std::size_t>(objects));
    for (int i = 0; i < objects; ++i)
        users[static_cast<std::size_t>(i)] = i;
    std::vector<float> bounds(static_cast<std::size_t>(objects) * 6, 1.0f);
    std::vector<std::uint8_t> bytes(OcclusionLayer::TomeByteSize(objects, 0));
    OcclusionLayer::WriteTome(users.data(), bounds.data(), objects, nullptr, 0, 0, bytes.data());
    return bytes;
}

void BM_CombineVisibilities(benchmark::State& state)
{
    UmbraModule umbra;
    const std::vector<std::uint8_t> bytes = MakeTome(kCombineObjectCount);
    UmbraTome* tome = umbra.LoadTome(bytes.data(), bytes.size());
    // One entry per object, so the list has room even if every object is visible.
    std::vector<std::int32_t> cameraList(kCombineObjectCount);
    UmbraVisibility* visibilities[kJobCount];
    // The first visibility is tied to the camera's list and the culling label; the other five have
    // no list and use the temporary job label. The destroy calls below repeat this split and must
    // keep matching it.
    visibilities[0] = umbra.CreateVisibility(tome, cameraList.data(), kMemCulling);
    for (int i = 1; i < kJobCount; ++i)
        visibilities[i] = umbra.CreateVisibility(tome, nullptr, kMemTempJobAlloc);
    CullingParameters parameters;
    std::int32_t count = 0;
    UmbraCameraResults camera;
    camera.visibleIndices = cameraList.data();
    camera.visibleCount = &count;
    camera.useOcclusion = true;
    camera.visibility = visibilities[0];
    for (auto _ : state)
    {
        // Each combine starts from freshly queried visibilities, with the queries left out of the
        // timing. Job i of six passes its own index, so together the jobs cover the tome.
        state.PauseTiming();
        for (int i = 0; i < kJobCount; ++i)
            umbra.QueryPortalVisibility(visibilities[i], parameters, tome, nullptr, 0, i, kJobCount);
        state.ResumeTiming();
        umbra.CombineVisibilities(camera, tome, visibilities, kJobCount);
        benchmark::DoNotOptimize(count);
    }
    for (int i = 1; i < kJobCount; ++i)
        umbra.DestroyVisibility(visibilities[i], 1, kMemTempJobAlloc);
    umbra.DestroyVisibility(visibilities[0], 0, kMemCulling);
    umbra.UnloadTome(tome);
}
BENCHMARK(BM_CombineVisibilities)->Unit(benchmark::kMicrosecond);

void BM_OrOfSixBitsets(benchmark::State& state)
{
    // Rounds up: 100,063 / 64 gives 1563 words, the last of them only half needed.
    constexpr std::size_t words = (kCombineObjectCount + 63) / 64;
    std::vector<std::vector<std::uint64_t>> sets(kJobCount, std::vector<std::uint64_t>(words));
    // Each set fills its own sixth of the words: job 0 takes 0 to 259 and job 1 takes 260 to 520.
    // One job's end is the next one's start, so there is neither gap nor overlap, and the merged
    // result is all ones.
    for (int j = 0; j < kJobCount; ++j)
        for (std::size_t w = j * words / kJobCount; w < (j + 1) * words / kJobCount; ++w)
            sets[static_cast<std::size_t>(j)][w] = ~0ull;
    std::vector<std::uint64_t> merged(words);
    for (auto _ : state)
    {
        // Copying set 0 also wipes the previous iteration's result, so only five sets are left to
        // merge.
        std::memcpy(merged.data(), sets[0].data(), words * sizeof(std::uint64_t));
        for (int j = 1; j < kJobCount; ++j)
            for (std::size_t w = 0; w < words; ++w)
                merged[w] |= sets[static_cast<std::size_t>(j)][w];
        benchmark::DoNotOptimize(merged.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OrOfSixBitsets)->Unit(benchmark::kMicrosecond);

void BM_LoadTome1MB(benchmark::State& state)
{
    UmbraModule umbra;
    // The largest object count that fits in 1 MiB after the header. The division rounds down,
    // which is why the rate below uses bytes.size() and not kLoadBytes.
    const int objects = static_cast<int>((kLoadBytes - OcclusionLayer::kTomeHeaderSize) / OcclusionLayer::kTomeObjectSize);
    const std::vector<std::uint8_t> bytes = MakeTome(objects);
    for (auto _ : state)
    {
        // Unloading is part of the measured time, and it keeps tomes from piling up across
        // iterations.
        UmbraTome* tome = umbra.LoadTome(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(tome);
        umbra.UnloadTome(tome);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadTome1MB)->Unit(benchmark::kMicrosecond);

void BM_Memcpy1MB(benchmark::State& state)
{
    // The same formula as in the load benchmark, so both handle the same number of bytes.
    const int objects = static_cast<int>((kLoadBytes - OcclusionLayer::kTomeHeaderSize) / OcclusionLayer::kTomeObjectSize);
    const std::vector<std::uint8_t> bytes = MakeTome(objects);
    // Allocated once outside the loop, so only the copy itself is timed.
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Memcpy1MB)->Unit(benchmark::kMicrosecond);
} // namespace
BENCHMARK_MAIN();
