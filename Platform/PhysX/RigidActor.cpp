// What static and dynamic actors share: see Internal/RigidCore.h.
#include "Platform/PhysX/Internal/RigidCore.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/MaterialImpl.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"
#include "Platform/PhysX/Internal/RigidStaticImpl.h"
#include "Platform/PhysX/Internal/SceneImpl.h"
#include "Platform/PhysX/Internal/ShapeImpl.h"
#include "Platform/PhysX/geometry/PxGeometryQuery.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace physx
{
namespace impl
{
namespace
{
// The type tag picks the concrete class to cast to, because each validity check is made on the
// concrete geometry. A type without a case here ends in the default and is refused, so CreateShape
// reports it instead of building a shape from it.
bool IsValidShapeGeometry(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
        return static_cast<const PxBoxGeometry&>(geometry).isValid();
    case PxGeometryType::eSPHERE:
        return static_cast<const PxSphereGeometry&>(geometry).isValid();
    case PxGeometryType::eCAPSULE:
        return static_cast<const PxCapsuleGeometry&>(geometry).isValid();
    case PxGeometryType::eCONVEXMESH:
        return static_cast<const PxConvexMeshGeometry&>(geometry).isValid();
    case PxGeometryType::eTRIANGLEMESH:
        return static_cast<const PxTriangleMeshGeometry&>(geometry).isValid();
    case PxGeometryType::eHEIGHTFIELD:
        return static_cast<const PxHeightFieldGeometry&>(geometry).isValid();
    default:
        return false;
    }
}
} // namespace

// Only the static type is tested; any other actor is cast as a dynamic one, so the caller must
// pass nothing but rigid actors. The cast goes through the public class first, then down to the
// implementation.
RigidCore& GetRigidCore(PxActor& actor)
{
    if (actor.getType() == PxActorType::eRIGID_STATIC)
        return static_cast<RigidStaticImpl&>(static_cast<PxRigidStatic&>(actor)).Core();
    return static_cast<RigidDynamicImpl&>(static_cast<PxRigidDynamic&>(actor)).Core();
}

const RigidCore& GetRigidCore(const PxActor& actor)
{
    return GetRigidCore(const_cast<PxActor&>(actor));
}

// Works only for objects set up by Init, which stores the core itself as the user pointer. The
// pointer must go in as a RigidCore, since the cast back from void adjusts nothing.
RigidCore& GetRigidCore(const btCollisionObject& object)
{
    return *static_cast<RigidCore*>(object.getUserPointer());
}

// Leaves the core without a collision object; Init has to succeed before the other methods are
// used. A null dynamic pointer is what marks the actor as static from here on.
RigidCore::RigidCore(PhysicsImpl& physics, PxRigidActor& actor, RigidDynamicImpl* dynamic)
    : m_Physics(physics), m_Actor(actor), m_Dynamic(dynamic)
{
}

// Also runs after an Init that stopped halfway, hence the null tests. The compound and the object
// hold plain pointers to the shapes' collision shapes, so both let go of them before FreeShapes
// frees the shapes.
RigidCore::~RigidCore()
{
    if (m_Compound != nullptr)
    {
        while (m_Compound->getNumChildShapes() > 0)
            m_Compound->removeChildShapeByIndex(m_Compound->getNumChildShapes() - 1);
    }
    if (m_Object != nullptr)
        m_Object->setCollisionShape(nullptr);
    FreeShapes();
    Delete(m_Object);
    Delete(m_Compound);
}

// The collidable list repeats pointers from the shape list and owns nothing, so it is cleared
// without deleting.
void RigidCore::FreeShapes()
{
    for (ShapeImpl* shape : m_Shapes)
        Delete(shape);
    m_Shapes.clear();
    m_Collidable.clear();
}

// Returns false when an allocation fails and leaves what was made so far to the destructor. For a
// dynamic actor the centre-of-mass pose must already be readable, because the final sync uses it.
bool RigidCore::Init(const PxTransform& pose)
{
    m_Pose = pose;
    m_Compound = PXI_NEW(btCompoundShape, false, 0);
    if (m_Compound == nullptr)
        return false;
    if (IsStatic())
    {
        m_Object = PXI_NEW(btCollisionObject);
        if (m_Object == nullptr)
            return false;
        m_Object->setCollisionShape(m_Compound);
        m_Object->setCollisionFlags(m_Object->getCollisionFlags() |
                                    btCollisionObject::CF_STATIC_OBJECT);
        // Statics never start contacts: a pair is processed when a body in
        // it is awake.
        m_Object->forceActivationState(ISLAND_SLEEPING);
    }
    else
    {
        // Unit mass and inertia are starting values; a mass of zero would make Bullet treat the
        // body as static. There is no motion state, so poses reach the body through
        // SyncObjectToPose.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, m_Compound, btVector3(1, 1, 1));
        info.m_linearDamping = 0.0f;
        info.m_angularDamping = 0.0f;
        m_Object = PXI_NEW(btRigidBody, info);
        if (m_Object == nullptr)
            return false;
    }
    m_Object->setUserPointer(this);
    SyncObjectToPose();
    return true;
}

bool RigidCore::IsSimulatedDynamic() const
{
    return m_Dynamic != nullptr && !m_Dynamic->IsKinematic();
}

// The cast holds because Init makes a btRigidBody exactly when there is a dynamic part; statics
// get a plain collision object and yield null here.
btRigidBody* RigidCore::Body() const
{
    return m_Dynamic != nullptr ? static_cast<btRigidBody*>(m_Object) : nullptr;
}

bool RigidCore::IsChangeAllowed(const char* operation) const
{
    if (m_Scene != nullptr && m_Scene->IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "%s: not allowed while the scene simulates or delivers events", operation);
        return false;
    }
    return true;
}

