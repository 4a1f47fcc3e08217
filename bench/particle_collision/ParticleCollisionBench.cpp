// Particle collision over 100,000 particles: the plane test with the
// response of every particle that touched a plane, beside a plain loop of
// signed plane distances over the same positions; and 100,000 voxel-cache
// lookups beside std::unordered_map lookups of the same 64-bit cell keys.
//
// Counters: particles, lookups.
#include "Runtime/Base/Containers/ParticleCollisionCache.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Particles/System/ParticleCollisionStep.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
// Measures two particle collision costs, each next to a simpler baseline over the same data. One
// pseudo-random scene is generated once and shared by all the benchmarks; a second static object,
// built from it, holds the voxel cache, the hash map and the list of cell keys. The benchmarks
// fetch these before their timed loops, so building them is not counted. The scene is handed out
// as const and results go to locals, so each iteration starts from identical input.
constexpr std::size_t kCollisionBenchParticles = 100000;
constexpr float kCollisionBenchStep = 1.0f / 60.0f;
constexpr float kCollisionBenchCell = 0.5f;

// Particles spread over a 20 x 4 x 20 box around a floor at y 0, all falling:
// about a tenth of them touch it in a step.
struct CollisionBenchScene
{
    std::vector<Vector3f> positions, velocities, animated;
    // Each plane is a normal in x, y, z and an offset in w. The second lies at x = -50; with
    // particle x between -10 and 10 its signed distance runs from 40 to 60, so it adds test work
    // while staying far from every particle.
    Vector4f planes[2] = {Vector4f(0.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 0.0f, 0.0f, 50.0f)};
    CollisionBenchScene()
    {
        std::uint32_t seed = 12345;
        auto next = [&seed] {
            // Unsigned arithmetic wraps modulo 2^32, and the fixed start value repeats the same
            // scene on every run.
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves a 24-bit integer, which a float holds exactly, so the
            // result stays in [0, 1). A seed of 2147483648 gives 8388608 / 16777216 = 0.5.
            return float(seed >> 8) / float(1u << 24);
        };
        for (std::size_t i = 0; i < kCollisionBenchParticles; ++i)
        {
            positions.emplace_back(next() * 20.0f - 10.0f, next() * 4.0f - 0.4f, next() * 20.0f - 10.0f);
            velocities.emplace_back(next() - 0.5f, -1.0f - next(), next() - 0.5f);
            animated.emplace_back(0.0f, 0.0f, 0.0f);
        }
    }
};

const CollisionBenchScene& Scene()
{
    static const CollisionBenchScene scene;
    return scene;
}

void BM_PlaneCollisionAndResponse(benchmark::State& state)
{
    const CollisionBenchScene& scene = Scene();
    std::vector<CollisionResult> results(kCollisionBenchParticles);
    CollisionParameters parameters;
    parameters.inverseBounce = 0.5f;
    parameters.inverseDampen = 0.9f;
    parameters.radius = 0.01f;
    for (auto _ : state)
    {
        FindPlaneCollisions(scene.planes, 2, parameters.radius, scene.positions.data(), kCollisionBenchParticles,
                            results.data());
        float sum = 0.0f;
        for (std::size_t i = 0; i < kCollisionBenchParticles; ++i)
        {
            // FLT_MAX marks a particle that met no plane, so only the others pay for the response.
            if (results[i].distance == FLT_MAX)
                continue;
            // The response fills these locals and leaves the scene untouched; adding them to sum
            // gives the optimizer a visible use of the work.
            Vector3f contact, position, velocity;
            if (ResolveParticleCollision(parameters, true, results[i], scene.positions[i], scene.velocities[i],
                                         scene.animated[i], kCollisionBenchStep, contact, position, velocity))
                sum += position.y + velocity.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["particles"] = double(kCollisionBenchParticles);
}
BENCHMARK(BM_PlaneCollisionAndResponse)->Unit(benchmark::kMicrosecond);

// Baseline: the signed distance of every position to both planes.
void BM_PlainPlaneDistances(benchmark::State& state)
{
    const CollisionBenchScene& scene = Scene();
    std::vector<float> distances(kCollisionBenchParticles);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kCollisionBenchParticles; ++i)
        {
            const Vector3f& x = scene.positions[i];
            // Starting at FLT_MAX lets the first plane replace it. For a particle at (-10, 3, 0)
            // the floor gives 3 and the other plane -10 + 50 = 40, so 3 is kept. The particle
            // radius plays no part here.
            float nearest = FLT_MAX;
            for (const Vector4f& p : scene.planes)
                nearest = std::min(nearest, p.x * x.x + p.y * x.y + p.z * x.z + p.w);
            distances[i] = nearest;
        }
        benchmark::DoNotOptimize(distances.data());
        // Makes the compiler treat the stored distances as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = double(kCollisionBenchParticles);
}
BENCHMARK(BM_PlainPlaneDistances)->Unit(benchmark::kMicrosecond);

// The cache holds one surface per falling cell of the scene.
struct CacheBenchScene
{
    ParticleCollisionCache cache;
    std::unordered_map<std::uint64_t, ParticleCollisionCellData> map;
    std::vector<std::uint64_t> keys;
    CacheBenchScene()
    {
        const CollisionBenchScene& scene = Scene();
        const ParticleCollisionCellData floor = {{0.0f, 1.0f, 0.0f, 0.0f}};
        for (std::size_t i = 0; i < kCollisionBenchParticles; ++i)
        {
            std::uint64_t key = 0;
            // A particle that yields no key is left out of the list, so keys may be shorter than
            // the particle count; the map benchmark therefore reports keys.size().
            if (!ParticleCollisionCache::GetCellKey(scene.positions[i], scene.velocities[i], kCollisionBenchCell,
                                                    key))
                continue;
            keys.push_back(key);
            // Every listed key is looked up later, but only even indexes store a surface, so an
            // odd one is found in the map only if an even one has the same key. Repeated keys stay
            // in the list, while the map keeps one entry for each.
            if (i % 2 == 0)
            {
                cache.Insert(scene.positions[i], scene.velocities[i], floor, 1, 1, kCollisionBenchCell);
                map[key] = floor;
            }
        }
    }
};

const CacheBenchScene& CacheScene()
{
    static const CacheBenchScene scene;
    return scene;
}

void BM_VoxelCacheLookups(benchmark::State& state)
{
    const CollisionBenchScene& scene = Scene();
    const CacheBenchScene& cached = CacheScene();
    for (auto _ : state)
    {
        std::size_t found = 0;
        ParticleCollisionCellData cell;
        int collider = 0, target = 0;
        // Find takes a position and velocity instead of a ready key, and it is asked about all
        // particles, including any that GetCellKey turned down.
        for (std::size_t i = 0; i < kCollisionBenchParticles; ++i)
            found += cached.cache.Find(scene.positions[i], scene.velocities[i], kCollisionBenchCell, cell,
                                       collider, target)
                         ? 1
                         : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["lookups"] = double(kCollisionBenchParticles);
}
BENCHMARK(BM_VoxelCacheLookups)->Unit(benchmark::kMicrosecond);

// Baseline: the same keys, already computed, in a standard hash map.
void BM_UnorderedMapLookups(benchmark::State& state)
{
    const CacheBenchScene& cached = CacheScene();
    for (auto _ : state)
    {
        std::size_t found = 0;
        for (std::uint64_t key : cached.keys)
            found += cached.map.find(key) != cached.map.end() ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["lookups"] = double(cached.keys.size());
}
BENCHMARK(BM_UnorderedMapLookups)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
