// RotationModule: adds an angular velocity over each particle's life. Its serialized record; the
// per-particle work comes with the simulation step.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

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
};