// Tests whether the scene is simulating, while IsChangeAllowed tests its lock, so reads and
// changes can be refused at different times. An actor outside a scene passes both.
bool RigidCore::IsStepStateReadable(const char* operation) const
{
    if (m_Scene != nullptr && m_Scene->IsSimulating())
    {
        PXI_REPORT(eINVALID_OPERATION, "%s: the step owns this value until fetchResults",
                   operation);
        return false;
    }
    return true;
}

// The actor leaves its scene while its object and shapes still exist, then the physics object's
// register, and is deleted last. Nothing of the core may be used after that.
void RigidCore::Release()
{
    if (!IsChangeAllowed("PxActor::release"))
        return;
    if (m_Scene != nullptr)
        m_Scene->removeActor(m_Actor, true);
    m_Physics.UnregisterActor(*this);
    if (m_Dynamic != nullptr)
        Delete(m_Dynamic);
    else
        Delete(static_cast<RigidStaticImpl*>(static_cast<PxRigidStatic*>(&m_Actor)));
}

// Covers all shapes, including those that take no part in collision, and adds no contact offset.
// Without shapes, or when the read is refused, the result is the default-constructed bounds.
PxBounds3 RigidCore::GetWorldBounds(float inflation) const
{
    PxBounds3 bounds;
    if (m_Dynamic != nullptr && !IsStepStateReadable("PxActor::getWorldBounds"))
        return bounds;
    for (const ShapeImpl* shape : m_Shapes)
    {
        bounds.include(PxGeometryQuery::getWorldBounds(shape->getGeometry().any(),
                                                       m_Pose * shape->getLocalPose(), inflation));
    }
    return bounds;
}

void RigidCore::SetActorFlags(PxActorFlags flags)
{
    if (IsChangeAllowed("PxActor::setActorFlags"))
        m_ActorFlags = flags;
}

// A refused read gives the identity pose, which a caller cannot tell from a real one. Statics skip
// the check, as SetGlobalPose is the one to move them and is itself refused while the scene is
// locked.
PxTransform RigidCore::GetGlobalPose() const
{
    if (m_Dynamic != nullptr && !IsStepStateReadable("PxRigidActor::getGlobalPose"))
        return PxTransform(PxIdentity);
    return m_Pose;
}

