// The particle renderer's hot loops: the camera-facing and stretched quad
// writers filling one 5333-particle chunk (1.1 MB of 52-byte vertices) beside
// a memcpy of the same bytes, and the distance sort of 10,000 particles
// (keys, sort and the in-place permutation of every particle array) beside
// std::sort of the same float keys.
//
// Counters: bytes (written per iteration) and items (particles).
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/Renderer/Internal/ParticleGeometry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Times the writing of particle quads and the sorting of particles by distance, with a raw memory
// copy and a bare key sort as the lower-cost comparisons. All particle data comes from one seeded
// generator, so benchmarks that ask for the same count work on equal particles. The quad writers
// share one routine that prepares the draw context once and then refills the same vertex buffer.
// The sorts destroy their input order, so they restore it with the timer paused.
constexpr std::size_t kChunkParticles = ParticleSystemRenderer::kMaxParticlesPerChunk;
constexpr std::size_t kSortParticles = 10000;

// Scattered particles in front of a camera at the origin looking down -z.
void FillBenchParticles(ParticleSystemParticles& particles, std::size_t count)
{
    // Sizes every array first, since the loop writes by index.
    particles.Resize(count);
    std::uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Scales the upper 24 bits by 2^-24 into [0, 1): 8388608 becomes 0.5.
        return float(seed >> 8) * (1.0f / 16777216.0f);
    };
    for (std::size_t i = 0; i < count; ++i)
    {
        // Depth runs from -5 down to -55, which keeps all particles in front of the camera.
        particles.position[i] = Vector3f(next() * 20.0f - 10.0f, next() * 20.0f - 10.0f, -5.0f - next() * 50.0f);
        particles.velocity[i] = Vector3f(next() - 0.5f, next() * 2.0f, next() - 0.5f);
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.rotation[i] = next() * 6.2831853f;
        particles.size[i] = 0.2f + next();
        particles.color[i] = ColorRGBA32(255, 200, 100, 255);
        // Stores the generator's current state, so reading it here does not advance the sequence.
        particles.randomSeed[i] = seed;
        particles.agePercent[i] = next() * 100.0f;
        particles.invStartLifetime[i] = 1.0f;
    }
}

struct BenchRenderCopy
{
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    // Holds raw pointers into the two vectors above, so those must outlive its use and must not be
    // resized meanwhile.
    ParticleRenderTempData data;

    explicit BenchRenderCopy(const ParticleSystemParticles& particles)
        : colors(particles.color.begin(), particles.color.end()), sizes(particles.size.begin(), particles.size.end())
    {
        data.color = colors.data();
        data.size = sizes.data();
        data.count = colors.size();
    }
};

void RunQuadWriter(benchmark::State& state, int mode)
{
    ParticleSystemParticles particles;
    FillBenchParticles(particles, kChunkParticles);
    BenchRenderCopy renderCopy(particles);
    ParticleRendererSettings settings;
    // The mode goes into the settings and again into WriteParticleQuads; both must name the same
    // one, because the context is prepared from these settings.
    settings.renderMode = mode;
    settings.velocityScale = 0.1f;
    Matrix4x4f identity;
    identity.SetIdentity();
    ParticleDrawContext context;
    // With both matrices set to identity, world and camera space coincide. The context does not
    // change between iterations, so it is prepared outside the timing.
    PrepareParticleDrawContext(context, identity, identity, settings);
    // Four vertices per particle, so 5333 particles need 21332 of them.
    std::vector<ParticleQuadVertex> chunk(4 * kChunkParticles);
    for (auto _ : state)
    {
        WriteParticleQuads(context, particles, renderCopy.data, chunk.data(), 0, kChunkParticles, mode);
        benchmark::DoNotOptimize(chunk.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(chunk.size() * sizeof(ParticleQuadVertex)));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kChunkParticles));
}

void BM_CameraFacingQuads(benchmark::State& state)
{
    RunQuadWriter(state, kParticleRenderCameraFacing);
}
BENCHMARK(BM_CameraFacingQuads);

void BM_StretchedQuads(benchmark::State& state)
{
    RunQuadWriter(state, kParticleRenderStretched);
}
BENCHMARK(BM_StretchedQuads);

// Baseline: the same bytes copied.
void BM_ChunkMemcpy(benchmark::State& state)
{
    const std::size_t bytes = 4 * kChunkParticles * sizeof(ParticleQuadVertex);
    // Constructing the vectors writes to both buffers, so their memory has already been touched
    // when timing starts. The byte value itself does not matter to the copy.
    std::vector<std::uint8_t> source(bytes, 7), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kChunkParticles));
}
BENCHMARK(BM_ChunkMemcpy);

void BM_DistanceSort(benchmark::State& state)
{
    ParticleSystemParticles shuffled;
    FillBenchParticles(shuffled, kSortParticles);
    ParticleSystemParticles particles;
    Matrix4x4f view;
    view.SetIdentity();
    for (auto _ : state)
    {
        // SortParticles reorders the arrays in place, so without this refill every iteration after
        // the first would sort data that is already in order. The pause keeps the copying out of
        // the result.
        state.PauseTiming();
        particles.Resize(0);
        particles.Resize(kSortParticles);
        particles.AppendFrom(shuffled, 0, false, false);
        state.ResumeTiming();
        SortParticles(particles, nullptr, kParticleSortByDistance, view);
        benchmark::DoNotOptimize(particles.position.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kSortParticles));
}
BENCHMARK(BM_DistanceSort);

// Baseline: std::sort of the same depth keys, farthest first.
void BM_StdSortKeys(benchmark::State& state)
{
    ParticleSystemParticles shuffled;
    FillBenchParticles(shuffled, kSortParticles);
    std::vector<float> source(kSortParticles);
    // Under the identity view of BM_DistanceSort, depth is simply z, and the equal seed and count
    // give the same values here.
    for (std::size_t i = 0; i < kSortParticles; ++i)
        source[i] = shuffled.position[i].z;
    std::vector<float> keys;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Assigning into a vector that lives outside the loop reuses its storage after the first
        // iteration.
        keys = source;
        state.ResumeTiming();
        // Ascending order puts the farthest first because the camera looks down -z: -55 comes
        // before -5. Only the floats move; no particle arrays are permuted.
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kSortParticles));
}
BENCHMARK(BM_StdSortKeys);
} // namespace

BENCHMARK_MAIN();
