// Native bodies of the 3D physics API: Physics, Rigidbody, Joint,
// SpringJoint, Collider, BoxCollider, SphereCollider, CapsuleCollider and
// CharacterController. Receivers go through the checked wrapper conversion
// (null or destroyed raises NullReferenceException); values travel by
// pointer; hits leave with managed colliders.
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsScriptForms.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Directions not longer than this cast nothing.
constexpr float kMinimumCastDirection = 0.00001f;

// The unit direction, or false for one too short to cast along.
bool NormalizeCastDirection(const Vector3f& direction, Vector3f& unit)
{
    // The length is needed twice, for the test and for the division, so it is computed once.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated "greater than" so that a NaN length fails too: comparisons with NaN are
    // false, so the negation returns false. A plain "less or equal" test would let NaN through to
    // the division.
    if (!(length > kMinimumCastDirection))
        return false;
    // For (0, 0, 2) the length is 2 and unit becomes (0, 0, 1). For (0, 0, 0.000005) the function
    // has already returned and unit was never written, so callers may use it only after true.
    unit = direction / length;
    return true;
}

// Turns "no object" into a null script reference, which is a normal answer for a joint without a
// body or a collider without a rigidbody. GetOrCreateManagedWrapper is thus never handed null from
// here.
ScriptingObjectPtr PhysicsWrapperOrNull(Object* object)
{
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

// The shared answer of the cast-all queries when nothing can be cast. Scripts get an array of
// length 0, which they can loop over without a null test.
ScriptingArrayPtr EmptyRaycastHitArray()
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    // The element class comes from the scripting manager; without a manager, null is passed on as
    // the class.
    return ScriptingArrayNew(scripting != nullptr ? scripting->GetCommonClasses().m_RaycastHit : nullptr, 0);
}

// Once in script memory the hit's collider field holds a managed reference.
void StoreHitCollider(RaycastHit& hit, ScriptingObjectPtr collider)
{
    // The reference is written over a field declared as a native collider pointer, so both must
    // have the same size. A mismatch would overwrite the neighbouring field or leave part of the
    // old pointer; the assert stops the build instead.
    static_assert(sizeof(collider) == sizeof(hit.collider));
    // Copying bytes changes what the field holds without a cast between unrelated pointer types.
    // From here on native code must not use hit.collider as a Collider.
    std::memcpy(&hit.collider, &collider, sizeof(collider));
}

void PhysicsGetGravityBody(Vector3f* out)
{
    // Gravity can be asked for while no physics manager exists. The script then sees the default,
    // along y only, instead of an error.
    const PhysicsManager* manager = GetPhysicsManager();
    *out = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, PhysicsManager::kDefaultGravityY, 0.0f);
}

// Returns the hits as a new script array; a direction too short to cast along and a missing
// manager both give the empty one, never an exception.
ScriptingArrayPtr PhysicsRaycastAllBody(const Vector3f* origin, const Vector3f* direction, float maxDistance,
                                        std::int32_t layerMask, std::int32_t queryTriggerInteraction)
{
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    // The direction is normalized before the manager is tested, so after this line both unit and
    // manager are valid.
    if (!NormalizeCastDirection(*direction, unit) || manager == nullptr)
        return EmptyRaycastHitArray();
    // Because the ray direction has length 1, maxDistance measures real distance and not multiples
    // of the script's vector. The layer mask is a set of bits: the cast keeps them all, so -1
    // becomes 0xFFFFFFFF, every layer. RaycastHitsToScriptArray builds the script form of the
    // hits.
    return RaycastHitsToScriptArray(manager->RaycastAll(Ray(*origin, unit), static_cast<std::uint32_t>(layerMask),
                                                        queryTriggerInteraction, maxDistance));
}

