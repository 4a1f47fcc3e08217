// A base for tests' stand-ins of the physics module interface outside the
// physics tests: every operation answers as a module with nothing in it
// would (no body moves, no mesh is made); a stand-in overrides what its
// test watches. Registered as IPhysics by whoever makes one.
#pragma once

#include "Runtime/Core/Callbacks/IPhysics.h"

class PhysicsModuleStandIn : public IPhysics
{
public:
    void SetRigidbodyState(Orvix::Component&, const RigidbodyState&) override {}
    void GetRigidbodyState(Orvix::Component&, RigidbodyState& state) override { state = RigidbodyState(); }
    Vector3f GetRigidbodyVelocity(Orvix::Component&) override { return Vector3f(0.0f, 0.0f, 0.0f); }
    Vector3f GetGravity() override { return Vector3f(0.0f, -9.81f, 0.0f); }
    void SetCapsuleHeight(Orvix::Component&, float) override {}
    ScriptingObjectPtr ConvertCollisionToScript(const PhysicsCollisionRecord&) override { return nullptr; }
    std::int32_t GetColliderMaterial(Orvix::Component&) override { return 0; }
    std::int32_t GetMeshColliderMesh(Orvix::Component&) override { return 0; }
    void* CreateCollisionMeshFromMesh(Mesh&, int, const Matrix4x4f&, int) override { return nullptr; }
    void CookMeshToBytes(Mesh&, int, int, dynamic_array<std::uint8_t>& bytes) override { bytes.clear(); }
    void UpdateClothFromSkin(Cloth&, void*, void*, void*, int, bool) override {}
    void ReleasePhysicsObject(physx::PxBase*) override {}
    physx::PxHeightField* CreateHeightField(const physx::PxHeightFieldDesc&) override { return nullptr; }
    void ReleaseTriangleCollisionMesh(void*) override {}
    void ReleaseConvexCollisionMesh(void*) override {}
    void* CreateCollisionMeshFromBakedBytes(const void*, unsigned long, int) override { return nullptr; }
    void FreeMemory(void*) override {}
};
