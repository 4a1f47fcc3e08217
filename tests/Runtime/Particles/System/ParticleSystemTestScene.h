// Particle systems on active game objects for the frame-update tests: each
// made with a fixed seed and the settings a test names, then woken so it
// plays (or not) as the player would wake it.
#pragma once

#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"

#include <cstdint>

struct ParticleTestSettings
{
    float lifetime = 1.0f;
    float speed = 0.0f;
    float rate = 0.0f;
    float duration = 5.0f;
    bool looping = true;
    bool local = true;
    bool play = true;
    float gravity = 0.0f;
    int maxParticles = 1000;
    std::uint32_t seed = 1234;
    // Off unless a test needs it: particles start at the emitter along z.
    bool shape = false;
};

inline ParticleSystem& MakeParticleSystem(const char* name, const ParticleTestSettings& settings)
{
    Orvix::GameObject& gameObject = *CreateGameObjectWithComponents(name, {"Transform"});
    auto& system = *static_cast<ParticleSystem*>(
        Object::CreateByClassID(ParticleSystem::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    system.Reset();
    ParticleSystemMainState& main = system.GetMainState();
    main.lengthInSec = settings.duration;
    main.looping = settings.looping;
    main.moveWithTransform = settings.local;
    main.playOnAwake = settings.play;
    main.randomSeed = settings.seed;
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startLifetime.scalar = settings.lifetime;
    modules.initial.startSpeed.scalar = settings.speed;
    modules.initial.gravityModifier = settings.gravity;
    modules.initial.maxNumParticles = settings.maxParticles;
    modules.shape.enabled = settings.shape;
    modules.emission.rate.scalar = settings.rate;
    modules.initial.startLifetime.BuildPolynomials();
    modules.initial.startSpeed.BuildPolynomials();
    modules.emission.rate.BuildPolynomials();
    AttachComponent(gameObject, system);
    return system;
}

// A burst-only emission: count particles at time 0 of the cycle.
inline void SetSingleBurst(ParticleSystem& system, int count)
{
    EmissionModule& emission = system.GetModules().emission;
    emission.rate.scalar = 0.0f;
    emission.rate.BuildPolynomials();
    emission.m_BurstCount = 1;
    emission.cnt[0] = static_cast<std::uint16_t>(count);
    emission.time[0] = 0.0f;
}

inline ParticleRecord MakeParticleRecord(float lifetime)
{
    ParticleRecord record{};
    record.size = 1.0f;
    record.lifetime = lifetime;
    record.startLifetime = lifetime;
    record.axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
    return record;
}

// FNV-1a over the bits of every particle array a step writes.
inline std::uint64_t HashParticles(const ParticleSystemParticles& particles, std::uint64_t hash)
{
    auto mix = [&hash](const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
        {
            hash ^= p[i];
            hash *= 1099511628211ull;
        }
    };
    const std::size_t n = particles.GetCount();
    mix(&n, sizeof(n));
    mix(particles.position.data(), n * sizeof(Vector3f));
    mix(particles.velocity.data(), n * sizeof(Vector3f));
    mix(particles.agePercent.data(), n * sizeof(float));
    mix(particles.invStartLifetime.data(), n * sizeof(float));
    mix(particles.randomSeed.data(), n * sizeof(std::uint32_t));
    return hash;
}
