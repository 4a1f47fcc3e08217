// What static and dynamic actors share: pose, shapes, scene membership and
// the simulation library's collision object. Changed on the calling thread
// while the scene does not simulate; the stepping thread reads it during a
// step (and writes the object's motion state).
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/PxRigidActor.h"

class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btRigidBody;

namespace physx
{
namespace impl
{
class MaterialImpl;
class PhysicsImpl;
class RigidDynamicImpl;
class SceneImpl;
class ShapeImpl;

class RigidCore
{
public:
    // dynamic: the owning dynamic actor, or null for a static one.
    RigidCore(PhysicsImpl& physics, PxRigidActor& actor, RigidDynamicImpl* dynamic);
    ~RigidCore();
    RigidCore(const RigidCore&) = delete;
    RigidCore& operator=(const RigidCore&) = delete;

    // Makes the collision object; false (reported) without memory.
    bool Init(const PxTransform& pose);

    PxRigidActor& Actor() const { return m_Actor; }
    PhysicsImpl& Physics() const { return m_Physics; }
    RigidDynamicImpl* Dynamic() const { return m_Dynamic; }
    bool IsStatic() const { return m_Dynamic == nullptr; }
    // A dynamic actor that is not kinematic: the solver moves it.
    bool IsSimulatedDynamic() const;
    SceneImpl* Scene() const { return m_Scene; }

    // PxActor and PxRigidActor.
    void Release();
    PxBounds3 GetWorldBounds(float inflation) const;
    void SetActorFlags(PxActorFlags flags);
    PxActorFlags GetActorFlags() const { return m_ActorFlags; }
    PxTransform GetGlobalPose() const;
    void SetGlobalPose(const PxTransform& pose, bool autowake);
    PxShape* CreateShape(const PxGeometry& geometry, const PxMaterial& material, PxShapeFlags flags);
    void DetachShape(PxShape& shape, bool wakeOnLostTouch);
    PxU32 GetNbShapes() const { return static_cast<PxU32>(m_Shapes.size()); }
    PxU32 GetShapes(PxShape** userBuffer, PxU32 bufferSize, PxU32 startIndex) const;

    // False, with an invalid-operation report naming the operation, while
    // the scene simulates or delivers events.
    bool IsChangeAllowed(const char* operation) const;
    // False, reported, while the scene simulates.
    bool IsStepStateReadable(const char* operation) const;

    // The simulation.
    btCollisionObject* Object() const { return m_Object; }
    btRigidBody* Body() const;
    const Vector<ShapeImpl*>& Shapes() const { return m_Shapes; }
    // Shapes in the simulation (solid or trigger), in the order of the
    // collision object's children.
    const Vector<ShapeImpl*>& Collidable() const { return m_Collidable; }
    // The collidable shape of a child index the simulation library reports
    // (any index when the object has its one shape directly).
    ShapeImpl* CollidableAt(int childIndex) const;
    // The world box of collidable shape index at the collision object's
    // current transform, grown by the shape's contact offset.
    PxBounds3 CollidableBounds(PxU32 index) const;
    bool HasTrigger() const { return m_HasTrigger; }
    PxReal MaxContactOffset() const { return m_MaxContactOffset; }
    // The pose of the collision object: the actor pose times the
    // centre-of-mass pose (identity for static actors).
    PxTransform ObjectPoseFor(const PxTransform& actorPose) const;
    // The cached actor pose; the step refreshes it for moved bodies.
    const PxTransform& CachedPose() const { return m_Pose; }
    void SetCachedPose(const PxTransform& pose) { m_Pose = pose; }
    // Rebuilds the collision shape from the shapes and refreshes the
    // object's pairs; after changes of the shape set, flags, local poses,
    // geometry, contact offsets or the centre of mass.
    void RebuildCollision();
    // Moves the collision object to the cached pose (and the body's start of
    // step with it).
    void SyncObjectToPose();
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    void SetBoundsDirty(bool dirty) { m_BoundsDirty = dirty; }

    // Scene bookkeeping, by SceneImpl.
    void SetScene(SceneImpl* scene, PxU32 index)
    {
        m_Scene = scene;
        m_SceneIndex = index;
    }
    PxU32 SceneIndex() const { return m_SceneIndex; }
    void SetSceneIndex(PxU32 index) { m_SceneIndex = index; }
    PxU32 PhysicsIndex() const { return m_PhysicsIndex; }
    void SetPhysicsIndex(PxU32 index) { m_PhysicsIndex = index; }

private:
    void FreeShapes();

    PhysicsImpl& m_Physics;
    PxRigidActor& m_Actor;
    RigidDynamicImpl* const m_Dynamic;
    SceneImpl* m_Scene = nullptr;
    PxU32 m_SceneIndex = 0;
    PxU32 m_PhysicsIndex = 0;
    PxTransform m_Pose;
    PxActorFlags m_ActorFlags;
    Vector<ShapeImpl*> m_Shapes;
    Vector<ShapeImpl*> m_Collidable;
    btCollisionObject* m_Object = nullptr;
    // Holds the children when the object has more than one collidable shape
    // or one away from the object's frame; null otherwise.
    btCompoundShape* m_Compound = nullptr;
    bool m_HasTrigger = false;
    bool m_BoundsDirty = true;
    PxReal m_MaxContactOffset = 0.0f;
};

// The core of any actor this layer made.
RigidCore& GetRigidCore(PxActor& actor);
const RigidCore& GetRigidCore(const PxActor& actor);
RigidCore& GetRigidCore(const btCollisionObject& object);
} // namespace impl
} // namespace physx
