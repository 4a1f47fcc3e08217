// The physics module's interface as other subsystems reach it through
// GetIPhysics (null while no physics module is registered). Collision meshes
// are objects of the outside physics library, opaque to callers. Main thread,
// except GetGravity, which particle jobs call from worker threads.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

class Mesh;
class Matrix4x4f;
namespace Orvix
{
class Component;
}

class IPhysics
{
public:
    // Kinds of collision mesh cooked from a mesh.
    enum CollisionMeshKind : int
    {
        kTriangleCollisionMesh = 0,
        kConvexCollisionMesh = 1,
    };

    // The scene's gravity, world units per second squared. A read the
    // implementation keeps safe from any thread.
    virtual Vector3f GetGravity() = 0;

    // A cooked collision mesh of the kind, or null when cooking fails.
    virtual void* CreateCollisionMeshFromMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags) = 0;
    // A collision mesh of the kind built from bytes baked at import time, or
    // null when the module cannot build one from them.
    virtual void* CreateCollisionMeshFromBakedBytes(const void* bytes, unsigned long size, int kind)
    {
        (void)bytes;
        (void)size;
        (void)kind;
        return nullptr;
    }
    // The linear velocity of a rigid body component (class 54, exact), world
    // units per second, from its physics actor. A module without bodies has
    // none to give: zero.
    virtual Vector3f GetRigidbodyVelocity(Orvix::Component& body)
    {
        (void)body;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    // Each drops one reference of the library object.
    virtual void ReleaseTriangleCollisionMesh(void* collisionMesh) = 0;
    virtual void ReleaseConvexCollisionMesh(void* collisionMesh) = 0;

protected:
    virtual ~IPhysics() = default;
};
