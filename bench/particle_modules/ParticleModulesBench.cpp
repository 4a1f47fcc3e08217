// The per-particle module passes over 100,000 particles: velocity (constant
// and one polynomial curve per axis), force, speed limit, size and colour
// (two gradients), each beside a plain x += a * dt loop over arrays of the
// same size.
//
// Counters: particles.
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
// Times the Update of each particle module over the same 100,000 particles and sets it against a
// bare multiply-add loop. The module benchmarks share one particle set, handed out by mutable
// reference, while each prepares its own module settings ahead of the timed loop. Nothing refills
// the set between iterations or benchmarks, so whatever a pass writes into it becomes input for
// the next one. The size and colour passes also receive an array of their own to work on.
constexpr std::size_t kBenchParticles = 100000;
constexpr float kBenchStep = 1.0f / 60.0f;

ParticleSystemParticles& BenchParticles()
{
    // The lambda runs once, on the first call. Callers take the reference before their timed loop,
    // so the fill is not measured.
    static ParticleSystemParticles particles = [] {
        ParticleSystemParticles p;
        // The arrays must have their full length before the indexed writes below.
        p.Resize(kBenchParticles);
        for (std::size_t i = 0; i < kBenchParticles; ++i)
        {
            p.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            p.velocity[i] = Vector3f(1.0f, 2.0f, 3.0f);
            p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            // Ages here are percentages, not fractions: particle 250 gets 50. Cycling through 0 to
            // 99 spreads the particles over the whole lifetime.
            p.agePercent[i] = float(i % 100);
            // The product wraps modulo 2^32, and since the multiplier is odd, different indexes
            // always get different seeds.
            p.randomSeed[i] = std::uint32_t(i) * 2654435761u;
            p.size[i] = 1.0f;
            p.color[i] = ColorRGBA32(200, 150, 100, 255);
            p.invStartLifetime[i] = 1.0f;
        }
        return p;
    }();
    return particles;
}

// A three-key curve: one polynomial form.
void SetBenchCurve(MinMaxCurve& curve, float scale)
{
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = scale;
    AnimationCurve& c = curve.maxCurve;
    // Key times rise from 0 to 1 and give two segments that meet at 0.5.
    Keyframe keys[3] = {Keyframe(0.0f, 0.0f), Keyframe(0.5f, 1.0f), Keyframe(1.0f, 0.25f)};
    c.AssignKeys(keys, 3);
    // Comes last because it works from the keys and settings assigned above; changing them
    // afterwards calls for another build.
    curve.BuildPolynomials();
}

void Finish(benchmark::State& state)
{
    // A plain counter, reported as 100000 and not divided by time or iterations, so the benchmark
    // times can be compared directly.
    state.counters["particles"] = double(kBenchParticles);
}

void BM_VelocityConstant(benchmark::State& state)
{
    VelocityModule velocity;
    // Only x is given a value; y, z and the curve mode of all three axes keep their defaults.
    velocity.x.scalar = 0.5f;
    ParticleSystemMainState main;
    ParticleSystemState system;
    ParticleSystemParticles& particles = BenchParticles();
    for (auto _ : state)
    {
        velocity.Update(main, system, particles, 0, kBenchParticles);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_VelocityConstant)->Unit(benchmark::kMicrosecond);

void BM_VelocityPolynomial(benchmark::State& state)
{
    VelocityModule velocity;
    // The axes share the same keys and differ only in scale, so with the scalar applied their
    // middle keys stand for 1, 2 and 3.
    SetBenchCurve(velocity.x, 1.0f);
    SetBenchCurve(velocity.y, 2.0f);
    SetBenchCurve(velocity.z, 3.0f);
    ParticleSystemMainState main;
    ParticleSystemState system;
    ParticleSystemParticles& particles = BenchParticles();
    for (auto _ : state)
    {
        velocity.Update(main, system, particles, 0, kBenchParticles);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_VelocityPolynomial)->Unit(benchmark::kMicrosecond);

void BM_ForcePolynomial(benchmark::State& state)
{
    ForceModule force;
    SetBenchCurve(force.x, 1.0f);
    SetBenchCurve(force.y, 2.0f);
    SetBenchCurve(force.z, 3.0f);
    ParticleSystemMainState main;
    ParticleSystemState system;
    ParticleSystemParticles& particles = BenchParticles();
    for (auto _ : state)
    {
        // The force pass takes the step length as an argument, which the velocity pass does not.
        force.Update(main, system, particles, 0, kBenchParticles, kBenchStep);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_ForcePolynomial)->Unit(benchmark::kMicrosecond);

void BM_ClampVelocityMagnitude(benchmark::State& state)
{
    ClampVelocityModule clamp;
    // A particle still at its fill velocity of (1, 2, 3) has speed sqrt(14), about 3.74, which is
    // above this limit and gives the pass something to slow down.
    clamp.magnitude.scalar = 3.0f;
    clamp.dampen = 0.1f;
    ParticleSystemMainState main;
    ParticleSystemState system;
    ParticleSystemParticles& particles = BenchParticles();
    for (auto _ : state)
    {
        clamp.Update(main, system, particles, 0, kBenchParticles, kBenchStep);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_ClampVelocityMagnitude)->Unit(benchmark::kMicrosecond);

void BM_SizeCurve(benchmark::State& state)
{
    SizeModule size;
    SetBenchCurve(size.curve, 1.0f);
    ParticleSystemParticles& particles = BenchParticles();
    // The pass gets this separate array as well as the particles, one float for each, so its
    // length must cover the range given to Update.
    std::vector<float> sizes(kBenchParticles, 1.0f);
    for (auto _ : state)
    {
        size.Update(particles, sizes.data(), 0, kBenchParticles);
        benchmark::DoNotOptimize(sizes.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_SizeCurve)->Unit(benchmark::kMicrosecond);

void BM_ColorTwoGradients(benchmark::State& state)
{
    ColorModule color;
    color.gradient.minMaxState = kMinMaxGradientTwoGradients;
    // One key is set in each gradient, at index 0 in one and index 1 in the other; the remaining
    // keys keep their defaults.
    color.gradient.maxGradient.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    color.gradient.minGradient.m_Keys[1] = ColorRGBA32(0, 0, 255, 128);
    ParticleSystemParticles& particles = BenchParticles();
    std::vector<ColorRGBA32> colors(kBenchParticles, ColorRGBA32(255, 255, 255, 255));
    for (auto _ : state)
    {
        color.Update(particles, colors.data(), 0, kBenchParticles);
        benchmark::DoNotOptimize(colors.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_ColorTwoGradients)->Unit(benchmark::kMicrosecond);

// The plain baseline: x += a * dt over three float arrays of the same count.
void BM_PlainAxpy(benchmark::State& state)
{
    // Three floats per particle, 300,000 in all, match one vector per particle. Each iteration
    // adds 2 / 60, about 0.033, to every element, and x carries on growing across iterations.
    std::vector<float> x(kBenchParticles * 3, 0.0f), a(kBenchParticles * 3, 2.0f);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += a[i] * kBenchStep;
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_PlainAxpy)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
