// Rigidbody: the actor's life, the stored properties and how each reaches
// the physics layer, the mass distribution and constraints, and following
// the Transform. Main thread.
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr TransferMetaFlags kBodyHiddenFlags = 0x800;
constexpr TransferMetaFlags kConstraintsFlags = 0x400001;
constexpr std::uint32_t kBodyLayerByte = 0xFF;
// SetInertiaTensor demands that each component exceed this.
constexpr float kMinInertia = 1.1920929e-7f;
// Shifted left by the axis number: 2, 4 and 8 freeze x, y and z.
constexpr int kFreezePositionX = 2;
// The three rotation bits together: 0x10, 0x20 and 0x40.
constexpr int kFreezeRotationAll = 0x70;

// The way from a body to its colliders, which are known here only as untyped pointers. Null until
// set, so each use tests it; only the pointer is kept, so the table must outlive its use.
const RigidbodyColliderCalls* s_ColliderCalls = nullptr;

physx::PxVec3 ToPx(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

physx::PxQuat ToPx(const Quaternionf& q)
{
    return physx::PxQuat(q.x, q.y, q.z, q.w);
}

// Returns a copy of the pointer list, so callers can loop over it while collider calls detach or
// replace shapes on the actor.
std::vector<physx::PxShape*> ShapesOf(const physx::PxRigidDynamic& actor)
{
    std::vector<physx::PxShape*> shapes(actor.getNbShapes());
    if (!shapes.empty())
        actor.getShapes(shapes.data(), static_cast<physx::PxU32>(shapes.size()));
    return shapes;
}

// Asks the actor and not m_IsKinematic, which can already hold a new value that has not reached
// the actor.
bool IsKinematicActor(const physx::PxRigidDynamic& actor)
{
    return actor.getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}
} // namespace

void SetRigidbodyColliderCalls(const RigidbodyColliderCalls* calls)
{
    s_ColliderCalls = calls;
}

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode)
{
    // The manager's depth list is handed only the node, so the node must lead back to its body.
    m_OrderNode.body = this;
}

// After PrepareForDelete there is no actor left and this only repeats the bookkeeping. Colliders
// are not rebuilt for a dying body.
Rigidbody::~Rigidbody()
{
    ReleaseActor(false);
}

// The gate for every use of the actor. A pointer from an older world generation dangles, because
// the actor was freed with its physics object, so it counts as no actor. Use this and not m_Actor
// wherever the actor is dereferenced.
physx::PxRigidDynamic* Rigidbody::GetActor() const
{
    if (m_Actor == nullptr || m_ActorGeneration != GetPhysicsWorldGeneration() || !IsPhysXLoaded())
        return nullptr;
    return m_Actor;
}

template <class TransferFunction> void Rigidbody::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", kBodyHiddenFlags);
    transfer.Transfer(m_Drag, "m_Drag", kBodyHiddenFlags);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", kBodyHiddenFlags);
    transfer.Transfer(m_UseGravity, "m_UseGravity", kBodyHiddenFlags);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    // Version 1 could only freeze all rotation.
    if (transfer.IsOldVersion(1))
    {
        // Old data holds a single flag: true becomes 0x70 and false becomes 0.
        bool freezeRotation = (m_Constraints & kFreezeRotationAll) == kFreezeRotationAll;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? kFreezeRotationAll : 0;
    }
    else
    {
        transfer.Transfer(m_Constraints, "m_Constraints", kConstraintsFlags);
    }
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Rigidbody, Orvix::Component)

void Rigidbody::CheckConsistency()
{
    Orvix::Component::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every comparison, is replaced as
    // well.
    if (!(m_Mass > kMinMass))
        m_Mass = kMinMass;
}

// Without an actor only the members are written; with one the values go through the setters, so
// that the simulation follows.
void Rigidbody::Reset()
{
    Orvix::Component::Reset();
    if (GetActor() == nullptr)
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Constraints = 0;
        m_CollisionDetection = 0;
        m_DetectCollisions = true;
    }
    else
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        WakeUp();
        m_UseGravity = true;
        GetActor()->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, false);
        SetCollisionDetectionMode(0);
    }
    m_Interpolate = 0;
}

