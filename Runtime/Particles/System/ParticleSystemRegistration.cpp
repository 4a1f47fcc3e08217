// What the particle system component registers: class 198 under the
// component base, and the frame update's list with it.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"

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

// The shape's mesh reports changes and its deletion to its users.
void OnShapeMeshModified(Object* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->OnShapeMeshModified();
}

void OnShapeMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->OnShapeMeshDeleted();
}

void PostInitParticleSystemClass()
{
    CreateParticleSystemManager();
    MessageDispatchTable::RegisterNativeHandler(ParticleSystem::kClassID, kMessageOnDidModifyMesh,
                                                &OnShapeMeshModified, kMessageOnDidModifyMesh.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(ParticleSystem::kClassID, kMessageOnDidModifyMeshDelete,
                                                &OnShapeMeshDeleted, kMessageOnDidModifyMeshDelete.parameterKind);
}

void CleanupParticleSystemClass()
{
    // No job may outlive the fences it was scheduled into.
    ParticleSystem::SyncJobs();
    DestroyParticleSystemManager();
}

const EngineClassRegistration s_ParticleSystemClass(ParticleSystem::kClassID, &RegisterParticleSystemClass,
                                                    &PostInitParticleSystemClass, nullptr,
                                                    &CleanupParticleSystemClass);
} // namespace
