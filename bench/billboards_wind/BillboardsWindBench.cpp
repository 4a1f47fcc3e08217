// The billboard camera hook with 1,000 registered trees (in this system no
// tree object exists, so each frame assigns every entry a batch and takes it
// out again) and 1,000 tree-wind advances a frame, each beside a plain loop
// over the same counts: the data hashes and camera vectors, and the wind's
// curve reads, oscillators and direction blend.
//
// Counters: trees or winds per iteration.
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Trees/BillboardBatchManager.h"
#include "Runtime/Camera/Trees/TreeWind.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kCount = 1000;

// The seed goes into the size and into each texture coordinate, so no two trees carry the same
// data. The eight coordinates and eight flags give the hash variable-length arrays to read.
BillboardData BenchBillboard(int seed)
{
    BillboardData data;
    data.size[0] = float(seed);
    for (int i = 0; i < 8; ++i)
    {
        data.imageTexCoords.push_back(Vector4f(float(i), float(seed), 0.5f, 0.25f));
        data.imageFlags.push_back(static_cast<std::uint8_t>(i));
    }
    return data;
}

// An identity matrix with entries (0, 2) and (2, 2) replaced, which makes its third axis (0.6, 0,
// 0.8). That has length 1, since 0.36 + 0.64 = 1, and it is the forward vector the plain loop
// uses.
Matrix4x4f BenchCamera()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 2) = 0.6f;
    m.Get(2, 2) = 0.8f;
    return m;
}

void BM_BillboardCameraHook(benchmark::State& state)
{
    // The inner block makes the manager's destructor run before StopEngineObjectsForTest; without
    // it the manager would outlive the engine objects.
    StartEngineObjectsForTest();
    {
        BillboardBatchManager manager;
        // Trees get the distinct IDs 1000 to 1999 and are all added before timing starts.
        for (int i = 0; i < kCount; ++i)
            manager.AddTree(1000 + i, BenchBillboard(i), 0);
        const Matrix4x4f camera = BenchCamera();
        for (auto _ : state)
        {
            manager.UpdateForCamera(camera);
            // Reading the hash uses the camera properties the update has just filled in, so that
            // result counts as needed.
            benchmark::DoNotOptimize(manager.GetCameraProperties().GetHash());
        }
    }
    StopEngineObjectsForTest();
    state.counters["trees"] = kCount;
}
BENCHMARK(BM_BillboardCameraHook)->Unit(benchmark::kMicrosecond);

void BM_PlainBillboardHashes(benchmark::State& state)
{
    std::vector<BillboardData> trees;
    for (int i = 0; i < kCount; ++i)
        trees.push_back(BenchBillboard(i));
    std::vector<std::uint32_t> hashes(kCount);
    for (auto _ : state)
    {
        // Hashes every tree again in each pass; nothing is remembered between passes.
        for (int i = 0; i < kCount; ++i)
            hashes[std::size_t(i)] = ComputeBillboardDataHash(trees[std::size_t(i)]);
        const Vector3f forward(0.6f, 0.0f, 0.8f);
        // Done once per pass, as it depends on the camera and not on a tree. The tangent is (-0.8,
        // 0, 0.6), and atan2(0.8, 0.6) gives about 0.927 radians, or 53 degrees.
        const Vector3f tangent = Normalize(Vector3f(-forward.z, 0.0f, forward.x));
        benchmark::DoNotOptimize(std::atan2(-tangent.x, tangent.z));
        benchmark::DoNotOptimize(hashes.data());
    }
    state.counters["trees"] = kCount;
}
BENCHMARK(BM_PlainBillboardHashes)->Unit(benchmark::kMicrosecond);

// Settings shared by both wind benchmarks. The curves rise sample by sample, 0.1, 0.2 and so on,
// and the oscillator frequencies 1.0, 1.1 and so on, so reading between samples blends unequal
// values.
TreeWindParameters BenchWindSettings()
{
    TreeWindParameters p;
    p.gusting = true;
    p.gustFrequency = 20.0f;
    p.gustStrengthMax = 0.5f;
    p.gustDurationMax = 1.0f;
    for (int i = 0; i < kWindCurveSamples; ++i)
    {
        for (auto& curve : p.curves)
            curve[i] = 0.1f * float(i + 1);
        for (auto& curve : p.oscillatorFrequency)
            curve[i] = 1.0f + 0.1f * float(i);
    }
    return p;
}

void BM_TreeWindAdvances(benchmark::State& state)
{
    const TreeWindParameters settings = BenchWindSettings();
    std::vector<TreeWind> winds(kCount);
    for (TreeWind& wind : winds)
    {
        // Every wind points at the same settings object. It is declared before the winds and so is
        // destroyed after them, which keeps the pointers valid.
        wind.parameters = &settings;
        wind.SetTarget(Vector3f(0.0f, 0.0f, 1.0f), 0.5f);
    }
    // One generator with a fixed seed serves all winds in turn, so the order of the Advance calls
    // decides which wind gets which numbers.
    WindRandom random(7);
    float time = 0.0f;
    for (auto _ : state)
    {
        // Advance takes the running time and not the length of a step, so the clock is moved once
        // per frame and all 1,000 winds see the same moment.
        time += 1.0f / 60.0f;
        for (TreeWind& wind : winds)
            wind.Advance(time, random);
        benchmark::DoNotOptimize(winds.data());
    }
    state.counters["winds"] = kCount;
}
BENCHMARK(BM_TreeWindAdvances)->Unit(benchmark::kMicrosecond);

// Per wind: ten curve reads for the outputs, ten oscillators, a direction
// blend and normalise.
void BM_PlainWindArithmetic(benchmark::State& state)
{
    const TreeWindParameters settings = BenchWindSettings();
    struct Plain
    {
        Vector3f direction{1.0f, 0.0f, 0.0f};
        float phases[kWindOscillators] = {};
        float outputs[kWindCurveCount] = {};
    };
    std::vector<Plain> winds(kCount);
    const float dt = 1.0f / 60.0f;
    for (auto _ : state)
    {
        for (Plain& wind : winds)
        {
            // The same value as the strength passed to SetTarget in the benchmark above, held
            // constant here.
            const float w = 0.5f;
            for (int c = 0; c < kWindCurveCount; ++c)
                wind.outputs[c] = TreeWind::SampleCurve(settings.curves[c], w);
            // The phases carry over between iterations, each growing by the frame time multiplied
            // by the sampled frequency: at a frequency of 1.2 a step adds 0.02.
            for (int k = 0; k < kWindOscillators; ++k)
                wind.phases[k] += dt * TreeWind::SampleCurve(settings.oscillatorFrequency[k], w);
            // Starting from (1, 0, 0), the first blend gives (0.9, 0, 0.1), which is normalised to
            // about (0.994, 0, 0.110). Without normalising, the blend would shorten the vector.
            wind.direction = Normalize(Lerp(wind.direction, Vector3f(0.0f, 0.0f, 1.0f), 0.1f));
        }
        benchmark::DoNotOptimize(winds.data());
    }
    state.counters["winds"] = kCount;
}
BENCHMARK(BM_PlainWindArithmetic)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
