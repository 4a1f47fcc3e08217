// The physics module's scene for game tests that cast rays or overlap
// colliders in the game tests' engine: the module loaded once per program,
// and a fresh physics manager for each test while one of these lives.
#pragma once

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"

namespace KelvandorTests
{
inline void LoadPhysicsOnce()
{
    if (!IsPhysXLoaded())
        InitializePhysics();
}

class PhysicsTestScene
{
public:
    PhysicsTestScene()
        : m_Physics(static_cast<PhysicsManager*>(Object::CreateByClassID(
              PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)))
    {
        m_Physics->Reset();
        SetGlobalManager(kManagerPhysicsManager, m_Physics);
    }
    ~PhysicsTestScene()
    {
        SetGlobalManager(kManagerPhysicsManager, nullptr);
        DestroyObjectNow(m_Physics);
    }
    PhysicsTestScene(const PhysicsTestScene&) = delete;
    PhysicsTestScene& operator=(const PhysicsTestScene&) = delete;

private:
    PhysicsManager* m_Physics;
};
} // namespace KelvandorTests