// Brings the actor into or out of the scene by replacing it with a new one, and does nothing when
// it is already where it should be. The old pose is not carried over: OnAfterLoad sets it from the
// Transform for an active body.
void Rigidbody::Create(bool addToScene)
{
    physx::PxRigidDynamic* oldActor = GetActor();
    if (oldActor != nullptr && m_InScene == addToScene)
        return;
    physx::PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr)
        return;
    // Made before the old actor is released, so a failure here leaves the body as it was.
    physx::PxRigidDynamic* actor = physics->createRigidDynamic(physx::PxTransform(physx::PxIdentity));
    if (actor == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManager();
    // Position iterations come first, velocity iterations second; without a manager they are 6 and
    // 1.
    actor->setSolverIterationCounts(
        static_cast<physx::PxU32>(manager != nullptr ? manager->GetSolverIterationCount() : 6), 1);
    actor->setSleepThreshold(manager != nullptr ? manager->GetSleepThreshold() : 0.005f);
    actor->userData = this;

    if (oldActor != nullptr)
    {
        // Everything worth keeping is read now, because ReleaseActor below frees the old actor.
        const physx::PxTransform massPose = oldActor->getCMassLocalPose();
        const physx::PxVec3 inertia = oldActor->getMassSpaceInertiaTensor();
        const physx::PxVec3 velocity = oldActor->getLinearVelocity();
        const physx::PxVec3 angularVelocity = oldActor->getAngularVelocity();
        physx::PxU32 positionIterations = 0, velocityIterations = 0;
        oldActor->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = oldActor->getSleepThreshold();
        // This also clears m_Actor and m_InScene, so both must be set after it and not before.
        ReleaseActor(true);
        m_Actor = actor;
        m_ActorGeneration = GetPhysicsWorldGeneration();
        m_InScene = addToScene;
        // Only a hand-set distribution is copied. An automatic one is worked out again from the
        // shapes, and the setters here would switch it off.
        if (!m_AutoMassDistribution)
        {
            SetCenterOfMass(Vector3f(massPose.p.x, massPose.p.y, massPose.p.z));
            SetInertiaTensorRotation(Quaternionf(massPose.q.x, massPose.q.y, massPose.q.z, massPose.q.w));
            SetInertiaTensor(Vector3f(inertia.x, inertia.y, inertia.z));
        }
        SetVelocity(Vector3f(velocity.x, velocity.y, velocity.z));
        SetAngularVelocity(Vector3f(angularVelocity.x, angularVelocity.y, angularVelocity.z));
        // Puts the old actor's own values back over the manager's defaults set above.
        actor->setSolverIterationCounts(positionIterations, velocityIterations);
        actor->setSleepThreshold(sleepThreshold);
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        SetConstraints(m_Constraints);
    }
    else
    {
        m_Actor = actor;
        m_ActorGeneration = GetPhysicsWorldGeneration();
        m_InScene = addToScene;
        // A new actor has no shapes to derive inertia from, so it starts with 1 on each axis until
        // UpdateMassDistribution finds solid shapes.
        actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    if (addToScene)
    {
        if (physx::PxScene* scene = GetPxScene())
            scene->addActor(*actor);
        // Brings the stay pairs and the shapes' filter data in line with the messages the
        // GameObject handles now.
        if (const Orvix::GameObject* gameObject = GetGameObjectPtr())
            OnHandledMessagesChanged(gameObject->GetHandledMessagesMask());
    }
    UpdateInterpolationNode();
}

// The order matters: collect the colliders from the shapes, let them clean up, take the actor out
// of the scene, release it, and only then rebuild colliders if asked. An actor of an older
// generation is merely forgotten, since GetActor returns null for it.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    physx::PxRigidDynamic* actor = GetActor();
    // Cleared before any collider is called, so that GetActor already answers null during clean-up
    // and rebuilding.
    m_Actor = nullptr;
    if (actor != nullptr)
    {
        // Collected up front, because the shapes cannot be asked once the actor is gone.
        std::vector<void*> colliders;
        for (physx::PxShape* shape : ShapesOf(*actor))
            if (shape->userData != nullptr)
                colliders.push_back(shape->userData);
        if (s_ColliderCalls != nullptr)
        {
            for (void* collider : colliders)
                s_ColliderCalls->cleanup(collider);
        }
        // The true argument wakes bodies that were touching this one, so that what rested on it
        // does not stay asleep in the air.
        if (m_InScene && actor->getScene() != nullptr)
            actor->getScene()->removeActor(*actor, true);
        actor->release();
        if (recreateColliders && s_ColliderCalls != nullptr)
        {
            for (void* collider : colliders)
                if (s_ColliderCalls->wantsShape(collider))
                    s_ColliderCalls->createSkipping(collider, this);
        }
    }
    m_InScene = false;
    m_InterpolationNode.reset();
    // The setters compare with these applied values. Making them equal to the stored ones means
    // that Create does not rebuild the colliders a second time when it passes the stored settings
    // on.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_OrderNode.Unlink();
}

