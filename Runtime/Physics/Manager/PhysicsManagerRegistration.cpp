// What the physics manager library registers: PhysicsManager (55) with the
// physics library's start-up as its post-init function and its shut-down as
// its clean-up.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"

namespace
{
Object* CreatePhysicsManager(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<PhysicsManager>(label, mode);
}

void RegisterPhysicsManagerClass()
{
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(PhysicsManager::kClassID, GlobalGameManager::kClassID, "PhysicsManager",
                      sizeof(PhysicsManager), &CreatePhysicsManager, false);
}

const EngineClassRegistration s_PhysicsManager(PhysicsManager::kClassID, &RegisterPhysicsManagerClass,
                                               &InitializePhysics, nullptr, &CleanupPhysics);
} // namespace
