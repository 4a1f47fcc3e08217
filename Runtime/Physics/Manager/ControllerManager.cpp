/*
 * Keeps one controller manager and a count that rises with each release, so owners can tell when
 * their controllers went with it. Creation does nothing while a manager exists or no scene does,
 * which is why recreation must release the old one first.
 */
#include "Runtime/Physics/Manager/ControllerManager.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"

namespace
{
physx::PxControllerManager* s_ControllerManager = nullptr;
unsigned s_ControllerManagerGeneration = 0;
} // namespace

physx::PxControllerManager* GetControllerManager()
{
    return s_ControllerManager;
}

unsigned GetControllerManagerGeneration()
{
    return s_ControllerManagerGeneration;
}

void CreateControllerManager()
{
    if (s_ControllerManager != nullptr)
        return;
    if (physx::PxScene* scene = GetPxScene())
        s_ControllerManager = PxCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    if (s_ControllerManager == nullptr)
        return;
    s_ControllerManager->release();
    s_ControllerManager = nullptr;
    ++s_ControllerManagerGeneration;
}

void RecreateControllerManager()
{
    if (s_ControllerManager == nullptr)
        return;
    ReleaseControllerManager();
    CreateControllerManager();
}
