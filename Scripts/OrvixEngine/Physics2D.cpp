// OrvixEngine.Physics2D, RaycastHit2D, the 2D colliders and Collision2D:
// members and registration.
#include "Scripts/OrvixEngine/Physics2D.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/Collider2D.h"
#include "Scripts/OrvixEngine/Collision2D.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <limits>

using OrvixEngine::BoxCollider2D;
using OrvixEngine::Collider2D;
using OrvixEngine::Physics2D;
using OrvixEngine::RaycastHit2D;
using OrvixEngine::Rigidbody2D;
using OrvixEngine::Transform;
using OrvixEngine::Vector2;

namespace
{
// Runs the 2D ray and point queries, sets collider properties through the engine, and registers
// the 2D physics classes. Each public query first makes sure the Physics2D class constructor has
// been run, then passes the depth limits and its arguments by way of an INTERNAL_CALL_ function to
// a binding. A single raycast fills a local record and returns it by value, while the other
// queries return what the engine hands back. A hit stores just its collider, from which the body
// and transform are looked up on demand.
ScriptBinding<std::int32_t(Vector2*, Vector2*, float, std::int32_t, float, float, RaycastHit2D*)>
    s_Physics2DRaycast("OrvixEngine.Physics2D::INTERNAL_CALL_Internal_Raycast(OrvixEngine.Vector2&,"
                       "OrvixEngine.Vector2&,System.Single,System.Int32,System.Single,System.Single,"
                       "OrvixEngine.RaycastHit2D&)");
// The last two floats are the minimum and maximum depth, in that order. There is no hit parameter,
// because the hits come back as an array.
ScriptBinding<ScriptArray<RaycastHit2D>*(Vector2*, Vector2*, float, std::int32_t, float, float)>
    s_Physics2DRaycastAll("OrvixEngine.Physics2D::INTERNAL_CALL_RaycastAll(OrvixEngine.Vector2&,"
                          "OrvixEngine.Vector2&,System.Single,System.Int32,System.Single,"
                          "System.Single)");
// Returns one collider, where the binding below takes the same arguments and returns an array.
ScriptBinding<Collider2D*(Vector2*, std::int32_t, float, float)> s_Physics2DOverlapPoint(
    "OrvixEngine.Physics2D::INTERNAL_CALL_OverlapPoint(OrvixEngine.Vector2&,System.Int32,"
    "System.Single,System.Single)");
ScriptBinding<ScriptArray<Collider2D*>*(Vector2*, std::int32_t, float, float)>
    s_Physics2DOverlapPointAll("OrvixEngine.Physics2D::INTERNAL_CALL_OverlapPointAll("
                               "OrvixEngine.Vector2&,System.Int32,System.Single,System.Single)");
// The script type is a Boolean but it is passed as an int32, so the setter converts it.
ScriptBinding<void(Collider2D*, std::int32_t)> s_Collider2DSetIsTrigger(
    "OrvixEngine.Collider2D::set_isTrigger(System.Boolean)");
// The vector goes by address under an INTERNAL_ name, which is why the public setter takes a value
// and forwards its address.
ScriptBinding<void(Collider2D*, Vector2*)> s_Collider2DSetOffset(
    "OrvixEngine.Collider2D::INTERNAL_set_offset(OrvixEngine.Vector2&)");
ScriptBinding<Rigidbody2D*(Collider2D*)> s_Collider2DGetAttachedRigidbody(
    "OrvixEngine.Collider2D::get_attachedRigidbody()");
ScriptBinding<void(BoxCollider2D*, Vector2*)> s_BoxCollider2DSetSize(
    "OrvixEngine.BoxCollider2D::INTERNAL_set_size(OrvixEngine.Vector2&)");

// Used negated as the minimum and as it stands for the maximum, so that no finite depth is
// excluded.
constexpr float kPhysics2DInfinity = std::numeric_limits<float>::infinity();

// The engine-object truth test: not null and its native object still there.
bool IsLiveEngineObject2D(OrvixEngine::Object* object)
{
    return OrvixEngine::Object::op_Implicit(object);
}

// Calling these C++ statics does not by itself start the script class constructor, so each query
// that reaches a binding calls this first. It leads to StaticCtor below.
void EnsurePhysics2DStatics()
{
    ScriptRunClassConstructor(ScriptClassOf<Physics2D>());
}
} // namespace

