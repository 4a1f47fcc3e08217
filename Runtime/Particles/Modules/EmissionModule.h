// EmissionModule: how many particles a system emits per step, as a rate per
// second or per unit of distance the emitter moves, plus up to four bursts at
// fixed times of the cycle. The sub-emitter records copy it to count the
// particles of their triggers. Runs inside its system's step, on whichever
// thread the frame update runs that system.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstdint>

struct EmissionAccumulator;

enum ParticleEmissionType : int
{
    kParticleEmissionTime = 0,
    // Any value but 0 counts as distance for the count; the frame update
    // emits once per frame only for exactly 1.
    kParticleEmissionDistance = 1,
};

class EmissionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxBursts = 4;

    EmissionModule() : ParticleSystemModule(true) {}

    int m_Type = kParticleEmissionTime;
    // Particles per second or per unit of distance, over the normalised time.
    MinMaxCurve rate;
    // Bursts: particle counts and seconds into the cycle; the first
    // m_BurstCount entries are in use.
    std::uint16_t cnt[kMaxBursts] = {30, 30, 30, 30};
    float time[kMaxBursts] = {};
    std::uint8_t m_BurstCount = 0;

    static const char* GetTypeString() { return "EmissionModule"; }
    // "enabled", "m_Type", "rate", "cnt0".."cnt3", "time0".."time3",
    // "m_BurstCount", alignment. A stored burst count above 4 (it is a byte)
    // is reported and read as 4.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // rate's scalar and the burst times in use raised to 0, the burst count
    // bounded by 4 (reported), the rate's polynomial forms rebuilt.
    void Validate();

    // The particles of one step: count gets rate plus burst particles, rateCount
    // the rate particles alone; the accumulator carries the fraction left.
    // t0 and t1 are the system time at the start and end of the step (t1
    // already wrapped by the cycle when looping, clamped otherwise), dt the
    // step and duration the cycle length; the emitter velocity (world units
    // per second) drives the distance type. The rate is evaluated at its
    // upper bound; a negative rate emits nothing.
    static void CountParticlesToEmit(EmissionAccumulator& accumulator, std::uint64_t& count,
                                     std::uint64_t& rateCount, EmissionModule& emission,
                                     const Vector3f& emitterVelocity, float t0, float t1, float dt,
                                     float duration);

private:
    void BoundBurstCount();
};

template <class TransferFunction> void EmissionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kCountNames[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kTimeNames[kMaxBursts] = {"time0", "time1", "time2", "time3"};
    TransferEnabled(transfer);
    transfer.Transfer(m_Type, "m_Type");
    TransferModuleValue(transfer, rate, "rate", GetTypeString());
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(cnt[i], kCountNames[i]);
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(time[i], kTimeNames[i]);
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        BoundBurstCount();
}
