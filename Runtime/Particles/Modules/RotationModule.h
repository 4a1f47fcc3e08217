// RotationModule: adds an angular velocity over each particle's life, inside
// the simulation step, and its integral in the fast-forward mode.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() : ParticleSystemModule(false) {}

    // Radians per second over the normalised age.
    MinMaxCurve curve;

    static const char* GetTypeString() { return "RotationModule"; }
    // "enabled", "curve".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, curve, "curve", GetTypeString());
    }

    // Adds the curve at each particle's age to the angular velocities of
    // particles [first, end), when the store keeps them.
    void Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                ParticleSystemParticles& particles, std::size_t first, std::size_t end);
    // Adds the integral of the curve over each particle's age to its rotation.
    void FastForward(const ParticleSystemState& state, ParticleSystemParticles& particles) const;
};
