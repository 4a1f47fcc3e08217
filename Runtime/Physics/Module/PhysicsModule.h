// The physics module (IPhysics): how other subsystems reach rigid bodies,
// colliders, collision meshes and cloth of the 3D physics without naming
// them. No state of its own; it forwards to the components, the cooking and
// the physics layer. RegisterPhysicsModule puts its creation and
// destruction into the module callback lists. Main thread, except
// GetGravity.
#pragma once

#include "Runtime/Core/Callbacks/IPhysics.h"

class PhysicsModule final : public IPhysics
{
public:
    PhysicsModule() = default;
    PhysicsModule(const PhysicsModule&) = delete;
    PhysicsModule& operator=(const PhysicsModule&) = delete;
    ~PhysicsModule() override = default;

    void SetRigidbodyState(Orvix::Component& body, const RigidbodyState& state) override;
    void GetRigidbodyState(Orvix::Component& body, RigidbodyState& state) override;
    Vector3f GetRigidbodyVelocity(Orvix::Component& body) override;
    Vector3f GetGravity() override;
    void SetCapsuleHeight(Orvix::Component& capsule, float height) override;
    ScriptingObjectPtr ConvertCollisionToScript(const PhysicsCollisionRecord& record) override;
    std::int32_t GetColliderMaterial(Orvix::Component& collider) override;
    std::int32_t GetMeshColliderMesh(Orvix::Component& component) override;
    void* CreateCollisionMeshFromMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags) override;
    void CookMeshToBytes(Mesh& mesh, int kind, int cookingTarget, dynamic_array<std::uint8_t>& bytes) override;
    void UpdateClothFromSkin(Cloth& cloth, void* vertices, void* normals, void* tangents, int strideBytes,
                             bool readBack) override;
    void ReleasePhysicsObject(physx::PxBase* object) override;
    physx::PxHeightField* CreateHeightField(const physx::PxHeightFieldDesc& description) override;
    void ReleaseTriangleCollisionMesh(void* collisionMesh) override;
    void ReleaseConvexCollisionMesh(void* collisionMesh) override;
    void* CreateCollisionMeshFromBakedBytes(const void* bytes, unsigned long size, int kind) override;
    void FreeMemory(void* pointer) override;
};

// The module's three entries: a no-op (second list), creation under the
// physics label with registration as IPhysics (initialise list), and
// destruction that clears the registry entry (clean-up list).
void RegisterPhysicsModule();
// What the initialise and clean-up entries run; each is a no-op when
// already done.
void CreatePhysicsModule();
void DestroyPhysicsModule();
