// ExternalForcesModule: lets the scene's wind sources push the particles.
// The wind is sampled on the thread that prepares a step (the job only reads
// the samples), kept in the system state for that step and freed after it.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

// One wind source as a step sees it.
struct WindSample
{
    // World space.
    Vector3f position;
    // The source's local z axis in world space, scale included.
    Vector3f forward;
    // 0 directional, 1 spherical; other values act not at all.
    std::int32_t mode;
    // World units, also under local simulation.
    float radius;
    // The main strength with the pulse at the time of the capture.
    float strength;
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false) {}

    // Scale of every wind force.
    float multiplier = 1.0f;

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    // "enabled", "multiplier".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }

    // Samples every wind source of the engine's list into the state's wind
    // array. Main thread, before the step; the list is never read by a job.
    static void CaptureWind(const ParticleSystemMainState& main, ParticleSystemState& state);
    // Frees the array; count 0.
    static void ReleaseWind(ParticleSystemState& state);

    // Adds the wind forces of the captured samples to the stored velocity of
    // particles [first, end) for dt seconds.
    void Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                ParticleSystemParticles& particles, std::size_t first, std::size_t end, float dt) const;
};
