// OrvixEngine.Collision and ContactPoint: what a collision message hands a
// script. The engine creates and fills them (one per receiving side); scripts
// only read them. Field order and widths are what the engine writes.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstddef>
#include <cstdint>

namespace OrvixEngine
{
struct Collider;
struct Rigidbody;

// 32 bytes.
struct ContactPoint
{
    Vector3 m_Point;
    Vector3 m_Normal;
    // 0 for none.
    std::int32_t m_ThisColliderInstanceID;
    std::int32_t m_OtherColliderInstanceID;

    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
};
static_assert(offsetof(ContactPoint, m_Point) == 0);
static_assert(offsetof(ContactPoint, m_Normal) == 12);
static_assert(offsetof(ContactPoint, m_ThisColliderInstanceID) == 24);
static_assert(offsetof(ContactPoint, m_OtherColliderInstanceID) == 28);
static_assert(sizeof(ContactPoint) == 32);

struct Collision : System::Object
{
    // Kept for the engine; no accessor.
    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity;
    // The other side's body and collider.
    Rigidbody* m_Rigidbody;
    Collider* m_Collider;
    ScriptArray<ContactPoint>* m_Contacts;

    Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
    ScriptArray<ContactPoint>* get_contacts() { return m_Contacts; }
};
// Offsets count the runtime's 16-byte header; offsetof of a class with a
// base is conditionally supported, and both compilers we build with give it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Collision, m_Impulse) == 16);
static_assert(offsetof(Collision, m_RelativeVelocity) == 28);
static_assert(offsetof(Collision, m_Rigidbody) == 40);
static_assert(offsetof(Collision, m_Collider) == 48);
static_assert(offsetof(Collision, m_Contacts) == 56);
#pragma GCC diagnostic pop
} // namespace OrvixEngine
