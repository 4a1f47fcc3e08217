// OrvixEngine.Physics and OrvixEngine.RaycastHit: the scene queries of the 3D
// physics (gravity, raycasts, capsule and sphere sweeps, sphere overlaps) and
// the hit record the engine writes in place. The short query forms fill in
// their defaults and end in one full form each, so every query crosses into
// the engine once. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/QueryTriggerInteraction.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstddef>
#include <cstdint>

namespace OrvixEngine
{
struct Collider;
struct Rigidbody;

// Written by the engine field by field: 48 bytes, the collider's wrapper last.
struct RaycastHit
{
    Vector3 m_Point;
    Vector3 m_Normal;
    // The hit triangle of a mesh collider, else -1.
    std::int32_t m_FaceID;
    float m_Distance;
    // Barycentric u and v within the hit triangle.
    Vector2 m_UV;
    // Null when nothing was hit.
    Collider* m_Collider;

    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
    float get_distance() { return m_Distance; }
    Collider* get_collider() { return m_Collider; }
    // The collider's attached body; null (never a raise) when the collider is
    // missing or destroyed.
    Rigidbody* get_rigidbody();
};
static_assert(offsetof(RaycastHit, m_Point) == 0);
static_assert(offsetof(RaycastHit, m_Normal) == 12);
static_assert(offsetof(RaycastHit, m_FaceID) == 24);
static_assert(offsetof(RaycastHit, m_Distance) == 28);
static_assert(offsetof(RaycastHit, m_UV) == 32);
static_assert(offsetof(RaycastHit, m_Collider) == 40);
static_assert(sizeof(RaycastHit) == 48);

struct Physics : System::Object
{
    // Every layer but "Ignore Raycast" (layer 2): the raycasts' default.
    static constexpr std::int32_t kDefaultRaycastLayers = -5;
    // Every layer: the overlap's default.
    static constexpr std::int32_t kAllLayers = -1;

    static Vector3 get_gravity();

    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                        std::int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                        std::int32_t layerMask);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, std::int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, std::int32_t layerMask);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance);
    static bool Raycast(Ray ray, RaycastHit& hitInfo);

    static ScriptArray<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                               std::int32_t layerMask,
                                               QueryTriggerInteraction queryTriggerInteraction);
    static ScriptArray<RaycastHit>* RaycastAll(Ray ray, float maxDistance, std::int32_t layerMask,
                                               QueryTriggerInteraction queryTriggerInteraction);
    static ScriptArray<RaycastHit>* RaycastAll(Ray ray, float maxDistance, std::int32_t layerMask);
    static ScriptArray<RaycastHit>* RaycastAll(Ray ray, float maxDistance);

    static ScriptArray<Collider*>* OverlapSphere(Vector3 position, float radius);

    static ScriptArray<RaycastHit>* CapsuleCastAll(Vector3 point1, Vector3 point2, float radius,
                                                   Vector3 direction, float maxDistance,
                                                   std::int32_t layerMask,
                                                   QueryTriggerInteraction queryTriggerInteraction);
    // A capsule sweep whose two ends sit at the ray's origin.
    static ScriptArray<RaycastHit>* SphereCastAll(Ray ray, float radius, float maxDistance,
                                                  std::int32_t layerMask,
                                                  QueryTriggerInteraction queryTriggerInteraction);
    static ScriptArray<RaycastHit>* SphereCastAll(Ray ray, float radius, float maxDistance);

    // The plain forms behind the members above (private in the script API).
    static bool Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo,
                                 float maxDistance, std::int32_t layerMask,
                                 QueryTriggerInteraction queryTriggerInteraction);
    static void INTERNAL_get_gravity(Vector3& value);
    static bool INTERNAL_CALL_Internal_Raycast(Vector3& origin, Vector3& direction,
                                               RaycastHit& hitInfo, float maxDistance,
                                               std::int32_t layerMask,
                                               QueryTriggerInteraction queryTriggerInteraction);
    static ScriptArray<RaycastHit>* INTERNAL_CALL_RaycastAll(
        Vector3& origin, Vector3& direction, float maxDistance, std::int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction);
    static ScriptArray<Collider*>* INTERNAL_CALL_OverlapSphere(
        Vector3& position, float radius, std::int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction);
    static ScriptArray<RaycastHit>* INTERNAL_CALL_CapsuleCastAll(
        Vector3& point1, Vector3& point2, float radius, Vector3& direction, float maxDistance,
        std::int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
};
} // namespace OrvixEngine
