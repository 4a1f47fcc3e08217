// CapsuleCollider (class 136): a capsule of m_Radius and total height
// m_Height (caps included) along local axis m_Direction (0 X, 1 Y, 2 Z)
// around m_Center, scaled by the Transform. Main thread.
#pragma once

#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Colliders/ColliderGeometry.h"

class CapsuleCollider : public Collider
{
public:
    static constexpr int kClassID = 136;

    CapsuleCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void OnAfterLoad(int mode) override;
    void Reset() override;
    // A direction outside 0..2 is clamped into range.
    void CheckConsistency() override;
    // Fits the capsule upright to the renderer's bounds.
    void ResetAndNotify() override;

    AABB GetBounds() const override;
    void Create(Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    // The Transform's pose at the centre, turned onto the capsule's axis.
    Matrix4x4f GetShapeWorldMatrix(const Transform& transform) const override;
    void TransformChanged(int changeMask) override;
    void UpdateStaticActorPose() override;

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    int GetDirection() const { return m_Direction; }
    const Vector3f& GetCenter() const { return m_Center; }
    // Changes only the shape's radius; its half height stays until the
    // height, the scale or a re-creation sets it.
    void SetRadius(float radius);
    // Changes only the shape's half height.
    void SetHeight(float height);
    void SetCenter(const Vector3f& center);

private:
    ScaledCapsule ScaledSize() const;
    Quaternionf GetWorldShapeRotation(const Transform& transform) const;

    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int m_Direction = 1;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
};
