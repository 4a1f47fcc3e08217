// What a fixed step records of its trigger pairs, contact pairs and broken
// joints, and the current trigger pairs kept between steps. The physics
// library's callbacks fill the records inside fetchResults; the manager turns
// them into engine messages after the write-back (PhysicsManager::
// ProcessSimulationEvents). The collider, body and joint classes sit above the
// manager and hand it what it needs of them through the call tables below.
// Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <map>
#include <utility>

class Collider;
class Object;
class Rigidbody;
struct CollisionContact;
struct CollisionContactPair;
namespace physx
{
class PxShape;
}
namespace Orvix
{
class Component;
}

// One trigger pair report of a step.
struct PhysicsTriggerRecord
{
    // Touch found (4) or touch lost (16).
    std::uint32_t status;
    Collider* triggerCollider;
    Collider* otherCollider;
};

// One contact pair report of a step, as side 0 sees it.
struct PhysicsCollisionRecord
{
    // A contact pair carries at most this many points to scripts.
    static constexpr int kMaxContactPoints = 16;

    struct Point
    {
        Vector3f position;
        // From side 1 towards side 0.
        Vector3f normal;
    };

    // Touch found (4), persists (8), lost (16).
    std::uint32_t events = 0;
    // The side being delivered to; written during delivery.
    std::uint8_t receiverSide = 0;
    // Null for a collider's own static actor.
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    // Sum of the points' impulses; zero without impulses from the step.
    Vector3f impulse{0.0f, 0.0f, 0.0f};
    // Side 0's linear velocity minus side 1's.
    Vector3f relativeVelocity{0.0f, 0.0f, 0.0f};
    Point points[kMaxContactPoints];
    int pointCount = 0;
};

// Current trigger pairs, keyed by (trigger shape, other shape) in address
// order.
struct TriggerPairEntry
{
    Collider* triggerCollider;
    Collider* otherCollider;
};
typedef std::pair<const physx::PxShape*, const physx::PxShape*> TriggerPairKey;
typedef std::map<TriggerPairKey, TriggerPairEntry> TriggerPairSet;

// What the event delivery asks of colliders and bodies; the collider library
// installs it. Without it no event is delivered (said once in the log).
struct PhysicsColliderCalls
{
    // The collider's live shape, or null.
    physx::PxShape* (*getShape)(const Collider& collider);
    // A kind that supports the trigger flag and has it set.
    bool (*getIsTrigger)(const Collider& collider);
    Rigidbody* (*getAttachedRigidbody)(const Collider& collider);
    Orvix::Component& (*colliderComponent)(Collider& collider);
    Orvix::Component& (*bodyComponent)(Rigidbody& body);
};

// What the joint-break delivery asks of joints; the joint library installs
// it. Without it broken joints are dropped.
struct PhysicsJointCalls
{
    // The instance ID of the joint component behind a broken constraint's
    // external reference (the library joint); 0 for none.
    InstanceID (*instanceIDOfExternalReference)(void* externalReference);
    // The linear and angular force of the joint's constraint; false when the
    // object is no joint or has no library joint.
    bool (*getConstraintForce)(Object& joint, Vector3f& linear, Vector3f& angular);
};

// The receiving side's view of a collision record, as the script bridge
// and native handlers of the collision messages read it. contacts must hold
// kMaxContactPoints entries; the view points into it.
void MakeCollisionContactPair(const PhysicsCollisionRecord& record, const PhysicsColliderCalls& calls,
                              CollisionContact* contacts, CollisionContactPair& pair);
