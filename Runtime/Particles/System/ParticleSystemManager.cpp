/*
 * Owns the one list-and-fences instance; a second create keeps the existing one, and the getter
 * returns null before creation and after destruction.
 */
#include "Runtime/Particles/System/ParticleSystemManager.h"

#include <memory>

namespace
{
std::unique_ptr<ParticleSystemManager> s_ParticleSystemManager;
}

ParticleSystemManager* GetParticleSystemManager()
{
    return s_ParticleSystemManager.get();
}

void CreateParticleSystemManager()
{
    if (s_ParticleSystemManager == nullptr)
        s_ParticleSystemManager = std::make_unique<ParticleSystemManager>();
}

void DestroyParticleSystemManager()
{
    s_ParticleSystemManager.reset();
}
