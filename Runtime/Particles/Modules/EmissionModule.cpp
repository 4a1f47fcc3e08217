#include "Runtime/Particles/Modules/EmissionModule.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Particles/ParticleSettingLimits.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cmath>

namespace
{
// A count this large is far past any particle limit; the float-to-integer
// conversion is only defined below 2^64.
constexpr float kMaxEmissionCount = 4611686018427387904.0f; // 2^62

// The rate at its upper bound; negative (and undefined) rates count as 0.
float UpperRate(MinMaxCurve& rate, float x)
{
    const float value = rate.Evaluate(x, 1.0f);
    return value > 0.0f ? value : 0.0f;
}
} // namespace

void EmissionModule::BoundBurstCount()
{
    if (m_BurstCount > kMaxBursts)
    {
        OrvixReportCheckFailure(__FILE__, __LINE__,
                                "EmissionModule: a burst count of %d is more than the %d bursts "
                                "it holds; %d are used",
                                int(m_BurstCount), kMaxBursts, kMaxBursts);
        m_BurstCount = kMaxBursts;
    }
}

void EmissionModule::Validate()
{
    rate.scalar = RaiseParticleSetting(rate.scalar, 0.0f);
    BoundBurstCount();
    for (int i = 0; i < m_BurstCount; ++i)
        time[i] = RaiseParticleSetting(time[i], 0.0f);
    rate.BuildPolynomials();
}

void EmissionModule::CountParticlesToEmit(EmissionAccumulator& accumulator, std::uint64_t& count,
                                          std::uint64_t& rateCount, EmissionModule& emission,
                                          const Vector3f& emitterVelocity, float t0, float t1,
                                          float dt, float duration)
{
    const bool timed = emission.m_Type == kParticleEmissionTime;
    const float a = t0 > 0.0f ? t0 : 0.0f;
    const float b = t1 > 0.0f ? t1 : 0.0f;
    float amount;
    if (!timed)
    {
        amount = UpperRate(emission.rate, t1 / duration) * dt * Magnitude(emitterVelocity);
    }
    else if (b < a)
    {
        // The cycle wrapped inside the step: its head at the step's end time,
        // its tail at the end of the cycle.
        amount = b * UpperRate(emission.rate, b / duration) +
                 (duration - a) * UpperRate(emission.rate, 1.0f);
    }
    else
    {
        amount = (b - a) * UpperRate(emission.rate, b / duration);
    }

    accumulator.particleSpacing = amount >= 1e-4f ? 1.0f / amount : 1.0f;
    const float total = amount + accumulator.carry;
    std::uint64_t n = 0;
    if (total >= kMaxEmissionCount)
    {
        n = std::uint64_t(kMaxEmissionCount);
        accumulator.carry = 0.0f;
    }
    else if (total > 0.0f)
    {
        n = std::uint64_t(total);
        accumulator.carry = total - float(n);
    }
    else
    {
        // Nothing to emit, or an undefined amount (a velocity that is not a number).
        accumulator.carry = 0.0f;
    }
    count = n;
    rateCount = n;
    if (!timed)
        return;

    // Bursts add to the count only. A wrapping step fires the head's bursts
    // in [0, b) and the tail's up to just past the cycle's end.
    const int burstCount = emission.m_BurstCount < kMaxBursts ? emission.m_BurstCount : kMaxBursts;
    float upper = b;
    if (b < a)
    {
        for (int i = 0; i < burstCount; ++i)
        {
            if (0.0f <= emission.time[i] && emission.time[i] < b)
                count += emission.cnt[i];
        }
        upper = duration + 1e-4f;
    }
    for (int i = 0; i < burstCount; ++i)
    {
        if (a <= emission.time[i] && emission.time[i] < upper)
            count += emission.cnt[i];
    }
}
