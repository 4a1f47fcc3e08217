// SphereCollider (class 135): a sphere of m_Radius around m_Center in the
// Transform's local space, scaled by the Transform's largest axis. Main
// thread.
#pragma once

#include "Runtime/Physics/Colliders/Collider.h"

class SphereCollider : public Collider
{
public:
    static constexpr int kClassID = 135;

    SphereCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void OnAfterLoad(int mode) override;
    void Reset() override;
    // Fits the sphere to the renderer: radius the largest extent.
    void ResetAndNotify() override;

    AABB GetBounds() const override;
    void Create(Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    Matrix4x4f GetShapeWorldMatrix(const Transform& transform) const override;
    void TransformChanged(int changeMask) override;
    void UpdateStaticActorPose() override;

    float GetRadius() const { return m_Radius; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetRadius(float radius);
    void SetCenter(const Vector3f& center);

private:
    float ScaledRadius() const;
    void PushRadiusToShape();

    float m_Radius = 0.5f;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
};
