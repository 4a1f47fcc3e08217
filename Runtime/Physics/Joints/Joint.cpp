// Orvix::Joint: the connected body, the frames and the common set-up of the
// library joint. Main thread.
#include "Runtime/Physics/Joints/Joint.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include <cmath>
#include <limits>

namespace
{
// Compared with a squared length, so it corresponds to an axis length of about 0.003.
constexpr float kMinAxisLengthSquared = 0.00001f;

physx::PxVec3 ToPxVector(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

// The fields use infinity for an unbreakable joint, while the library gets kNoLimit in its place.
// Finite limits pass unchanged.
float LibraryLimit(float limit)
{
    return limit == std::numeric_limits<float>::infinity() ? Orvix::Joint::kNoLimit : limit;
}

// The axis normalised (falling back to x) and the normal made perpendicular
// to it and normalised (falling back to some perpendicular of the axis).
void OrthoNormalizeFrame(Vector3f& axis, Vector3f& normal)
{
    const float axisLength = Magnitude(axis);
    axis = axisLength < 0.00001f ? Vector3f(1.0f, 0.0f, 0.0f) : axis / axisLength;
    // Removes the part of the normal that lies along the axis. Axis (1, 0, 0) and normal (1, 2, 0)
    // leave (0, 2, 0), which is then normalised to (0, 1, 0).
    normal = normal - axis * Dot(axis, normal);
    const float normalLength = Magnitude(normal);
    if (normalLength >= 0.00001f)
    {
        normal = normal / normalLength;
        return;
    }
    // The helper must not be nearly parallel to the axis, or the cross product would vanish. Axis
    // (1, 0, 0) therefore takes y and gives (0, 0, 1); axis (0, 1, 0) takes x and gives (0, 0,
    // -1).
    const Vector3f other = std::fabs(axis.x) < 0.9f ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 1.0f, 0.0f);
    normal = Normalize(Cross(axis, other));
}

// The rotation whose matrix has the columns (a, n, a x n).
physx::PxQuat FrameRotation(const Vector3f& a, const Vector3f& n)
{
    // With a and n perpendicular and of unit length, the cross product completes a right-handed
    // frame, so the matrix is a pure rotation that a quaternion can represent.
    const Vector3f c = Cross(a, n);
    Matrix3x3f m;
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) = a[row];
        m.Get(row, 1) = n[row];
        m.Get(row, 2) = c[row];
    }
    const Quaternionf q = QuaternionFromRotationMatrix(m);
    physx::PxQuat result(q.x, q.y, q.z, q.w);
    // PhysX expects unit quaternions, so rounding left by the conversion is divided out. A zero
    // quaternion is passed on as it is, to avoid dividing by zero.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0.0f)
        result = physx::PxQuat(q.x / length, q.y / length, q.z / length, q.w / length);
    return result;
}
} // namespace

namespace Orvix
{
Joint::Joint(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

// After PrepareForDelete the pointer is already null and nothing happens here. Otherwise the
// library joint is released without waking the bodies, unlike in ReleasePhysXJoint.
Joint::~Joint()
{
    if (physx::PxJoint* joint = GetPhysXJoint())
        joint->release();
}

void Joint::PrepareForDelete()
{
    ReleasePhysXJoint();
    Component::PrepareForDelete();
}

// Loaded values may differ from those the live joint was built with, so an active joint is set up
// again and an inactive one gives up its library joint.
void Joint::OnAfterLoad(int mode)
{
    Component::OnAfterLoad(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        Create();
    else
        ReleasePhysXJoint();
}

// A body cannot be joined to itself, so such a reference in the data is cleared, leaving the joint
// attached to the world. SetConnectedBody guards the same rule at run time.
void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    Rigidbody* own = GetOwnBody();
    if (own != nullptr && m_ConnectedBody.GetInstanceID() == own->GetInstanceID())
        m_ConnectedBody = PPtr<Rigidbody>();
}

// Puts the anchor at the top of the renderer: a bounds centre of y 0.5 with extent 1 gives (0,
// 1.5, 0). The x and z of the bounds are not used, and without a renderer the anchor is the
// origin.
void Joint::Reset()
{
    Component::Reset();
    float top = 0.0f;
    AABB bounds;
    if (const GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && GetRendererLocalBounds(*gameObject, bounds))
        top = bounds.m_Center.y + bounds.m_Extent.y;
    m_Anchor = Vector3f(0.0f, top, 0.0f);
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::Deactivate(int mode)
{
    Component::Deactivate(mode);
    ReleasePhysXJoint();
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    ApplyFrameChanges(kFrameRotations);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    ApplyFrameChanges(kFramePositions);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    ApplyFrameChanges(kFramePositions);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    ApplyFrameChanges(kFrameAll);
}

// The field is stored even without a library joint; SetupJoint applies it once there is one.
void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (physx::PxJoint* joint = GetPhysXJoint())
        joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, value);
}

// The library's flag has the opposite sense, hence the negation. Disabling preprocessing also sets
// a small response threshold, and enabling it puts the threshold back to 0. SetupJoint calls this
// with the stored value to apply both settings to a new joint.
void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    physx::PxJoint* joint = GetPhysXJoint();
    if (joint == nullptr)
        return;
    joint->setConstraintFlag(physx::PxConstraintFlag::eDISABLE_PREPROCESSING, !value);
    joint->getConstraint()->setMinResponseThreshold(value ? 0.0f : 1e-8f);
}