void Rigidbody::PrepareForDelete()
{
    ReleaseActor(false);
    Orvix::Component::PrepareForDelete();
}

// Runs after loading and on activation changes: makes the actor fit the active state, then brings
// settings, pose and lists up to date. Bit 1 of mode skips passing on the settings, and bit 8 asks
// for the colliders to be rebuilt.
void Rigidbody::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    Create(active);
    if (GetActor() == nullptr)
        return;
    if ((mode & 1) == 0)
    {
        // Loading has already changed the member, but SetIsKinematic compares with the actor's own
        // flag, so a new value still gets through.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        SetConstraints(m_Constraints);
    }
    UpdateInterpolationNode();
    if (active)
        SetActorPoseFromTransform();
    // Bit 1 marks a kinematic target, which a dynamic body does not have.
    if (!m_IsKinematic)
        m_KinematicTargetFlags &= ~1u;
    if ((mode & 8) != 0)
        SendForceRecreateCollider();
    UpdateOrderNode();
}

void Rigidbody::Deactivate(int mode)
{
    Orvix::Component::Deactivate(mode);
    // Before the colliders move off this body: afterwards none of them is
    // attached to it and no pair would match.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RemoveTriggerPairsOfRigidbody(*this);
    // With mode 2 the actor is left as it is; otherwise one outside the scene replaces it.
    if (mode != 2)
        Create(false);
    m_OrderNode.Unlink();
}

// Unlinks first in all cases, so a call after a change of depth files the body anew and a body
// outside the scene is in no list.
void Rigidbody::UpdateOrderNode()
{
    m_OrderNode.Unlink();
    const Transform* transform = GetTransformPtr();
    PhysicsManager* manager = GetPhysicsManager();
    if (m_InScene && transform != nullptr && manager != nullptr)
        manager->AddRigidbodyToDepthList(transform->GetDepth(), m_OrderNode);
}

// A body has a node only while it interpolates, is in the scene and a manager exists. An existing
// node is kept, so its hold mark survives repeated calls.
void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (m_Interpolate != 0 && m_InScene && manager != nullptr)
    {
        if (m_InterpolationNode == nullptr)
        {
            m_InterpolationNode = std::make_unique<RigidbodyInterpolationNode>();
            m_InterpolationNode->body = this;
            manager->AddToInterpolationList(*m_InterpolationNode);
        }
        return;
    }
    m_InterpolationNode.reset();
}

void Rigidbody::SetInterpolation(int interpolation)
{
    // Kept as a byte; 0 turns interpolation off and drops the node.
    m_Interpolate = static_cast<std::uint8_t>(interpolation);
    UpdateInterpolationNode();
}

// Has no effect on a body that does not interpolate.
void Rigidbody::SetHoldFlag()
{
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->hold = 1;
}

// Goes down the hierarchy by message, so it does not depend on which shapes hang on the actor, as
// RecreateAttachedColliders does.
void Rigidbody::SendForceRecreateCollider()
{
    if (Transform* transform = GetTransformPtr())
        transform->DeliverMessageToChildren(kMessageForceRecreateCollider);
}

void Rigidbody::SetMass(float mass)
{
    // NaN must be replaced first, because clamp would let it through.
    m_Mass = std::clamp(std::isnan(mass) ? kMinMass : mass, kMinMass, kMaxMass);
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    // The automatic distribution scales the inertia with the mass; a hand-set inertia stays as it
    // is.
    if (m_AutoMassDistribution)
        UpdateMassDistribution();
    else
        actor->setMass(m_Mass);
}

// The actor's value wins over the stored one; the other property getters with a stored fallback
// work the same way.
float Rigidbody::GetMass() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    return actor != nullptr ? actor->getMass() : m_Mass;
}

// Stored even without an actor; Create passes it on when one is made.
void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (physx::PxRigidDynamic* actor = GetActor())
        actor->setLinearDamping(drag);
}

float Rigidbody::GetDrag() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    return actor != nullptr ? actor->getLinearDamping() : m_Drag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (physx::PxRigidDynamic* actor = GetActor())
        actor->setAngularDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    return actor != nullptr ? actor->getAngularDamping() : m_AngularDrag;
}

