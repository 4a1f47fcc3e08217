// RotationBySpeedModule: adds an angular velocity by each particle's speed,
// inside the simulation step, and repairs its speed range after loading.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/SpeedRange.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemMainState;
struct ParticleSystemState;

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() : ParticleSystemModule(false) {}

    // Radians per second over the mapped speed.
    MinMaxCurve curve;
    // Lower and upper speed mapped onto [0, 1].
    Vector2f range = Vector2f(0.0f, 1.0f);

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    // "enabled", "curve", "range".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, curve, "curve", GetTypeString());
        TransferSpeedRange(transfer, range);
    }

    void Validate() { SeparateSpeedRangeUpwards(range); }

    // Adds the curve at each particle's mapped speed to the angular
    // velocities of particles [first, end), when the store keeps them.
    void Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                ParticleSystemParticles& particles, std::size_t first, std::size_t end);
};
