// Rigidbody motion: velocities masked by the constraints, pose setters with
// kinematic targets and the hold flag, forces with their mode table,
// explosions and root motion. Main thread.
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Guards the two divisions in AddExplosionForce: a radius or direction length at or below this
// counts as zero.
constexpr float kExplosionEpsilon = 1e-5f;

physx::PxVec3 ToPxVector(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

Vector3f FromPxVector(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Reads the flag from the actor itself, so the motion methods follow what the simulation currently
// does, not the stored m_IsKinematic.
bool IsKinematicBody(const physx::PxRigidDynamic& actor)
{
    return actor.getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}

void ReportInvalidRotation(InstanceID instanceID)
{
    ReportLogMessage("Rotation quaternions must be unit length.", 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// The closest point of an axis-aligned box to p, and its squared distance
// (0 inside).
physx::PxVec3 ClosestPointOnBounds(const physx::PxBounds3& bounds, const physx::PxVec3& p)
{
    // Each axis is clamped on its own. For a box from (0,0,0) to (2,2,2) and p = (3,1,-1) the
    // result is (2,1,0); a point inside comes back unchanged.
    return physx::PxVec3(std::clamp(p.x, bounds.minimum.x, bounds.maximum.x),
                         std::clamp(p.y, bounds.minimum.y, bounds.maximum.y),
                         std::clamp(p.z, bounds.minimum.z, bounds.maximum.z));
}
// A velocity with the axes the constraints freeze set to 0; the three bits
// from firstBit up stand for x, y and z.
physx::PxVec3 WithoutFrozenAxes(const Vector3f& velocity, std::uint32_t constraints, std::uint32_t firstBit)
{
    physx::PxVec3 v = ToPxVector(velocity);
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        // With firstBit 2 the axes use bits 2, 4 and 8; with 0x10 they use 0x10, 0x20 and 0x40.
        // Constraints 0x0A therefore turn a linear velocity (3,4,5) into (0,4,0).
        if ((constraints & (firstBit << axis)) != 0)
            v[axis] = 0.0f;
    }
    return v;
}
} // namespace

// Modes 2 and 5 are expressed through impulse and force, with the caller multiplying by the mass.
// A velocity change of 3 on a body of mass 2 becomes an impulse of 6, which the solver divides by
// 2 again. An unknown mode acts as a plain force.
ConvertedForceMode ConvertForceMode(int scriptMode)
{
    switch (scriptMode)
    {
    case 1:
        return {physx::PxForceMode::eIMPULSE, false};
    case 2:
        return {physx::PxForceMode::eIMPULSE, true};
    case 5:
        return {physx::PxForceMode::eFORCE, true};
    default:
        return {physx::PxForceMode::eFORCE, false};
    }
}

bool IsValidRotation(const Quaternionf& q)
{
    // One NaN or infinite component is enough to refuse the rotation before it can reach an
    // actor's pose.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    // The bound is strict and works on the length, not its square: a length of 1.005 passes, 1.02
    // does not. The quaternion is only tested, so a slightly long one is handed on as it is.
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

Vector3f Rigidbody::GetVelocity() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    return actor != nullptr ? FromPxVector(actor->getLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

// Frozen axes are cleared before the actor sees the vector, so a caller cannot push a body along a
// locked axis. The final true wakes a sleeping body. Without an actor the value is dropped, not
// kept for later.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    actor->setLinearVelocity(WithoutFrozenAxes(velocity, GetConstraints(), 2), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    return actor != nullptr ? FromPxVector(actor->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

// Works as SetVelocity does, but with the rotation bits, which start at 0x10.
void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    actor->setAngularVelocity(WithoutFrozenAxes(velocity, GetConstraints(), 0x10), true);
}

// Reads the simulated pose, not the Transform. A body without an actor reports the origin, which a
// caller cannot tell from a real position there.
Vector3f Rigidbody::GetPosition() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    return actor != nullptr ? FromPxVector(actor->getGlobalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

// The identity stands in when there is no actor, so callers still get a unit quaternion.
Quaternionf Rigidbody::GetRotation() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const physx::PxQuat q = actor->getGlobalPose().q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Teleports the actor. A kinematic body also gets its target moved, since a target left at the old
// place would pull it back in the next step; a dynamic one gets the hold flag instead.
void Rigidbody::SetPosition(const Vector3f& position)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    physx::PxTransform pose = actor->getGlobalPose();
    pose.p = ToPxVector(position);
    if (IsKinematicBody(*actor))
    {
        SetKinematicTargetPosition(position);
        // Bit 0 means the target came from the Transform. This one came from a caller, so the bit
        // must go.
        m_KinematicTargetFlags &= ~1u;
    }
    else
    {
        SetHoldFlag();
    }
    actor->setGlobalPose(pose, true);
}

// The rotation counterpart of SetPosition. Validation comes before any change, so a refused
// rotation leaves pose, target and flags untouched. The position part of the pose is read back and
// kept.
void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    if (!IsValidRotation(rotation))
    {
        ReportInvalidRotation(GetInstanceID());
        return;
    }
    physx::PxTransform pose = actor->getGlobalPose();
    pose.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    if (IsKinematicBody(*actor))
    {
        SetKinematicTargetRotation(rotation);
        m_KinematicTargetFlags &= ~1u;
    }
    else
    {
        SetHoldFlag();
    }
    actor->setGlobalPose(pose, true);
}

// Unlike SetRotation, a kinematic body only receives a target here and turns during the next step,
// without a teleport. A dynamic body has its pose set at once, but without the hold flag.
void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    if (!IsValidRotation(rotation))
    {
        ReportInvalidRotation(GetInstanceID());
        return;
    }
    if (IsKinematicBody(*actor))
    {
        SetKinematicTargetRotation(rotation);
        m_KinematicTargetFlags &= ~1u;
        return;
    }
    physx::PxTransform pose = actor->getGlobalPose();
    pose.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    actor->setGlobalPose(pose, true);
}

// Does nothing outside a scene, because PhysX accepts kinematic targets only for actors in one.
void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr || !m_InScene)
        return;
    physx::PxTransform target;
    // A target holds position and rotation together. Starting from the pending one keeps a
    // rotation set earlier in the same step; with none pending, the current pose supplies the
    // rotation.
    if (!actor->getKinematicTarget(target))
        target = actor->getGlobalPose();
    target.p = ToPxVector(position);
    actor->setKinematicTarget(target);
}