void RigidCore::SetGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!pose.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxRigidActor::setGlobalPose: the pose is not finite or not unit");
        return;
    }
    if (!IsChangeAllowed("PxRigidActor::setGlobalPose"))
        return;
    m_Pose = pose;
    SyncObjectToPose();
    if (autowake && IsSimulatedDynamic())
        m_Dynamic->WakeInScene();
}

// Bullet places a rigid body by its centre of mass. With an unrotated actor at (5, 0, 0) and a
// centre of mass at (0, 1, 0), the object goes to (5, 1, 0).
PxTransform RigidCore::ObjectPoseFor(const PxTransform& actorPose) const
{
    return m_Dynamic != nullptr ? actorPose * m_Dynamic->getCMassLocalPose() : actorPose;
}

void RigidCore::SyncObjectToPose()
{
    const btTransform transform = ToBullet(ObjectPoseFor(m_Pose));
    // For a body this call also refreshes the world-space inertia, which depends on the rotation;
    // setting the world transform alone would leave it old.
    if (btRigidBody* body = Body())
    {
        body->setCenterOfMassTransform(transform);
    }
    else
    {
        m_Object->setWorldTransform(transform);
        m_Object->setInterpolationWorldTransform(transform);
    }
    m_BoundsDirty = true;
    if (m_Scene != nullptr)
        m_Scene->MarkQueryBoundsStale();
}

PxShape* RigidCore::CreateShape(const PxGeometry& geometry, const PxMaterial& material,
                                PxShapeFlags flags)
{
    if (!IsValidShapeGeometry(geometry))
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxRigidActor::createShape: the geometry is invalid or of a type not available "
                   "here");
        return nullptr;
    }
    if (flags.isSet(PxShapeFlag::eSIMULATION_SHAPE) && flags.isSet(PxShapeFlag::eTRIGGER_SHAPE))
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxRigidActor::createShape: a shape cannot be a simulation shape and a trigger");
        return nullptr;
    }
    if (!IsChangeAllowed("PxRigidActor::createShape"))
        return nullptr;
    auto& materialImpl = const_cast<MaterialImpl&>(static_cast<const MaterialImpl&>(material));
    // The last argument grows with the world's scale: a typical length of 1 gives 0.02, a length
    // of 100 gives 2.
    ShapeImpl* shape = PXI_NEW(ShapeImpl, *this, m_Physics.NextShapeId(), geometry, materialImpl, flags,
                               0.02f * m_Physics.getTolerancesScale().length);
    if (shape == nullptr)
        return nullptr;
    // The shape object can exist without its collision shape having been made. It is not in any
    // list yet, so deleting it is all the cleanup needed.
    if (!shape->IsCreated())
    {
        Delete(shape);
        return nullptr;
    }
    m_Shapes.push_back(shape);
    RebuildCollision();
    return shape;
}

void RigidCore::DetachShape(PxShape& shape, bool wakeOnLostTouch)
{
    auto& shapeImpl = static_cast<ShapeImpl&>(shape);
    if (&shapeImpl.Actor() != this)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxRigidActor::detachShape: the shape is not on this actor");
        return;
    }
    if (!IsChangeAllowed("PxRigidActor::detachShape"))
        return;
    // The scene is told while the shape is still listed and alive, so its pairs can be ended
    // before the lists change.
    if (m_Scene != nullptr && shapeImpl.IsCollidable())
        m_Scene->OnShapeRemoved(shapeImpl, false, wakeOnLostTouch);
    for (auto it = m_Shapes.begin(); it != m_Shapes.end(); ++it)
    {
        if (*it == &shapeImpl)
        {
            m_Shapes.erase(it);
            break;
        }
    }
    // Must come before the delete: until the rebuild, the object or the compound still points to
    // this shape's collision shape.
    RebuildCollision();
    Delete(&shapeImpl);
}

// A start index past the end copies nothing. With five shapes, a start of 4 and room for two, one
// shape is copied.
PxU32 RigidCore::GetShapes(PxShape** userBuffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 count = 0;
    for (PxU32 i = startIndex; i < m_Shapes.size() && count < bufferSize; ++i)
        userBuffer[count++] = m_Shapes[i];
    return count;
}

