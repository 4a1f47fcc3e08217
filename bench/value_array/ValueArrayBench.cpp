// Value array blending over 1,000 mixed values (positions, quaternions,
// scales, floats and ints), each beside a plain loop that sums the same
// floats by weight: the mixer's four-input weighted sum and its completion,
// and the layer mixer's two layers. And the predefined name IDs beside
// zlib's CRC-32 of the same names.
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayBlend.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace
{
// Times value-array blending and name-ID look-ups, with a plain loop or hash after each case as
// its yardstick. The four blending benchmarks take their data from one BlendWorld, which World()
// builds on first call, before the timed loop starts. They share its output, output mask and plain
// sum, so an iteration resets or overwrites what it accumulates into, and the order in which the
// benchmarks run does not change their work. The two name benchmarks use none of that state and
// just walk the predefined names in a circle.
constexpr std::uint32_t kValueCount = 1000;
constexpr int kInputCount = 4;
// 1,000 values cycling through the five blendable kinds.
constexpr std::uint32_t kKinds[] = {kValueKindPosition, kValueKindQuaternion, kValueKindScale,
                                    kValueKindFloat, kValueKindInt};

// Owns the data of the blending benchmarks: one constant that describes the values, the arrays and
// masks made from it, and flat float vectors for the plain loops. It holds raw pointers that its
// destructor releases, so it must not be copied.
struct BlendWorld
{
    BlendWorld()
    {
        // Runs before the first creation call below. The allocator member is already constructed
        // by then, since members are initialised before the constructor body.
        StartEngineBaseForTests();
        constant = CreateValueArrayConstant(kValueKindNone, kValueCount, allocator);
        // Holds the next free index for each kind, so a record's index counts within its own kind
        // and has no gaps. Record 7 has kind 7 % 5 = 2, a scale, and gets index 1, because record
        // 2 took index 0.
        std::uint32_t next[5] = {};
        for (std::uint32_t i = 0; i < kValueCount; ++i)
        {
            ValueConstant& record = constant->m_ValueArray[i];
            record.m_ID = i;
            record.m_Type = kKinds[i % 5];
            record.m_Index = next[i % 5]++;
        }
        // The records are complete before this point, because the arrays and masks are created
        // from the constant.
        output = CreateValueArray(*constant, allocator);
        outputMask = CreateValueArrayMask(*constant, allocator);
        defaults = CreateValueArray(*constant, allocator);
        for (int k = 0; k < kInputCount; ++k)
        {
            inputs[k] = CreateValueArray(*constant, allocator);
            masks[k] = CreateValueArrayMask(*constant, allocator);
            SetValueArrayMask(*masks[k], true);
            // The seeds run from 1 to 4, so no two inputs hold the same data.
            Fill(*inputs[k], float(k + 1));
        }
        // The plain loop's data: as many floats as the arrays hold lanes.
        const std::size_t lanes = std::size_t(kValueCount / 5) * 13;
        // With 1,000 values this gives 200 * 13 = 2,600 floats. The division is exact because the
        // value count is a multiple of five; keep it so when changing it. The four inputs are
        // filled with 0.25, 0.5, 0.75 and 1.0.
        for (int k = 0; k < kInputCount; ++k)
            plainInputs[k].assign(lanes, float(k + 1) * 0.25f);
        plainSum.assign(lanes, 0.0f);
    }
    // Releases everything through the allocator that created it. The constant goes last, since the
    // other objects were created from it.
    ~BlendWorld()
    {
        for (int k = 0; k < kInputCount; ++k)
        {
            DestroyValueArrayMask(masks[k], allocator);
            DestroyValueArray(inputs[k], allocator);
        }
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayMask(outputMask, allocator);
        DestroyValueArray(output, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }

    // Fills the five kinds from one seed, taking the lengths from the array's own counts, so a
    // kind with a count of zero is skipped.
    static void Fill(ValueArray& values, float seed)
    {
        for (std::uint32_t i = 0; i < values.m_PositionCount; ++i)
            values.m_PositionValues[i] = float4(seed, -seed, 0.5f * seed, 0.0f);
        for (std::uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        {
            // A sine and cosine of the same angle give a quaternion of unit length. With seeds 1
            // to 4 and 200 quaternions the angles stay between 0.1 and about 0.6, so the dot
            // product of two inputs, the cosine of their angle difference, is positive.
            const float angle = 0.1f * seed + 0.001f * float(i);
            values.m_QuaternionValues[i] = float4(std::sin(angle), 0.0f, 0.0f, std::cos(angle));
        }
        for (std::uint32_t i = 0; i < values.m_ScaleCount; ++i)
            values.m_ScaleValues[i] = float4(seed, seed, seed, 1.0f);
        for (std::uint32_t i = 0; i < values.m_FloatCount; ++i)
            values.m_FloatValues[i] = seed * float(i);
        for (std::uint32_t i = 0; i < values.m_IntCount; ++i)
            values.m_IntValues[i] = std::int32_t(seed) + std::int32_t(i);
    }

    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* output = nullptr;
    ValueArrayMask* outputMask = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* inputs[kInputCount] = {};
    ValueArrayMask* masks[kInputCount] = {};
    std::vector<float> plainInputs[kInputCount];
    std::vector<float> plainSum;
};

// The function-local static is built by whichever benchmark calls this first and is destroyed at
// program exit.
BlendWorld& World()
{
    static BlendWorld world;
    return world;
}

// The weights add up to 0.85, so the inputs alone do not reach a full weight of 1 when the
// accumulation is finished.
const float kWeights[kInputCount] = {0.1f, 0.2f, 0.3f, 0.25f};

void BM_ValueArrayAccumulateFourInputs(benchmark::State& state)
{
    BlendWorld& world = World();
    for (auto _ : state)
    {
        // The mask still carries the marks of the previous iteration or of the layer benchmark, so
        // it is cleared before anything accumulates.
        ClearValueArrayMask(*world.outputMask);
        // A new weight array per iteration starts the weight sums afresh. Its creation and
        // destruction are therefore part of the measured time.
        ValueArrayWeight* weights = CreateValueArrayWeight(*world.constant, world.allocator);
        for (int k = 0; k < kInputCount; ++k)
            ValueArrayAccumulate(*world.output, *weights, *world.outputMask, *world.inputs[k],
                                 *world.masks[k], kWeights[k]);
        // Comes after the last input, because it needs the weights gathered over all four.
        ValueArrayFinishAccumulate(*world.output, *world.outputMask, *weights, world.defaults);
        DestroyValueArrayWeight(weights, world.allocator);
        benchmark::DoNotOptimize(world.output->m_FloatValues.Get());
        benchmark::ClobberMemory();
    }
    // Counts 1,000 mixed values per iteration, not values times inputs. The plain loop reports the
    // same count, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kValueCount);
}
BENCHMARK(BM_ValueArrayAccumulateFourInputs);

// Baseline: the same number of floats summed by weight in a flat loop.
void BM_PlainWeightedSumFourInputs(benchmark::State& state)
{
    BlendWorld& world = World();
    for (auto _ : state)
    {
        std::vector<float>& sum = world.plainSum;
        // The loop below adds to the sum, so without this reset the results would grow from one
        // iteration to the next. With it, a float ends at 0.025 + 0.1 + 0.225 + 0.25 = 0.6.
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = 0; k < kInputCount; ++k)
        {
            const float* input = world.plainInputs[k].data();
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += kWeights[k] * input[i];
        }
        benchmark::DoNotOptimize(sum.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValueCount);
}
BENCHMARK(BM_PlainWeightedSumFourInputs);

void BM_ValueArrayLayerBlendTwoLayers(benchmark::State& state)
{
    BlendWorld& world = World();
    for (auto _ : state)
    {
        SetValueArrayMask(*world.outputMask, true);
        // The base layer goes in at full weight and the second at 0.4 on top of it, so the order
        // of these calls matters.
        ValueArrayLayerBlend(*world.defaults, *world.inputs[0], *world.masks[0], false,
                             *world.output, *world.outputMask, 1.0f);
        ValueArrayLayerBlend(*world.defaults, *world.inputs[1], *world.masks[1], false,
                             *world.output, *world.outputMask, 0.4f);
        InvertValueArrayMask(*world.outputMask);
        benchmark::DoNotOptimize(world.output->m_FloatValues.Get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValueCount);
}
BENCHMARK(BM_ValueArrayLayerBlendTwoLayers);

// Baseline: two layers of the same floats in a flat loop.
void BM_PlainWeightedSumTwoLayers(benchmark::State& state)
{
    BlendWorld& world = World();
    for (auto _ : state)
    {
        // The first loop overwrites the sum, so no clearing is needed. The second moves it 0.4 of
        // the way to the other layer: 0.25 + 0.4 * (0.5 - 0.25) = 0.35.
        std::vector<float>& sum = world.plainSum;
        const float* first = world.plainInputs[0].data();
        const float* second = world.plainInputs[1].data();
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] = first[i];
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] = sum[i] + 0.4f * (second[i] - sum[i]);
        benchmark::DoNotOptimize(sum.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValueCount);
}
BENCHMARK(BM_PlainWeightedSumTwoLayers);

void BM_GetPredefinedNameID(benchmark::State& state)
{
    std::uint32_t index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GetPredefinedNameID(index));
        // Wraps to 0 after the last name, so the index stays below the count without a division in
        // the timed loop.
        index = index + 1 == kPredefinedNameCount ? 0 : index + 1;
    }
}
BENCHMARK(BM_GetPredefinedNameID);

// Baseline: hashing the name each time.
void BM_ZlibCRCOfPredefinedName(benchmark::State& state)
{
    std::uint32_t index = 0;
    for (auto _ : state)
    {
        const char* name = GetPredefinedName(index);
        // Starts from 0, zlib's initial CRC value, and leaves out the terminating zero. The strlen
        // call is timed too, as part of hashing a name from its pointer.
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
        index = index + 1 == kPredefinedNameCount ? 0 : index + 1;
    }
}
BENCHMARK(BM_ZlibCRCOfPredefinedName);
} // namespace

BENCHMARK_MAIN();