// Replaces only the rotation of the pending target, so it can be called before or after
// SetKinematicTargetPosition with the same result.
void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr || !m_InScene)
        return;
    physx::PxTransform target;
    if (!actor->getKinematicTarget(target))
        target = actor->getGlobalPose();
    target.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    actor->setKinematicTarget(target);
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    physx::PxRigidDynamic* actor = GetActor();
    // A zero force returns early, which also keeps it from waking a sleeping body through the
    // autowake argument below. Kinematic bodies do not respond to forces.
    if (actor == nullptr || !m_InScene || force == Vector3f(0.0f, 0.0f, 0.0f) || IsKinematicBody(*actor))
        return;
    const ConvertedForceMode converted = ConvertForceMode(mode);
    const Vector3f applied = converted.scaleByMass ? force * m_Mass : force;
    actor->addForce(ToPxVector(applied), static_cast<physx::PxForceMode::Enum>(converted.pxMode), true);
}

// Has the same guards and mode conversion as AddForce. Force and position are in world space, and
// a position off the centre of mass adds torque as well.
void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr || !m_InScene || force == Vector3f(0.0f, 0.0f, 0.0f) || IsKinematicBody(*actor))
        return;
    const ConvertedForceMode converted = ConvertForceMode(mode);
    const Vector3f applied = converted.scaleByMass ? force * m_Mass : force;
    physx::PxRigidBodyExt::addForceAtPos(*actor, ToPxVector(applied), ToPxVector(position),
                                         static_cast<physx::PxForceMode::Enum>(converted.pxMode), true);
}

