// ClampVelocityModule: pulls each particle's speed, per axis or as a whole,
// towards a limit over its life, with a frame-rate independent damping.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() : ParticleSystemModule(false) {}

    // Per-axis limits, used with separateAxis.
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    // The speed limit otherwise.
    MinMaxCurve magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    // Fraction of the excess removed per 1/30 s, [0, 1].
    float dampen = 1.0f;

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    // "enabled", "x", "y", "z", "magnitude", "separateAxis", "inWorldSpace",
    // alignment, "dampen".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, x, "x", GetTypeString());
        TransferModuleValue(transfer, y, "y", GetTypeString());
        TransferModuleValue(transfer, z, "z", GetTypeString());
        TransferModuleValue(transfer, magnitude, "magnitude", GetTypeString());
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }

    // dampen into [0, 1]; the four limits' scalars raised to 0 (an undefined
    // one becomes 0) and their forms rebuilt.
    void Validate();

    // Limits the total velocity (stored plus animated) of particles
    // [first, end) for a step of dt; only the stored velocity changes.
    void Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                ParticleSystemParticles& particles, std::size_t first, std::size_t end, float dt);
};
