// The particle values the module loops evaluate per particle, each beside a
// plain loop doing the same arithmetic in the same run: a one-curve
// MinMaxCurve through its polynomial form, the same keys through the keyed
// curve, and an inline cubic; the packed-colour mix beside a four-float lerp;
// the emission count of a step beside a bare carry loop. 100,000 of each.
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kCount = 100000;

// Particle ages, in random order as particles have them.
std::vector<float> SampleAges()
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> age(0.0f, 1.0f);
    std::vector<float> ages(kCount);
    for (float& x : ages)
        x = age(random);
    return ages;
}

// Three keys over [0, 1]: the shape a size or speed curve usually has.
MinMaxCurve SampleCurve()
{
    MinMaxCurve curve;
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 2.0f;
    Keyframe keys[3] = {Keyframe(0.0f, 0.0f), Keyframe(0.4f, 1.0f), Keyframe(1.0f, 0.25f)};
    keys[0].outSlope = 4.0f;
    keys[2].inSlope = -1.0f;
    curve.maxCurve.AssignKeys(keys, 3);
    curve.BuildPolynomials();
    return curve;
}

// --- One curve, 100,000 ages ----------------------------------------------------

void BM_MinMaxCurvePolynomialForm(benchmark::State& state)
{
    MinMaxCurve curve = SampleCurve();
    const std::vector<float> ages = SampleAges();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : ages)
            sum += curve.Evaluate(x, 0.5f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MinMaxCurvePolynomialForm);

void BM_AnimationCurveEvaluate(benchmark::State& state)
{
    MinMaxCurve curve = SampleCurve();
    const std::vector<float> ages = SampleAges();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : ages)
            sum += curve.maxCurve.Evaluate(x) * curve.scalar;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_AnimationCurveEvaluate);

// The baseline: the two cubic segments written out inline.
void BM_PlainInlineCubic(benchmark::State& state)
{
    const MinMaxCurve curve = SampleCurve();
    const CurveCubicCoefficients s0 = curve.maxPolynomial.segments[0];
    const CurveCubicCoefficients s1 = curve.maxPolynomial.segments[1];
    const float split = curve.maxPolynomial.splitTime;
    const std::vector<float> ages = SampleAges();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : ages)
        {
            const CurveCubicCoefficients& s = x <= split ? s0 : s1;
            const float u = x <= split ? x : x - split;
            sum += s.d + u * (s.c + u * (s.b + u * s.a));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainInlineCubic);

// --- Colour mix, 100,000 pairs --------------------------------------------------

std::vector<std::uint32_t> SampleColors()
{
    std::mt19937 random(2);
    std::vector<std::uint32_t> colors(kCount + 1);
    for (std::uint32_t& c : colors)
        c = random();
    return colors;
}

void BM_PackedColorMix(benchmark::State& state)
{
    const std::vector<std::uint32_t> colors = SampleColors();
    std::vector<std::uint32_t> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[i] = MixPackedColors(colors[i], colors[i + 1], std::uint32_t(i) & 0xFFu);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PackedColorMix);

// The baseline: four float channels blended one by one.
void BM_FourFloatLerp(benchmark::State& state)
{
    const std::vector<std::uint32_t> colors = SampleColors();
    std::vector<float> channels(4 * (kCount + 1));
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = float((colors[i / 4] >> (8 * (i % 4))) & 0xFFu) / 255.0f;
    std::vector<float> out(4 * kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            const float t = float(i & 0xFF) / 256.0f;
            for (int c = 0; c < 4; ++c)
            {
                const float lo = channels[4 * i + c];
                const float hi = channels[4 * (i + 1) + c];
                out[4 * i + c] = lo + (hi - lo) * t;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FourFloatLerp);

// --- Emission, 100,000 steps ----------------------------------------------------

void BM_CountParticlesToEmit(benchmark::State& state)
{
    EmissionModule emission;
    emission.rate = SampleCurve();
    emission.time[0] = 1.0f;
    emission.time[1] = 3.0f;
    emission.m_BurstCount = 2;
    const Vector3f velocity(0.0f, 0.0f, 0.0f);
    constexpr float kStep = 1.0f / 60.0f;
    for (auto _ : state)
    {
        EmissionAccumulator accumulator;
        std::uint64_t total = 0;
        float time = 0.0f;
        for (int i = 0; i < kCount; ++i)
        {
            float next = time + kStep;
            if (next > 5.0f)
                next -= 5.0f;
            std::uint64_t count, rateCount;
            EmissionModule::CountParticlesToEmit(accumulator, count, rateCount, emission, velocity,
                                                 time, next, kStep, 5.0f);
            total += count;
            time = next;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CountParticlesToEmit);

// The baseline: a constant rate's carry, without curve, bursts or wraps.
void BM_PlainEmissionCarryLoop(benchmark::State& state)
{
    constexpr float kStep = 1.0f / 60.0f;
    for (auto _ : state)
    {
        float carry = 0.0f;
        std::uint64_t total = 0;
        for (int i = 0; i < kCount; ++i)
        {
            const float amount = kStep * 2.0f + carry;
            const std::uint64_t n = std::uint64_t(amount);
            carry = amount - float(n);
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainEmissionCarryLoop);
} // namespace

BENCHMARK_MAIN();
