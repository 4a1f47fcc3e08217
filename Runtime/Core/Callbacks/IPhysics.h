// The physics module's interface as other subsystems reach it through
// GetIPhysics (null while no physics module is registered): rigid-body state
// for network synchronisation, velocity and gravity for audio and particles,
// the script form of a collision, collision meshes for meshes and the cloth's
// skinning input. Collision meshes and height fields are objects of the
// physics layer, opaque to callers. Main thread, except GetGravity, which
// particle jobs call from worker threads.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

class Cloth;
class Mesh;
class Matrix4x4f;
struct PhysicsCollisionRecord;
namespace Orvix
{
class Component;
}
namespace System
{
struct Object;
}
// As the object model declares it: a managed object of the script runtime.
typedef System::Object* ScriptingObjectPtr;
namespace physx
{
class PxBase;
class PxHeightField;
class PxHeightFieldDesc;
} // namespace physx

// A rigid body's pose and velocities as network synchronisation sends them.
struct RigidbodyState
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    Vector3f angularVelocity{0.0f, 0.0f, 0.0f};
};

// The operations in their fixed slot order. Each component argument must be
// of the class the operation names (a rigid body is class 54 exactly); the
// module reports any other and does nothing.
class IPhysics
{
public:
    // Kinds of collision mesh cooked from a mesh.
    enum CollisionMeshKind : int
    {
        kTriangleCollisionMesh = 0,
        kConvexCollisionMesh = 1,
    };

    // Position, rotation, velocity, then angular velocity: the body's
    // constraints apply to each in turn.
    virtual void SetRigidbodyState(Orvix::Component& body, const RigidbodyState& state) = 0;
    // The actor's global pose and velocities.
    virtual void GetRigidbodyState(Orvix::Component& body, RigidbodyState& state) = 0;
    // World units per second, from the body's physics actor.
    virtual Vector3f GetRigidbodyVelocity(Orvix::Component& body) = 0;
    // The scene's gravity, world units per second squared. A read the
    // implementation keeps safe from any thread.
    virtual Vector3f GetGravity() = 0;
    // For a capsule collider (class 136).
    virtual void SetCapsuleHeight(Orvix::Component& capsule, float height) = 0;
    // The managed Collision for the record's receiving side; null, reported,
    // when the script classes are missing.
    virtual ScriptingObjectPtr ConvertCollisionToScript(const PhysicsCollisionRecord& record) = 0;
    // The instance ID the collider's material reference holds (0: none).
    virtual std::int32_t GetColliderMaterial(Orvix::Component& collider) = 0;
    // The mesh a mesh collider (class 64) collides with; none for any other
    // component.
    virtual std::int32_t GetMeshColliderMesh(Orvix::Component& component) = 0;
    // A cooked collision mesh of the kind, or null when extraction, cooking
    // or creation fails (reported).
    virtual void* CreateCollisionMeshFromMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags) = 0;
    // Cooked bytes for the target platform; empty on failure.
    virtual void CookMeshToBytes(Mesh& mesh, int kind, int cookingTarget, dynamic_array<std::uint8_t>& bytes) = 0;
    // Hands the cloth this frame's skinned vertices (each vertex begins with
    // its position, strideBytes apart) and normals (null without normals),
    // then, with readBack, writes the simulation back into them. The
    // tangents are not read.
    virtual void UpdateClothFromSkin(Cloth& cloth, void* vertices, void* normals, void* tangents, int strideBytes,
                                     bool readBack) = 0;
    // Releases any object the physics layer made (actor, shape, material,
    // height field, mesh, joint, cloth fabric) its own way (null: nothing).
    virtual void ReleasePhysicsObject(physx::PxBase* object) = 0;
    // Null, reported by the physics layer, for a bad description or without
    // the physics library.
    virtual physx::PxHeightField* CreateHeightField(const physx::PxHeightFieldDesc& description) = 0;
    // Each drops one reference of the library object.
    virtual void ReleaseTriangleCollisionMesh(void* collisionMesh) = 0;
    virtual void ReleaseConvexCollisionMesh(void* collisionMesh) = 0;
    // A collision mesh of the kind built from bytes baked at import time, or
    // null, reported, when the module cannot build one from them.
    virtual void* CreateCollisionMeshFromBakedBytes(const void* bytes, unsigned long size, int kind) = 0;
    // Frees memory that came from the global operator new (null: nothing).
    virtual void FreeMemory(void* pointer) = 0;

protected:
    virtual ~IPhysics() = default;
};
