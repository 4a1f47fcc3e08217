// OrvixEngine.Physics2D and RaycastHit2D: the 2D world's ray and point
// queries and the hit record the engine writes in place. The short forms add
// the unbounded depth range (negative to positive infinity). Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstddef>
#include <cstdint>

namespace OrvixEngine
{
struct Collider2D;
struct Rigidbody2D;
struct Transform;

// Written by the engine: 40 bytes, the collider's wrapper last.
struct RaycastHit2D
{
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    // Where along the ray's length the hit lies.
    float m_Fraction;
    // Null when nothing was hit.
    Collider2D* m_Collider;

    Vector2 get_point() { return m_Point; }
    Vector2 get_normal() { return m_Normal; }
    float get_fraction() { return m_Fraction; }
    Collider2D* get_collider() { return m_Collider; }
    // Neither raises for a missing or destroyed collider or body: the body's
    // transform, else the collider's, else null.
    Rigidbody2D* get_rigidbody();
    Transform* get_transform();
};
static_assert(offsetof(RaycastHit2D, m_Centroid) == 0);
static_assert(offsetof(RaycastHit2D, m_Point) == 8);
static_assert(offsetof(RaycastHit2D, m_Normal) == 16);
static_assert(offsetof(RaycastHit2D, m_Distance) == 24);
static_assert(offsetof(RaycastHit2D, m_Fraction) == 28);
static_assert(offsetof(RaycastHit2D, m_Collider) == 32);
static_assert(sizeof(RaycastHit2D) == 40);

struct Physics2D : System::Object
{
    using BodyList = System::Collections::Generic::List<Rigidbody2D*>;
    // Made empty by the class constructor; nothing here reads it.
    static inline ScriptStatic<BodyList*, Physics2D> s_LastDisabledRigidbody2D;
    static void StaticCtor();

    // A zeroed record when nothing is hit.
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance,
                               std::int32_t layerMask, float minDepth, float maxDepth);
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance,
                               std::int32_t layerMask);
    static ScriptArray<RaycastHit2D>* RaycastAll(Vector2 origin, Vector2 direction, float distance,
                                                 std::int32_t layerMask);
    static Collider2D* OverlapPoint(Vector2 point, std::int32_t layerMask);
    static ScriptArray<Collider2D*>* OverlapPointAll(Vector2 point, std::int32_t layerMask);

    // The plain forms behind the members above (private in the script API).
    static void Internal_Raycast(Vector2 origin, Vector2 direction, float distance,
                                 std::int32_t layerMask, float minDepth, float maxDepth,
                                 RaycastHit2D& raycastHit);
    static void INTERNAL_CALL_Internal_Raycast(Vector2& origin, Vector2& direction, float distance,
                                               std::int32_t layerMask, float minDepth,
                                               float maxDepth, RaycastHit2D& raycastHit);
    static ScriptArray<RaycastHit2D>* INTERNAL_CALL_RaycastAll(Vector2& origin, Vector2& direction,
                                                               float distance,
                                                               std::int32_t layerMask,
                                                               float minDepth, float maxDepth);
    static Collider2D* INTERNAL_CALL_OverlapPoint(Vector2& point, std::int32_t layerMask,
                                                  float minDepth, float maxDepth);
    static ScriptArray<Collider2D*>* INTERNAL_CALL_OverlapPointAll(Vector2& point,
                                                                  std::int32_t layerMask,
                                                                  float minDepth, float maxDepth);
};
} // namespace OrvixEngine
