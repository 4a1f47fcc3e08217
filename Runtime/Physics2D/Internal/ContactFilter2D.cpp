/*
 * Holds the single 2D world in one container object, which also acts as the world's contact filter
 * and owns the listener and the ground body. Create builds the container and installs two
 * player-loop hooks, which look up the IPhysics2D module each time they run; Destroy takes the
 * hooks out before it frees the container. Each creation or destruction of a world raises a
 * generation counter, so a holder of a Box2D pointer can tell that its world has gone.
 */
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"

#include "Runtime/Core/Callbacks/IPhysics2D.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

namespace
{
std::unique_ptr<ContactFilter2D> s_ContactFilter2D;
// Lives outside the container so that numbers do not restart after Destroy. A first Create gives
// 1, and a later reset passes through 2 to 3.
unsigned s_Physics2DWorldGeneration = 0;

void Physics2DFixedUpdateHook()
{
    if (IPhysics2D* physics = GetIPhysics2D())
        physics->FixedUpdate();
}

void Physics2DDynamicUpdateHook()
{
    if (IPhysics2D* physics = GetIPhysics2D())
        physics->DynamicUpdate();
}
} // namespace

ContactFilter2D::~ContactFilter2D()
{
    DestroyWorld();
}

bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // A kinematic body against the static ground passes this test only if at least one fixture is
    // a sensor.
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    // The fixture's user data carries its Collider2D; a fixture without one is rejected below.
    const auto* colliderA = reinterpret_cast<const Collider2D*>(fixtureA->GetUserData().pointer);
    const auto* colliderB = reinterpret_cast<const Collider2D*>(fixtureB->GetUserData().pointer);
    if (colliderA == nullptr || colliderB == nullptr || !colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    const Orvix::GameObject* gameObjectA = colliderA->GetGameObjectPtr();
    const Orvix::GameObject* gameObjectB = colliderB->GetGameObjectPtr();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings or a GameObject the layers cannot be compared, and the pair is let through.
    if (settings != nullptr && gameObjectA != nullptr && gameObjectB != nullptr &&
        settings->GetIgnoreLayerCollision(static_cast<int>(gameObjectA->GetLayer()),
                                          static_cast<int>(gameObjectB->GetLayer())))
        return false;
    return true;
}

void ContactFilter2D::CreateWorld(const b2Vec2& gravity)
{
    ++s_Physics2DWorldGeneration;
    m_World = std::make_unique<b2World>(gravity);
    // Box2D keeps plain pointers to the filter and the listener, so both must outlive the world.
    m_World->SetContactFilter(this);
    m_World->SetContactListener(&m_Listener);
    b2BodyDef ground;
    m_GroundBody = m_World->CreateBody(&ground);
}

void ContactFilter2D::DestroyWorld()
{
    if (m_World == nullptr)
        return;
    // Box2D calls EndContact for touching contacts of a body being destroyed, so the listener must
    // still be alive here.
    if (m_GroundBody != nullptr)
        m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    m_World.reset();
    ++s_Physics2DWorldGeneration;
}

void ContactFilter2D::Create()
{
    if (s_ContactFilter2D != nullptr)
        return;
    s_ContactFilter2D = std::make_unique<ContactFilter2D>();
    s_ContactFilter2D->m_Manager = GetIPhysics2D();
    s_ContactFilter2D->CreateWorld(b2Vec2(0.0f, Physics2DSettings::kDefaultGravityY));
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.slots[kPhysics2DFixedUpdateHook] = &Physics2DFixedUpdateHook;
    hooks.slots[kPhysics2DAfterFixedStepsHook] = &Physics2DDynamicUpdateHook;
}

void ContactFilter2D::Destroy()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Cleared only while the slot still holds this function, so a hook installed by other code
    // stays.
    if (hooks.slots[kPhysics2DFixedUpdateHook] == &Physics2DFixedUpdateHook)
        hooks.slots[kPhysics2DFixedUpdateHook] = nullptr;
    if (hooks.slots[kPhysics2DAfterFixedStepsHook] == &Physics2DDynamicUpdateHook)
        hooks.slots[kPhysics2DAfterFixedStepsHook] = nullptr;
    s_ContactFilter2D.reset();
}

ContactFilter2D* ContactFilter2D::Get()
{
    return s_ContactFilter2D.get();
}

void ContactFilter2D::ResetWorldIfEmpty()
{
    ContactFilter2D* container = s_ContactFilter2D.get();
    if (container == nullptr || container->m_World == nullptr)
        return;
    b2World& world = *container->m_World;
    const b2Body* ground = container->m_GroundBody;
    // The count includes the ground body, so more than 1 means that some other body exists.
    if (world.GetBodyCount() > 1 || world.GetJointCount() != 0)
        return;
    // Colliders without a rigid body put their fixtures on the ground body, which the body count
    // does not show.
    if (ground != nullptr && (ground->GetFixtureList() != nullptr || ground->GetJointList() != nullptr))
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const b2Vec2 gravity = settings != nullptr ? b2Vec2(settings->m_Gravity.x, settings->m_Gravity.y)
                                               : b2Vec2(0.0f, Physics2DSettings::kDefaultGravityY);
    container->DestroyWorld();
    container->CreateWorld(gravity);
}

b2World* GetPhysics2DWorld()
{
    return s_ContactFilter2D != nullptr ? s_ContactFilter2D->m_World.get() : nullptr;
}

b2Body* GetPhysics2DGroundBody()
{
    return s_ContactFilter2D != nullptr ? s_ContactFilter2D->GetGroundBody() : nullptr;
}

unsigned GetPhysics2DWorldGeneration()
{
    return s_Physics2DWorldGeneration;
}