// Gives the joint's frame in world space, with a unit axis and a normal perpendicular to it. The
// normal starts as axis x anchor: axis (1, 0, 0) and anchor (0, 1, 0) give (0, 0, 1). An anchor at
// the origin or on the axis makes that product zero, and OrthoNormalizeFrame then picks a
// perpendicular. Without a Transform the local values are returned.
void Joint::GetWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Vector3f localAxis = SqrMagnitude(m_Axis) < kMinAxisLengthSquared ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    Vector3f localNormal = Cross(localAxis, m_Anchor);
    OrthoNormalizeFrame(localAxis, localNormal);
    const Transform* transform = GetTransformPtr();
    if (transform == nullptr)
    {
        anchor = m_Anchor;
        axis = localAxis;
        normal = localNormal;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(localAxis);
    normal = transform->TransformDirection(localNormal);
}

// An attempt to connect the joint's own body is reported and the former connection kept. Create
// runs on an active GameObject in each case, even when the body is unchanged.
void Joint::SetConnectedBody(InstanceID body)
{
    if (body != m_ConnectedBody.GetInstanceID())
    {
        Rigidbody* own = GetOwnBody();
        if (own != nullptr && DereferencePPtr(body) == own)
            ReportLogMessage("It is illegal for a joint to connect a rigid body to itself.", 0, __FILE__, __LINE__,
                             kLogModeError, kInstanceIDNone);
        else
            m_ConnectedBody = PPtr<Rigidbody>(body);
    }
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        Create();
}

// The stored pointer counts only while the physics world it was made in still exists. A joint from
// an earlier generation, or one left after the library was unloaded, reads as null, so callers do
// not touch freed memory. Use this instead of m_Joint.
physx::PxJoint* Joint::GetPhysXJoint() const
{
    if (m_Joint == nullptr || m_JointGeneration != GetPhysicsWorldGeneration() || !IsPhysXLoaded())
        return nullptr;
    return m_Joint;
}

// The generation must be recorded together with the pointer, as GetPhysXJoint rejects a joint
// whose generation does not match.
void Joint::SetPhysXJoint(physx::PxJoint* joint)
{
    m_Joint = joint;
    m_JointGeneration = GetPhysicsWorldGeneration();
}

// The field is cleared even when the joint is stale, but only a live one is released. Both bodies
// are then woken, since a sleeping body would not react to the lost constraint. The dirty flag
// makes the next SetupJoint write the frames again.
void Joint::ReleasePhysXJoint()
{
    physx::PxJoint* joint = GetPhysXJoint();
    m_Joint = nullptr;
    if (joint == nullptr)
        return;
    joint->release();
    m_FramesDirty = true;
    if (Rigidbody* connected = m_ConnectedBody)
        connected->WakeUp();
    if (Rigidbody* own = GetOwnBody())
        own->WakeUp();
}

// On false the two outputs are left untouched, so the caller must check the result before using
// them.
bool Joint::GetConstraintForce(Vector3f& linear, Vector3f& angular) const
{
    physx::PxJoint* joint = GetPhysXJoint();
    if (joint == nullptr)
        return false;
    physx::PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    linear = Vector3f(force.x, force.y, force.z);
    angular = Vector3f(torque.x, torque.y, torque.z);
    return true;
}

Rigidbody* Joint::GetOwnBody() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Rigidbody*>(gameObject->QueryComponentExactClassID(Rigidbody::kClassID))
                                 : nullptr;
}

// A connected body without a GameObject, or on an inactive one, counts as absent; the joint then
// holds to the world instead.
Rigidbody* Joint::GetActiveConnectedBody() const
{
    Rigidbody* connected = m_ConnectedBody;
    if (connected == nullptr || connected->GetGameObjectPtr() == nullptr || !connected->GetGameObjectPtr()->IsActive())
        return nullptr;
    return connected;
}