// Collects the colliders themselves, not hits, so the elements are wrappers and there is no
// direction to normalize.
ScriptingArrayPtr PhysicsOverlapSphereBody(const Vector3f* position, float radius, std::int32_t layerMask,
                                           std::int32_t queryTriggerInteraction)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    // The array is typed as Collider, the common base, so box, sphere and other colliders fit in
    // the same result. The class is fetched before the manager test because the empty array needs
    // it as well.
    ScriptingClassPtr colliderClass =
        scripting != nullptr ? scripting->GetScriptingClassForClassID(Collider::kClassID) : nullptr;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return ScriptingArrayNew(colliderClass, 0);
    // Bound by const reference, so the list is read in place instead of being copied before it is
    // turned into wrappers.
    const dynamic_array<Collider*>& colliders =
        manager->OverlapSphere(*position, radius, static_cast<std::uint32_t>(layerMask), queryTriggerInteraction);
    const auto count = static_cast<std::int32_t>(colliders.size());
    // Sized to the exact count up front; the loop below then fills each slot once, in the
    // manager's order.
    ScriptingArrayPtr array = ScriptingArrayNew(colliderClass, count);
    // Without an array there is nowhere to store the wrappers, so the failed allocation is passed
    // on as null.
    if (array == nullptr)
        return nullptr;
    // Elements go in through the object setter and not by raw address, since they are managed
    // references. Colliders that have no wrapper yet get one here.
    for (std::int32_t i = 0; i < count; ++i)
        ScriptingArraySetElementObject(array, i, PhysicsWrapperOrNull(colliders[static_cast<std::size_t>(i)]));
    return array;
}

// Works like RaycastAll, but sweeps a capsule given by two points and a radius. The points go on
// as they are; only the direction is normalized.
ScriptingArrayPtr PhysicsCapsuleCastAllBody(const Vector3f* point1, const Vector3f* point2, float radius,
                                            const Vector3f* direction, float maxDistance, std::int32_t layerMask,
                                            std::int32_t queryTriggerInteraction)
{
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    // The same guard as for rays: a sweep needs a usable direction and a manager, otherwise the
    // result is an empty array.
    if (!NormalizeCastDirection(*direction, unit) || manager == nullptr)
        return EmptyRaycastHitArray();
    // The unit direction makes maxDistance the length of the sweep. The argument order differs
    // from RaycastAll: here the distance comes before the mask, there it comes last, so the two
    // calls can't be copied from each other.
    return RaycastHitsToScriptArray(manager->CapsuleCastAll(*point1, *point2, radius, unit, maxDistance,
                                                            static_cast<std::uint32_t>(layerMask),
                                                            queryTriggerInteraction));
}

// Looks for a single hit and fills the script's own RaycastHit. The return value says whether the
// hit may be used; on 1 its collider field already holds a managed reference.
ScriptingBool PhysicsInternalRaycastBody(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit,
                                         float maxDistance, std::int32_t layerMask,
                                         std::int32_t queryTriggerInteraction)
{
    // The struct belongs to the script and may hold anything. Clearing the field first means that
    // the exits before the cast leave a null collider and not an old one.
    StoreHitCollider(*hit, nullptr);
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    if (!NormalizeCastDirection(*direction, unit) || manager == nullptr)
        return 0;
    // On success the engine has written the hit with a native collider pointer, which a script
    // can't use yet.
    if (!manager->Raycast(Ray(*origin, unit), *hit, static_cast<std::uint32_t>(layerMask), queryTriggerInteraction,
                          maxDistance))
        return 0;
    // The native pointer is read to make the wrapper before the same bytes are overwritten with
    // the managed reference. The order matters: after the store, the native pointer is gone from
    // the hit.
    StoreHitCollider(*hit, PhysicsWrapperOrNull(hit->collider));
    return 1;
}

// Vectors leave through an out pointer instead of a return value. If the receiver raises, nothing
// has been written to it.
void RigidbodyGetVelocityBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = NativeFromScriptingWrapperChecked<Rigidbody>(self)->GetVelocity();
}

// The value is read through the pointer during the call; the script's vector isn't kept here.
void RigidbodySetVelocityBody(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->SetVelocity(*value);
}