ShapeImpl* RigidCore::CollidableAt(int childIndex) const
{
    // An object with its one shape directly has no children: the library
    // puts the triangle index there for a mesh shape.
    if (m_Collidable.size() == 1 && m_Object->getCollisionShape() != m_Compound)
        return m_Collidable[0];
    // Relies on RebuildCollision adding the compound's children in the order of the collidable
    // list. A negative index counts as the first child, and an index past the end gives null.
    const PxU32 index = childIndex < 0 ? 0u : static_cast<PxU32>(childIndex);
    return index < m_Collidable.size() ? m_Collidable[index] : nullptr;
}

// The index must be below the number of collidable shapes; it is not checked. The contact offset
// widens each side: an extent from -1 to 1 with offset 0.02 becomes -1.02 to 1.02.
PxBounds3 RigidCore::CollidableBounds(PxU32 index) const
{
    const ShapeImpl& shape = *m_Collidable[index];
    btTransform transform = m_Object->getWorldTransform();
    if (m_Object->getCollisionShape() == m_Compound)
        transform = transform * m_Compound->getChildTransform(static_cast<int>(index));
    btVector3 minimum, maximum;
    shape.CollisionShape()->getAabb(transform, minimum, maximum);
    const PxVec3 offset(shape.getContactOffset());
    return PxBounds3(ToPx(minimum) - offset, ToPx(maximum) + offset);
}

// Derives the collidable list, trigger mark, largest contact offset and collision shape anew from
// the shape list. They stay out of date after a change to a shape's flags, offset or local pose,
// or to the centre of mass, until this runs again.
void RigidCore::RebuildCollision()
{
    m_Collidable.clear();
    m_HasTrigger = false;
    m_MaxContactOffset = 0.0f;
    for (ShapeImpl* shape : m_Shapes)
    {
        if (!shape->IsCollidable())
            continue;
        m_Collidable.push_back(shape);
        m_HasTrigger = m_HasTrigger || shape->IsTrigger();
        if (shape->getContactOffset() > m_MaxContactOffset)
            m_MaxContactOffset = shape->getContactOffset();
    }

    // Emptied even if the compound ends up unused, so that it keeps no pointer to a shape that may
    // be freed. Taking the last child each time avoids moving the others.
    while (m_Compound->getNumChildShapes() > 0)
        m_Compound->removeChildShapeByIndex(m_Compound->getNumChildShapes() - 1);
    // Children sit in the object's frame, the centre-of-mass frame.
    const PxTransform objectFromActor =
        m_Dynamic != nullptr ? m_Dynamic->getCMassLocalPose().getInverse() : PxTransform(PxIdentity);
    btCollisionShape* collisionShape = m_Compound;
    if (m_Collidable.size() == 1)
    {
        // One shape in the object's frame needs no compound around it.
        const PxTransform local = objectFromActor * m_Collidable[0]->getLocalPose();
        // For example, a shape at (0, 1, 0) on a body whose centre of mass is also (0, 1, 0), both
        // unrotated, lands on the object's origin and is used directly.
        if (local.p.isZero() && local.q.isIdentity())
            collisionShape = m_Collidable[0]->CollisionShape();
    }
    if (collisionShape == m_Compound)
    {
        for (ShapeImpl* shape : m_Collidable)
            m_Compound->addChildShape(ToBullet(objectFromActor * shape->getLocalPose()),
                                      shape->CollisionShape());
        // Adding children only widens the compound's stored bounds and removing them by index does
        // not shrink them, so without this the extent of earlier children would remain.
        m_Compound->recalculateLocalAabb();
    }

    // In a scene the swap is left to the scene, since Bullet's world keeps pair and contact data
    // made with the old shape.
    if (m_Scene != nullptr)
        m_Scene->RefreshObject(*this, collisionShape);
    else
        m_Object->setCollisionShape(collisionShape);
    m_BoundsDirty = true;
}
} // namespace impl
} // namespace physx
