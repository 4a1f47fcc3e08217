// ColorModule: tints the drawn colour of each particle over its life. Its
// serialized record; the per-particle work comes with the render values.
#pragma once

#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}

    // Over the normalised age.
    MinMaxGradient gradient;

    static const char* GetTypeString() { return "ColorModule"; }
    // "enabled", "gradient".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, gradient, "gradient", GetTypeString());
    }
};
