// SizeBySpeedModule: scales the drawn size of each particle by its speed, in
// the render copy only, and repairs its speed range after loading.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/SpeedRange.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() : ParticleSystemModule(false) {}

    // Factor over the mapped speed.
    MinMaxCurve curve;
    // Lower and upper speed mapped onto [0, 1].
    Vector2f range = Vector2f(0.0f, 1.0f);

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    // "enabled", "curve", "range".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, curve, "curve", GetTypeString());
        TransferSpeedRange(transfer, range);
    }

    void Validate() { SeparateSpeedRangeDownwards(range); }

    // Multiplies the render sizes of particles [first, end) by the curve at
    // their mapped speed.
    void Update(const ParticleSystemParticles& particles, float* sizes, std::size_t first, std::size_t end);
};
