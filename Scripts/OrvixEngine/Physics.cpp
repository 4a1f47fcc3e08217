// OrvixEngine.Physics and RaycastHit: members and registration.
#include "Scripts/OrvixEngine/Physics.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

#include <limits>

using OrvixEngine::Collider;
using OrvixEngine::Physics;
using OrvixEngine::QueryTriggerInteraction;
using OrvixEngine::Ray;
using OrvixEngine::RaycastHit;
using OrvixEngine::Rigidbody;
using OrvixEngine::Vector3;

namespace
{
using PhysicsHits = ScriptArray<RaycastHit>;

// Carries the 3D scene queries from script-visible statics to the engine and registers the physics
// classes with the script runtime. A short overload adds its defaults and calls a fuller one; the
// fullest calls an INTERNAL_CALL_ function, directly or through Internal_Raycast, and that
// function passes addresses to a binding object. Vectors travel by value down to the
// INTERNAL_CALL_ step, so the engine sees copies, while the hit record stays a reference to the
// caller's storage throughout. The binding objects are the only state kept here, and queries share
// nothing else.
ScriptBinding<void(Vector3*)> s_PhysicsGetGravity(
    "OrvixEngine.Physics::INTERNAL_get_gravity(OrvixEngine.Vector3&)");
// The text names each parameter type in order, with a trailing & for an argument passed by
// address, so the template list must follow the same order: two vectors, the hit, distance, mask,
// trigger choice. The int32 result stands for a bool.
ScriptBinding<std::int32_t(Vector3*, Vector3*, RaycastHit*, float, std::int32_t,
                           QueryTriggerInteraction)>
    s_PhysicsRaycast("OrvixEngine.Physics::INTERNAL_CALL_Internal_Raycast(OrvixEngine.Vector3&,"
                     "OrvixEngine.Vector3&,OrvixEngine.RaycastHit&,System.Single,System.Int32,"
                     "OrvixEngine.QueryTriggerInteraction)");
ScriptBinding<PhysicsHits*(Vector3*, Vector3*, float, std::int32_t, QueryTriggerInteraction)>
    s_PhysicsRaycastAll("OrvixEngine.Physics::INTERNAL_CALL_RaycastAll(OrvixEngine.Vector3&,"
                        "OrvixEngine.Vector3&,System.Single,System.Int32,"
                        "OrvixEngine.QueryTriggerInteraction)");
// The one query here with neither direction nor distance, and the one whose array holds collider
// wrappers instead of hit records.
ScriptBinding<ScriptArray<Collider*>*(Vector3*, float, std::int32_t, QueryTriggerInteraction)>
    s_PhysicsOverlapSphere("OrvixEngine.Physics::INTERNAL_CALL_OverlapSphere(OrvixEngine.Vector3&,"
                           "System.Single,System.Int32,OrvixEngine.QueryTriggerInteraction)");
// The first float is the radius and the second the distance, with the direction between them. The
// compiler cannot notice if the two are exchanged, so the order in the text is the guide.
ScriptBinding<PhysicsHits*(Vector3*, Vector3*, float, Vector3*, float, std::int32_t,
                           QueryTriggerInteraction)>
    s_PhysicsCapsuleCastAll(
        "OrvixEngine.Physics::INTERNAL_CALL_CapsuleCastAll(OrvixEngine.Vector3&,"
        "OrvixEngine.Vector3&,System.Single,OrvixEngine.Vector3&,System.Single,System.Int32,"
        "OrvixEngine.QueryTriggerInteraction)");

// Used where a ray form takes no distance, so that the length sets no limit.
constexpr float kPhysicsInfinity = std::numeric_limits<float>::infinity();
// Passed by each form that takes no trigger argument, so those forms leave the choice to the
// global setting instead of forcing one.
constexpr QueryTriggerInteraction kPhysicsQueryDefault = QueryTriggerInteraction::UseGlobal;
} // namespace

Rigidbody* RaycastHit::get_rigidbody()
{
    // The null test has to come first, and the liveness test before the getter, because a wrapper
    // can outlast its native object and the getter hands the wrapper to the engine.
    return m_Collider != nullptr && Object::HasLiveNativeObject(m_Collider)
               ? m_Collider->get_attachedRigidbody()
               : nullptr;
}

Vector3 Physics::get_gravity()
{
    // Zeroed first, then filled through the reference, because the binding returns nothing itself.
    Vector3 value{};
    INTERNAL_get_gravity(value);
    return value;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                      std::int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    // The return value only tells whether there was a hit; the details are in hitInfo, which the
    // caller owns.
    return Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask,
                            queryTriggerInteraction);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                      std::int32_t layerMask)
{
    // Six arguments select the full overload above, so this does not call itself.
    return Raycast(origin, direction, hitInfo, maxDistance, layerMask, kPhysicsQueryDefault);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance)
{
    // The mask -5 is 0xFFFFFFFB, every bit set except bit 2. Layer 0 gives -5 & 1 = 1 and is
    // tested, while layer 2 gives -5 & 4 = 0 and is skipped.
    return Raycast(origin, direction, hitInfo, maxDistance, kDefaultRaycastLayers,
                   kPhysicsQueryDefault);
}

bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, std::int32_t layerMask,
                      QueryTriggerInteraction queryTriggerInteraction)
{
    // The two ray and vector families meet here: the ray is split into origin and direction, and
    // the vector form does the rest.
    return Raycast(ray.get_origin(), ray.get_direction(), hitInfo, maxDistance, layerMask,
                   queryTriggerInteraction);
}

bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, std::int32_t layerMask)
{
    return Raycast(ray, hitInfo, maxDistance, layerMask, kPhysicsQueryDefault);
}

bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance)
{
    return Raycast(ray, hitInfo, maxDistance, kDefaultRaycastLayers, kPhysicsQueryDefault);
}

bool Physics::Raycast(Ray ray, RaycastHit& hitInfo)
{
    // The shortest form: infinite length, mask -5 and the global trigger setting.
    return Raycast(ray, hitInfo, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsQueryDefault);
}

ScriptArray<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                             std::int32_t layerMask,
                                             QueryTriggerInteraction queryTriggerInteraction)
{
    // Goes straight to the INTERNAL_CALL_ function, with no step like Internal_Raycast between.
    // The engine's array is returned as it comes, without sorting or a null check, so callers
    // should assume no order by distance.
    return INTERNAL_CALL_RaycastAll(origin, direction, maxDistance, layerMask,
                                    queryTriggerInteraction);
}

ScriptArray<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, std::int32_t layerMask,
                                             QueryTriggerInteraction queryTriggerInteraction)
{
    return RaycastAll(ray.get_origin(), ray.get_direction(), maxDistance, layerMask,
                      queryTriggerInteraction);
}

ScriptArray<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, std::int32_t layerMask)
{
    return RaycastAll(ray, maxDistance, layerMask, kPhysicsQueryDefault);
}

ScriptArray<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance)
{
    // Unlike Raycast, this family has no form without a distance; a caller who wants an unlimited
    // ray must pass infinity.
    return RaycastAll(ray, maxDistance, kDefaultRaycastLayers, kPhysicsQueryDefault);
}

ScriptArray<Collider*>* Physics::OverlapSphere(Vector3 position, float radius)
{
    // Mask -1 has all 32 bits set, so layer 2 is included here (-1 & 4 = 4) although the default
    // raycasts skip it. Code that compares an overlap with a raycast must allow for this.
    return INTERNAL_CALL_OverlapSphere(position, radius, kAllLayers, kPhysicsQueryDefault);
}

ScriptArray<RaycastHit>* Physics::CapsuleCastAll(Vector3 point1, Vector3 point2, float radius,
                                                 Vector3 direction, float maxDistance,
                                                 std::int32_t layerMask,
                                                 QueryTriggerInteraction queryTriggerInteraction)
{
    // The vectors are named parameters and so can bind to the non-const references of the next
    // function; temporaries could not.
    return INTERNAL_CALL_CapsuleCastAll(point1, point2, radius, direction, maxDistance, layerMask,
                                        queryTriggerInteraction);
}

ScriptArray<RaycastHit>* Physics::SphereCastAll(Ray ray, float radius, float maxDistance,
                                                std::int32_t layerMask,
                                                QueryTriggerInteraction queryTriggerInteraction)
{
    // With an origin of (0, 1, 0) and radius 0.5, both capsule ends are (0, 1, 0). The segment
    // between them has zero length, which leaves a sphere of radius 0.5 to sweep along the ray.
    return CapsuleCastAll(ray.get_origin(), ray.get_origin(), radius, ray.get_direction(),
                          maxDistance, layerMask, queryTriggerInteraction);
}

ScriptArray<RaycastHit>* Physics::SphereCastAll(Ray ray, float radius, float maxDistance)
{
    // Radius comes before distance: (ray, 0.5, 10) sweeps a half-unit sphere over ten units. Both
    // are floats, so swapped arguments still compile.
    return SphereCastAll(ray, radius, maxDistance, kDefaultRaycastLayers, kPhysicsQueryDefault);
}

bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo,
                               float maxDistance, std::int32_t layerMask,
                               QueryTriggerInteraction queryTriggerInteraction)
{
    return INTERNAL_CALL_Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask,
                                          queryTriggerInteraction);
}

void Physics::INTERNAL_get_gravity(Vector3& value)
{
    s_PhysicsGetGravity(&value);
}

bool Physics::INTERNAL_CALL_Internal_Raycast(Vector3& origin, Vector3& direction,
                                             RaycastHit& hitInfo, float maxDistance,
                                             std::int32_t layerMask,
                                             QueryTriggerInteraction queryTriggerInteraction)
{
    // Any non-zero int32 counts as a hit, which keeps the conversion to bool explicit.
    return s_PhysicsRaycast(&origin, &direction, &hitInfo, maxDistance, layerMask,
                            queryTriggerInteraction) != 0;
}