Rigidbody2D* RaycastHit2D::get_rigidbody()
{
    // The collider is tested before it is used, so a missed or destroyed one gives null instead of
    // reaching the engine.
    return IsLiveEngineObject2D(m_Collider) ? m_Collider->get_attachedRigidbody() : nullptr;
}

// Prefers the body's transform to the collider's. If a collider sits on a child object and its
// body on the parent, the result is the parent's transform, so callers must not take it for the
// object that holds the collider.
Transform* RaycastHit2D::get_transform()
{
    // Kept in a local because each lookup calls the engine.
    Rigidbody2D* body = get_rigidbody();
    // get_rigidbody checks the collider only, so the body needs its own test; it is null for a
    // collider with no body.
    if (IsLiveEngineObject2D(body))
        return body->get_transform();
    // Reached when there is no live body. The collider is tested again because a dead one also
    // leads here.
    if (IsLiveEngineObject2D(m_Collider))
        return m_Collider->get_transform();
    // Neither object is usable, as with a record whose collider is null.
    return nullptr;
}

void Physics2D::StaticCtor()
{
    // Each run stores a new list and drops the previous one, so this is left to the runtime and
    // not called directly.
    s_LastDisabledRigidbody2D = ScriptNew<BodyList>();
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance,
                                std::int32_t layerMask, float minDepth, float maxDepth)
{
    EnsurePhysics2DStatics();
    // Zeroed so that the collider is null and the numbers are 0 unless the engine writes to the
    // record.
    RaycastHit2D hit{};
    // No success flag comes back, so a caller has to recognise a miss from the returned record,
    // for example by its null collider.
    Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth, hit);
    return hit;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance,
                                std::int32_t layerMask)
{
    // No constructor call is needed here, since the six-argument form makes it.
    return Raycast(origin, direction, distance, layerMask, -kPhysics2DInfinity, kPhysics2DInfinity);
}

ScriptArray<RaycastHit2D>* Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance,
                                                 std::int32_t layerMask)
{
    // This query has no form with depth limits to delegate to, so it runs the constructor check
    // and supplies the infinite limits itself.
    EnsurePhysics2DStatics();
    return INTERNAL_CALL_RaycastAll(origin, direction, distance, layerMask, -kPhysics2DInfinity,
                                    kPhysics2DInfinity);
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, std::int32_t layerMask)
{
    EnsurePhysics2DStatics();
    // At most one collider is returned even if several cover the point; OverlapPointAll is the
    // form for all of them.
    return INTERNAL_CALL_OverlapPoint(point, layerMask, -kPhysics2DInfinity, kPhysics2DInfinity);
}

ScriptArray<Collider2D*>* Physics2D::OverlapPointAll(Vector2 point, std::int32_t layerMask)
{
    EnsurePhysics2DStatics();
    return INTERNAL_CALL_OverlapPointAll(point, layerMask, -kPhysics2DInfinity,
                                         kPhysics2DInfinity);
}

void Physics2D::Internal_Raycast(Vector2 origin, Vector2 direction, float distance,
                                 std::int32_t layerMask, float minDepth, float maxDepth,
                                 RaycastHit2D& raycastHit)
{
    INTERNAL_CALL_Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth,
                                   raycastHit);
}

void Physics2D::INTERNAL_CALL_Internal_Raycast(Vector2& origin, Vector2& direction,
                                               float distance, std::int32_t layerMask,
                                               float minDepth, float maxDepth,
                                               RaycastHit2D& raycastHit)
{
    // The int32 result is dropped, unlike in the 3D raycast, because the record alone carries the
    // answer.
    s_Physics2DRaycast(&origin, &direction, distance, layerMask, minDepth, maxDepth, &raycastHit);
}

ScriptArray<RaycastHit2D>* Physics2D::INTERNAL_CALL_RaycastAll(Vector2& origin,
                                                               Vector2& direction, float distance,
                                                               std::int32_t layerMask,
                                                               float minDepth, float maxDepth)
{
    return s_Physics2DRaycastAll(&origin, &direction, distance, layerMask, minDepth, maxDepth);
}

Collider2D* Physics2D::INTERNAL_CALL_OverlapPoint(Vector2& point, std::int32_t layerMask,
                                                  float minDepth, float maxDepth)
{
    return s_Physics2DOverlapPoint(&point, layerMask, minDepth, maxDepth);
}

ScriptArray<Collider2D*>* Physics2D::INTERNAL_CALL_OverlapPointAll(Vector2& point,
                                                                  std::int32_t layerMask,
                                                                  float minDepth, float maxDepth)
{
    return s_Physics2DOverlapPointAll(&point, layerMask, minDepth, maxDepth);
}

