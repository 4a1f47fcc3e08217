// The sixteen modules of a particle system in their serialized order, and the
// layout of the system's settings: the main settings written directly, then
// one node per module named after its type, each module validated right after
// its own transfer and the main settings clamped after the whole, in every
// transfer kind (writers included). The component holds one of each and
// transfers them after its base fields. One thread at a time.
#pragma once

#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <memory>

class SizeModule;
class RotationModule;
class ColorModule;
class UVModule;
class VelocityModule;
class ForceModule;
class ExternalForcesModule;
class ClampVelocityModule;
class SizeBySpeedModule;
class RotationBySpeedModule;
class ColorBySpeedModule;
class CollisionModule;
class SubModule;

class ParticleSystemModules
{
public:
    // Every module with its defaults; none of the held ones is ever null.
    ParticleSystemModules();
    ~ParticleSystemModules();
    ParticleSystemModules(const ParticleSystemModules&) = delete;
    ParticleSystemModules& operator=(const ParticleSystemModules&) = delete;

    // Held inside: the three every system uses.
    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    // Held through pointers: the rest, mostly disabled.
    std::unique_ptr<SizeModule> size;
    std::unique_ptr<RotationModule> rotation;
    std::unique_ptr<ColorModule> color;
    std::unique_ptr<UVModule> uv;
    std::unique_ptr<VelocityModule> velocity;
    std::unique_ptr<ForceModule> force;
    std::unique_ptr<ExternalForcesModule> externalForces;
    std::unique_ptr<ClampVelocityModule> clampVelocity;
    std::unique_ptr<SizeBySpeedModule> sizeBySpeed;
    std::unique_ptr<RotationBySpeedModule> rotationBySpeed;
    std::unique_ptr<ColorBySpeedModule> colorBySpeed;
    std::unique_ptr<CollisionModule> collision;
    std::unique_ptr<SubModule> sub;

    // The sixteen module nodes in order, each followed by its validation.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The settings after the component's base fields.
template <class TransferFunction>
void TransferParticleSystemSettings(TransferFunction& transfer, ParticleSystemMainState& main,
                                    ParticleSystemModules& modules)
{
    main.Transfer(transfer);
    modules.Transfer(transfer);
    main.Validate();
}
