// InitialModule: the start values of new particles (lifetime, speed, colour,
// size, rotation), the gravity modifier, the inherited emitter velocity and
// the particle limit, with the generator the start values are drawn from.
// Always enabled. Runs inside its system's step, on whichever thread the
// frame update runs that system; the generator belongs to the module.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class ParticleSystemParticles;
struct ParticleEmissionRecord;
struct ParticleSystemMainState;
struct ParticleSystemState;

// Reported once per process, as a warning, when a system scales gravity while
// no physics module is there to give it.
extern const char* const kStrippedPhysicsGravityWarning;

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule() : ParticleSystemModule(true) {}

    // Seconds a new particle lives.
    MinMaxCurve startLifetime;
    // Speed along the start direction.
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    // Stored in the particle unchanged.
    MinMaxCurve startRotation;
    // Multiplier of the physics gravity.
    float gravityModifier = 0.0f;
    // Fraction of the emitter's velocity each new particle takes.
    float inheritVelocity = 0.0f;
    // Most particles the system holds, at least 0.
    int maxNumParticles = 1000;
    // Not serialized; five draws per particle made by InitParticles.
    ParticleRandom random;

    static const char* GetTypeString() { return "InitialModule"; }
    // "enabled" (always written as true), "startLifetime", "startSpeed",
    // "startColor", "startSize", "startRotation", "gravityModifier",
    // "inheritVelocity", "maxNumParticles".
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // startLifetime's scalar into [0.05, 100000], startSize's raised to 0,
    // both curves' forms rebuilt, maxNumParticles raised to 0.
    void Validate();

    // The start values of particles [first, count) of particles, allocated by
    // the caller, at the system time time (seconds into the cycle, at the end
    // of the step). The emission matrix is the identity under local
    // simulation, else the transform without scale.
    void InitParticles(const ParticleSystemMainState& main, ParticleSystemParticles& particles,
                       const Matrix4x4f& emission, std::size_t first, float time);
    // Appends the particles of one fast-forward record that are still alive.
    void InitParticlesFromRecords(const ParticleSystemMainState& main,
                                  const ParticleSystemState& state,
                                  ParticleSystemParticles& particles,
                                  const ParticleEmissionRecord& record);

    // The gravity to apply, times gravityModifier, in the simulation space.
    // Without a physics module (0, -9.81, 0), with one warning per process
    // when the modifier is not 0. Safe from several jobs at once.
    Vector3f GetGravity(const ParticleSystemMainState& main,
                        const ParticleSystemState& state) const;
    // The start of every step for particles [first, end): gravity (from
    // GetGravity, asked once per step by the caller) times dt added to the
    // velocity when its squared length is above 9.999999e-9, animated
    // velocities cleared, angular velocities too when kept.
    static void ApplyGravity(const Vector3f& gravity, ParticleSystemParticles& particles, std::size_t first,
                             std::size_t end, float dt);
    // Seeds the generator with main's seed, or a fresh automatic one when that is 0.
    void ResetSeed(const ParticleSystemMainState& main);

private:
    // The draws of one particle's colour, size, lifetime and rotation.
    struct StartValues
    {
        ColorRGBA32 color;
        float size;
        float lifetime;
        float rotation;
    };
    StartValues DrawStartValues(float t, std::uint32_t tau);
};

template <class TransferFunction> void InitialModule::Transfer(TransferFunction& transfer)
{
    // The module is always on: every transfer starts by switching it on again.
    enabled = true;
    TransferEnabled(transfer);
    TransferModuleValue(transfer, startLifetime, "startLifetime", GetTypeString());
    TransferModuleValue(transfer, startSpeed, "startSpeed", GetTypeString());
    TransferModuleValue(transfer, startColor, "startColor", GetTypeString());
    TransferModuleValue(transfer, startSize, "startSize", GetTypeString());
    TransferModuleValue(transfer, startRotation, "startRotation", GetTypeString());
    transfer.Transfer(gravityModifier, "gravityModifier");
    transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
}