// Recomputes mass, centre and inertia from the attached shapes. A kinematic body gets only its
// mass, and a hand-set distribution on a dynamic body is left alone.
void Rigidbody::UpdateMassDistribution()
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    if (IsKinematicActor(*actor))
    {
        actor->setMass(m_Mass);
        return;
    }
    if (!m_AutoMassDistribution)
        return;
    const std::vector<physx::PxShape*> shapes = ShapesOf(*actor);
    // Triggers have no share in the mass; a body with nothing but triggers is treated like one
    // without shapes.
    const bool anySolid = std::any_of(shapes.begin(), shapes.end(), [](const physx::PxShape* shape) {
        return !shape->getFlags().isSet(physx::PxShapeFlag::eTRIGGER_SHAPE);
    });
    if (anySolid)
    {
        physx::PxRigidBodyExt::setMassAndUpdateInertia(*actor, m_Mass, nullptr, false);
    }
    else
    {
        actor->setMass(m_Mass);
        physx::PxTransform massPose = actor->getCMassLocalPose();
        // With no solid shape the centre of mass falls back to the actor's origin and the inertia
        // to 1 on each axis.
        massPose.p = physx::PxVec3(0.0f, 0.0f, 0.0f);
        actor->setCMassLocalPose(massPose);
        actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
    }
    // The new inertia has overwritten the zeros that hold frozen rotation axes, so they must be
    // set again.
    if (m_Constraints != 0)
        ApplyConstraints();
}

// Replaces the centre and keeps the rotation of the inertia frame. Without an actor nothing
// changes, not even the automatic distribution.
void Rigidbody::SetCenterOfMass(const Vector3f& localPosition)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    physx::PxTransform massPose = actor->getCMassLocalPose();
    massPose.p = ToPx(localPosition);
    actor->setCMassLocalPose(massPose);
    m_AutoMassDistribution = false;
}

// Replaces the rotation of the inertia frame and keeps the centre. The automatic distribution goes
// off even when there is no actor.
void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_AutoMassDistribution = false;
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    physx::PxTransform massPose = actor->getCMassLocalPose();
    massPose.q = ToPx(rotation);
    actor->setCMassLocalPose(massPose);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_AutoMassDistribution = false;
    // One bad component refuses the whole tensor, as with (1, 0, 1); the negation catches NaN too.
    if (!(tensor.x > kMinInertia && tensor.y > kMinInertia && tensor.z > kMinInertia))
    {
        ReportLogMessage("Inertia tensor must be larger then zero in all coordinates.", 0, __FILE__, __LINE__,
                         kLogModeError, GetInstanceID());
        return;
    }
    if (physx::PxRigidDynamic* actor = GetActor())
        actor->setMassSpaceInertiaTensor(ToPx(tensor));
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const physx::PxVec3 p = actor->getCMassLocalPose().p;
    return Vector3f(p.x, p.y, p.z);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // An unrotated actor at (10, 0, 0) with a local centre of (0, 1, 0) gives (10, 1, 0).
    const physx::PxVec3 p = actor->getGlobalPose().transform(actor->getCMassLocalPose()).p;
    return Vector3f(p.x, p.y, p.z);
}

// These are the moments in mass space; an axis that ApplyConstraints has frozen reads 0.
Vector3f Rigidbody::GetInertiaTensor() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const physx::PxVec3 v = actor->getMassSpaceInertiaTensor();
    return Vector3f(v.x, v.y, v.z);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    physx::PxRigidDynamic* actor = GetActor();
    // Compared with the actor, since the member may have been loaded with the new value already.
    if (actor == nullptr || IsKinematicActor(*actor) == kinematic)
        return;
    if (kinematic)
    {
        // PhysX accepts triangle meshes as solid shapes on a dynamic actor only while it is
        // kinematic. So the flag goes on before the colliders are rebuilt, and in the other branch
        // it goes off after they are.
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, true);
        if (m_InScene)
            SendForceRecreateCollider();
    }
    else
    {
        if (m_InScene)
            SendForceRecreateCollider();
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, false);
    }
    UpdateInterpolationNode();
    // A body that has become dynamic needs the inertia that UpdateMassDistribution withholds from
    // kinematic ones.
    UpdateMassDistribution();
    // Read back, so that the member tells the truth if the library refused the change.
    m_IsKinematic = IsKinematicActor(*actor);
    m_KinematicTargetFlags &= ~1u;
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    // Gravity alone does not move a sleeping body, so it is woken when gravity comes on; switching
    // it off lets a sleeper sleep.
    if (useGravity)
        WakeUp();
    if (physx::PxRigidDynamic* actor = GetActor())
        actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !useGravity);
    m_UseGravity = useGravity;
}

