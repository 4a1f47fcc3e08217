// The one 2D world of the process and what belongs to it: the static ground
// body that carries the fixtures of colliders without a rigid body, and the
// world's contact filter (this object) with its contact listener. Created by the settings class's
// start-up, destroyed by its clean-up, re-created empty after a scene
// unload. Main thread.
#pragma once

#include "Runtime/Physics2D/Internal/CollisionListener2D.h"

#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <memory>

class IPhysics2D;

class ContactFilter2D : public b2ContactFilter
{
public:
    // The world with gravity (0, -9.81), its ground body and the two
    // player-loop hooks; nothing when one exists.
    static void Create();
    // Ground body, world and container; the hooks are cleared.
    static void Destroy();
    // Null before Create and after Destroy.
    static ContactFilter2D* Get();
    // A fresh world with the settings' gravity when the world holds nothing
    // but an empty ground body.
    static void ResetWorldIfEmpty();

    b2World& GetWorld() { return *m_World; }
    b2Body* GetGroundBody() const { return m_GroundBody; }
    IPhysics2D* GetManager() const { return m_Manager; }
    CollisionListener2D& GetListener() { return m_Listener; }

    // Pairs where neither body is dynamic meet only as triggers; disabled
    // colliders and layers the matrix separates never meet.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

    ContactFilter2D() = default;
    ~ContactFilter2D() override;
    ContactFilter2D(const ContactFilter2D&) = delete;
    ContactFilter2D& operator=(const ContactFilter2D&) = delete;

private:
    friend b2World* GetPhysics2DWorld();
    void CreateWorld(const b2Vec2& gravity);
    void DestroyWorld();

    IPhysics2D* m_Manager = nullptr;
    CollisionListener2D m_Listener;
    std::unique_ptr<b2World> m_World;
    b2Body* m_GroundBody = nullptr;
};

// The world, or null while there is none.
b2World* GetPhysics2DWorld();
b2Body* GetPhysics2DGroundBody();
// Counts world creations and destructions: library objects made under
// another generation are gone with their world.
unsigned GetPhysics2DWorldGeneration();
inline bool IsPhysics2DObjectLive(unsigned generation)
{
    return generation == GetPhysics2DWorldGeneration();
}
