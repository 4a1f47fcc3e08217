// Shared by the physics manager and collider tests: a fresh object model per
// test (the class start-up starts the physics library, the class clean-up
// releases it), a PhysicsManager in its global slot, GameObjects with
// components, and stepping helpers.
#pragma once

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <initializer_list>

// A reset PhysicsManager; it goes with the object model.
inline PhysicsManager* NewPhysicsManagerForTest()
{
    auto* manager = static_cast<PhysicsManager*>(Object::CreateByClassID(
        PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    return manager;
}

// A new manager in its global slot, over the physics library the class
// start-up loaded (the object model must be started).
inline PhysicsManager* StartPhysicsManagerForTest()
{
    PhysicsManager* manager = NewPhysicsManagerForTest();
    SetGlobalManager(kManagerPhysicsManager, manager);
    return manager;
}

class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        ASSERT_TRUE(IsPhysXLoaded());
        m_Manager = StartPhysicsManagerForTest();
    }
    void TearDown() override { StopEngineObjectsForTest(); }

    static PhysicsManager* NewManager() { return NewPhysicsManagerForTest(); }

    // An active GameObject with a Transform and the named components.
    static Orvix::GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        for (const char* component : components)
            AddComponentByName(*gameObject, component, nullptr);
        return *gameObject;
    }

    template <class T> static T& Get(Orvix::GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentExactClassID(T::kClassID));
    }

    static physx::PxScene& Scene() { return *GetPxScene(); }

    PhysicsManager* m_Manager = nullptr;
};
