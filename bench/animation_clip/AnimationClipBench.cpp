// Animation clips: compressing and decompressing 200 rotation curves of 500
// keys beside copying the same keys; reading a 200-curve clip (uncompressed
// and compressed) with the binary reader beside copying its bytes; 10,000
// chained-allocator allocations beside malloc and free.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/AnimationClip/CompressedAnimationCurve.h"
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// One pass over all curves handles 200 * 500 = 100,000 keys, the item count the three curve
// benchmarks report per iteration.
constexpr int kCurveCount = 200;
constexpr int kKeyCount = 500;
constexpr int kAllocationCount = 10000;

// 200 curves turning about y at different rates, keys 1/30 s apart.
AnimationClip* NewClip(bool compressed)
{
    // Runs for each clip made, so several times in one process; the start-up has to accept
    // repeated calls.
    StartEngineBaseForTests();
    AnimationClip* clip = NewObjectOfClass<AnimationClip>(kMemBaseObject, kCreateObjectDefault);
    clip->SetCompressed(compressed);
    AnimationClip::QuaternionCurves& curves = clip->GetRotationCurves();
    curves.resize(kCurveCount);
    std::vector<KeyframeTpl<Quaternionf>> keys(kKeyCount);
    for (int c = 0; c < kCurveCount; ++c)
    {
        // Radians per second, from 0.5 for curve 0 to 2.49 for curve 199, so no two curves hold
        // the same keys.
        const float rate = 0.5f + 0.01f * float(c);
        for (int k = 0; k < kKeyCount; ++k)
        {
            const float time = float(k) / 30.0f;
            // A quaternion stores the sine and cosine of half the turning angle. For curve 0 at
            // key 30, time is 1 s, the angle 0.5 and half 0.25, which gives about (0, 0.247, 0,
            // 0.969).
            const float half = 0.5f * rate * time;
            keys[k].time = time;
            keys[k].value = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
            // The exact time derivative of the value above: the inner factor 0.5 * rate comes from
            // the chain rule, and the cosine brings the minus sign. At key 0 of curve 0 it is (0,
            // 0.25, 0, 0).
            keys[k].inSlope = Quaternionf(0.0f, 0.5f * rate * std::cos(half), 0.0f, -0.5f * rate * std::sin(half));
            // Equal slopes on both sides make the curve smooth through each key.
            keys[k].outSlope = keys[k].inSlope;
        }
        // The keys buffer is refilled for the next curve, so this relies on AssignKeys copying the
        // keys.
        curves[c].curve.AssignKeys(keys.data(), keys.size());
    }
    return clip;
}

// Ends a clip made by NewObjectOfClass. PrepareForDelete has to come first, while the object's
// memory is still there.
void Free(AnimationClip* clip)
{
    clip->PrepareForDelete();
    DeleteObjectMemory(clip);
}

// Reads the clip from the whole byte array, from offset 0 to its end. The cache and reader are
// made anew on each call, so their set-up is part of the time BM_ReadClip measures.
void ReadInto(AnimationClip& clip, const dynamic_array<std::uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    BinaryReader reader(kTransferNoFlags, kMemBaseObject);
    reader.BeginReading(cache, 0, bytes.size());
    clip.Transfer(reader);
    reader.EndReading();
}
} // namespace

