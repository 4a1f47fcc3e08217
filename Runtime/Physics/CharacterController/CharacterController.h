// CharacterController (class 143, a Collider): moves a GameObject by
// collide-and-slide with an upright capsule that climbs steps up to its step
// offset and stops at slopes steeper than its slope limit, instead of by
// forces. Its capsule comes from the physics library's controller manager;
// every touch of a move reaches the GameObject's scripts as
// "OnControllerColliderHit". Main thread.
#pragma once

#include "Runtime/Physics/CharacterController/ControllerCallbacks.h"
#include "Runtime/Physics/Colliders/Collider.h"

#include <cstdint>

namespace physx
{
class PxCapsuleController;
} // namespace physx

struct RootMotionRecord;

// The time a move passes the library: the simulated time since the last
// move, 0 for the first one; lastMoveTime becomes the simulated time.
float ElapsedSinceLastMove(double simulatedTime, double& lastMoveTime);

class CharacterController : public Collider
{
public:
    static constexpr int kClassID = 143;

    CharacterController(MemoryLabel label, ObjectCreationMode mode);
    ~CharacterController() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void OnAfterLoad(int mode) override;
    void Reset() override;
    // Sized to the renderer's local bounds, else radius 0.5 and height 2.
    void ResetAndNotify() override;

    // Refused with an error: a controller is never a trigger.
    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() const override;
    // A new library controller when the settings allow one; otherwise the
    // settings' problems are reported and there is none.
    void Create(Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    // Scale resizes the capsule; a position change teleports it and stops
    // the fall. Rotation is ignored: the capsule stays upright.
    void TransformChanged(int changeMask) override;

    // The collision flags (1 sides, 2 above, 4 below); 0 without a library
    // controller.
    std::uint8_t Move(const Vector3f& motion);
    void OnAnimatorMoveBuiltin(RootMotionRecord& motion);
    // Reports each invalid setting; false when any is.
    bool ValidateSettings();

    struct ScaledSize
    {
        float radius;
        // Between the cap centres.
        float height;
    };
    ScaledSize GetScaledRadiusAndHeight() const;

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetStepOffset() const { return m_StepOffset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    const Vector3f& GetCenter() const { return m_Center; }
    // With a library controller the capsule follows.
    void SetRadius(float radius);
    void SetHeight(float height);
    // Take effect at the next creation.
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    void SetSkinWidth(float width) { m_SkinWidth = width; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    void SetCenter(const Vector3f& center) { m_Center = center; }

    float GetFallSpeed() const { return m_FallSpeed; }
    void SetFallSpeed(float speed) { m_FallSpeed = speed; }
    double GetLastMoveTime() const { return m_LastMoveTime; }
    // Null without one (or once its manager was released).
    physx::PxCapsuleController* GetController() const;
    const ControllerContactFilter& GetContactFilter() const { return m_ContactFilter; }

private:
    void PushScaledSize();

    physx::PxCapsuleController* m_Controller = nullptr;
    unsigned m_ControllerGeneration = 0;
    ControllerContactFilter m_ContactFilter;
    float m_MinMoveDistance = 0.001f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    float m_FallSpeed = 0.0f;
    double m_LastMoveTime = 0.0;
};
