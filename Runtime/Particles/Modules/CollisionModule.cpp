/*
 * Forces four collision settings into their allowed ranges in place; type, quality, voxelSize and
 * the others stay as they are.
 */
#include "Runtime/Particles/Modules/CollisionModule.h"

#include "Runtime/Particles/ParticleSettingLimits.h"

void CollisionModule::Validate()
{
    dampen = ClampParticleSetting(dampen, 0.0f, 1.0f);
    bounce = ClampParticleSetting(bounce, 0.0f, 2.0f);
    energyLossOnCollision = ClampParticleSetting(energyLossOnCollision, 0.0f, 1.0f);
    particleRadius = RaiseParticleSetting(particleRadius, 0.01f);
}