void RigidbodySetAngularVelocityBody(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->SetAngularVelocity(*value);
}

// Plain floats are returned directly, with no out pointer, unlike the vector and quaternion
// getters.
float RigidbodyGetDragBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Rigidbody>(self)->GetDrag();
}

void RigidbodySetDragBody(ScriptingObjectPtr self, float value)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->SetDrag(value);
}

float RigidbodyGetAngularDragBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Rigidbody>(self)->GetAngularDrag();
}

void RigidbodySetAngularDragBody(ScriptingObjectPtr self, float value)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->SetAngularDrag(value);
}

// Any nonzero script boolean switches gravity on; SetUseGravity gets a clean true or false.
void RigidbodySetUseGravityBody(ScriptingObjectPtr self, ScriptingBool value)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->SetUseGravity(value != 0);
}

ScriptingBool RigidbodyGetIsKinematicBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Rigidbody>(self)->GetIsKinematic() ? 1 : 0;
}

// The counterpart of the getter above: script booleans are turned into bool on the way in and into
// 1 or 0 on the way out.
void RigidbodySetIsKinematicBody(ScriptingObjectPtr self, ScriptingBool value)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->SetIsKinematic(value != 0);
}

// The force mode travels as its raw integer. This layer doesn't check it, so how an unknown mode
// is treated is up to Rigidbody.
void RigidbodyAddForceBody(ScriptingObjectPtr self, const Vector3f* force, std::int32_t mode)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->AddForce(*force, mode);
}

// Takes two vectors of the same type, force first and position second. The compiler can't notice
// them swapped, so the order must match the managed declaration.
void RigidbodyAddForceAtPositionBody(ScriptingObjectPtr self, const Vector3f* force, const Vector3f* position,
                                     std::int32_t mode)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->AddForceAtPosition(*force, *position, mode);
}

// Three floats surround the vector in the argument list: force, then radius and upward modifier.
// They are handed over in the order they arrive, and none of them is range-checked here.
void RigidbodyAddExplosionForceBody(ScriptingObjectPtr self, float explosionForce,
                                    const Vector3f* explosionPosition, float explosionRadius, float upwardsModifier,
                                    std::int32_t mode)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->AddExplosionForce(explosionForce, *explosionPosition,
                                                                          explosionRadius, upwardsModifier, mode);
}

// A quaternion is returned the same way as the vectors, through the out pointer.
void RigidbodyGetRotationBody(ScriptingObjectPtr self, Quaternionf* out)
{
    *out = NativeFromScriptingWrapperChecked<Rigidbody>(self)->GetRotation();
}

void RigidbodySetRotationBody(ScriptingObjectPtr self, const Quaternionf* value)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->SetRotation(*value);
}

// Kept apart from the rotation setter because it calls a different Rigidbody operation,
// MoveRotation; the two must not be merged although their parameters are the same.
void RigidbodyMoveRotationBody(ScriptingObjectPtr self, const Quaternionf* rotation)
{
    NativeFromScriptingWrapperChecked<Rigidbody>(self)->MoveRotation(*rotation);
}

// A joint without a connected body is a valid state and gives null; a null joint raises.
ScriptingObjectPtr JointGetConnectedBodyBody(ScriptingObjectPtr self)
{
    return PhysicsWrapperOrNull(NativeFromScriptingWrapperChecked<Orvix::Joint>(self)->GetConnectedBody());
}

// Only the joint has to be alive. The body is passed by instance ID, so a null or destroyed one
// goes on as ID 0 instead of raising, and a script can thereby clear the connection.
void JointSetConnectedBodyBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    NativeFromScriptingWrapperChecked<Orvix::Joint>(self)->SetConnectedBody(GetInstanceIDFromScriptingWrapper(body));
}

// Goes through the base Joint type, so the conversion accepts each kind of joint, spring joints
// included.
void JointSetAnchorBody(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeFromScriptingWrapperChecked<Orvix::Joint>(self)->SetAnchor(*value);
}