void Rigidbody::RecreateAttachedColliders()
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr || s_ColliderCalls == nullptr)
        return;
    for (physx::PxShape* shape : ShapesOf(*actor))
        if (shape->userData != nullptr)
            s_ColliderCalls->recreate(shape->userData);
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // Compared with the applied value and not the stored one, which loading may have changed
    // without the colliders knowing.
    if (mode == m_AppliedCollisionDetection)
        return;
    // Both members are set before the rebuild, so colliders that ask the body see the new mode.
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    RecreateAttachedColliders();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = detect;
    m_AppliedDetectCollisions = detect;
    RecreateAttachedColliders();
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // Wakes the body only when a bit is released: 0x70 to 0x10 frees 0x60 and wakes it, while 0x10
    // to 0x70 frees nothing.
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    m_Constraints = constraints;
    // On a dynamic body with automatic distribution this gives released axes their inertia back
    // and then freezes those still set.
    UpdateMassDistribution();
}

// PhysX does not allow waking a kinematic actor or one outside a scene, hence the tests.
void Rigidbody::WakeUp()
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor != nullptr && !IsKinematicActor(*actor) && actor->getScene() != nullptr)
        actor->wakeUp();
}

bool Rigidbody::IsSleeping() const
{
    const physx::PxRigidDynamic* actor = GetActor();
    // A body without an actor counts as asleep.
    return actor == nullptr || actor->isSleeping();
}

// Puts frozen position axes back to where the Transform has them and stops motion along them, then
// takes the inertia from frozen rotation axes. The work is done at the centre of mass, because
// that is the point whose velocity the actor reports.
void Rigidbody::ApplyConstraints()
{
    physx::PxRigidDynamic* actor = GetActor();
    const Transform* transform = GetTransformPtr();
    if (actor == nullptr || transform == nullptr)
        return;
    const bool kinematic = IsKinematicActor(*actor);
    const physx::PxTransform massPose = actor->getCMassLocalPose();
    const physx::PxTransform transformPose(ToPx(transform->GetPosition()), ToPx(transform->GetRotation()));
    const physx::PxTransform actorPose = actor->getGlobalPose();
    physx::PxVec3 velocity = actor->getLinearVelocity();

    // With y frozen (bit 4), the Transform at y = 2 and an unrotated actor that has drifted to
    // 1.9, the centre moves up by 0.1 while x and z stay the actor's own.
    const physx::PxVec3 frozenCenter = transformPose.transform(massPose.p);
    physx::PxVec3 center = actorPose.transform(massPose.p);
    for (int axis = 0; axis < 3; ++axis)
    {
        if ((m_Constraints & (kFreezePositionX << axis)) != 0)
        {
            center[axis] = frozenCenter[axis];
            velocity[axis] = 0.0f;
        }
    }
    // A kinematic actor takes no velocity; false avoids waking a sleeper.
    if (!kinematic)
        actor->setLinearVelocity(velocity, false);

    if ((m_Constraints & kFreezeRotationAll) != 0)
    {
        // Mass-space axes: the actor's rotation times the inertia frame.
        const physx::PxQuat massFrame = actorPose.q * massPose.q;
        // The moments belong to mass-space axes, so the spin must be turned into that space before
        // a component is cleared, and turned back afterwards.
        physx::PxVec3 spin = massFrame.rotateInv(actor->getAngularVelocity());
        physx::PxVec3 inertia = actor->getMassSpaceInertiaTensor();
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            // An axis already at 0 is skipped, so a repeated call writes neither inertia nor spin
            // and does not wake the body.
            if ((m_Constraints & (0x10 << axis)) != 0 && inertia[axis] > 0.0f)
            {
                // PhysX takes a zero moment as infinite inertia, so no torque can turn the body
                // about this axis.
                inertia[axis] = 0.0f;
                spin[axis] = 0.0f;
                changed = true;
            }
        }
        if (changed)
        {
            actor->setMassSpaceInertiaTensor(inertia);
            if (!kinematic)
                actor->setAngularVelocity(massFrame.rotate(spin), true);
        }
    }
    // The pose whose centre of mass lies at the corrected centre.
    const physx::PxVec3 origin = center - actorPose.q.rotate(massPose.p);
    // Only the position is corrected; the rotation stays as the actor has it.
    actor->setGlobalPose(physx::PxTransform(origin, actorPose.q), false);
}