void Collider2D::set_isTrigger(bool value)
{
    // Written out as 1 or 0 to match the int32 in the binding's type.
    s_Collider2DSetIsTrigger(this, value ? 1 : 0);
}

void Collider2D::set_offset(Vector2 value)
{
    // The address is that of this call's own copy, so it is valid only until the setter returns.
    s_Collider2DSetOffset(this, &value);
}

Rigidbody2D* Collider2D::get_attachedRigidbody()
{
    // The wrapper itself is the receiver and no liveness check is made here; the hit record's
    // getters make theirs before calling.
    return s_Collider2DGetAttachedRigidbody(this);
}

void BoxCollider2D::set_size(Vector2 value)
{
    s_BoxCollider2DSetSize(this, &value);
}

namespace
{
constexpr const char* kPhysics2DImage = "OrvixEngine.dll";

// Registers six fields, but m_Centroid and m_Distance have no getter in the method list, so
// scripts get the fraction and not the distance through a method.
ORVIX_SCRIPT_CLASS(OrvixEngine::RaycastHit2D, kPhysics2DImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Centroid, m_Point, m_Normal, m_Distance, m_Fraction, m_Collider);
    ORVIX_METHODS(get_point, get_normal, get_fraction, get_collider, get_rigidbody,
                  get_transform);
}

// The constructor and the static field it fills are registered together with the queries.
// EnsurePhysics2DStatics depends on the constructor entry to reach StaticCtor.
ORVIX_SCRIPT_CLASS(OrvixEngine::Physics2D, kPhysics2DImage, "OrvixEngine")
{
    using P = OrvixEngine::Physics2D;
    using Hit = OrvixEngine::RaycastHit2D;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_LastDisabledRigidbody2D);
    // Raycast has two forms, so each is chosen by a cast; the names in the ORVIX_METHODS line
    // below have one form each.
    builder.Method<static_cast<Hit (*)(Vector2, Vector2, float, std::int32_t, float, float)>(
        &P::Raycast)>("Raycast");
    builder.Method<static_cast<Hit (*)(Vector2, Vector2, float, std::int32_t)>(&P::Raycast)>(
        "Raycast");
    ORVIX_METHODS(RaycastAll, OverlapPoint, OverlapPointAll);
    // Private and ordinary, since it only forwards; the four entries after it carry the names used
    // in the binding texts.
    builder.Method<&P::Internal_Raycast>("Internal_Raycast", kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_Internal_Raycast>(builder, "INTERNAL_CALL_Internal_Raycast",
                                                      kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_RaycastAll>(builder, "INTERNAL_CALL_RaycastAll",
                                                kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_OverlapPoint>(builder, "INTERNAL_CALL_OverlapPoint",
                                                  kScriptMethodPrivate);
    BindingMethod<&P::INTERNAL_CALL_OverlapPointAll>(builder, "INTERNAL_CALL_OverlapPointAll",
                                                     kScriptMethodPrivate);
}

// Only the parent and flags are registered. The class still has to be known, because the body
// getters return it.
ORVIX_SCRIPT_CLASS(OrvixEngine::Rigidbody2D, kPhysics2DImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}

// set_offset is listed apart from its neighbours because its binding is named INTERNAL_set_offset,
// while the other two share their names with their bindings. The class is not sealed, as
// BoxCollider2D derives from it.
ORVIX_SCRIPT_CLASS(OrvixEngine::Collider2D, kPhysics2DImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_BINDING_METHODS(set_isTrigger);
    ORVIX_METHODS(set_offset);
    ORVIX_BINDING_METHODS(get_attachedRigidbody);
}

// The trigger, offset and body members come from the Collider2D parent, so only the size is added.
ORVIX_SCRIPT_CLASS(OrvixEngine::BoxCollider2D, kPhysics2DImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Collider2D>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(set_size);
}

// Fields without methods: scripts get no accessor from this registration. The order names the
// point and normal first, then the two colliders.
ORVIX_SCRIPT_CLASS(OrvixEngine::ContactPoint2D, kPhysics2DImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Point, m_Normal, m_Collider, m_OtherCollider);
}

// Also fields only, so a getter added to the struct stays unknown to scripts until it is listed
// here.
ORVIX_SCRIPT_CLASS(OrvixEngine::Collision2D, kPhysics2DImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Rigidbody, m_Collider, m_Contacts, m_RelativeVelocity, m_Enabled);
}
} // namespace
