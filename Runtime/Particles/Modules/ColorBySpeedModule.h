// ColorBySpeedModule: tints the drawn colour of each particle by its speed, in
// the render copy only, and repairs its speed range after loading.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/SpeedRange.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false) {}

    // Over the mapped speed.
    MinMaxGradient gradient;
    // Lower and upper speed mapped onto [0, 1].
    Vector2f range = Vector2f(0.0f, 1.0f);

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    // "enabled", "gradient", "range".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, gradient, "gradient", GetTypeString());
        TransferSpeedRange(transfer, range);
    }

    void Validate() { SeparateSpeedRangeDownwards(range); }

    // Multiplies the render colours of particles [first, end) by the
    // gradient at their mapped speed.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, std::size_t first,
                std::size_t end) const;
};