// The spring bodies convert to SpringJoint and not to Joint, because these settings exist on that
// type. Connected body and anchor of a spring joint are handled by the Joint bodies above.
void SpringJointSetSpringBody(ScriptingObjectPtr self, float value)
{
    NativeFromScriptingWrapperChecked<Orvix::SpringJoint>(self)->SetSpring(value);
}

void SpringJointSetDamperBody(ScriptingObjectPtr self, float value)
{
    NativeFromScriptingWrapperChecked<Orvix::SpringJoint>(self)->SetDamper(value);
}

void SpringJointSetMaxDistanceBody(ScriptingObjectPtr self, float value)
{
    NativeFromScriptingWrapperChecked<Orvix::SpringJoint>(self)->SetMaxDistance(value);
}

// Enabled, trigger state, attached body and the single-collider raycast are bound once on the base
// Collider; shape-specific members follow per collider type.
ScriptingBool ColliderGetEnabledBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Collider>(self)->GetEnabled() ? 1 : 0;
}

void ColliderSetEnabledBody(ScriptingObjectPtr self, ScriptingBool value)
{
    NativeFromScriptingWrapperChecked<Collider>(self)->SetEnabled(value != 0);
}

// A collider need not belong to a rigidbody, so the result may be null and is wrapped through
// PhysicsWrapperOrNull.
ScriptingObjectPtr ColliderGetAttachedRigidbodyBody(ScriptingObjectPtr self)
{
    return PhysicsWrapperOrNull(NativeFromScriptingWrapperChecked<Collider>(self)->GetAttachedRigidbody());
}

ScriptingBool ColliderGetIsTriggerBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Collider>(self)->GetIsTrigger() ? 1 : 0;
}

void ColliderSetIsTriggerBody(ScriptingObjectPtr self, ScriptingBool value)
{
    NativeFromScriptingWrapperChecked<Collider>(self)->SetIsTrigger(value != 0);
}

// Tests one ray against this collider alone. No physics manager takes part and the ray goes on as
// given, without NormalizeCastDirection.
ScriptingBool ColliderInternalRaycastBody(ScriptingObjectPtr self, const Ray* ray, RaycastHit* hit,
                                          float maxDistance)
{
    // The receiver is converted before the hit is touched, so a raise leaves the script's struct
    // as it was.
    Collider* collider = NativeFromScriptingWrapperChecked<Collider>(self);
    StoreHitCollider(*hit, nullptr);
    // The collider writes into the same hit struct that goes back to the script, whatever the
    // outcome.
    if (!collider->Raycast(*ray, *hit, maxDistance))
    {
        // Cleared once more after a miss, so that anything the test may have put into the field
        // doesn't reach the script as a managed reference.
        StoreHitCollider(*hit, nullptr);
        return 0;
    }
    // The collider that was hit is the receiver itself, so its existing wrapper is stored and none
    // has to be looked up.
    StoreHitCollider(*hit, self);
    return 1;
}

// Center and size are bound per shape and not on Collider; each body converts to its exact type,
// so that the right native accessor is called.
void BoxColliderGetCenterBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = NativeFromScriptingWrapperChecked<BoxCollider>(self)->GetCenter();
}

void BoxColliderSetCenterBody(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeFromScriptingWrapperChecked<BoxCollider>(self)->SetCenter(*value);
}

void BoxColliderGetSizeBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = NativeFromScriptingWrapperChecked<BoxCollider>(self)->GetSize();
}

// The size is passed on as given, negative or zero components included; this layer applies no
// limits.
void BoxColliderSetSizeBody(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeFromScriptingWrapperChecked<BoxCollider>(self)->SetSize(*value);
}

// Mirrors the box version with another native type. The managed classes are separate, so each
// needs an entry of its own in the table.
void SphereColliderGetCenterBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = NativeFromScriptingWrapperChecked<SphereCollider>(self)->GetCenter();
}

