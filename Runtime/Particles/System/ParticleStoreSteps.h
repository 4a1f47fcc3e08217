// The per-step work of the frame update on one particle store: reserving
// room for new particles, ageing and moving the live ones, and joining the
// particles that arrived from outside. Used by the system's job and by the
// main-thread finishing step, on one store at a time.
#pragma once

#include "Runtime/Particles/ParticleSystemParticles.h"

#include <cstddef>

// Raises the count by n, never past maxParticles, with the capacity grown in
// multiples of 64; the first new index. A store already above maxParticles
// (particles set by script) is cut down to it and gets no new particle.
std::size_t ReserveParticles(ParticleSystemParticles& particles, std::size_t maxParticles, std::size_t n);

// Appends the staging particles to the live ones in their order and empties
// the staging store. The axis of rotation and the birth accumulators go along
// when the live store keeps them.
void MergeStaging(ParticleSystemParticles& live, ParticleSystemParticles& staging);

// Ages the particles from first by s seconds; a particle past 100 percent of
// its life dies: onDeath(i) runs while it still sits in slot i, then the last
// particle moves into the slot and the slot is examined again. The survivors
// then move by s times their total velocity and turn by their angular
// velocity when the store keeps it.
template <class OnDeath>
void IntegrateParticles(ParticleSystemParticles& particles, std::size_t first, float s, OnDeath&& onDeath)
{
    std::size_t count = particles.GetCount();
    for (std::size_t i = first; i < count;)
    {
        particles.agePercent[i] += s * 100.0f * particles.invStartLifetime[i];
        if (particles.agePercent[i] > 100.0f)
        {
            onDeath(i);
            --count;
            particles.MoveParticle(i, count);
        }
        else
        {
            ++i;
        }
    }
    particles.Resize(count);
    for (std::size_t i = first; i < count; ++i)
        particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * s;
    if (particles.usesAngularVelocity)
        for (std::size_t i = first; i < count; ++i)
            particles.rotation[i] += particles.angularVelocity[i] * s;
}
