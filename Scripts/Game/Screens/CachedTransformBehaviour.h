// Base of behaviours that touch their own transform, rigid body or collider
// every frame: each is looked up once and kept, and looked up again only
// when the kept component was destroyed (engine null).
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Collider;
struct Rigidbody;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor
{
struct CachedTransformBehaviour : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Rigidbody* cachedRigidbody;
    OrvixEngine::Collider* cachedCollider;
    OrvixEngine::Transform* cachedTransform;

    void Ctor() {}

    OrvixEngine::Rigidbody* get_cachedRigidbody();
    OrvixEngine::Collider* get_cachedCollider();
    OrvixEngine::Transform* get_cachedTransform();
    void set_cachedTransform(OrvixEngine::Transform* value);

    // Through the kept transform; the parent setter keeps the world position.
    OrvixEngine::Transform* get_parent();
    void set_parent(OrvixEngine::Transform* value);
    OrvixEngine::Vector3 get_localPosition();
    void set_localPosition(OrvixEngine::Vector3 value);
    OrvixEngine::Vector3 get_position();
    void set_position(OrvixEngine::Vector3 value);
    OrvixEngine::Quaternion get_rotation();
    void set_rotation(OrvixEngine::Quaternion value);
    OrvixEngine::Vector3 get_localScale();
    void set_localScale(OrvixEngine::Vector3 value);
};
} // namespace Kelvandor
