// VelocityModule: an extra velocity over each particle's life, added to the
// animated velocity of the step (so it never accumulates), with its
// fast-forward and closed-form bounds.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;
struct MinMaxBox;
class Matrix4x4f;

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false) {}

    // Units per second over the normalised age.
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    // World axes (true) or the system's local axes.
    bool inWorldSpace = false;

    static const char* GetTypeString() { return "VelocityModule"; }
    // "enabled", "x", "y", "z", "inWorldSpace", alignment.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, x, "x", GetTypeString());
        TransferModuleValue(transfer, y, "y", GetTypeString());
        TransferModuleValue(transfer, z, "z", GetTypeString());
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }

    // Adds the module velocity at each particle's age to the animated
    // velocity of particles [first, end).
    void Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                ParticleSystemParticles& particles, std::size_t first, std::size_t end);
    // Every particle moved as if the module had acted over its whole age; its
    // current module velocity added to the animated velocity.
    void FastForward(const ParticleSystemMainState& main, const ParticleSystemState& state,
                     ParticleSystemParticles& particles) const;
    // The displacements the module can add over a life of at most
    // longestLifetime seconds, in the system's local space.
    void GetBounds(MinMaxBox& box, const Matrix4x4f& localToWorld, float longestLifetime) const;
};