void Rigidbody::OnHandledMessagesChanged(std::uint32_t mask)
{
    physx::PxRigidDynamic* actor = GetActor();
    if (actor == nullptr)
        return;
    if ((mask & 0x200u) != 0)
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->AddStayPairsOfRigidbody(*this);
    // Bit 1 wins over bit 2: a mask of 3 gives 0x21C00, which holds all bits of 0x21400 and 0x800
    // besides.
    const std::uint32_t requested = (mask & 1u) != 0 ? 0x21C00u : ((mask & 2u) != 0 ? 0x21400u : 0u);
    physx::PxShape* batch[8];
    const physx::PxU32 count = actor->getNbShapes();
    // Reads eight shapes at a time into a fixed array: 20 shapes come as 8, 8 and 4.
    for (physx::PxU32 start = 0; start < count; start += 8)
    {
        const physx::PxU32 got = actor->getShapes(batch, 8, start);
        for (physx::PxU32 i = 0; i < got; ++i)
        {
            physx::PxFilterData data = batch[i]->getSimulationFilterData();
            // The low byte belongs to the layer and must survive; the rest is replaced. With mask
            // 2, 0x105 becomes 0x21405.
            data.word0 = requested | (data.word0 & kBodyLayerByte);
            batch[i]->setSimulationFilterData(data);
        }
    }
}

void Rigidbody::SetActorPoseFromTransform()
{
    physx::PxRigidDynamic* actor = GetActor();
    const Transform* transform = GetTransformPtr();
    if (actor == nullptr || transform == nullptr)
        return;
    const physx::PxTransform pose(ToPx(transform->GetPosition()), ToPx(transform->GetRotation()));
    if (IsKinematicActor(*actor))
    {
        // PhysX takes a kinematic target only for an actor in a scene; outside it just the pose
        // below is set.
        if (m_InScene)
            actor->setKinematicTarget(pose);
        m_KinematicTargetFlags |= 1u;
    }
    actor->setGlobalPose(pose, true);
}

// Carries a change of the Transform to the actor. In changeMask bit 1 means position, bit 2
// rotation and bit 8 both; a mask with none of these does nothing.
void Rigidbody::OnTransformChanged(int changeMask)
{
    physx::PxRigidDynamic* actor = GetActor();
    const Transform* transform = GetTransformPtr();
    if (actor == nullptr || transform == nullptr)
        return;
    const bool kinematic = IsKinematicActor(*actor);
    const PhysicsManager* manager = GetPhysicsManager();
    // The manager's own write-back of an awake body is not sent back.
    if (!kinematic && manager != nullptr && !manager->IsTransformMessageEnabled() && !actor->isSleeping())
        return;
    // Starts from the actor's pose, so the half that did not change keeps its simulated value.
    physx::PxTransform pose = actor->getGlobalPose();
    const bool positionAndRotation = (changeMask & 3) == 3 || (changeMask & 8) != 0;
    const bool rotationOnly = !positionAndRotation && (changeMask & 2) != 0;
    const bool positionOnly = !positionAndRotation && (changeMask & 1) != 0;
    if (positionAndRotation)
        pose = physx::PxTransform(ToPx(transform->GetPosition()), ToPx(transform->GetRotation()));
    else if (rotationOnly)
        pose.q = ToPx(transform->GetRotation());
    else if (positionOnly)
        pose.p = ToPx(transform->GetPosition());
    else
        return;
    if (!kinematic)
    {
        // A dynamic body jumps to the new pose and wakes; its interpolation node, if it has one,
        // is then marked to hold.
        actor->setGlobalPose(pose, true);
        SetHoldFlag();
        return;
    }
    // With bit 0x10 the actor stays where it is and gets only the target, so the next step moves
    // it there and it pushes what is in its way instead of jumping.
    if ((changeMask & 0x10) == 0)
        actor->setGlobalPose(pose, true);
    if (m_InScene)
    {
        if (positionAndRotation)
            actor->setKinematicTarget(pose);
        else if (rotationOnly)
            SetKinematicTargetRotation(transform->GetRotation());
        else
            SetKinematicTargetPosition(transform->GetPosition());
    }
    m_KinematicTargetFlags |= 1u;
}
