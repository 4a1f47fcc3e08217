// SizeModule: scales the drawn size of each particle over its life, in the
// render copy only.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}

    // Factor over the normalised age.
    MinMaxCurve curve;

    static const char* GetTypeString() { return "SizeModule"; }
    // "enabled", "curve".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, curve, "curve", GetTypeString());
    }

    // Multiplies the render sizes of particles [first, end) by the curve at
    // their age (negative or undefined values give 0).
    void Update(const ParticleSystemParticles& particles, float* sizes, std::size_t first, std::size_t end);
};
