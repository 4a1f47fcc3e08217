// OrvixEngine.Collision2D and ContactPoint2D: what a 2D collision message
// hands a script, created and filled by the engine for the receiving side.
// Field order and widths are what the engine writes; scripts have no
// accessors for them here.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstddef>

namespace OrvixEngine
{
struct Collider2D;
struct Rigidbody2D;

// 32 bytes.
struct ContactPoint2D
{
    Vector2 m_Point;
    Vector2 m_Normal;
    Collider2D* m_Collider;
    Collider2D* m_OtherCollider;
};
static_assert(offsetof(ContactPoint2D, m_Point) == 0);
static_assert(offsetof(ContactPoint2D, m_Normal) == 8);
static_assert(offsetof(ContactPoint2D, m_Collider) == 16);
static_assert(offsetof(ContactPoint2D, m_OtherCollider) == 24);
static_assert(sizeof(ContactPoint2D) == 32);

struct Collision2D : System::Object
{
    // The other side's body and collider.
    Rigidbody2D* m_Rigidbody;
    Collider2D* m_Collider;
    ScriptArray<ContactPoint2D>* m_Contacts;
    Vector2 m_RelativeVelocity;
    bool m_Enabled;
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Collision2D, m_Rigidbody) == 16);
static_assert(offsetof(Collision2D, m_Collider) == 24);
static_assert(offsetof(Collision2D, m_Contacts) == 32);
static_assert(offsetof(Collision2D, m_RelativeVelocity) == 40);
static_assert(offsetof(Collision2D, m_Enabled) == 48);
#pragma GCC diagnostic pop
} // namespace OrvixEngine
