/*
 * Creates the modules, destroys them and walks them through a transfer. Transfer hands each
 * module, held directly or through a pointer, to one helper that transfers it and then validates
 * it. The code that needs the complete module types sits here, because the class header only
 * forward-declares most of them.
 */
#include "Runtime/Particles/Modules/ParticleSystemModules.h"

#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleTransfer.h"

namespace
{
// One module node, named after its type, then the module's own validation
// when it has one.
template <class TransferFunction, class Module>
void TransferParticleModule(TransferFunction& transfer, Module& module)
{
    transfer.Transfer(module, Module::GetTypeString());
    // Decided at compile time: a module without a callable Validate() adds no code and raises no
    // error, so renaming that method or making it private would silently drop the repair.
    if constexpr (requires { module.Validate(); })
        module.Validate();
}
} // namespace

ParticleSystemModules::ParticleSystemModules()
    : size(std::make_unique<SizeModule>()), rotation(std::make_unique<RotationModule>()),
      color(std::make_unique<ColorModule>()), uv(std::make_unique<UVModule>()),
      velocity(std::make_unique<VelocityModule>()), force(std::make_unique<ForceModule>()),
      externalForces(std::make_unique<ExternalForcesModule>()),
      clampVelocity(std::make_unique<ClampVelocityModule>()),
      sizeBySpeed(std::make_unique<SizeBySpeedModule>()),
      rotationBySpeed(std::make_unique<RotationBySpeedModule>()),
      colorBySpeed(std::make_unique<ColorBySpeedModule>()),
      collision(std::make_unique<CollisionModule>()), sub(std::make_unique<SubModule>())
{
}

// Defaulted here and not in the header, since unique_ptr needs the complete module types to delete
// them.
ParticleSystemModules::~ParticleSystemModules() = default;

template <class TransferFunction> void ParticleSystemModules::Transfer(TransferFunction& transfer)
{
    TransferParticleModule(transfer, initial);
    TransferParticleModule(transfer, shape);
    TransferParticleModule(transfer, emission);
    // Dereferenced from here on, so that Module is deduced as the module type, which has
    // GetTypeString(), and not as the unique_ptr.
    TransferParticleModule(transfer, *size);
    TransferParticleModule(transfer, *rotation);
    TransferParticleModule(transfer, *color);
    TransferParticleModule(transfer, *uv);
    TransferParticleModule(transfer, *velocity);
    TransferParticleModule(transfer, *force);
    TransferParticleModule(transfer, *externalForces);
    TransferParticleModule(transfer, *clampVelocity);
    TransferParticleModule(transfer, *sizeBySpeed);
    TransferParticleModule(transfer, *rotationBySpeed);
    TransferParticleModule(transfer, *colorBySpeed);
    TransferParticleModule(transfer, *collision);
    TransferParticleModule(transfer, *sub);
}

// The template's body is visible only in this file, so its instantiations have to come from here.
ORVIX_INSTANTIATE_PARTICLE_TRANSFER(ParticleSystemModules)
