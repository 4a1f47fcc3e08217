// Clip sampling, each beside its natural baseline: a 100-curve streamed clip
// played forward over 1,000 frames beside a Horner loop over the same
// coefficients in a flat array; dense sampling beside a plain lerp of the
// same rows; the copy of a clip output into values beside memcpy of the same
// bytes; generic root motion beside sampling its seven curves alone.
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/Evaluation/RootMotion.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Base/Math/Curves/KeyframeCurve.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kCurveCount = 100;
// 101 keys 0.1 apart bound 100 segments and span 10 seconds. The 1,000 frames of 0.01 cover that
// span with about ten frames in each segment.
constexpr int kKeyCount = 101;
constexpr float kKeySpacing = 0.1f;
constexpr int kFrameCount = 1000;
constexpr float kFrameTime = 0.01f;

// A fixed formula, so the clips and the plain arrays are filled from the same reproducible
// numbers.
float CurveValue(int curve, int key)
{
    return std::sin(0.37f * float(curve) + 0.61f * float(key));
}

// Holds the same curves twice, as a built clip and as flat cubics, so that the sampler and the
// Horner loop evaluate the same data.
struct StreamedWorld
{
    StreamedWorld()
    {
        StartEngineBaseForTests();
        MuscleClipDescription description;
        description.stopTime = kKeySpacing * (kKeyCount - 1);
        for (int c = 0; c < kCurveCount; ++c)
        {
            std::vector<Keyframe> keys;
            for (int k = 0; k < kKeyCount; ++k)
            {
                Keyframe key(kKeySpacing * float(k), CurveValue(c, k));
                // Incoming and outgoing slopes are equal, so the curve has no kink at a key.
                key.inSlope = key.outSlope = std::cos(0.5f * float(c + k));
                keys.push_back(key);
            }
            // The flat array: one cubic per curve and segment.
            for (int k = 0; k + 1 < kKeyCount; ++k)
                cubics.push_back(CalculateHermiteCubic(kKeySpacing, keys[k].value,
                                                       keys[k + 1].value, keys[k].outSlope,
                                                       keys[k + 1].inSlope));
            // Curves are appended in order c, and the cubics above were appended in that order
            // too, so index c means the same curve in both forms.
            description.streamedCurves.push_back(keys);
        }
        // The clip is built in the blob allocator, which is a member so that it lives as long as
        // the pointer. The destructor therefore has no separate call for the clip.
        constant = BuildMuscleClip(description, blob);
        // The cache and the output come from the other allocator and have to be handed back to it,
        // which the destructor does while the allocator member still exists.
        cache = CreateClipSampleCache(*constant->m_Clip, kCurveCount, allocator);
        output = CreateClipOutput(*constant->m_Clip, allocator);
    }
    ~StreamedWorld()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipSampleCache(cache, allocator);
    }

    kinevra::memory::ChainedAllocator blob;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    std::vector<CurveCubicCoefficients> cubics;
    ClipMuscleConstant* constant = nullptr;
    ClipSampleCache* cache = nullptr;
    float* output = nullptr;
};

void BM_SampleClipStreamedForward(benchmark::State& state)
{
    StreamedWorld world;
    // The cache in the world is passed to each SampleClip call, so state from one frame is
    // available to the next as time moves forward.
    const Clip& clip = *world.constant->m_Clip;
    for (auto _ : state)
    {
        // Each pass starts over: the first frame rescans from the stream's start.
        for (int frame = 0; frame < kFrameCount; ++frame)
            SampleClip(clip, float(frame) * kFrameTime, *world.cache, world.output);
        benchmark::DoNotOptimize(world.output[kCurveCount - 1]);
    }
    // One item is one curve at one frame, 100,000 per iteration. The baseline counts the same way,
    // so the item rates compare directly.
    state.SetItemsProcessed(state.iterations() * kFrameCount * kCurveCount);
}
BENCHMARK(BM_SampleClipStreamedForward);

// The baseline finds the segment by division, which works only because the keys are evenly spaced,
// and then evaluates one cubic per curve with no state kept between frames.
void BM_PlainHornerForward(benchmark::State& state)
{
    StreamedWorld world;
    const int segments = kKeyCount - 1;
    std::vector<float> out(kCurveCount);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrameCount; ++frame)
        {
            const float t = float(frame) * kFrameTime;
            // At frame 257, t = 2.57 falls in segment 25 with u = 0.07. The clamp keeps the index
            // at 99 or below, should the division round up at the end of the clip.
            const int segment = std::min(int(t / kKeySpacing), segments - 1);
            const float u = t - float(segment) * kKeySpacing;
            for (int c = 0; c < kCurveCount; ++c)
            {
                // The cubics are stored curve by curve, 100 to a curve, so neighbouring curves lie
                // 100 entries apart: curve 3 in segment 25 is entry 325.
                const CurveCubicCoefficients& k = world.cubics[std::size_t(c * segments + segment)];
                // Here a is the cubic coefficient and d the value at the segment's start. The
                // nested form needs three multiplications and three additions.
                out[std::size_t(c)] = k.d + u * (k.c + u * (k.b + u * k.a));
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrameCount * kCurveCount);
}
BENCHMARK(BM_PlainHornerForward);