void SphereColliderSetCenterBody(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeFromScriptingWrapperChecked<SphereCollider>(self)->SetCenter(*value);
}

float SphereColliderGetRadiusBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<SphereCollider>(self)->GetRadius();
}

// The radius isn't checked here; SphereCollider gets the script's value unchanged.
void SphereColliderSetRadiusBody(ScriptingObjectPtr self, float value)
{
    NativeFromScriptingWrapperChecked<SphereCollider>(self)->SetRadius(value);
}

void CapsuleColliderSetHeightBody(ScriptingObjectPtr self, float value)
{
    NativeFromScriptingWrapperChecked<CapsuleCollider>(self)->SetHeight(value);
}

// Moves the character by the given motion and returns the integer from Move untouched, for the
// managed side to interpret.
std::int32_t CharacterControllerMoveBody(ScriptingObjectPtr self, const Vector3f* motion)
{
    return NativeFromScriptingWrapperChecked<CharacterController>(self)->Move(*motion);
}

// Unlike a macro that glues names together, this one takes the function name and the registered
// name in full. The two are independent, so both must be spelled correctly: the compiler can't
// tell when the string and the body don't belong together.
#define ORVIX_PHYSICS_BINDING(function, name, body)                                                             \
    void function() { AddInternalCall(name, reinterpret_cast<const void*>(&body)); }

