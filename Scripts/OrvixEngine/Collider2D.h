// OrvixEngine.Collider2D, BoxCollider2D and Rigidbody2D: the wrappers of the
// 2D world's colliders and bodies. Rigidbody2D is bare: scripts reach it as
// a collider's attached body. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace OrvixEngine
{
struct Rigidbody2D : Component
{
};

struct Collider2D : Behaviour
{
    void set_isTrigger(bool value);
    void set_offset(Vector2 value);
    // Null when the collider belongs to no body (or has no shape in the world).
    Rigidbody2D* get_attachedRigidbody();
};

struct BoxCollider2D : Collider2D
{
    void set_size(Vector2 value);
};
} // namespace OrvixEngine
