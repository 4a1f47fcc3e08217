// The cloth simulation object a skinned mesh renderer drives: built from the
// renderer's mesh (welded particles, 16-bit vertex map), it turns each
// frame's skinned vertices into motion and separation constraints and the
// target pose of its layer cloth in the cloth scene, and writes the
// simulated positions and normals back into the skinned vertices. Sphere
// and capsule colliders it lists become the cloth's collision spheres and
// capsules. No engine class is registered for it: whoever offers a cloth
// component owns one and calls these operations. Main thread.
#pragma once

#include "Platform/PhysX/cloth/PxClothTypes.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class CapsuleCollider;
class SkinnedMeshRenderer;
class SphereCollider;
class Transform;
namespace Orvix
{
class GameObject;
}
namespace physx
{
class PxCloth;
}

// Per particle: how far it may leave its skinned position (0 fixes it) and
// how far its collision sphere reaches behind the skinned surface. The
// largest float means unlimited.
struct ClothParticleCoefficient
{
    float maxDistance;
    float collisionSphereDistance;
};

// Two spheres: a tapered capsule between them, or one sphere when both
// name the same collider.
struct ClothSphereColliderPair
{
    PPtr<SphereCollider> first;
    PPtr<SphereCollider> second;
};

class Cloth
{
public:
    // gameObject belongs to the owning component and outlives the cloth.
    Cloth(InstanceID instanceID, Orvix::GameObject* gameObject);
    ~Cloth();
    Cloth(const Cloth&) = delete;
    Cloth& operator=(const Cloth&) = delete;

    // (Re)builds the layer cloth from the renderer; reports and builds
    // nothing without a renderer, without extractable collision data, when
    // every particle is fixed, or when the fabric cannot be made.
    void Initialize();
    // Releases the layer cloth and unlinks the renderer.
    void Release();
    // Pushes every parameter to the layer cloth, in a fixed order.
    void ApplyParameters();

    // Setters correct out-of-range values with an error and apply them when
    // the layer cloth exists.
    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetUseTethers(bool value);
    void SetDamping(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetUseVirtualParticles(bool value);
    void SetSolverFrequency(std::uint32_t value);
    void SetSleepThreshold(float value);
    // Applied by ApplyParameters.
    void SetUseGravity(bool value) { m_UseGravity = value; }
    void SetInertiaScale(float value) { m_InertiaScale = value; }
    void SetUseContinuousCollision(bool value) { m_UseContinuousCollision = value; }
    // 1: the rendered vertices are the simulated particles; below 1 they
    // are blended towards the skinned pose.
    void SetBlendWeight(float value) { m_BlendWeight = value; }
    void RequestTeleport() { m_TeleportRequested = true; }

    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    bool GetUseTethers() const { return m_UseTethers; }
    float GetDamping() const { return m_Damping; }
    float GetFriction() const { return m_Friction; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    std::uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetBlendWeight() const { return m_BlendWeight; }

    dynamic_array<ClothParticleCoefficient>& GetCoefficients() { return m_Coefficients; }
    dynamic_array<PPtr<CapsuleCollider>>& GetCapsuleColliders() { return m_CapsuleColliders; }
    dynamic_array<ClothSphereColliderPair>& GetSphereColliders() { return m_SphereColliders; }

    // The renderer's freshly skinned vertices (positions, normals or null)
    // stride bytes apart; kept until the read-back, which writes into them.
    void UpdateFromSkin(void* positions, void* normals, int strideBytes);
    // Simulated (or blended) positions and normals into the buffers of the
    // last update.
    void ReadBackSimulation();
    // Collision spheres from the listed colliders, in the root's frame.
    void UpdateCollisionSpheres();

    physx::PxCloth* GetPxCloth() const { return m_Cloth; }
    InstanceID GetInstanceID() const { return m_InstanceID; }
    std::uint32_t GetParticleCount() const { return m_ParticleCount; }
    std::uint32_t GetVertexCount() const { return m_VertexCount; }
    bool HasFixedParticles() const { return m_HasFixedParticles; }
    const dynamic_array<std::uint16_t>& GetVertexMap() const { return m_VertexMap; }
    const dynamic_array<std::uint16_t>& GetTriangles() const { return m_Triangles; }
    const dynamic_array<Vector3f>& GetParticlePositions() const { return m_ParticlePositions; }
    const dynamic_array<Vector3f>& GetParticleNormals() const { return m_ParticleNormals; }
    const dynamic_array<physx::PxClothCollisionSphere>& GetCollisionSpheres() const { return m_CollisionSpheres; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }

private:
    SkinnedMeshRenderer* FindRenderer() const;
    Transform* RootOf(SkinnedMeshRenderer& renderer) const;
    void ApplyVirtualParticles();
    void ComputeParticleNormals();
    void SetupCollisionShapes();
    void RefreshWorldBounds();

    InstanceID m_InstanceID;
    Orvix::GameObject* m_GameObject;

    float m_BendingStiffness = 1.0f;
    float m_StretchingStiffness = 1.0f;
    bool m_UseTethers = true;
    bool m_UseGravity = true;
    float m_Damping = 0.0f;
    float m_InertiaScale = 1.0f;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    bool m_UseContinuousCollision = true;
    bool m_UseVirtualParticles = false;
    std::uint32_t m_SolverFrequency = 300;
    float m_SleepThreshold = 0.1f;
    float m_BlendWeight = 1.0f;

    dynamic_array<ClothParticleCoefficient> m_Coefficients;
    dynamic_array<PPtr<CapsuleCollider>> m_CapsuleColliders;
    dynamic_array<ClothSphereColliderPair> m_SphereColliders;

    physx::PxCloth* m_Cloth = nullptr;
    InstanceID m_Mesh = kInstanceIDNone;
    std::uint32_t m_ParticleCount = 0;
    std::uint32_t m_VertexCount = 0;
    dynamic_array<std::uint16_t> m_VertexMap;
    dynamic_array<std::uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_ParticlePositions;
    dynamic_array<Vector3f> m_ParticleNormals;
    dynamic_array<PPtr<SphereCollider>> m_UniqueSpheres;
    dynamic_array<physx::PxClothCollisionSphere> m_CollisionSpheres;
    std::uint8_t* m_SkinPositions = nullptr;
    std::uint8_t* m_SkinNormals = nullptr;
    int m_SkinStride = 0;
    bool m_TeleportRequested = false;
    bool m_HasFixedParticles = false;
    AABB m_WorldBounds;
};