// The INTERNAL_ part of a name belongs to the managed method being bound and must be kept in the
// string. Here it marks members whose vectors, quaternions or rays travel by pointer; members with
// plain values or object references go without it.
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Physics_INTERNAL_get_gravity, "OrvixEngine.Physics::INTERNAL_get_gravity",
                      PhysicsGetGravityBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Physics_INTERNAL_CALL_RaycastAll,
                      "OrvixEngine.Physics::INTERNAL_CALL_RaycastAll", PhysicsRaycastAllBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Physics_INTERNAL_CALL_OverlapSphere,
                      "OrvixEngine.Physics::INTERNAL_CALL_OverlapSphere", PhysicsOverlapSphereBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Physics_INTERNAL_CALL_CapsuleCastAll,
                      "OrvixEngine.Physics::INTERNAL_CALL_CapsuleCastAll", PhysicsCapsuleCastAllBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Physics_INTERNAL_CALL_Internal_Raycast,
                      "OrvixEngine.Physics::INTERNAL_CALL_Internal_Raycast", PhysicsInternalRaycastBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_get_velocity,
                      "OrvixEngine.Rigidbody::INTERNAL_get_velocity", RigidbodyGetVelocityBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_set_velocity,
                      "OrvixEngine.Rigidbody::INTERNAL_set_velocity", RigidbodySetVelocityBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_set_angularVelocity,
                      "OrvixEngine.Rigidbody::INTERNAL_set_angularVelocity", RigidbodySetAngularVelocityBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_get_drag, "OrvixEngine.Rigidbody::get_drag",
                      RigidbodyGetDragBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_set_drag, "OrvixEngine.Rigidbody::set_drag",
                      RigidbodySetDragBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_get_angularDrag, "OrvixEngine.Rigidbody::get_angularDrag",
                      RigidbodyGetAngularDragBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_set_angularDrag, "OrvixEngine.Rigidbody::set_angularDrag",
                      RigidbodySetAngularDragBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_set_useGravity, "OrvixEngine.Rigidbody::set_useGravity",
                      RigidbodySetUseGravityBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_get_isKinematic, "OrvixEngine.Rigidbody::get_isKinematic",
                      RigidbodyGetIsKinematicBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_set_isKinematic, "OrvixEngine.Rigidbody::set_isKinematic",
                      RigidbodySetIsKinematicBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_CALL_AddForce,
                      "OrvixEngine.Rigidbody::INTERNAL_CALL_AddForce", RigidbodyAddForceBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_CALL_AddForceAtPosition,
                      "OrvixEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition", RigidbodyAddForceAtPositionBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_CALL_AddExplosionForce,
                      "OrvixEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce", RigidbodyAddExplosionForceBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_get_rotation,
                      "OrvixEngine.Rigidbody::INTERNAL_get_rotation", RigidbodyGetRotationBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_set_rotation,
                      "OrvixEngine.Rigidbody::INTERNAL_set_rotation", RigidbodySetRotationBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Rigidbody_INTERNAL_CALL_MoveRotation,
                      "OrvixEngine.Rigidbody::INTERNAL_CALL_MoveRotation", RigidbodyMoveRotationBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Joint_get_connectedBody, "OrvixEngine.Joint::get_connectedBody",
                      JointGetConnectedBodyBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Joint_set_connectedBody, "OrvixEngine.Joint::set_connectedBody",
                      JointSetConnectedBodyBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Joint_INTERNAL_set_anchor, "OrvixEngine.Joint::INTERNAL_set_anchor",
                      JointSetAnchorBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_SpringJoint_set_spring, "OrvixEngine.SpringJoint::set_spring",
                      SpringJointSetSpringBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_SpringJoint_set_damper, "OrvixEngine.SpringJoint::set_damper",
                      SpringJointSetDamperBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_SpringJoint_set_maxDistance, "OrvixEngine.SpringJoint::set_maxDistance",
                      SpringJointSetMaxDistanceBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Collider_get_enabled, "OrvixEngine.Collider::get_enabled",
                      ColliderGetEnabledBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Collider_set_enabled, "OrvixEngine.Collider::set_enabled",
                      ColliderSetEnabledBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Collider_get_attachedRigidbody,
                      "OrvixEngine.Collider::get_attachedRigidbody", ColliderGetAttachedRigidbodyBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Collider_get_isTrigger, "OrvixEngine.Collider::get_isTrigger",
                      ColliderGetIsTriggerBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Collider_set_isTrigger, "OrvixEngine.Collider::set_isTrigger",
                      ColliderSetIsTriggerBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_Collider_INTERNAL_CALL_Internal_Raycast,
                      "OrvixEngine.Collider::INTERNAL_CALL_Internal_Raycast", ColliderInternalRaycastBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_BoxCollider_INTERNAL_get_center,
                      "OrvixEngine.BoxCollider::INTERNAL_get_center", BoxColliderGetCenterBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_BoxCollider_INTERNAL_set_center,
                      "OrvixEngine.BoxCollider::INTERNAL_set_center", BoxColliderSetCenterBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_BoxCollider_INTERNAL_get_size, "OrvixEngine.BoxCollider::INTERNAL_get_size",
                      BoxColliderGetSizeBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_BoxCollider_INTERNAL_set_size, "OrvixEngine.BoxCollider::INTERNAL_set_size",
                      BoxColliderSetSizeBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_SphereCollider_INTERNAL_get_center,
                      "OrvixEngine.SphereCollider::INTERNAL_get_center", SphereColliderGetCenterBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_SphereCollider_INTERNAL_set_center,
                      "OrvixEngine.SphereCollider::INTERNAL_set_center", SphereColliderSetCenterBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_SphereCollider_get_radius, "OrvixEngine.SphereCollider::get_radius",
                      SphereColliderGetRadiusBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_SphereCollider_set_radius, "OrvixEngine.SphereCollider::set_radius",
                      SphereColliderSetRadiusBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_CapsuleCollider_set_height, "OrvixEngine.CapsuleCollider::set_height",
                      CapsuleColliderSetHeightBody)
ORVIX_PHYSICS_BINDING(Register_OrvixEngine_CharacterController_INTERNAL_CALL_Move,
                      "OrvixEngine.CharacterController::INTERNAL_CALL_Move", CharacterControllerMoveBody)
#undef ORVIX_PHYSICS_BINDING

