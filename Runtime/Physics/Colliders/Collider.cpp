// Collider: the shape's life on its own static actor, its flags and filter
// data, and how it follows layer, activity, handled messages and Transform.
// Main thread.
#include "Runtime/Physics/Colliders/Collider.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/GameObjectUtility.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <string>

namespace
{
constexpr TransferMetaFlags kColliderHiddenFlags = 0x800;
constexpr TransferMetaFlags kColliderEnabledFlags = 0x101;
constexpr std::uint32_t kStaticActorKind = 1;
constexpr std::uint32_t kDynamicActorKind = 2;
constexpr std::uint32_t kContinuousKind = 4;
// Contains the kContinuousKind bit (12 = 8 + 4), so a test for bit 4 finds both continuous modes
// and bit 8 tells them apart.
constexpr std::uint32_t kContinuousDynamicKind = 12;
constexpr std::uint32_t kCollisionsDisabledKind = 0x10;
// The part of word0 that holds the layer. Both request constants have zeros in these eight bits,
// so layer and requests can be joined with OR and replaced separately.
constexpr std::uint32_t kLayerByte = 0xFF;
constexpr std::uint32_t kHandlesTriggerStay = 0x200;

// Returns the given flags with only the simulation, query and trigger bits decided anew; others,
// such as eVISUALIZATION, pass through. PhysX refuses a shape that is both simulation and trigger,
// so a trigger gives up simulation whatever simulationAllowed says. Both outcomes stay visible to
// scene queries.
physx::PxShapeFlags TriggerRuleFlags(physx::PxShapeFlags flags, bool trigger, bool simulationAllowed)
{
    using physx::PxShapeFlag;
    if (trigger)
    {
        flags &= ~(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
        return flags | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    }
    flags |= PxShapeFlag::eSCENE_QUERY_SHAPE;
    flags &= ~physx::PxShapeFlags(PxShapeFlag::eTRIGGER_SHAPE);
    if (simulationAllowed)
        flags |= PxShapeFlag::eSIMULATION_SHAPE;
    else
        flags &= ~physx::PxShapeFlags(PxShapeFlag::eSIMULATION_SHAPE);
    return flags;
}

// Mesh and height-field shapes on a moving body take no part in contacts.
bool AllowsSimulationShape(const physx::PxShape& shape)
{
    const physx::PxRigidActor* actor = shape.getActor();
    const int geometryType = static_cast<int>(shape.getGeometryType());
    const bool meshLike = geometryType == 5 || geometryType == 6;
    // True for a shape with no actor, on a static actor, or of any other geometry. What remains is
    // a mesh-like shape on a dynamic actor, which is allowed only while the body is kinematic.
    if (actor == nullptr || actor->getType() != physx::PxActorType::eRIGID_DYNAMIC || !meshLike)
        return true;
    const auto* body = static_cast<const physx::PxRigidBody*>(actor);
    return body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}

// Filter data words have 32 bits, so the collider's address travels in two halves:
// 0x00007F1234567890 gives 0x34567890 here and 0x00007F12 from HighAddressHalf. FromFilterData
// joins them again.
std::uint32_t LowAddressHalf(const Collider* collider)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(collider) & 0xFFFFFFFFu);
}

std::uint32_t HighAddressHalf(const Collider* collider)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(collider)) >> 32);
}

physx::PxVec3 ToPxVec3(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

physx::PxQuat ToPxQuat(const Quaternionf& q)
{
    return physx::PxQuat(q.x, q.y, q.z, q.w);
}
} // namespace

Collider::Collider(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode)
{
    // Without the manager the offset stays 0, which CreateShape takes as the sign to leave the
    // library's own default alone.
    if (IsGlobalManagerSet(kManagerPhysicsManager))
    {
        if (const PhysicsManager* manager = GetPhysicsManager())
            m_ContactOffset = manager->GetDefaultContactOffset();
    }
}

Collider::~Collider()
{
    // Inside a destructor the derived part is already gone, so no override of Cleanup could run;
    // the qualified call says so openly.
    if (GetLiveShape() != nullptr)
        Collider::Cleanup();
}

