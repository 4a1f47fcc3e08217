// ForceModule: an acceleration over each particle's life, optionally with
// fresh random factors every step, with its fast-forward and closed-form
// bounds.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;
struct MinMaxBox;
class Matrix4x4f;

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false) {}

    // Units per second squared over the normalised age.
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    // Not serialized; seeded with 0 once and never reseeded, used only with
    // randomizePerFrame.
    ParticleRandom random;

    static const char* GetTypeString() { return "ForceModule"; }
    // "enabled", "x", "y", "z", "inWorldSpace", "randomizePerFrame", alignment.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, x, "x", GetTypeString());
        TransferModuleValue(transfer, y, "y", GetTypeString());
        TransferModuleValue(transfer, z, "z", GetTypeString());
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

    // Accelerates the stored velocity of particles [first, end) for dt seconds.
    void Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                ParticleSystemParticles& particles, std::size_t first, std::size_t end, float dt);
    // Every particle's velocity and position as if the force had acted over
    // its whole age (never used with randomizePerFrame).
    void FastForward(const ParticleSystemMainState& main, const ParticleSystemState& state,
                     ParticleSystemParticles& particles) const;
    // The displacements the force can add over a life of at most
    // longestLifetime seconds, in the system's local space.
    void GetBounds(MinMaxBox& box, const Matrix4x4f& localToWorld, float longestLifetime) const;
};