// Keeps the samples both inside a built clip and as the plain rows that the lerp baseline reads.
struct DenseWorld
{
    // 300 intervals at 30 samples a second make the 10 seconds of stopTime; the extra row is the
    // sample at the very end.
    static constexpr int kDenseFrames = 301;
    DenseWorld()
    {
        StartEngineBaseForTests();
        MuscleClipDescription description;
        description.denseCurveCount = kCurveCount;
        description.denseFrameCount = kDenseFrames;
        description.denseSampleRate = 30.0f;
        // Frame is the outer loop, so each row holds all 100 curves of one frame. The lerp
        // baseline relies on this layout to find a row by multiplication.
        for (int f = 0; f < kDenseFrames; ++f)
            for (int c = 0; c < kCurveCount; ++c)
                description.denseSamples.push_back(CurveValue(c, f));
        description.stopTime = 10.0f;
        samples = description.denseSamples;
        constant = BuildMuscleClip(description, blob);
    }
    kinevra::memory::ChainedAllocator blob;
    std::vector<float> samples;
    ClipMuscleConstant* constant = nullptr;
};

// No cache is passed here, unlike the streamed case: the call gets only the clip, the output and
// the time.
void BM_SampleDenseClip(benchmark::State& state)
{
    DenseWorld world;
    const DenseClip& dense = world.constant->m_Clip->m_DenseClip;
    std::vector<float> out(kCurveCount);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrameCount; ++frame)
            SampleDenseClip(dense, out.data(), float(frame) * kFrameTime);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrameCount * kCurveCount);
}
BENCHMARK(BM_SampleDenseClip);

void BM_PlainLerpOfRows(benchmark::State& state)
{
    DenseWorld world;
    std::vector<float> out(kCurveCount);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrameCount; ++frame)
        {
            // Time in rows: frame 777 gives 7.77 x 30 = 233.1, so row 233 is blended with row 234
            // by about 0.1.
            const float x = float(frame) * kFrameTime * 30.0f;
            // The upper limit of 299 guarantees that the following row, at most 300, exists.
            const int row = std::min(int(x), DenseWorld::kDenseFrames - 2);
            const float f = x - float(row);
            const float* a = world.samples.data() + std::size_t(row) * kCurveCount;
            const float* b = a + kCurveCount;
            for (int c = 0; c < kCurveCount; ++c)
                out[std::size_t(c)] = a[c] + f * (b[c] - a[c]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrameCount * kCurveCount);
}
BENCHMARK(BM_PlainLerpOfRows);