// Bit 1 wins over bit 2, since the persisting request contains the found/lost one: a mask of 3
// gives 0x21C00, a mask of 2 gives 0x21400, and a mask with neither bit gives 0.
std::uint32_t Collider::RequestedPairFlags(std::uint32_t handledMessagesMask)
{
    if ((handledMessagesMask & 1u) != 0)
        return kRequestTouchPersists;
    if ((handledMessagesMask & 2u) != 0)
        return kRequestTouchFoundLost;
    return 0;
}

// Every use of the shape should go through here. The generation is compared before anything
// touches the pointer, so a shape that died with an earlier physics world counts as absent and is
// not dereferenced.
physx::PxShape* Collider::GetLiveShape() const
{
    if (m_Shape == nullptr || m_ShapeGeneration != GetPhysicsWorldGeneration() || !IsPhysXLoaded())
        return nullptr;
    return m_Shape;
}

// Inverse of the address split: word1 is the low half and word3 the high half. Zero in both gives
// null. The pointer is only as good as the collider's lifetime, as nothing here checks that it
// still exists.
Collider* Collider::FromFilterData(const physx::PxFilterData& data)
{
    const std::uint64_t address = static_cast<std::uint64_t>(data.word1) | (static_cast<std::uint64_t>(data.word3) << 32);
    return reinterpret_cast<Collider*>(static_cast<std::uintptr_t>(address));
}

void Collider::AdoptShape(physx::PxShape* shape)
{
    m_Shape = shape;
    // Without the current generation GetLiveShape would treat the adopted shape as dead.
    m_ShapeGeneration = GetPhysicsWorldGeneration();
}

// The order of these calls is the order of the stored fields, and the two Supports answers decide
// which fields exist. A kind must therefore give the same answers when writing and when reading.
template <class TransferFunction> void Collider::TransferFields(TransferFunction& transfer)
{
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", kColliderHiddenFlags);
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", kColliderHiddenFlags);
    transfer.Transfer(m_Enabled, "m_Enabled", kColliderEnabledFlags);
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Collider, Orvix::Component)

void Collider::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    // Inactive, disabled or without a GameObject, a collider may hold no shape, so one left from
    // before the load is let go.
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    // A shape that outlived the load still carries the old settings, so the loaded values are
    // pushed onto it. CreateIfEnabled then returns at once; without a live shape it builds one,
    // and CreateShape reads the loaded fields itself.
    if (GetLiveShape() != nullptr)
    {
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfEnabled();
    UpdateAttachedBodyMass();
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    const physx::PxShape* shape = GetLiveShape();
    if (shape == nullptr || shape->getActor() == nullptr)
        return nullptr;
    // The actor's userData tells the owners apart: CreateActorAndShape sets it to null on a
    // collider's own static actor, and on any other actor it is read as the Rigidbody.
    return static_cast<Rigidbody*>(shape->getActor()->userData);
}

Rigidbody* Collider::FindAttachedRigidbody(const Rigidbody* skip) const
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // An inactive owner or the skipped body does not end the search; the walk goes on to the next
    // parent. With a null skip no body is passed over for that reason.
    auto usable = [skip](const Orvix::GameObject& owner) -> Rigidbody* {
        auto* body = static_cast<Rigidbody*>(owner.QueryComponentExactClassID(Rigidbody::kClassID));
        return body != nullptr && body != skip && owner.IsActive() ? body : nullptr;
    };
    if (Rigidbody* body = usable(*gameObject))
        return body;
    const Transform* transform = gameObject->GetTransform();
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        if (const Orvix::GameObject* owner = parent->GetGameObjectPtr())
        {
            if (Rigidbody* body = usable(*owner))
                return body;
        }
    }
    return nullptr;
}

