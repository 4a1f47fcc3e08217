/*
 * Resizes a particle store for new particles and joins a staging store onto the live one.
 */
#include "Runtime/Particles/System/ParticleStoreSteps.h"

#include <algorithm>

std::size_t ReserveParticles(ParticleSystemParticles& particles, std::size_t maxParticles, std::size_t n)
{
    const std::size_t before = particles.GetCount();
    if (before > maxParticles)
    {
        particles.Resize(maxParticles);
        return maxParticles;
    }
    // A count of 60 plus 10 gives 70, so room for 128 is reserved.
    const std::size_t after = std::min(maxParticles, before + n);
    // Whole blocks of 64 keep the regrowth rare as emission climbs.
    particles.Reserve((after + 63) / 64 * 64);
    particles.Resize(after);
    return std::min(after, before);
}

void MergeStaging(ParticleSystemParticles& live, ParticleSystemParticles& staging)
{
    const std::size_t arriving = staging.GetCount();
    if (arriving == 0)
        return;
    const std::size_t at = live.GetCount();
    // The live store must grow first, so that the slots from the old count onward exist when
    // AppendFrom fills them.
    live.Resize(at + arriving);
    live.AppendFrom(staging, at, live.usesAxisOfRotation, live.birthAccumulatorCount > 0);
    staging.Resize(0);
}
