/*
 * Ties a GameObject to a Box2D body. The stored fields are the truth: setters limit and keep them
 * with or without a body, and CreateBody copies them into a new one. Mass, fixed rotation and
 * freeze joints depend on each other, so changes run through UpdateMass, ApplyMassData and
 * UpdateConstraints in that order. OnTransformChanged carries Transform edits to the body, while
 * OnAnimatorMoveBuiltin drives it from root motion and sets its own spin aside until a rotation
 * edit gives it back. Bodies belong to one world generation, checked before a held pointer is
 * freed.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_wheel_joint.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr TransferMetaFlags kConstraints2DFlags = 0x400001;
constexpr float kRadiansToDegrees2D = 57.29578f;
constexpr float kTeleportSlack2D = 0.0001f;

// NaN fails the first comparison and becomes the low limit.
float ClampBody2D(float value, float low, float high)
{
    return value >= low ? std::min(value, high) : low;
}

// Rebuilds the enabled colliders of this GameObject and, by recursion, of its children. An
// inactive GameObject ends the walk, so nothing under it is touched.
void RebuildColliders2DBelow(Transform& transform)
{
    Orvix::GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orvix::Component& component = gameObject->GetComponentAtIndex(i);
        if (IsDerivedFromClassID(component.GetClassID(), Collider2D::kClassID))
        {
            auto& collider = static_cast<Collider2D&>(component);
            if (collider.GetEnabled())
                collider.Recreate(false, nullptr);
        }
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RebuildColliders2DBelow(transform.GetChild(i));
}
} // namespace

float ZAngleOf(const Quaternionf& rotation)
{
    // q and -q are the same rotation. Choosing w >= 0 keeps the result within -pi..pi: z 0.7071
    // with w -0.7071 would give 270 degrees, and gives -90 after the flip.
    const Quaternionf q = rotation.w < 0.0f ? -rotation : rotation;
    return 2.0f * std::atan2(q.z, q.w);
}

Quaternionf RotationAboutZ(float angle)
{
    // The inverse of ZAngleOf: a quaternion holds the half angle, so 90 degrees gives z and w of
    // about 0.7071.
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

Rigidbody2D::Rigidbody2D(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode)
{
}

Rigidbody2D::~Rigidbody2D()
{
    // A body still held goes, and the colliders on it lose their fixtures
    // first so none keeps a pointer into it.
    if (m_Body == nullptr || !IsPhysics2DObjectLive(m_BodyGeneration))
        return;
    // The list is a copy taken from the body's fixtures, so destroying shapes inside the loop does
    // not disturb it.
    for (Collider2D* collider : GetAttachedColliders())
        collider->DestroyShapes(false);
    DestroyFreezeJoints();
    b2Body* body = m_Body;
    // Cleared before the body is destroyed, because Box2D ends the body's contacts during that
    // call and callbacks may look back at this object.
    m_Body = nullptr;
    body->GetWorld()->DestroyBody(body);
}

template <class TransferFunction> void Rigidbody2D::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    // Version 1 froze the rotation with a bool of its own.
    bool fixedAngle = (m_Constraints & kFreezeRotation) != 0;
    if (transfer.IsOldVersion(1))
        transfer.Transfer(fixedAngle, "m_FixedAngle");
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", kConstraints2DFlags);
    // Done after m_Constraints has been transferred, which would otherwise overwrite the bit. Old
    // data's bool decides the rotation bit alone; the position bits stay.
    if (transfer.IsOldVersion(1))
        m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Rigidbody2D, Orvix::Component)

void Rigidbody2D::Reset()
{
    // Sets fields only. A body that already exists keeps its values until a setter or OnAfterLoad
    // passes them on.
    Orvix::Component::Reset();
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Orvix::Component::CheckConsistency();
    m_Mass = ClampBody2D(m_Mass, kMinMass, kMaxValue);
    m_LinearDrag = ClampBody2D(m_LinearDrag, 0.0f, kMaxValue);
    m_AngularDrag = ClampBody2D(m_AngularDrag, 0.0f, kMaxValue);
    m_GravityScale = ClampBody2D(m_GravityScale, -kMaxValue, kMaxValue);
    // Modes out of range go back to the defaults of Reset instead of the nearest valid number.
    if (m_Interpolate > 2)
        m_Interpolate = 0;
    if (m_SleepingMode > 2)
        m_SleepingMode = 1;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

void Rigidbody2D::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    // Created before the pushes below, so a new body and an existing one both end up with the
    // loaded values.
    if (gameObject != nullptr && gameObject->IsActive() && m_Body == nullptr)
        CreateBody();
    if ((mode & 0x01) == 0 && (mode & 0x04) == 0)
    {
        // An existing body was built from earlier fields, so each setting is pushed again; the
        // setters also limit the values.
        SetMass(m_Mass);
        m_LinearDrag = ClampBody2D(m_LinearDrag, 0.0f, kMaxValue);
        m_AngularDrag = ClampBody2D(m_AngularDrag, 0.0f, kMaxValue);
        if (m_Body != nullptr)
        {
            m_Body->SetLinearDamping(m_LinearDrag);
            // While root motion holds the spin aside, the damping stays 0;
            // GiveBackSavedAngularVelocity sets the stored drag later.
            if (!m_HasSavedAngularVelocity)
                m_Body->SetAngularDamping(m_AngularDrag);
            m_Body->SetBullet(m_CollisionDetection == 1);
        }
        SetGravityScale(m_GravityScale);
        SetIsKinematic(m_IsKinematic);
        m_PosesValid = 0;
        SetSleepingMode(m_SleepingMode);
    }
    // Colliders below may have built their shapes before this body existed, so they are built
    // again now.
    if ((mode & 0x04) != 0 && GetTransformPtr() != nullptr)
        RebuildColliders2DBelow(*GetTransformPtr());
}

void Rigidbody2D::Deactivate(int mode)
{
    Orvix::Component::Deactivate(mode);
    DestroyBody();
}

void Rigidbody2D::PrepareForDelete()
{
    // Goes before the base class's clean-up, since DestroyBody still asks for the GameObject to
    // decide what becomes of the colliders.
    DestroyBody();
    Orvix::Component::PrepareForDelete();
}

void Rigidbody2D::CreateBody()
{
    b2World* world = GetPhysics2DWorld();
    Transform* transform = GetTransformPtr();
    // Calling this twice is harmless. Without a world or Transform no body is made, and the other
    // methods treat a null m_Body as nothing to do.
    if (m_Body != nullptr || world == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    b2BodyDef definition;
    definition.type = m_IsKinematic ? b2_kinematicBody : b2_dynamicBody;
    definition.position.Set(position.x, position.y);
    // Only the turn about z reaches the body; tilt about x or y has no meaning in the plane.
    definition.angle = ZAngleOf(rotation);
    definition.linearDamping = m_LinearDrag;
    definition.angularDamping = m_AngularDrag;
    definition.gravityScale = m_GravityScale;
    definition.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    definition.bullet = m_CollisionDetection == 1;
    // Mode 0 never sleeps, 1 starts awake and may sleep, 2 starts asleep.
    definition.allowSleep = m_SleepingMode != 0;
    definition.awake = m_SleepingMode != 2;
    definition.enabled = true;
    // Lets code that is given a b2Body find its Rigidbody2D.
    definition.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
    m_CurrentPosition = position;
    m_CurrentRotation = rotation;
    m_Body = world->CreateBody(&definition);
    // Recorded with the pointer, so that a body of a destroyed world can later be told from a live
    // one.
    m_BodyGeneration = GetPhysics2DWorldGeneration();
    // The new body has no fixtures yet, so it gets the stored mass and an inertia of 1 unless its
    // rotation is fixed. This also creates the freeze joints.
    UpdateMass();
    m_PosesValid = 0;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->FileRigidbody(*this);
}

void Rigidbody2D::DestroyBody()
{
    if (m_Body == nullptr)
        return;
    if (!IsPhysics2DObjectLive(m_BodyGeneration))
    {
        // The world went first (shut-down): nothing of it is left to free.
        m_Body = nullptr;
        // The joints died with their world, so the pointers are dropped without destroying
        // anything.
        m_FreezeXJoint = m_FreezeYJoint = nullptr;
        m_BucketLink.Unlink();
        m_InterpolationLink.Unlink();
        return;
    }
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    for (Collider2D* collider : GetAttachedColliders())
    {
        // On an active GameObject the colliders outlive the body and are rebuilt, with this
        // rigidbody passed along; otherwise they just lose their shapes. Either way their fixtures
        // are dealt with before the body goes.
        if (active)
            collider->Recreate(false, this);
        else
            collider->DestroyShapes(false);
    }
    // The contact listener must drop its records of this rigidbody while the pointer is still
    // valid.
    if (ContactFilter2D* container = ContactFilter2D::Get())
        container->GetListener().ForgetRigidbody(*this);
    // Must run while m_Body is set, as it returns early without one. Box2D destroys a body's
    // joints with it, which would leave both joint pointers dangling.
    DestroyFreezeJoints();
    b2Body* body = m_Body;
    m_Body = nullptr;
    body->GetWorld()->DestroyBody(body);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveRigidbody(*this);
    else
    {
        m_BucketLink.Unlink();
        m_InterpolationLink.Unlink();
    }
}

// Without a body the limited value is kept and takes effect in CreateBody.
void Rigidbody2D::SetMass(float mass)
{
    m_Mass = ClampBody2D(mass, kMinMass, kMaxValue);
    UpdateMass();
}

// Gives the body the stored mass while the shapes decide its centre and how the inertia is spread.
void Rigidbody2D::ApplyMassData()
{
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != b2_dynamicBody)
    {
        // Box2D gives static and kinematic bodies no mass of their own, so the stored value waits
        // for the switch to dynamic.
        m_Body->ResetMassData();
        return;
    }
    // The shapes at density 1 give the centre and the inertia's share; the
    // mass is the stored one.
    float shapeMass = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    float shapeInertia = 0.0f;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        if (fixture->GetDensity() == 0.0f)
            continue;
        b2MassData data;
        fixture->GetMassData(&data);
        shapeMass += data.mass;
        // Centres are summed weighted by mass and divided after the loop. The inertias are about
        // the body's origin, so they add up directly.
        centre += data.mass * data.center;
        shapeInertia += data.I;
    }
    // Without shapes the centre stays at the origin, and 1 avoids a division by zero.
    if (shapeMass > 0.0f)
        centre *= 1.0f / shapeMass;
    else
        shapeMass = 1.0f;
    b2MassData mass;
    mass.mass = m_Mass;
    mass.center = centre;
    const float centreSquared = b2Dot(centre, centre);
    // SetMassData expects the inertia about the body's origin, so it is moved to the centre,
    // scaled to the stored mass and moved back. A 2 x 1 box centred at (1, 0) has shape mass 2 and
    // inertia 2.833; for a stored mass of 4 that is (2.833 - 2) * 2 + 4 = 5.667. With no shape
    // inertia, Box2D is left with 1 about the centre.
    if (m_Body->IsFixedRotation())
        mass.I = 0.0f;
    else if (shapeInertia > 0.0f)
        mass.I = (shapeInertia - shapeMass * centreSquared) * (m_Mass / shapeMass) + m_Mass * centreSquared;
    else
        mass.I = 1.0f + m_Mass * centreSquared;
    m_Body->SetMassData(&mass);
}

void Rigidbody2D::UpdateMass()
{
    if (m_Body == nullptr)
        return;
    ApplyMassData();
    // The freeze joints are anchored at the centre of mass, which the new mass data may have
    // moved.
    if (m_Body->GetType() == b2_dynamicBody)
        UpdateConstraints(false);
}

void Rigidbody2D::DestroyFreezeJoints()
{
    if (m_Body == nullptr)
        return;
    b2World* world = m_Body->GetWorld();
    if (m_FreezeXJoint != nullptr)
        world->DestroyJoint(m_FreezeXJoint);
    if (m_FreezeYJoint != nullptr)
        world->DestroyJoint(m_FreezeYJoint);
    m_FreezeXJoint = m_FreezeYJoint = nullptr;
}

// Removes the freeze joints and, unless destroyOnly is set, makes them anew at the current centre
// of mass. The rotation freeze is a flag of the body and is brought up to date in both cases.
void Rigidbody2D::UpdateConstraints(bool destroyOnly)
{
    if (m_Body == nullptr)
        return;
    const bool fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    if (m_Body->IsFixedRotation() != fixedRotation)
    {
        // The library recomputes its own mass on this switch: ours again.
        m_Body->SetFixedRotation(fixedRotation);
        ApplyMassData();
    }
    DestroyFreezeJoints();
    b2Body* ground = GetPhysics2DGroundBody();
    if (destroyOnly || ground == nullptr)
        return;
    const b2Vec2 anchor = m_Body->GetWorldCenter();
    // A wheel joint to the ground body holds the body on a line along the axis. With no spring and
    // no motor it can slide along that line and turn freely.
    auto makeLineJoint = [&](const b2Vec2& axis) {
        b2WheelJointDef definition;
        definition.Initialize(ground, m_Body, anchor, axis);
        // Otherwise Box2D would switch off collisions between the body and the ground body.
        definition.collideConnected = true;
        definition.enableMotor = false;
        definition.stiffness = 0.0f;
        definition.damping = 0.0f;
        return m_Body->GetWorld()->CreateJoint(&definition);
    };
    // The axis is the direction left free: freezing x gives a vertical line, freezing y a
    // horizontal one. Both together pin the centre but not the rotation.
    if ((m_Constraints & kFreezePositionX) != 0)
        m_FreezeXJoint = makeLineJoint(b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kFreezePositionY) != 0)
        m_FreezeYJoint = makeLineJoint(b2Vec2(1.0f, 0.0f));
}

void Rigidbody2D::SetConstraints(int constraints)
{
    m_Constraints = constraints;
    UpdateConstraints(false);
}

void Rigidbody2D::SetInterpolate(std::uint8_t mode)
{
    m_Interpolate = mode > 2 ? 0 : mode;
    // Filed again because the manager's grouping has to follow the new mode. Without a body,
    // CreateBody does the filing.
    if (Physics2DManager* manager = GetPhysics2DManager(); manager != nullptr && m_Body != nullptr)
        manager->FileRigidbody(*this);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampBody2D(scale, -kMaxValue, kMaxValue);
    if (m_Body == nullptr)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    // A sleeping body would not notice the new scale. With scale 0 there is no new pull to wake it
    // for.
    if (m_GravityScale != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body == nullptr)
        return;
    const b2BodyType type = kinematic ? b2_kinematicBody : b2_dynamicBody;
    if (m_Body->GetType() != type)
    {
        m_Body->SetType(type);
        // Box2D recomputes its own mass when the type changes, so the stored mass is applied
        // again.
        UpdateMass();
    }
    m_Body->SetAwake(true);
    if (!kinematic)
        return;
    if (m_HasSavedAngularVelocity)
    {
        // Spin held aside by root motion is zeroed too, so giving it back later does not start the
        // body turning.
        m_SavedAngularVelocity = 0.0f;
        return;
    }
    // A kinematic body keeps moving at its velocity with nothing to slow it, so the motion from
    // its dynamic time is stopped.
    m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(0.0f);
}

void Rigidbody2D::SetSleepingMode(std::uint8_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    // Modes 1 and 2 are the same here: starting asleep matters only when CreateBody builds the
    // body.
    m_Body->SetSleepingAllowed(mode != 0);
    if (mode == 0)
        m_Body->SetAwake(true);
}

bool Rigidbody2D::IsSleeping() const
{
    return m_Body != nullptr && !m_Body->IsAwake();
}

bool Rigidbody2D::IsBodyActive() const
{
    return m_Body != nullptr && m_Body->IsEnabled();
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 velocity = m_Body->GetLinearVelocity();
    return Vector2f(velocity.x, velocity.y);
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // While root motion turns the body, the velocity it had before is reported, not the one set
    // for the animation. Pi radians per second reads as 180.
    const float radians = m_HasSavedAngularVelocity ? m_SavedAngularVelocity : m_Body->GetAngularVelocity();
    return radians * kRadiansToDegrees2D;
}

std::vector<Collider2D*> Rigidbody2D::GetAttachedColliders() const
{
    std::vector<Collider2D*> colliders;
    if (m_Body == nullptr)
        return colliders;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
        // A collider with several fixtures is listed once.
        if (collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
            colliders.push_back(collider);
    }
    return colliders;
}

void Rigidbody2D::ResetBodyTransform()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() == b2_staticBody)
        return;
    m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(0.0f);
    // The joints are anchored where the body was and would pull it back there.
    if (m_FreezeXJoint != nullptr || m_FreezeYJoint != nullptr)
        UpdateConstraints(false);
}

void Rigidbody2D::OnTransformChanged(int changeMask)
{
    if (m_Body == nullptr)
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    // True while the manager copies body poses to the Transforms, when a change message may be no
    // more than an echo of the simulation.
    const bool inWriteBack = manager != nullptr && !manager->CollidersFollowTransforms();
    // Poses of awake dynamic bodies come from the simulation itself; writing them back would reset
    // the body with its own result.
    if (inWriteBack && (m_Writing != 0 || (m_Body->GetType() == b2_dynamicBody && m_Body->IsAwake())))
        return;
    if ((changeMask & 0x20) != 0 && manager != nullptr)
        manager->FileRigidbody(*this);
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const bool positionChanged = (changeMask & 0x01) != 0;
    const bool rotationChanged = (changeMask & 0x02) != 0;
    if (!positionChanged && !rotationChanged)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    bool moved = positionChanged;
    // With interpolation the Transform may differ slightly from the body without having been
    // moved. From x 2.0, a change to 2.00005 is within the slack and leaves the body alone, while
    // 2.5 counts as a teleport. Depth is not compared.
    if (positionChanged && m_PosesValid != 0 && m_Interpolate == 1)
        moved = std::fabs(position.x - m_CurrentPosition.x) > kTeleportSlack2D ||
                std::fabs(position.y - m_CurrentPosition.y) > kTeleportSlack2D;
    m_CurrentPosition = position;
    m_CurrentRotation = rotation;
    // The part that did not change is taken from the body, so turning the Transform does not shift
    // the body to a smoothed position.
    const b2Vec2 target = positionChanged ? b2Vec2(position.x, position.y) : m_Body->GetPosition();
    const float angle = rotationChanged ? ZAngleOf(rotation) : m_Body->GetAngle();
    if (rotationChanged || moved)
    {
        m_Body->SetTransform(target, angle);
        m_Body->SetAwake(true);
        // The old anchor would drag the body back to where it stood.
        if (m_FreezeXJoint != nullptr || m_FreezeYJoint != nullptr)
            UpdateConstraints(false);
    }
    if (inWriteBack)
        return;
    if (moved)
    {
        // No smoothing across a teleport.
        m_PosesValid = 0;
        m_PreviousPosition = m_LatestPosition = m_CurrentPosition;
        m_PreviousRotation = m_LatestRotation = m_CurrentRotation;
    }
    // A rotation set from outside ends the animated turning, so the body's own spin and damping
    // return.
    if (rotationChanged)
        GiveBackSavedAngularVelocity();
}

void Rigidbody2D::GiveBackSavedAngularVelocity()
{
    if (!m_HasSavedAngularVelocity || m_Body == nullptr)
        return;
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(m_SavedAngularVelocity);
    m_Body->SetAngularDamping(m_AngularDrag);
    // Cleared last, so a second call changes nothing until root motion saves a velocity again.
    m_HasSavedAngularVelocity = false;
}

void Rigidbody2D::OnAnimatorMoveBuiltin(RootMotionRecord& motion)
{
    // The handled mark lets one receiver apply the motion; a second would add it twice.
    if (m_Body == nullptr || motion.handled != 0)
        return;
    const float angleTarget = ZAngleOf(motion.targetRotation);
    if (m_Body->GetType() == b2_kinematicBody)
    {
        // A kinematic body is placed directly, since forces do not act on it.
        m_Body->SetTransform(m_Body->GetPosition() + b2Vec2(motion.deltaPosition.x, motion.deltaPosition.y),
                             angleTarget);
    }
    else
    {
        const float weight = motion.gravityWeight;
        if (m_GravityScale > 0.0f && m_Body->IsAwake())
        {
            const b2Vec2 gravity = m_Body->GetWorld()->GetGravity();
            // Cancels the share of gravity the animation takes over: weight 1 leaves it whole,
            // weight 0 removes it. With mass 2, scale 1, gravity -9.81 and weight 0.25 the force
            // is 14.715 upwards.
            m_Body->ApplyForceToCenter(-(1.0f - weight) * m_GravityScale * m_Mass * gravity, false);
        }
        const TimeManager* time = GetTimeManager();
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 1.0f;
        // Root motion is a step per frame, so it is divided by the frame time to become a
        // velocity.
        const Vector3f animated = motion.deltaPosition * inverseDelta;
        const Quaternionf frame = GetTransformPtr() != nullptr ? GetTransformPtr()->GetRotation()
                                                               : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        const b2Vec2 current = m_Body->GetLinearVelocity();
        const Vector3f localAnimated = RotateVectorByQuat(Conjugate(frame), animated);
        const Vector3f localCurrent = RotateVectorByQuat(Conjugate(frame), Vector3f(current.x, current.y, 0.0f));
        Vector3f local = localAnimated;
        // Blended along the object's own y axis, hence the turn into its frame and back. With
        // weight 0.25, a current -4 and an animated 2 give 0.5; x comes from the animation alone.
        local.y = weight * localCurrent.y + (1.0f - weight) * localAnimated.y;
        const Vector3f velocity = RotateVectorByQuat(frame, local);
        m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));

        float turn = angleTarget - m_Body->GetAngle();
        // Takes the shorter way round: from 170 to -170 degrees the plain difference is -340,
        // which becomes 20.
        turn = std::atan2(std::sin(turn), std::cos(turn));
        // Saved on the first motion only; later the body's velocity is the animation's own and
        // would overwrite the real one.
        if (!m_HasSavedAngularVelocity)
        {
            m_SavedAngularVelocity = m_Body->GetAngularVelocity();
            m_HasSavedAngularVelocity = true;
        }
        // Damping would slow the turn and leave it short of the target.
        m_Body->SetAngularDamping(0.0f);
        const float fixedDelta = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
        if (!m_Body->IsFixedRotation() && fixedDelta > 0.0f)
            m_Body->SetAngularVelocity(turn / fixedDelta);
    }
    m_Body->SetAwake(true);
    motion.handled = 1;
}
