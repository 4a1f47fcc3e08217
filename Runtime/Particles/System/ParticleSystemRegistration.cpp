// What the particle system component registers: class 198 under the
// component base.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
Object* CreateParticleSystem(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<ParticleSystem>(label, mode);
}

void RegisterParticleSystemClass()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(ParticleSystem::kClassID, Orvix::Component::kClassID, "ParticleSystem", sizeof(ParticleSystem),
                      &CreateParticleSystem, false);
}

const EngineClassRegistration s_ParticleSystemClass(ParticleSystem::kClassID, &RegisterParticleSystemClass, nullptr,
                                                    nullptr, nullptr);
} // namespace