ScriptArray<RaycastHit>* Physics::INTERNAL_CALL_RaycastAll(
    Vector3& origin, Vector3& direction, float maxDistance, std::int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    return s_PhysicsRaycastAll(&origin, &direction, maxDistance, layerMask,
                               queryTriggerInteraction);
}

ScriptArray<Collider*>* Physics::INTERNAL_CALL_OverlapSphere(
    Vector3& position, float radius, std::int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    return s_PhysicsOverlapSphere(&position, radius, layerMask, queryTriggerInteraction);
}

ScriptArray<RaycastHit>* Physics::INTERNAL_CALL_CapsuleCastAll(
    Vector3& point1, Vector3& point2, float radius, Vector3& direction, float maxDistance,
    std::int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    // The addresses point at the by-value parameters of CapsuleCastAll, which live until this call
    // returns.
    return s_PhysicsCapsuleCastAll(&point1, &point2, radius, &direction, maxDistance, layerMask,
                                   queryTriggerInteraction);
}

namespace
{
constexpr const char* kPhysicsImage = "OrvixEngine.dll";

// The fields are listed in their order in memory, offsets 0, 12, 24, 28, 32 and 40, and must stay
// in step with the struct the engine writes. Scripts read them through the getters; m_FaceID and
// m_UV have none registered.
ORVIX_SCRIPT_CLASS(OrvixEngine::RaycastHit, kPhysicsImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Point, m_Normal, m_FaceID, m_Distance, m_UV, m_Collider);
    ORVIX_METHODS(get_point, get_normal, get_distance, get_collider, get_rigidbody);
}

// Registers the script-visible methods. A name with one form can go through ORVIX_METHODS, but
// &P::Raycast alone is ambiguous, so each overload is picked by a cast to its exact signature. A
// new overload needs its own entry here as well as its definition.
ORVIX_SCRIPT_CLASS(OrvixEngine::Physics, kPhysicsImage, "OrvixEngine")
{
    using P = OrvixEngine::Physics;
    using Hit = OrvixEngine::RaycastHit;
    using Query = OrvixEngine::QueryTriggerInteraction;
    using Hits = ScriptArray<Hit>*;
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(get_gravity);
    // All seven Raycast entries share one name and differ only in their parameter lists.
    builder.Method<static_cast<bool (*)(Vector3, Vector3, Hit&, float, std::int32_t, Query)>(
        &P::Raycast)>("Raycast");
    builder.Method<static_cast<bool (*)(Vector3, Vector3, Hit&, float, std::int32_t)>(
        &P::Raycast)>("Raycast");
    builder.Method<static_cast<bool (*)(Vector3, Vector3, Hit&, float)>(&P::Raycast)>("Raycast");
    builder.Method<static_cast<bool (*)(Ray, Hit&, float, std::int32_t, Query)>(&P::Raycast)>(
        "Raycast");
    builder.Method<static_cast<bool (*)(Ray, Hit&, float, std::int32_t)>(&P::Raycast)>("Raycast");
    builder.Method<static_cast<bool (*)(Ray, Hit&, float)>(&P::Raycast)>("Raycast");
    builder.Method<static_cast<bool (*)(Ray, Hit&)>(&P::Raycast)>("Raycast");
    builder.Method<static_cast<Hits (*)(Vector3, Vector3, float, std::int32_t, Query)>(
        &P::RaycastAll)>("RaycastAll");
    builder.Method<static_cast<Hits (*)(Ray, float, std::int32_t, Query)>(&P::RaycastAll)>(
        "RaycastAll");
    builder.Method<static_cast<Hits (*)(Ray, float, std::int32_t)>(&P::RaycastAll)>("RaycastAll");
    builder.Method<static_cast<Hits (*)(Ray, float)>(&P::RaycastAll)>("RaycastAll");
    // These two names have a single form each, so no cast is needed.
    ORVIX_METHODS(OverlapSphere, CapsuleCastAll);
    builder.Method<static_cast<Hits (*)(Ray, float, float, std::int32_t, Query)>(
        &P::SphereCastAll)>("SphereCastAll");
    builder.Method<static_cast<Hits (*)(Ray, float, float)>(&P::SphereCastAll)>("SphereCastAll");
    // Registered as an ordinary method because it only calls onward. BindingMethod below is for
    // functions whose own name appears in a binding's text.
    builder.Method<&P::Internal_Raycast>("Internal_Raycast", kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_get_gravity>(builder, "INTERNAL_get_gravity", kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_Internal_Raycast>(builder, "INTERNAL_CALL_Internal_Raycast",
                                                      kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_RaycastAll>(builder, "INTERNAL_CALL_RaycastAll",
                                                kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_OverlapSphere>(builder, "INTERNAL_CALL_OverlapSphere",
                                                   kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_CapsuleCastAll>(builder, "INTERNAL_CALL_CapsuleCastAll",
                                                    kScriptMethodPrivate);
}
} // namespace
