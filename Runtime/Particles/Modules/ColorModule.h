// ColorModule: tints the drawn colour of each particle over its life, in the
// render copy only.
#pragma once

#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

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

    // Multiplies the render colours of particles [first, end) by the
    // gradient at their age.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, std::size_t first,
                std::size_t end) const;
};
