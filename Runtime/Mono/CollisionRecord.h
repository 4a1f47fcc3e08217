// The managed record a collision message hands to scripts, built from one
// contact pair of the physics module as the receiving side sees it: the other
// side's rigidbody and collider, the relative velocity and the contacts
// turned towards the receiver. Main thread, runtime started.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

class Object;

struct CollisionContact
{
    Vector3f point;
    Vector3f normal;
    // The colliders of the pair's first and second side; either may be null.
    Object* colliders[2];
};

struct CollisionContactPair
{
    // Side 0 and side 1; a side without a rigidbody has null there.
    Object* rigidbodies[2];
    Object* colliders[2];
    // The message goes to the second side's object.
    bool receiverIsSecond;
    // Stored as seen from the first side.
    Vector3f relativeVelocity;
    // Handed on unchanged.
    Vector3f impulse;
    const CollisionContact* contacts;
    std::size_t contactCount;
};

// A new object of the scripting API's collision class: the impulse, the
// relative velocity, the other side's rigidbody and collider wrappers and an
// array of contact points (point, normal, this collider's and the other
// collider's instance IDs, 0 for none). Null, reported, when the collision
// or contact point class is missing or not laid out that way.
ScriptingObjectPtr CreateCollisionRecord(const CollisionContactPair& pair);
