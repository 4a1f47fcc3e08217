// SizeModule: scales the drawn size of each particle over its life. Its serialized record; the
// per-particle work comes with the render values.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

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
};
