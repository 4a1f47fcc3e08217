// The script layer's math value types beside the engine math library doing
// the same work in the same run: one million Vector3 normalisations, cross
// products and quaternion-times-vector rotations, and 100,000 Matrix4x4
// products. Each pair runs over the same seeded inputs; every result is
// stored, so no work is dropped. The library's normalise has no short-vector
// test and its 4x4 product uses fused multiply-adds; the script forms follow
// their own rules (a 1e-5 guard, products summed in order). The smoke run
// takes a hundredth of each (making a million seeded inputs is most of it).
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "bench/Support/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using OrvixEngine::Matrix4x4;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;

// Runs four operations, normalise, cross product, rotation and matrix product, once with the
// script types and once with the library types. Both sides read the one Inputs object, built when
// SharedInputs is first called, which each benchmark does ahead of its timed loop. Every benchmark
// then writes to an output array of its own, allocated beforehand, so the loops time arithmetic
// and memory traffic but neither input making nor allocation. The counts are set during static
// initialisation, before main reads its arguments.
const std::size_t kVectorCount = IsBenchSmokeRun() ? 10000 : 1000000;
const std::size_t kMatrixCount = IsBenchSmokeRun() ? 1000 : 100000;

// The same seeded values for both sides of each pair, as library values
// and as their script copies (the layouts are the same, bit for bit).
struct Inputs
{
    // The library and script arrays run in parallel: the same index holds the same bits in both,
    // which is what makes each pair a fair comparison.
    std::vector<Vector3f> vectors;
    std::vector<Vector3f> others;
    std::vector<Quaternionf> rotations;
    std::vector<Matrix4x4f> matrices;
    std::vector<Vector3> scriptVectors;
    std::vector<Vector3> scriptOthers;
    std::vector<Quaternion> scriptRotations;
    std::vector<Matrix4x4> scriptMatrices;

    // All values come from one generator with a fixed seed, so adding, removing or moving a draw
    // changes the inputs that follow it. The order in which the arguments of one call are drawn is
    // left to the compiler, but the two sides still agree, because the script values are copied
    // from the library values rather than drawn again.
    Inputs()
    {
        std::mt19937 random(72);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        for (std::size_t i = 0; i < kVectorCount; ++i)
        {
            vectors.emplace_back(value(random), value(random), value(random));
            others.emplace_back(value(random), value(random), value(random));
            // Four components of up to 10 can give a length of up to 20; normalising makes each a
            // unit quaternion, so it stands for a pure rotation.
            rotations.push_back(
                Normalize(Quaternionf(value(random), value(random), value(random), value(random))));
            // bit_cast compiles only when both types have the same size and can be copied
            // bytewise, so a size change on either side stops the build.
            scriptVectors.push_back(std::bit_cast<Vector3>(vectors.back()));
            scriptOthers.push_back(std::bit_cast<Vector3>(others.back()));
            scriptRotations.push_back(std::bit_cast<Quaternion>(rotations.back()));
        }
        // One more than the number of products, because each product takes a matrix and its
        // successor: with 100,000 products the last one reads elements 99,999 and 100,000.
        matrices.resize(kMatrixCount + 1);
        for (Matrix4x4f& m : matrices)
        {
            for (float& element : m.m_Data)
                element = value(random);
            // Copied only after the elements are filled in; any earlier and the script side would
            // not get the random values.
            scriptMatrices.push_back(std::bit_cast<Matrix4x4>(m));
        }
    }
};

// Built on the first call and shared from then on. The reference is const, so no benchmark can
// alter what a later one reads.
const Inputs& SharedInputs()
{
    static const Inputs s_Inputs;
    return s_Inputs;
}

// The count is the number of operations in one pass, so the reported rate is per vector or per
// matrix rather than per pass.
void SetItems(benchmark::State& state, std::size_t count)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(count));
}

// --- Normalise ------------------------------------------------------------------------