static void BM_CompressRotationCurves(benchmark::State& state)
{
    AnimationClip* clip = NewClip(true);
    for (auto _ : state)
    {
        // A fresh result each time, so every iteration also pays for allocating and freeing the
        // compressed curves.
        AnimationClip::CompressedCurves compressed;
        clip->CompressRotationCurves(compressed);
        benchmark::DoNotOptimize(compressed.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCurveCount * kKeyCount);
    Free(clip);
}
BENCHMARK(BM_CompressRotationCurves)->Unit(benchmark::kMicrosecond);

static void BM_DecompressRotationCurves(benchmark::State& state)
{
    AnimationClip* clip = NewClip(true);
    AnimationClip::CompressedCurves compressed;
    // Compressed once outside the loop, so only the way back is timed.
    clip->CompressRotationCurves(compressed);
    for (auto _ : state)
    {
        // Writes into the clip's own rotation curves, so each iteration replaces the result of the
        // one before.
        clip->DecompressRotationCurves(compressed);
        benchmark::DoNotOptimize(clip->GetRotationCurves().data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCurveCount * kKeyCount);
    Free(clip);
}
BENCHMARK(BM_DecompressRotationCurves)->Unit(benchmark::kMicrosecond);

// Baseline: the same keys copied into the curves as they are.
static void BM_CopyRotationKeys(benchmark::State& state)
{
    AnimationClip* source = NewClip(false);
    // Built the same way as the source, so index c is valid in both clips and each copy replaces
    // 500 keys with 500.
    AnimationClip* target = NewClip(false);
    for (auto _ : state)
    {
        for (int c = 0; c < kCurveCount; ++c)
        {
            const auto& keys = source->GetRotationCurves()[c].curve.GetKeys();
            target->GetRotationCurves()[c].curve.AssignKeys(keys.data(), keys.size());
        }
        benchmark::DoNotOptimize(target->GetRotationCurves().data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCurveCount * kKeyCount);
    Free(source);
    Free(target);
}
BENCHMARK(BM_CopyRotationKeys)->Unit(benchmark::kMicrosecond);

// Arg 0: uncompressed (keys as blocks), 1: compressed (decompressed on read).
static void BM_ReadClip(benchmark::State& state)
{
    AnimationClip* source = NewClip(state.range(0) != 0);
    dynamic_array<std::uint8_t> bytes;
    WriteObjectToMemory(*source, bytes, kTransferNoFlags);
    // Only the bytes are needed from here on; the loop reads them into a separate clip.
    Free(source);
    // One clip takes all the reads, so from the second iteration on it already holds the curves of
    // the previous read.
    AnimationClip* clip = NewObjectOfClass<AnimationClip>(kMemBaseObject, kCreateObjectDefault);
    for (auto _ : state)
    {
        ReadInto(*clip, bytes);
        benchmark::DoNotOptimize(clip->GetRotationCurves().data());
    }
    // Counts the serialized size of the clip for this argument. The two arguments divide by
    // different sizes, so compare their times rather than their byte rates.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
    Free(clip);
}
BENCHMARK(BM_ReadClip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Baseline: copying the uncompressed clip's bytes.
static void BM_CopyClipBytes(benchmark::State& state)
{
    AnimationClip* source = NewClip(false);
    dynamic_array<std::uint8_t> bytes;
    WriteObjectToMemory(*source, bytes, kTransferNoFlags);
    Free(source);
    // Allocated before the loop, which leaves the memcpy alone in the timing.
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_CopyClipBytes)->Unit(benchmark::kMicrosecond);

// 10,000 records of 24 bytes at alignment 8, then everything released.
static void BM_ChainedAllocate(benchmark::State& state)
{
    StartEngineBaseForTests();
    kinevra::memory::ChainedAllocator allocator;
    for (auto _ : state)
    {
        for (int i = 0; i < kAllocationCount; ++i)
            benchmark::DoNotOptimize(allocator.Allocate(24, 8));
        // Inside the timed loop, to match the frees in BM_Malloc, and it keeps memory from piling
        // up over iterations. One round hands out 10,000 * 24 = 240,000 bytes.
        allocator.Release();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kAllocationCount);
}
BENCHMARK(BM_ChainedAllocate)->Unit(benchmark::kMicrosecond);

// Baseline: the same records from malloc, then each freed.
static void BM_Malloc(benchmark::State& state)
{
    std::vector<void*> blocks(kAllocationCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kAllocationCount; ++i)
        {
            // Each pointer is kept because malloc blocks must be freed one by one, unlike the
            // single Release of the chained allocator.
            blocks[i] = std::malloc(24);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kAllocationCount);
}
BENCHMARK(BM_Malloc)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