// Ten positions, ten quaternions and thirty floats: 100 clip outputs, 440
// bytes of values.
struct CopyWorld
{
    // In the clip output these take 3, 4 and 1 floats each: 30 + 40 + 30 = 100, the size of the
    // output array.
    static constexpr int kPositions = 10, kQuaternions = 10, kFloats = 30;
    CopyWorld()
    {
        StartEngineBaseForTests();
        const std::uint32_t count = kPositions + kQuaternions + kFloats;
        constant = CreateValueArrayConstant(kValueKindNone, count, allocator);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // The id runs over all fifty records, while m_Index restarts at 0 for each kind:
            // record 5 is position 5, record 13 is quaternion 3 and record 27 is float 7.
            ValueConstant& record = constant->m_ValueArray[i];
            record.m_ID = i;
            record.m_Type = i < kPositions ? kValueKindPosition
                                           : (i < kPositions + kQuaternions ? kValueKindQuaternion
                                                                            : kValueKindFloat);
            // The literal 20 is the number of positions plus quaternions and has to change with
            // those constants.
            record.m_Index =
                i < kPositions ? i : (i < kPositions + kQuaternions ? i - kPositions : i - 20);
        }
        defaults = CreateValueArray(*constant, allocator);
        values = CreateValueArray(*constant, allocator);
        mask = CreateValueArrayMask(*constant, allocator);
        // A running offset into the clip output, carried across the three loops. Positions start
        // at 0, 3, up to 27, quaternions at 30, 34, up to 66, and floats fill 70 to 99.
        std::int16_t next = 0;
        for (int i = 0; i < kPositions; ++i, next += 3)
            positionIndices[i] = next;
        for (int i = 0; i < kQuaternions; ++i, next += 4)
            quaternionIndices[i] = next;
        for (int i = 0; i < kFloats; ++i, next += 1)
            floatIndices[i] = next;
        map.m_PositionIndices.Set(positionIndices);
        map.m_QuaternionIndices.Set(quaternionIndices);
        map.m_FloatIndices.Set(floatIndices);
        for (int i = 0; i < 100; ++i)
            output[i] = float(i);
    }
    ~CopyWorld()
    {
        // Released in the reverse order of creation, with the constant last because the other
        // three were created from it.
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(values, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* values = nullptr;
    ValueArrayMask* mask = nullptr;
    std::int16_t positionIndices[kPositions];
    std::int16_t quaternionIndices[kQuaternions];
    std::int16_t floatIndices[kFloats];
    ClipBindingMap map;
    float output[100];
};

void BM_CopyClipOutputToValues(benchmark::State& state)
{
    CopyWorld world;
    for (auto _ : state)
    {
        CopyClipOutputToValues(*world.defaults, world.output, world.map, 4, *world.values,
                               *world.mask, 0);
        // Forces the written values to count as used, so each iteration really performs the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 440);
}
BENCHMARK(BM_CopyClipOutputToValues);

void BM_MemcpyOfTheSameBytes(benchmark::State& state)
{
    CopyWorld world;
    std::vector<unsigned char> source(440, 0);
    std::vector<unsigned char> destination(440, 0);
    // The clip output is 400 bytes, so the last 40 of the 440 copied bytes stay zero.
    std::memcpy(source.data(), world.output, 400);
    for (auto _ : state)
    {
        // Hiding the source pointer from the optimiser keeps it from treating the unchanged buffer
        // as known content.
        benchmark::DoNotOptimize(source.data());
        std::memcpy(destination.data(), source.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 440);
}
BENCHMARK(BM_MemcpyOfTheSameBytes);

// A looping two-second clip whose seven curves are bound to slots 0 to 6, together with the sample
// cache that both root motion benchmarks use.
struct MotionWorld
{
    MotionWorld()
    {
        StartEngineBaseForTests();
        MuscleClipDescription description;
        description.stopTime = 2.0f;
        for (int slot = 0; slot < 7; ++slot)
        {
            std::vector<Keyframe> keys;
            // 21 keys 0.1 apart reach exactly the stop time of 2.0. Slot 6 is held at 1 while the
            // others vary.
            for (int k = 0; k <= 20; ++k)
                keys.push_back(Keyframe(0.1f * float(k), slot == 6 ? 1.0f : CurveValue(slot, k)));
            // The curve is appended right after its binding, so the curve index equals the slot
            // number.
            description.slotCurves.push_back({slot, slot});
            description.streamedCurves.push_back(keys);
        }
        constant = BuildMuscleClip(description, blob);
        // Set on the finished clip, because the benchmarks run past its end.
        constant->m_LoopTime = true;
        cache = CreateClipSampleCache(*constant->m_Clip, GetClipCurveCount(*constant), allocator);
    }
    ~MotionWorld() { DestroyClipSampleCache(cache, allocator); }
    kinevra::memory::ChainedAllocator blob;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    ClipMuscleConstant* constant = nullptr;
    ClipSampleCache* cache = nullptr;
};

void BM_ComputeGenericRootMotion(benchmark::State& state)
{
    MotionWorld world;
    MotionOutput motion;
    ClipInput input;
    int frame = 0;
    for (auto _ : state)
    {
        // Normalized time counts clip lengths, so a step of 0.005 is 0.01 seconds. Frame 250 goes
        // from 1.25 to 1.255, which is inside the second loop; after 400 frames the sequence
        // starts again.
        input.previousNormalizedTime = float(frame % 400) * 0.005f;
        input.normalizedTime = input.previousNormalizedTime + 0.005f;
        ComputeGenericRootMotion(*world.constant, input, motion, *world.cache);
        benchmark::DoNotOptimize(motion.velocity);
        ++frame;
    }
}
BENCHMARK(BM_ComputeGenericRootMotion);

// Takes fourteen samples an iteration, seven curves at two times. The second time overwrites the
// first in values, since only the cost of sampling matters here. The fmod does the looping by
// hand: 2.51 seconds is sampled at 0.51.
void BM_SampleSevenCurves(benchmark::State& state)
{
    MotionWorld world;
    const Clip& clip = *world.constant->m_Clip;
    float values[7];
    int frame = 0;
    for (auto _ : state)
    {
        // The previous and the current time, as the root motion samples them.
        for (float t : {float(frame % 400) * 0.01f, float(frame % 400) * 0.01f + 0.01f})
            for (std::uint32_t c = 0; c < 7; ++c)
                values[c] = SampleClipCurve(clip, std::fmod(t, 2.0f), *world.cache, c);
        benchmark::DoNotOptimize(values);
        ++frame;
    }
}
BENCHMARK(BM_SampleSevenCurves);
} // namespace

BENCHMARK_MAIN();