// Finds the point of the body nearest to the explosion, weakens the force with distance, and
// passes the result to AddForceAtPosition, which also turns kinematic bodies away.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                                  int mode)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr || !m_InScene)
        return;
    const physx::PxVec3 worldCenterOfMass = ToPxVector(GetWorldCenterOfMass());
    const physx::PxTransform actorPose = actor->getGlobalPose();
    physx::PxShape* shapes[8];
    // The closest point of the body's shape bounds to p (its squared
    // distance); the centre of mass for a body without shapes.
    auto closestTo = [&](const physx::PxVec3& p, float& squaredDistance) {
        // The centre of mass is only a starting value; the first shape replaces it even when it
        // lies farther away, because any is still false.
        physx::PxVec3 best = worldCenterOfMass;
        squaredDistance = (worldCenterOfMass - p).magnitudeSquared();
        bool any = false;
        const physx::PxU32 count = actor->getNbShapes();
        // Shapes are fetched in batches of 8 to fit the fixed array, so a body may carry more than
        // that without an allocation.
        for (physx::PxU32 start = 0; start < count; start += 8)
        {
            const physx::PxU32 got = actor->getShapes(shapes, 8, start);
            for (physx::PxU32 i = 0; i < got; ++i)
            {
                // The shape's world pose is the actor pose times its local pose. The factor 1.0
                // leaves the bounds without inflation.
                const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(
                    shapes[i]->getGeometry().any(), actorPose * shapes[i]->getLocalPose(), 1.0f);
                const physx::PxVec3 candidate = ClosestPointOnBounds(bounds, p);
                const float distance = (candidate - p).magnitudeSquared();
                if (!any || distance < squaredDistance)
                {
                    best = candidate;
                    squaredDistance = distance;
                    any = true;
                }
            }
        }
        return best;
    };
    const physx::PxVec3 p = ToPxVector(position);
    float squaredDistance = 0.0f;
    physx::PxVec3 closest = closestTo(p, squaredDistance);
    // Lowering the origin tilts the push upwards. With p = (0,0,0), a modifier of 2 and a nearest
    // point (3,0,0), the direction is (3,2,0) instead of (3,0,0).
    const physx::PxVec3 lowered(p.x, p.y - upwardsModifier, p.z);
    if (upwardsModifier != 0.0f)
    {
        float unused = 0.0f;
        // The point is searched again from the lowered origin, but the distance goes to a separate
        // variable: the falloff must still depend on the real explosion position.
        closest = closestTo(lowered, unused);
    }
    // Falls linearly from 1 at distance 0 to 0 at the radius: distance 3 with radius 10 gives 0.7,
    // so a force of 100 becomes 70. A radius of about zero means full strength at any distance.
    const float falloff =
        radius <= kExplosionEpsilon ? 1.0f : 1.0f - std::clamp(std::sqrt(squaredDistance) / radius, 0.0f, 1.0f);
    physx::PxVec3 direction = closest - lowered;
    const float length = direction.magnitude();
    // The length is zero when the lowered origin lies inside a shape's bounds, since the closest
    // point is then the origin itself; dividing by it would give no usable direction.
    if (length > kExplosionEpsilon)
    {
        direction = direction * (1.0f / length);
    }
    else
    {
        direction = worldCenterOfMass - lowered;
        if (direction.magnitude() <= kExplosionEpsilon)
            direction = physx::PxVec3(0.0f, 1.0f, 0.0f);
    }
    const physx::PxVec3 applied = direction * (falloff * force);
    AddForceAtPosition(FromPxVector(applied), FromPxVector(closest), mode);
}

// Applies one frame of root motion. A record already handled is left alone, and one applied here
// is marked so that it is not applied twice.
void Rigidbody::OnAnimatorMoveBuiltin(RootMotionRecord& motion)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr || motion.handled != 0)
        return;
    if (IsKinematicBody(*actor))
    {
        // Kinematic bodies take the step directly. SetRotation reads the pose again, so it keeps
        // the position just set.
        SetPosition(GetPosition() + motion.deltaPosition);
        SetRotation(motion.targetRotation);
    }
    else
    {
        const physx::PxQuat q = actor->getGlobalPose().q;
        const physx::PxVec3 v = actor->getLinearVelocity();
        const TimeManager* time = GetTimeManager();
        // Turns the frame's displacement into a velocity: 0.1 units at an inverse delta time of 50
        // gives 5 units per second. Without a time manager the desired velocity is zero.
        const float inverseDeltaTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        const physx::PxVec3 desired = ToPxVector(motion.deltaPosition) * inverseDeltaTime;
        const physx::PxVec3 localVelocity = q.rotateInv(v);
        const physx::PxVec3 localDesired = q.rotateInv(desired);
        // The blend happens in the body's own axes, where x and z come from the animation. Weight
        // 1 keeps the present y velocity, weight 0 takes the animated one, and 0.25 with
        // velocities -4 and 2 gives 0.5.
        const physx::PxVec3 localNew(localDesired.x,
                                     localVelocity.y * motion.gravityWeight +
                                         localDesired.y * (1.0f - motion.gravityWeight),
                                     localDesired.z);
        if (!actor->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY))
        {
            if (const PhysicsManager* manager = GetPhysicsManager())
                AddForce(manager->GetGravity() * (motion.gravityWeight - 1.0f), 0);
        }
        // The velocity goes back to world space with the rotation read before MoveRotation changes
        // it, and SetVelocity then applies the constraints.
        SetVelocity(FromPxVector(q.rotate(localNew)));
        MoveRotation(motion.targetRotation);
    }
    motion.handled = 1;
}