const ScriptBindingRegistrationFunction kPhysicsBindings[] = {
    &Register_OrvixEngine_Physics_INTERNAL_get_gravity,
    &Register_OrvixEngine_Physics_INTERNAL_CALL_RaycastAll,
    &Register_OrvixEngine_Physics_INTERNAL_CALL_OverlapSphere,
    &Register_OrvixEngine_Physics_INTERNAL_CALL_CapsuleCastAll,
    &Register_OrvixEngine_Physics_INTERNAL_CALL_Internal_Raycast,
    &Register_OrvixEngine_Rigidbody_INTERNAL_get_velocity,
    &Register_OrvixEngine_Rigidbody_INTERNAL_set_velocity,
    &Register_OrvixEngine_Rigidbody_INTERNAL_set_angularVelocity,
    &Register_OrvixEngine_Rigidbody_get_drag,
    &Register_OrvixEngine_Rigidbody_set_drag,
    &Register_OrvixEngine_Rigidbody_get_angularDrag,
    &Register_OrvixEngine_Rigidbody_set_angularDrag,
    &Register_OrvixEngine_Rigidbody_set_useGravity,
    &Register_OrvixEngine_Rigidbody_get_isKinematic,
    &Register_OrvixEngine_Rigidbody_set_isKinematic,
    &Register_OrvixEngine_Rigidbody_INTERNAL_CALL_AddForce,
    &Register_OrvixEngine_Rigidbody_INTERNAL_CALL_AddForceAtPosition,
    &Register_OrvixEngine_Rigidbody_INTERNAL_CALL_AddExplosionForce,
    &Register_OrvixEngine_Rigidbody_INTERNAL_get_rotation,
    &Register_OrvixEngine_Rigidbody_INTERNAL_set_rotation,
    &Register_OrvixEngine_Rigidbody_INTERNAL_CALL_MoveRotation,
    &Register_OrvixEngine_Joint_get_connectedBody,
    &Register_OrvixEngine_Joint_set_connectedBody,
    &Register_OrvixEngine_Joint_INTERNAL_set_anchor,
    &Register_OrvixEngine_SpringJoint_set_spring,
    &Register_OrvixEngine_SpringJoint_set_damper,
    &Register_OrvixEngine_SpringJoint_set_maxDistance,
    &Register_OrvixEngine_Collider_get_enabled,
    &Register_OrvixEngine_Collider_set_enabled,
    &Register_OrvixEngine_Collider_get_attachedRigidbody,
    &Register_OrvixEngine_Collider_get_isTrigger,
    &Register_OrvixEngine_Collider_set_isTrigger,
    &Register_OrvixEngine_Collider_INTERNAL_CALL_Internal_Raycast,
    &Register_OrvixEngine_BoxCollider_INTERNAL_get_center,
    &Register_OrvixEngine_BoxCollider_INTERNAL_set_center,
    &Register_OrvixEngine_BoxCollider_INTERNAL_get_size,
    &Register_OrvixEngine_BoxCollider_INTERNAL_set_size,
    &Register_OrvixEngine_SphereCollider_INTERNAL_get_center,
    &Register_OrvixEngine_SphereCollider_INTERNAL_set_center,
    &Register_OrvixEngine_SphereCollider_get_radius,
    &Register_OrvixEngine_SphereCollider_set_radius,
    &Register_OrvixEngine_CapsuleCollider_set_height,
    &Register_OrvixEngine_CharacterController_INTERNAL_CALL_Move,
};
// Counts the table at compile time: total bytes divided by the bytes of one entry. The 43 entries
// are 5 for Physics, 16 for Rigidbody, 3 each for Joint and SpringJoint, 6 for Collider, 4 each
// for box and sphere, and 1 each for capsule and character controller. Adding or dropping a
// binding stops the build until this number is changed as well.
static_assert(sizeof(kPhysicsBindings) / sizeof(kPhysicsBindings[0]) == 43);
// Registers the table during static initialization. The list refers to the array above, which has
// static storage and so stays valid for the whole run.
const ScriptBindingRegistrationList s_PhysicsBindings(kPhysicsBindings);
} // namespace
