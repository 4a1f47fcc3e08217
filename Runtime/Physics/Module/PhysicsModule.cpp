// The physics module: each IPhysics operation checks its component's class
// and forwards to the component, the cooking or the physics layer.
#include "Runtime/Physics/Module/PhysicsModule.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Cooking/CollisionMeshCooking.h"
#include "Runtime/Physics/Cooking/MemoryStream.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsScriptForms.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include <limits>
#include <memory>
#include <new>

namespace
{
// Compares class IDs for equality, so a class derived from Rigidbody is refused too. The null
// result is how callers learn of a wrong component, so each use must test it; operation only names
// the caller in the message.
Rigidbody* AsRigidbody(Orvix::Component& component, const char* operation)
{
    ORVIX_CHECK(component.GetClassID() == Rigidbody::kClassID, nullptr, "%s: class %d is no Rigidbody", operation,
                component.GetClassID());
    return static_cast<Rigidbody*>(&component);
}

// Unlike AsRigidbody this accepts derived classes, because the concrete colliders, such as capsule
// and mesh, carry class IDs of their own.
Collider* AsCollider(Orvix::Component& component, const char* operation)
{
    ORVIX_CHECK(component.IsDerivedFrom(Collider::kClassID), nullptr, "%s: class %d is no Collider", operation,
                component.GetClassID());
    return static_cast<Collider*>(&component);
}

Vector3f FromPx(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The module is built by placement new in a block from MemoryAllocate, so its destructor and the
// freeing of the block are two separate steps. A plain delete would hand the block to the wrong
// heap.
struct PhysicsModuleDeleter
{
    void operator()(PhysicsModule* module) const
    {
        module->~PhysicsModule();
        MemoryFree(module, kMemPhysics);
    }
};
// Sole owner of the module; the IPhysics registry gets only the raw pointer.
std::unique_ptr<PhysicsModule, PhysicsModuleDeleter> s_PhysicsModule;

// The module's second entry: the physics module has nothing to do there.
void PhysicsModuleSecondary() {}
} // namespace

void PhysicsModule::SetRigidbodyState(Orvix::Component& body, const RigidbodyState& state)
{
    Rigidbody* rigidbody = AsRigidbody(body, "SetRigidbodyState");
    if (rigidbody == nullptr)
        return;
    rigidbody->SetPosition(state.position);
    rigidbody->SetRotation(state.rotation);
    rigidbody->SetVelocity(state.velocity);
    rigidbody->SetAngularVelocity(state.angularVelocity);
}

// A component of another class leaves the caller's state untouched.
void PhysicsModule::GetRigidbodyState(Orvix::Component& body, RigidbodyState& state)
{
    Rigidbody* rigidbody = AsRigidbody(body, "GetRigidbodyState");
    if (rigidbody == nullptr)
        return;
    // Reset first, so that a body without an actor reports the default pose and not what the
    // caller's structure held before.
    state = RigidbodyState();
    if (const physx::PxRigidDynamic* actor = rigidbody->GetActor())
    {
        // The pose comes from the actor, not from the Transform.
        const physx::PxTransform pose = actor->getGlobalPose();
        state.position = FromPx(pose.p);
        state.rotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    }
    state.velocity = rigidbody->GetVelocity();
    state.angularVelocity = rigidbody->GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Orvix::Component& body)
{
    Rigidbody* rigidbody = AsRigidbody(body, "GetRigidbodyVelocity");
    // A wrong component gives the same zero as a body at rest.
    return rigidbody != nullptr ? rigidbody->GetVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Without a manager the default gravity is returned, which acts along y alone.
    return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, PhysicsManager::kDefaultGravityY, 0.0f);
}

void PhysicsModule::SetCapsuleHeight(Orvix::Component& capsule, float height)
{
    ORVIX_CHECK_VOID(capsule.GetClassID() == CapsuleCollider::kClassID, "SetCapsuleHeight: class %d is no CapsuleCollider",
                     capsule.GetClassID());
    static_cast<CapsuleCollider&>(capsule).SetHeight(height);
}

ScriptingObjectPtr PhysicsModule::ConvertCollisionToScript(const PhysicsCollisionRecord& record)
{
    return ::ConvertCollisionToScript(record);
}

std::int32_t PhysicsModule::GetColliderMaterial(Orvix::Component& collider)
{
    const Collider* shapeOwner = AsCollider(collider, "GetColliderMaterial");
    return shapeOwner != nullptr ? shapeOwner->GetMaterial().instanceID : kInstanceIDNone;
}