// Common set-up for the library joint, which must already be stored through SetPhysXJoint; without
// one nothing is done. actorIndex is 0 or 1 and names the slot of the joint's own body; the
// connected body takes slot 1 - actorIndex.
void Joint::SetupJoint(int actorIndex)
{
    physx::PxJoint* joint = GetPhysXJoint();
    if (joint == nullptr)
        return;
    joint->setBreakForce(LibraryLimit(m_BreakForce), LibraryLimit(m_BreakTorque));
    // Leads from the library joint back to this component.
    joint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    joint->setConstraintFlag(physx::PxConstraintFlag::eVISUALIZATION, false);

    Rigidbody* own = GetOwnBody();
    if (own != nullptr)
    {
        // The body must have its actor, placed at the Transform's current pose, before the actor
        // is fetched and the frames are computed below. The connected body gets the same
        // treatment.
        own->Create(true);
        own->SetActorPoseFromTransform();
    }
    physx::PxRigidActor* actors[2];
    joint->getActors(actors[0], actors[1]);
    bool changed = false;
    physx::PxRigidActor* ownActor = own != nullptr ? own->GetActor() : nullptr;
    if (actors[actorIndex] != ownActor)
    {
        actors[actorIndex] = ownActor;
        changed = true;
    }
    // Null stands for the world, which is what PhysX takes a missing actor to mean.
    physx::PxRigidActor* wanted = nullptr;
    if (Rigidbody* connected = GetActiveConnectedBody())
    {
        connected->Create(true);
        connected->SetActorPoseFromTransform();
        wanted = connected->GetActor();
    }
    if (actors[1 - actorIndex] != wanted)
    {
        actors[1 - actorIndex] = wanted;
        changed = true;
    }
    // The actors are set only when one differs from what the joint has. Frames are relative to the
    // actors, so a new pair needs both frames written again.
    if (changed)
    {
        joint->setActors(actors[0], actors[1]);
        UpdateLocalFrames(kFrameAll);
    }
    // Covers a joint whose actors already match but whose frames are still marked as outdated, for
    // instance after a release and a new creation.
    if (m_FramesDirty)
    {
        UpdateLocalFrames(kFrameAll);
        m_FramesDirty = false;
    }
}

// With automatic configuration this also writes m_ConnectedAnchor, so that both anchors meet at
// one world point. For unrotated, unscaled Transforms, an own position of (0, 5, 0) with anchor
// (0, 1, 0) gives (0, 6, 0); a connected body at (2, 5, 0) then stores (-2, 1, 0). Without an
// active connected body the field holds a world position.
Vector3f Joint::GetConnectedAnchorWorld()
{
    const Transform* own = GetTransformPtr();
    const Rigidbody* connected = GetActiveConnectedBody();
    const Transform* connectedTransform = connected != nullptr ? connected->GetTransformPtr() : nullptr;
    if (m_AutoConfigureConnectedAnchor)
    {
        const Vector3f world = own != nullptr ? own->TransformPoint(m_Anchor) : m_Anchor;
        if (connectedTransform != nullptr)
        {
            m_ConnectedAnchor = connectedTransform->InverseTransformPoint(world);
            return connectedTransform->TransformPoint(m_ConnectedAnchor);
        }
        m_ConnectedAnchor = world;
        return world;
    }
    return connectedTransform != nullptr ? connectedTransform->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Converts the world frame into one local pose per actor. The flags choose whether positions,
// rotations or both are replaced. It needs a live library joint and a Transform, and otherwise
// does nothing.
void Joint::UpdateLocalFrames(int flags)
{
    physx::PxJoint* joint = GetPhysXJoint();
    const Transform* own = GetTransformPtr();
    if (joint == nullptr || own == nullptr)
        return;
    Vector3f anchor, axis, normal;
    GetWorldFrame(anchor, axis, normal);
    const Vector3f connectedAnchor = GetConnectedAnchorWorld();

    // The present pose is read first so that the part not selected by the flags keeps its value.
    physx::PxTransform frame0 = joint->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    // An actor's pose has a position and a rotation but no scale. The offset is therefore taken in
    // world units and only turned into the actor's axes, rather than passed through the inverse of
    // the full Transform.
    if ((flags & kFramePositions) != 0)
        frame0.p = ToPxVector(own->InverseTransformDirection(anchor - own->GetPosition()));
    if ((flags & kFrameRotations) != 0)
        frame0.q = FrameRotation(own->InverseTransformDirection(axis), own->InverseTransformDirection(normal));
    joint->setLocalPose(physx::PxJointActorIndex::eACTOR0, frame0);

    // A connected body whose GameObject is inactive is not in the joint (the
    // world is): its frame is then taken in world space too.
    physx::PxTransform frame1 = joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    const Rigidbody* connected = GetActiveConnectedBody();
    const Transform* other = connected != nullptr ? connected->GetTransformPtr() : nullptr;
    if (other != nullptr)
    {
        // Both frames are derived from the same world axis and normal, so they coincide at the
        // moment of the update whatever the rotation between the two bodies.
        if ((flags & kFramePositions) != 0)
            frame1.p = ToPxVector(other->InverseTransformDirection(connectedAnchor - other->GetPosition()));
        if ((flags & kFrameRotations) != 0)
            frame1.q = FrameRotation(other->InverseTransformDirection(axis), other->InverseTransformDirection(normal));
    }
    else
    {
        if ((flags & kFramePositions) != 0)
            frame1.p = ToPxVector(connectedAnchor);
        if ((flags & kFrameRotations) != 0)
            frame1.q = FrameRotation(axis, normal);
    }
    joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, frame1);
}
} // namespace Orvix
