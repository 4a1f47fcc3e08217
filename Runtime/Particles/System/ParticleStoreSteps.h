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

// The motion passes run over bare arrays the compiler may assume apart, so
// no write makes it read a store's array pointers again.
inline void AgeParticleRange(float* __restrict agePercent, const float* __restrict invStartLifetime,
                             std::size_t first, std::size_t end, float percentPerLifetime)
{
    for (std::size_t i = first; i < end; ++i)
        agePercent[i] += percentPerLifetime * invStartLifetime[i];
}

inline void MoveParticleRange(Vector3f* __restrict position, const Vector3f* __restrict velocity,
                              const Vector3f* __restrict animatedVelocity, std::size_t first, std::size_t end,
                              float s)
{
    for (std::size_t i = first; i < end; ++i)
    {
        position[i].x += (velocity[i].x + animatedVelocity[i].x) * s;
        position[i].y += (velocity[i].y + animatedVelocity[i].y) * s;
        position[i].z += (velocity[i].z + animatedVelocity[i].z) * s;
    }
}

inline void TurnParticleRange(float* __restrict rotation, const float* __restrict angularVelocity,
                              std::size_t first, std::size_t end, float s)
{
    for (std::size_t i = first; i < end; ++i)
        rotation[i] += angularVelocity[i] * s;
}

// Ages the particles from first by s seconds; a particle past 100 percent of
// its life dies: onDeath(i) runs while it still sits in slot i, then the last
// particle moves into the slot and the slot is examined again. The survivors
// then move by s times their total velocity and turn by their angular
// velocity when the store keeps it. All are aged before the first death is
// looked for: ageing is per particle, so the deaths come in the same slot
// order as when each is aged on arrival.
template <class OnDeath>
void IntegrateParticles(ParticleSystemParticles& particles, std::size_t first, float s, OnDeath&& onDeath)
{
    std::size_t count = particles.GetCount();
    AgeParticleRange(particles.agePercent.data(), particles.invStartLifetime.data(), first, count, s * 100.0f);
    for (std::size_t i = first; i < count;)
    {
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
    MoveParticleRange(particles.position.data(), particles.velocity.data(), particles.animatedVelocity.data(),
                      first, count, s);
    if (particles.usesAngularVelocity)
        TurnParticleRange(particles.rotation.data(), particles.angularVelocity.data(), first, count, s);
}
