// Rigidbody (class 54): moves the colliders on its GameObject and below it
// as one dynamic actor of the physics scene, with mass, damping, gravity,
// locking constraints and continuous detection; a kinematic body follows its
// Transform through kinematic targets. The manager writes the simulated pose
// back after each step (parents first) and smooths it between steps through
// the two nodes the body embeds. Main thread.
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Physics/Manager/PhysicsBodyLists.h"

#include <cstdint>
#include <memory>

namespace physx
{
class PxRigidDynamic;
class PxShape;
} // namespace physx

struct RootMotionRecord;
class Rigidbody;

// What a body asks of the colliders whose shapes it carries; the collider
// library installs it (the shapes' user data is the collider).
struct RigidbodyColliderCalls
{
    void (*cleanup)(void* collider);
    // Create the collider's shape again, skipping the given body.
    void (*createSkipping)(void* collider, Rigidbody* skippedBody);
    void (*recreate)(void* collider);
    // The collider's GameObject is active and the collider enabled.
    bool (*wantsShape)(void* collider);
};
void SetRigidbodyColliderCalls(const RigidbodyColliderCalls* calls);

class Rigidbody : public Orvix::Component, public PhysicsBody
{
public:
    static constexpr int kClassID = 54;
    static constexpr float kMinMass = 1e-7f;
    static constexpr float kMaxMass = 1e9f;

    Rigidbody(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    // The actor goes; colliders are not re-created.
    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    // A mass not above 1e-7 (NaN included) becomes 1e-7.
    void CheckConsistency() override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    // Word0 of every shape follows the new mask.
    void OnHandledMessagesChanged(std::uint32_t mask) override;
    // A fresh actor outside the scene; the colliders move elsewhere.
    void Deactivate(int mode) override;

    // PhysicsBody.
    physx::PxRigidDynamic* GetBodyActor() const override { return GetActor(); }
    Transform* GetBodyTransform() const override { return GetTransformPtr(); }
    int GetBodyConstraints() const override { return m_Constraints; }
    void ApplyBodyConstraints() override { ApplyConstraints(); }
    bool HasKinematicTargetFromTransform() const override { return (m_KinematicTargetFlags & 1u) != 0; }
    int GetBodyInterpolation() const override { return m_Interpolate; }

    // Makes sure of a dynamic actor, in the scene or not; a new actor takes
    // over the old one's state.
    void Create(bool addToScene);
    // Releases the actor; with recreateColliders the colliders it carried
    // move to another body or to static actors of their own.
    void ReleaseActor(bool recreateColliders);
    // Null while there is none (or it went with an older physics object).
    physx::PxRigidDynamic* GetActor() const;
    bool IsInScene() const { return m_InScene && GetActor() != nullptr; }

    // Kept within [1e-7, 1e9].
    void SetMass(float mass);
    float GetMass() const;
    float GetStoredMass() const { return m_Mass; }
    void SetDrag(float drag);
    float GetDrag() const;
    void SetAngularDrag(float drag);
    float GetAngularDrag() const;
    void SetUseGravity(bool useGravity);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    // Re-creates the shapes only for a new value.
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetInterpolation(int interpolation);
    bool IsAutoMassDistribution() const { return m_AutoMassDistribution; }

    // An explicit centre of mass or inertia ends the automatic distribution.
    void SetCenterOfMass(const Vector3f& localPosition);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    // Reported and left when a component is not above 1.1920929e-7.
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetCenterOfMass() const;
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetInertiaTensor() const;

    void UpdateMassDistribution();
    void ApplyConstraints();
    void SetActorPoseFromTransform();
    void OnTransformChanged(int changeMask);
    bool IsSleeping() const;
    void WakeUp();

    // Motion and forces (RigidbodyMotion.cpp). Velocities are masked by the
    // constraints; rotations must be of unit length within 0.01.
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetPosition() const;
    void SetPosition(const Vector3f& position);
    Quaternionf GetRotation() const;
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);
    // Script modes: 0 force, 1 impulse, 2 velocity change, 5 acceleration;
    // the last two become impulse and force times the stored mass.
    void AddForce(const Vector3f& force, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    void OnAnimatorMoveBuiltin(RootMotionRecord& motion);

    // The interpolation record, or null.
    RigidbodyInterpolationNode* GetInterpolationNode() const { return m_InterpolationNode.get(); }
    const PhysicsBodyListNode& GetOrderNode() const { return m_OrderNode; }

private:
    void UpdateInterpolationNode();
    void UpdateOrderNode();
    void SetHoldFlag();
    void SendForceRecreateCollider();
    void RecreateAttachedColliders();

    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    std::uint8_t m_Interpolate = 0;
    int m_Constraints = 0;
    int m_CollisionDetection = 0;

    physx::PxRigidDynamic* m_Actor = nullptr;
    unsigned m_ActorGeneration = 0;
    bool m_InScene = false;
    bool m_AutoMassDistribution = true;
    bool m_DetectCollisions = true;
    int m_AppliedCollisionDetection = 0;
    bool m_AppliedDetectCollisions = true;
    // Bit 0: this step's kinematic target came from the Transform.
    std::uint32_t m_KinematicTargetFlags = 0;
    PhysicsBodyListNode m_OrderNode;
    std::unique_ptr<RigidbodyInterpolationNode> m_InterpolationNode;
};

// The physics layer's mode for a script force mode, and the factor the
// vector is scaled by (the stored mass for velocity change and
// acceleration).
struct ConvertedForceMode
{
    int pxMode;
    bool scaleByMass;
};
ConvertedForceMode ConvertForceMode(int scriptMode);
// Finite and of length within 0.01 of 1.
bool IsValidRotation(const Quaternionf& rotation);