std::int32_t PhysicsModule::GetMeshColliderMesh(Orvix::Component& component)
{
    // Another class is an ordinary answer here and reports nothing, unlike in GetColliderMaterial.
    if (component.GetClassID() != MeshCollider::kClassID)
        return kInstanceIDNone;
    return static_cast<MeshCollider&>(component).GetSharedMeshID();
}

void* PhysicsModule::CreateCollisionMeshFromMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags)
{
    // The kind shrinks to a yes or no: any value other than kConvexCollisionMesh asks for a
    // triangle mesh.
    return CreatePhysXMesh(mesh, kind == kConvexCollisionMesh, transform, static_cast<std::uint32_t>(flags));
}

void PhysicsModule::CookMeshToBytes(Mesh& mesh, int kind, int cookingTarget, dynamic_array<std::uint8_t>& bytes)
{
    ::CookMeshToBytes(mesh, kind == kConvexCollisionMesh, cookingTarget, bytes);
}

// The unnamed parameter is the tangents, which the cloth is not given.
void PhysicsModule::UpdateClothFromSkin(Cloth& cloth, void* vertices, void* normals, void*, int strideBytes,
                                        bool readBack)
{
    cloth.UpdateFromSkin(vertices, normals, strideBytes);
    if (readBack)
        cloth.ReadBackSimulation();
}

// The caller's pointer must not be used after this call.
void PhysicsModule::ReleasePhysicsObject(physx::PxBase* object)
{
    if (object != nullptr)
        object->release();
}

// The caller owns the result and can give it back through ReleasePhysicsObject.
physx::PxHeightField* PhysicsModule::CreateHeightField(const physx::PxHeightFieldDesc& description)
{
    physx::PxPhysics* physics = GetPxPhysics();
    ORVIX_CHECK(physics != nullptr, nullptr, "CreateHeightField: the physics library is not loaded");
    return physics->createHeightField(description);
}

// The untyped pointer is cast without a check, so the caller must remember which kind it made; a
// convex mesh belongs in ReleaseConvexCollisionMesh.
void PhysicsModule::ReleaseTriangleCollisionMesh(void* collisionMesh)
{
    if (collisionMesh != nullptr)
        static_cast<physx::PxTriangleMesh*>(collisionMesh)->release();
}

void PhysicsModule::ReleaseConvexCollisionMesh(void* collisionMesh)
{
    if (collisionMesh != nullptr)
        static_cast<physx::PxConvexMesh*>(collisionMesh)->release();
}

// The kind must be the one the bytes were cooked for, since it alone picks the reader below.
void* PhysicsModule::CreateCollisionMeshFromBakedBytes(const void* bytes, unsigned long size, int kind)
{
    physx::PxPhysics* physics = GetPxPhysics();
    ORVIX_CHECK(physics != nullptr, nullptr, "CreateCollisionMeshFromBakedBytes: the physics library is not loaded");
    // The stream takes a 32-bit length. 4294967295 bytes still pass; one more would be cut to 0 by
    // the cast below.
    ORVIX_CHECK(bytes != nullptr && size <= std::numeric_limits<std::uint32_t>::max(), nullptr,
                "CreateCollisionMeshFromBakedBytes: %lu baked bytes cannot be read", size);
    // The stream only reads the caller's bytes.
    MemoryStream stream(const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(bytes)),
                        static_cast<std::uint32_t>(size));
    if (kind == kConvexCollisionMesh)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

// Fits only memory from the global operator new, not blocks from MemoryAllocate.
void PhysicsModule::FreeMemory(void* pointer)
{
    ::operator delete(pointer);
}

void CreatePhysicsModule()
{
    if (s_PhysicsModule != nullptr)
        return;
    void* block = MemoryAllocate(sizeof(PhysicsModule), kMemPhysics, alignof(PhysicsModule), "", __LINE__);
    s_PhysicsModule.reset(new (block) PhysicsModule());
    // Published only once fully constructed.
    SetIPhysics(s_PhysicsModule.get());
}

void DestroyPhysicsModule()
{
    if (s_PhysicsModule == nullptr)
        return;
    // Clears the entry only while it still names this module, so another implementation registered
    // since then stays in place.
    if (GetIPhysics() == s_PhysicsModule.get())
        SetIPhysics(nullptr);
    // Destroyed after the registry has let go of it, so GetIPhysics does not hand out a dead
    // module.
    s_PhysicsModule.reset();
}

// Creates nothing by itself; the module appears when the initialise entry runs.
void RegisterPhysicsModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.secondary, &PhysicsModuleSecondary);
    RegisterGlobalCallback(lists.initialize, &CreatePhysicsModule);
    RegisterGlobalCallback(lists.cleanup, &DestroyPhysicsModule);
}
