// ColorBySpeedModule: tints the drawn colour of each particle by its speed. Its serialized record
// and the repair of its speed range; the per-particle work comes with the render values.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/SpeedRange.h"
#include "Runtime/Particles/ParticleSystemModule.h"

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
};