// With a body found, the shape joins that body's actor and gets a local pose. Otherwise a static
// actor is made for this one shape and the Transform's pose goes to the actor. Without a physics
// object or scene nothing is created, and a later CreateIfEnabled can try again.
void Collider::CreateActorAndShape(const physx::PxGeometry& geometry, Rigidbody* ignoreBody)
{
    physx::PxPhysics* physics = GetPxPhysics();
    physx::PxScene* scene = GetPxScene();
    if (physics == nullptr || scene == nullptr)
        return;
    if (Rigidbody* body = FindAttachedRigidbody(ignoreBody))
    {
        // The body may not have its actor yet, so it is asked to create one before GetActor is
        // read.
        body->Create(true);
        physx::PxRigidDynamic* actor = body->GetActor();
        if (actor == nullptr)
        {
            ReportLogMessage(
                "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", 0,
                __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return;
        }
        const int mode = body->GetCollisionDetectionMode();
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
        CreateShape(geometry, *actor, mode, !body->GetDetectCollisions());
        if (m_Shape == nullptr)
            return;
        // The shape must exist before it can be posed. If the pose is not finite, the shape stays
        // at the identity pose createShape gave it, at the body's origin.
        const Transform* bodyTransform = body->GetTransformPtr();
        Matrix4x4f localPose;
        if (bodyTransform != nullptr && ComputeShapeLocalPose(*bodyTransform, localPose))
        {
            const Quaternionf q = QuaternionFromMatrix4x4(localPose);
            m_Shape->setLocalPose(physx::PxTransform(physx::PxVec3(localPose.Get(0, 3), localPose.Get(1, 3),
                                                                   localPose.Get(2, 3)),
                                                     ToPxQuat(q)));
        }
        // The actor's present mass is passed back in, so the total stays the same while inertia
        // and centre of mass are recomputed with the new shape. Non-simulation shapes are left out
        // of that sum, hence the flag test, and a kinematic body is not moved by forces.
        if (body->IsAutoMassDistribution() && m_Shape->getFlags().isSet(physx::PxShapeFlag::eSIMULATION_SHAPE) &&
            !actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
            physx::PxRigidBodyExt::setMassAndUpdateInertia(*actor, actor->getMass(), nullptr, false);
        return;
    }
    physx::PxRigidStatic* actor = physics->createRigidStatic(physx::PxTransform(physx::PxIdentity));
    if (actor == nullptr)
    {
        ReportLogMessage("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?",
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    // The null is what GetAttachedRigidbody and Cleanup rely on to recognise a static actor owned
    // by the collider.
    actor->userData = nullptr;
    CreateShape(geometry, *actor, 0, false);
    // The actor exists only for this shape and is not yet in the scene, so it is released here
    // rather than leaked.
    if (m_Shape == nullptr)
    {
        actor->release();
        return;
    }
    // Posed before addActor, so the scene first sees the actor where it belongs and not at the
    // origin.
    UpdateStaticActorPose();
    scene->addActor(*actor);
    // CreateShape has already written word0 from the mask. This call, made once the actor is in
    // the scene, also reaches AddStayPairsOfCollider when the mask has bit 0x200.
    if (const Orvix::GameObject* gameObject = GetGameObjectPtr())
        OnHandledMessagesChanged(gameObject->GetHandledMessagesMask());
}

bool Collider::ComputeShapeLocalPose(const Transform& bodyTransform, Matrix4x4f& localPose) const
{
    const Transform* own = GetTransformPtr();
    if (own == nullptr)
        return false;
    Matrix4x4f bodyInverse;
    // Inverse body pose times shape world pose, both without scale. With no rotation, a body at
    // (10, 0, 0) and a shape at (12, 0, 0) give a local position of (2, 0, 0).
    bodyInverse.SetInverseTR(bodyTransform.GetPosition(), bodyTransform.GetRotation());
    MultiplyMatrices3x4(bodyInverse, GetShapeWorldMatrix(*own), localPose);
    // One NaN or infinity in either Transform spreads into the product. It is caught here before
    // PhysX receives it, and callers then keep the shape's previous pose.
    bool finite = true;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            finite = finite && std::isfinite(localPose.Get(row, column));
    finite = finite && std::isfinite(localPose.Get(3, 3));
    if (finite)
        return true;
    const std::string message =
        "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. " +
        BuildHierarchyPathForMessage(GetGameObjectPtr());
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    return false;
}

void Collider::SetShapeLocalPose(physx::PxShape& shape, physx::PxRigidActor& actor, const Matrix4x4f& localPose)
{
    const Quaternionf q = QuaternionFromMatrix4x4(localPose);
    shape.setLocalPose(physx::PxTransform(
        physx::PxVec3(localPose.Get(0, 3), localPose.Get(1, 3), localPose.Get(2, 3)), ToPxQuat(q)));
    // Changing a local pose does not wake a sleeping body, which would go on resting on the old
    // shape position. PhysX allows wakeUp only for a non-kinematic body that is in a scene, so the
    // other cases leave first.
    if (actor.getType() != physx::PxActorType::eRIGID_DYNAMIC || actor.getScene() == nullptr)
        return;
    auto& body = static_cast<physx::PxRigidDynamic&>(actor);
    if (!body.getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        body.wakeUp();
}

void Collider::UpdateAttachedBodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

void Collider::CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor,
                           int collisionDetectionMode, bool collisionsDisabled)
{
    // The stored material never resolves in this engine (no physic material
    // class): every shape takes the default material.
    physx::PxMaterial* material = GetDefaultPxMaterial();
    physx::PxPhysics* physics = GetPxPhysics();
    if (material == nullptr || physics == nullptr)
        return;
    // Lets PhysX report every error category, so a refused createShape leaves a message and not
    // just a null.
    physics->getFoundation().setErrorLevel(physx::PxErrorCode::eMASK_ALL);
    physx::PxShape* shape =
        actor.createShape(geometry, *material,
                          physx::PxShapeFlag::eSIMULATION_SHAPE | physx::PxShapeFlag::eSCENE_QUERY_SHAPE |
                              physx::PxShapeFlag::eVISUALIZATION);
    if (shape == nullptr)
        return;
    // Set before SetCollisionsDisabled below, which finds the shape through GetLiveShape, and read
    // by CreateActorAndShape to see whether creation worked.
    m_Shape = shape;
    m_ShapeGeneration = GetPhysicsWorldGeneration();
    shape->userData = this;

    // Worked out only now because AllowsSimulationShape needs the shape to be attached to its
    // actor.
    const physx::PxShapeFlags flags = TriggerRuleFlags(shape->getFlags(), m_IsTrigger, AllowsSimulationShape(*shape));

    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    const std::uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    std::uint32_t mask = gameObject != nullptr ? gameObject->GetHandledMessagesMask() : 0;
    // Messages of a contact can be handled on the body's GameObject too, so its mask is merged in:
    // a collider with mask 0 on a body with mask 1 still requests 0x21C00.
    if (const auto* body = static_cast<const Rigidbody*>(actor.userData))
    {
        if (const Orvix::GameObject* bodyObject = body->GetGameObjectPtr())
            mask |= bodyObject->GetHandledMessagesMask();
    }
    // Layer 8 with mask bit 1 gives 0x21C08. Nothing trims the layer, so one above 255 would run
    // into the request bits.
    const std::uint32_t word0 = layer | RequestedPairFlags(mask);
    // For example, a dynamic actor in mode 2 gives 2 | 12 = 14, or 30 with collisions disabled.
    // Only the simulation data carries this word; the query data has 0 there.
    std::uint32_t kind = actor.getType() == physx::PxActorType::eRIGID_DYNAMIC ? kDynamicActorKind : kStaticActorKind;
    if (collisionDetectionMode == 2)
        kind |= kContinuousDynamicKind;
    else if (collisionDetectionMode == 1)
        kind |= kContinuousKind;
    if (collisionsDisabled)
        kind |= kCollisionsDisabledKind;
    const std::uint32_t low = LowAddressHalf(this);
    const std::uint32_t high = HighAddressHalf(this);
    shape->setSimulationFilterData(physx::PxFilterData(word0, low, kind, high));
    shape->setQueryFilterData(physx::PxFilterData(word0, low, 0, high));
    shape->setFlags(flags);
    // Goes before the contact offset, which PhysX requires to be greater than the rest offset.
    shape->setRestOffset(0.0f);
    // A collider made before the manager existed has offset 0, which the
    // library refuses (it must exceed the rest offset): the shape keeps its
    // own default then.
    if (m_ContactOffset > 0.0f)
        shape->setContactOffset(m_ContactOffset);
    SetCollisionsDisabled(collisionsDisabled);
}

void Collider::ApplyTriggerRule(bool trigger)
{
    physx::PxShape* shape = GetLiveShape();
    if (shape == nullptr)
        return;
    // Whether simulation is allowed is asked again each time, since it depends on the actor the
    // shape is on and whether that is kinematic now.
    shape->setFlags(TriggerRuleFlags(shape->getFlags(), trigger, AllowsSimulationShape(*shape)));
}

// The value is stored even without a shape, and CreateShape picks it up later. With a shape,
// switching changes its simulation flag, so the body's mass distribution is refreshed too.
void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (GetLiveShape() == nullptr)
        return;
    ApplyTriggerRule(trigger);
    UpdateAttachedBodyMass();
}

void Collider::OnLayersChanged()
{
    physx::PxShape* shape = GetLiveShape();
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (shape == nullptr || gameObject == nullptr)
        return;
    const physx::PxFilterData simulation = shape->getSimulationFilterData();
    const physx::PxFilterData query = shape->getQueryFilterData();
    // Swaps the layer byte and keeps the request bits: 0x21C08 moved to layer 3 becomes 0x21C03.
    // The query data gets the same word0, while each keeps its own word2.
    const std::uint32_t word0 = (simulation.word0 & ~kLayerByte) | gameObject->GetLayer();
    const std::uint32_t low = LowAddressHalf(this);
    const std::uint32_t high = HighAddressHalf(this);
    shape->setSimulationFilterData(physx::PxFilterData(word0, low, simulation.word2, high));
    shape->setQueryFilterData(physx::PxFilterData(word0, low, query.word2, high));
}

void Collider::OnHandledMessagesChanged(std::uint32_t mask)
{
    physx::PxShape* shape = GetLiveShape();
    // On a body, word0 combines the masks of both GameObjects. Rewriting it from this one mask
    // would drop what the body's GameObject requested.
    if (shape == nullptr || GetAttachedRigidbody() != nullptr)
        return;
    if ((mask & kHandlesTriggerStay) != 0)
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->AddStayPairsOfCollider(*this);
    physx::PxFilterData simulation = shape->getSimulationFilterData();
    // Mirror of OnLayersChanged: the request bits are replaced and the layer byte is kept.
    simulation.word0 = RequestedPairFlags(mask) | (simulation.word0 & kLayerByte);
    shape->setSimulationFilterData(simulation);
}

// Leaves the collider without a shape in every case, and calling it twice does nothing more. A
// shape from an older physics world is only forgotten, since there is nothing left to release.
void Collider::Cleanup()
{
    physx::PxShape* shape = GetLiveShape();
    m_Shape = nullptr;
    if (shape == nullptr)
        return;
    physx::PxRigidActor* actor = shape->getActor();
    if (actor == nullptr)
        return;
    // A body's actor is shared with other shapes, so only this shape is detached; it was made for
    // that actor alone, and detaching ends it. A static actor holds just this shape and goes
    // together with it.
    if (actor->userData != nullptr)
        actor->detachShape(*shape, true);
    else
        actor->release();
}

void Collider::Recreate()
{
    // Replaces an existing shape only. A collider without one stays that way, which keeps disabled
    // and inactive colliders from gaining a shape here.
    if (GetLiveShape() == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfEnabled()
{
    if (GetLiveShape() != nullptr)
        return;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && m_Enabled)
        Create(nullptr);
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    // Cleanup has to come first, because CreateIfEnabled does nothing while a live shape exists.
    // When disabling, it finds m_Enabled false and creates nothing.
    Cleanup();
    CreateIfEnabled();
}

Matrix4x4f Collider::GetShapeWorldMatrix(const Transform& transform) const
{
    Matrix4x4f matrix;
    matrix.SetTR(transform.GetPosition(), transform.GetRotation());
    return matrix;
}

Matrix4x4f Collider::GetCenteredShapeWorldMatrix(const Transform& transform, const Vector3f& center)
{
    Matrix4x4f matrix;
    matrix.SetTR(transform.TransformPoint(center), transform.GetRotation());
    return matrix;
}

void Collider::TransformChanged(int changeMask)
{
    // A new parent may bring another owning body.
    if ((changeMask & 0x20) == 0 || GetLiveShape() == nullptr)
        return;
    // Null on both sides means a static actor before and after, and nothing is rebuilt. Any
    // difference moves the shape, since it cannot change actors in place.
    if (GetAttachedRigidbody() != FindAttachedRigidbody(nullptr))
        Recreate();
}

void Collider::FollowTransformChange(int changeMask)
{
    // Qualified on purpose: a kind whose TransformChanged override calls this method would
    // otherwise be called again without end. The base step may rebuild the shape on another actor,
    // so shape and body are looked up only afterwards.
    Collider::TransformChanged(changeMask);
    if (GetLiveShape() == nullptr)
        return;
    if ((changeMask & 8) != 0)
        ScaleChanged();
    Rigidbody* body = GetAttachedRigidbody();
    if (body == nullptr)
    {
        UpdateStaticActorPose();
        return;
    }
    const Transform* bodyTransform = body->GetTransformPtr();
    Matrix4x4f localPose;
    // An attached body implies a live shape with an actor, so both dereferences hold.
    if (bodyTransform != nullptr && ComputeShapeLocalPose(*bodyTransform, localPose))
        SetShapeLocalPose(*m_Shape, *m_Shape->getActor(), localPose);
    // A collider on the body's own GameObject moves along with it, so a plain move leaves its
    // local pose and the mass alone. A scale change, the forced bit or a collider on another
    // GameObject can shift the distribution.
    if ((changeMask & (8 | kForceTransformChange)) != 0 || body->GetGameObjectPtr() != GetGameObjectPtr())
        UpdateAttachedBodyMass();
}

// Moves the whole actor, so it is meant for a shape on its own static actor; on a body it would
// move the body. The shape's local pose stays identity.
void Collider::UpdateStaticActorPose()
{
    physx::PxShape* shape = GetLiveShape();
    const Transform* transform = GetTransformPtr();
    if (shape == nullptr || transform == nullptr || shape->getActor() == nullptr)
        return;
    shape->getActor()->setGlobalPose(
        physx::PxTransform(ToPxVec3(transform->GetPosition()), ToPxQuat(transform->GetRotation())), true);
}

void Collider::UpdateStaticActorPoseAt(const Vector3f& center)
{
    physx::PxShape* shape = GetLiveShape();
    const Transform* transform = GetTransformPtr();
    if (shape == nullptr || transform == nullptr || shape->getActor() == nullptr)
        return;
    shape->getActor()->setGlobalPose(
        physx::PxTransform(ToPxVec3(transform->TransformPoint(center)), ToPxQuat(transform->GetRotation())), true);
}

AABB Collider::GetBounds() const
{
    const physx::PxShape* shape = GetLiveShape();
    if (shape == nullptr || shape->getActor() == nullptr)
    {
        const Transform* transform = GetTransformPtr();
        return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f),
                    Vector3f(0.0f, 0.0f, 0.0f));
    }
    // Actor pose times local pose covers both arrangements: the offset lies in the local pose on a
    // body and in the actor pose on a static actor.
    const physx::PxTransform pose = shape->getActor()->getGlobalPose() * shape->getLocalPose();
    const physx::PxGeometryHolder geometry = shape->getGeometry();
    // The 1.0 turns off the slight enlargement PhysX applies by default. AABB takes centre and
    // half size: a minimum of (1, 1, 1) and a maximum of (3, 5, 3) become (2, 3, 2) and (1, 2, 1).
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(geometry.any(), pose, 1.0f);
    const physx::PxVec3 center = (bounds.minimum + bounds.maximum) * 0.5f;
    const physx::PxVec3 extents = (bounds.maximum - bounds.minimum) * 0.5f;
    return AABB(Vector3f(center.x, center.y, center.z), Vector3f(extents.x, extents.y, extents.z));
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const
{
    physx::PxShape* shape = GetLiveShape();
    if (shape == nullptr || shape->getActor() == nullptr)
        return false;
    // Gives the query a finite length; other distances pass unchanged.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = std::numeric_limits<float>::max();
    const physx::PxTransform pose = shape->getActor()->getGlobalPose() * shape->getLocalPose();
    const physx::PxGeometryHolder geometry = shape->getGeometry();
    physx::PxRaycastHit found;
    const physx::PxHitFlags flags = physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL |
                                    physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
    const physx::PxU32 count = physx::PxGeometryQuery::raycast(
        physx::PxVec3(ray.origin.x, ray.origin.y, ray.origin.z),
        physx::PxVec3(ray.direction.x, ray.direction.y, ray.direction.z), geometry.any(), pose, maxDistance, flags,
        1, &found);
    // A ray that starts inside the shape reports it at 0: no hit.
    if (count == 0 || !(found.distance > 0.0f))
        return false;
    // The query saw only a geometry and a pose, so the shape has to be filled in before the hit is
    // converted.
    found.shape = shape;
    ConvertRaycastHit(found, hit);
    return true;
}

void Collider::SetMaterial(const PhysicMaterialReference& material)
{
    if (!SupportsMaterial())
    {
        const ClassInfo* info = FindClassInfo(GetClassID());
        ReportLogMessage(FormatString("Setting the Material property is not supported for Colliders of type %s.",
                                      info != nullptr ? info->name : "")
                             .c_str(),
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    }
    // Reached after the error report too. The reference is kept for transfer, while the live shape
    // gets the default material whatever the reference says.
    m_Material = material;
    physx::PxShape* shape = GetLiveShape();
    physx::PxMaterial* resolved = GetDefaultPxMaterial();
    if (shape != nullptr && resolved != nullptr)
        shape->setMaterials(&resolved, 1);
}

void Collider::SetCollisionsDisabled(bool disabled)
{
    physx::PxShape* shape = GetLiveShape();
    if (shape == nullptr)
        return;
    // Changes one bit of word2 and keeps the actor kind and continuous bits: 14 becomes 30 and
    // back. The query data is not touched, so scene queries see no difference.
    physx::PxFilterData simulation = shape->getSimulationFilterData();
    if (disabled)
        simulation.word2 |= kCollisionsDisabledKind;
    else
        simulation.word2 &= ~kCollisionsDisabledKind;
    shape->setSimulationFilterData(simulation);
}

bool Collider::IsIgnoring(const Collider& other) const
{
    // Needs the list sorted by address, which AddIgnoredCollider keeps up by inserting at the
    // lower bound.
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
}

void Collider::AddIgnoredCollider(Collider& other)
{
    // An entry already present is not added again, so the single erase in Deactivate removes it
    // completely.
    auto insertSorted = [](std::vector<Collider*>& list, Collider* entry) {
        auto it = std::lower_bound(list.begin(), list.end(), entry);
        if (it == list.end() || *it != entry)
            list.insert(it, entry);
    };
    insertSorted(m_IgnoredColliders, &other);
    insertSorted(other.m_IgnoredColliders, this);
}

void Collider::Deactivate(int mode)
{
    Orvix::Component::Deactivate(mode);
    Cleanup();
    // The lists hold bare pointers. This collider is taken out of every partner's list before its
    // own is cleared, as its own list is the only record of who those partners are.
    for (Collider* other : m_IgnoredColliders)
    {
        std::vector<Collider*>& list = other->m_IgnoredColliders;
        auto it = std::lower_bound(list.begin(), list.end(), this);
        if (it != list.end() && *it == this)
            list.erase(it);
    }
    m_IgnoredColliders.clear();
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RemoveTriggerPairsOfCollider(*this);
}
