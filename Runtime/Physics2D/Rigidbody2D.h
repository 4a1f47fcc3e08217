// Rigidbody2D (class 50): moves its GameObject and the 2D colliders on it
// and below it as one body of the 2D world (dynamic, or kinematic), mirrors
// its settings into that body, follows moves of its Transform made by
// anything but the simulation, turns its constraints into fixed rotation and
// line joints, and takes root motion. The manager writes the simulated pose
// back and smooths it through the step record kept here. Main thread.
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Physics2D/Physics2DBodyList.h"

#include <cstdint>
#include <vector>

class b2Body;
class b2Joint;
class Collider2D;
struct RootMotionRecord;

class Rigidbody2D : public Orvix::Component
{
public:
    static constexpr int kClassID = 50;
    static constexpr float kMinMass = 0.0001f;
    static constexpr float kMaxValue = 1000000.0f;
    static constexpr int kFreezePositionX = 1;
    static constexpr int kFreezePositionY = 2;
    static constexpr int kFreezeRotation = 4;

    Rigidbody2D(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody2D() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int mode) override;
    // The body goes without handing colliders on (the GameObject goes too).
    void PrepareForDelete() override;

    void CreateBody();
    void DestroyBody();
    b2Body* GetBody() const { return m_Body; }

    // Kept within [0.0001, 1000000]; the body's mass follows.
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetGravityScale(float scale);
    float GetGravityScale() const { return m_GravityScale; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetSleepingMode(std::uint8_t mode);
    std::uint8_t GetSleepingMode() const { return m_SleepingMode; }
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetInterpolate(std::uint8_t mode);
    std::uint8_t GetInterpolate() const { return m_Interpolate; }
    float GetLinearDrag() const { return m_LinearDrag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    std::uint8_t GetCollisionDetection() const { return m_CollisionDetection; }

    // The library's mass from m_Mass: shape centre, inertia scaled to m_Mass.
    void UpdateMass();
    void UpdateConstraints(bool destroyOnly);
    bool IsSleeping() const;
    bool IsBodyActive() const;
    Vector2f GetVelocity() const;
    // Degrees per second (the saved value while root motion overrides it).
    float GetAngularVelocity() const;
    std::vector<Collider2D*> GetAttachedColliders() const;
    // At the origin, angle 0, at rest (spin kept when rotation is fixed).
    void ResetBodyTransform();
    void OnTransformChanged(int changeMask);
    void OnAnimatorMoveBuiltin(RootMotionRecord& motion);
    // After a step: the angular velocity and damping root motion overrode.
    void GiveBackSavedAngularVelocity();
    b2Joint* GetFreezeJoint(int axis) const { return axis == 0 ? m_FreezeXJoint : m_FreezeYJoint; }

    // The step record of the manager.
    Physics2DBodyLink m_BucketLink{this};
    Physics2DBodyLink m_InterpolationLink{this};
    Vector3f m_PreviousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_PreviousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_CurrentPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_CurrentRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_LatestPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_LatestRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    std::uint8_t m_Writing = 0;
    std::uint8_t m_PosesValid = 0;

private:
    void DestroyFreezeJoints();
    // The mass record alone (no constraints).
    void ApplyMassData();

    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    bool m_IsKinematic = false;
    std::uint8_t m_Interpolate = 0;
    std::uint8_t m_SleepingMode = 1;
    std::uint8_t m_CollisionDetection = 0;
    int m_Constraints = 0;

    b2Body* m_Body = nullptr;
    unsigned m_BodyGeneration = 0;
    b2Joint* m_FreezeXJoint = nullptr;
    b2Joint* m_FreezeYJoint = nullptr;
    float m_SavedAngularVelocity = 0.0f;
    bool m_HasSavedAngularVelocity = false;
};

// The z angle of a rotation: 2 atan2(z, w) with w made non-negative.
float ZAngleOf(const Quaternionf& rotation);
// The rotation by angle (radians) about the z axis.
Quaternionf RotationAboutZ(float angle);
