// OrvixEngine.ParticleCollisionEvent and the static functions that read a
// particle system's recorded collisions (ParticleSystemExtensionsImpl, and
// the public ParticleCollisionExtensions that forward to it). Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Collider;
struct GameObject;
struct ParticleSystem;

// One recorded collision, written by the engine: 40 bytes.
struct ParticleCollisionEvent
{
    Vector3 m_Intersection;
    Vector3 m_Normal;
    Vector3 m_Velocity;
    std::int32_t m_ColliderInstanceID;

    Vector3 get_intersection() { return m_Intersection; }
    Vector3 get_velocity() { return m_Velocity; }
    // Null when the collider is gone.
    Collider* get_collider();

    // Null for instance ID 0.
    static Collider* InstanceIDToCollider(std::int32_t instanceID);
};
static_assert(sizeof(ParticleCollisionEvent) == 40);

struct ParticleSystemExtensionsImpl : System::Object
{
    static std::int32_t GetSafeCollisionEventSize(ParticleSystem* system);
    // The system's collisions with the game object, as many as fit; returns
    // the number written.
    static std::int32_t GetCollisionEvents(ParticleSystem* system, GameObject* gameObject,
                                           ScriptArray<ParticleCollisionEvent>* collisionEvents);
};

struct ParticleCollisionExtensions : System::Object
{
    static std::int32_t GetSafeCollisionEventSize(ParticleSystem* system);
    static std::int32_t GetCollisionEvents(ParticleSystem* system, GameObject* gameObject,
                                           ScriptArray<ParticleCollisionEvent>* collisionEvents);
};
} // namespace OrvixEngine
