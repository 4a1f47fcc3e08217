// OrvixEngine.Collider and its shapes (box, sphere, capsule), the
// CharacterController that moves with collision, its CollisionFlags, and the
// ControllerColliderHit record its messages carry. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Physics.h"

#include <cstddef>
#include <cstdint>

namespace OrvixEngine
{
struct Rigidbody;

// Which sides of a CharacterController touched something during a move.
enum class CollisionFlags : std::int32_t
{
    None = 0,
    Sides = 1,
    Above = 2,
    Below = 4,
};

struct Collider : Component
{
    bool get_enabled();
    void set_enabled(bool value);
    // Null when the collider belongs to no body.
    Rigidbody* get_attachedRigidbody();
    bool get_isTrigger();
    void set_isTrigger(bool value);
    // Casts against this collider only; a hit names this wrapper.
    bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance);

    // The plain forms behind Raycast (private in the script API).
    static bool Internal_Raycast(Collider* collider, Ray ray, RaycastHit& hitInfo,
                                 float maxDistance);
    static bool INTERNAL_CALL_Internal_Raycast(Collider* collider, Ray& ray, RaycastHit& hitInfo,
                                               float maxDistance);
};

struct BoxCollider : Collider
{
    Vector3 get_center();
    void set_center(Vector3 value);
    Vector3 get_size();
    void set_size(Vector3 value);
};

struct SphereCollider : Collider
{
    Vector3 get_center();
    void set_center(Vector3 value);
    float get_radius();
    void set_radius(float value);
};

struct CapsuleCollider : Collider
{
    void set_height(float value);
};

struct CharacterController : Collider
{
    CollisionFlags Move(Vector3 motion);

    static CollisionFlags INTERNAL_CALL_Move(CharacterController* self, Vector3& motion);
};

// What "OnControllerColliderHit" hands a script; the engine fills it.
struct ControllerColliderHit : System::Object
{
    CharacterController* m_Controller;
    Collider* m_Collider;
    Vector3 m_Point;
    Vector3 m_Normal;
    Vector3 m_MoveDirection;
    float m_MoveLength;
    std::int32_t m_Push;
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ControllerColliderHit, m_Controller) == 16);
static_assert(offsetof(ControllerColliderHit, m_Collider) == 24);
static_assert(offsetof(ControllerColliderHit, m_Point) == 32);
static_assert(offsetof(ControllerColliderHit, m_MoveLength) == 68);
static_assert(offsetof(ControllerColliderHit, m_Push) == 72);
#pragma GCC diagnostic pop
} // namespace OrvixEngine