void BM_NormalizeScript(benchmark::State& state)
{
    // If this is the first benchmark to run, this call makes all the inputs; it stands before the
    // loop, so that time is not counted.
    const Vector3* in = SharedInputs().scriptVectors.data();
    std::vector<Vector3> out(kVectorCount);
    for (auto _ : state)
    {
        // Components spread over -10 to 10 hardly ever give a vector shorter than 1e-5, so the
        // script guard costs its test here while its short-vector branch stays practically unused.
        for (std::size_t i = 0; i < kVectorCount; ++i)
            out[i] = Vector3::Normalize(in[i]);
        // Lets the output array escape; together with the clobber below, this forces the stores to
        // happen. Without the pair the compiler could drop the loop, as nothing reads the results.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state, kVectorCount);
}
BENCHMARK(BM_NormalizeScript)->Unit(benchmark::kMillisecond);

void BM_NormalizeLibrary(benchmark::State& state)
{
    const Vector3f* in = SharedInputs().vectors.data();
    std::vector<Vector3f> out(kVectorCount);
    for (auto _ : state)
    {
        // Same elements in the same order as the script run, so memory access matches and the
        // difference lies in the arithmetic.
        for (std::size_t i = 0; i < kVectorCount; ++i)
            out[i] = Normalize(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state, kVectorCount);
}
BENCHMARK(BM_NormalizeLibrary)->Unit(benchmark::kMillisecond);

// --- Cross product --------------------------------------------------------------------

void BM_CrossScript(benchmark::State& state)
{
    const Vector3* a = SharedInputs().scriptVectors.data();
    // The second operand comes from its own array of independent draws, so the two vectors are
    // practically never parallel.
    const Vector3* b = SharedInputs().scriptOthers.data();
    std::vector<Vector3> out(kVectorCount);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kVectorCount; ++i)
            out[i] = Vector3::Cross(a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state, kVectorCount);
}
BENCHMARK(BM_CrossScript)->Unit(benchmark::kMillisecond);

void BM_CrossLibrary(benchmark::State& state)
{
    const Vector3f* a = SharedInputs().vectors.data();
    const Vector3f* b = SharedInputs().others.data();
    std::vector<Vector3f> out(kVectorCount);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kVectorCount; ++i)
            out[i] = Cross(a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state, kVectorCount);
}
BENCHMARK(BM_CrossLibrary)->Unit(benchmark::kMillisecond);

// --- Quaternion times vector ----------------------------------------------------------

void BM_RotateScript(benchmark::State& state)
{
    const Quaternion* q = SharedInputs().scriptRotations.data();
    const Vector3* v = SharedInputs().scriptVectors.data();
    std::vector<Vector3> out(kVectorCount);
    for (auto _ : state)
    {
        // The quaternion is the left operand, matching the argument order of RotateVectorByQuat in
        // the library version.
        for (std::size_t i = 0; i < kVectorCount; ++i)
            out[i] = q[i] * v[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state, kVectorCount);
}
BENCHMARK(BM_RotateScript)->Unit(benchmark::kMillisecond);

void BM_RotateLibrary(benchmark::State& state)
{
    const Quaternionf* q = SharedInputs().rotations.data();
    const Vector3f* v = SharedInputs().vectors.data();
    std::vector<Vector3f> out(kVectorCount);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kVectorCount; ++i)
            out[i] = RotateVectorByQuat(q[i], v[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state, kVectorCount);
}
BENCHMARK(BM_RotateLibrary)->Unit(benchmark::kMillisecond);

// --- Matrix4x4 product ----------------------------------------------------------------

void BM_MatrixProductScript(benchmark::State& state)
{
    const Matrix4x4* m = SharedInputs().scriptMatrices.data();
    std::vector<Matrix4x4> out(kMatrixCount);
    for (auto _ : state)
    {
        // Neighbours are multiplied, so every matrix but the first and last is used twice, once on
        // each side. Results go to a separate array, which keeps the inputs unchanged for the next
        // pass.
        for (std::size_t i = 0; i < kMatrixCount; ++i)
            out[i] = m[i] * m[i + 1];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state, kMatrixCount);
}
BENCHMARK(BM_MatrixProductScript)->Unit(benchmark::kMillisecond);

void BM_MatrixProductLibrary(benchmark::State& state)
{
    const Matrix4x4f* m = SharedInputs().matrices.data();
    std::vector<Matrix4x4f> out(kMatrixCount);
    for (auto _ : state)
    {
        // The library form writes into its third argument instead of returning a value; the
        // operands keep the order of the script product.
        for (std::size_t i = 0; i < kMatrixCount; ++i)
            MulMatrix4x4(m[i], m[i + 1], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetItems(state, kMatrixCount);
}
BENCHMARK(BM_MatrixProductLibrary)->Unit(benchmark::kMillisecond);
} // namespace

// The standard main is enough: these are plain value types and nothing here starts the script
// runtime.
BENCHMARK_MAIN();
