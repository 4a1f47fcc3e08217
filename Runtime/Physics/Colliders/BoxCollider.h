// BoxCollider (class 65): a box of full edge lengths m_Size around m_Center
// in the Transform's local space, scaled by the Transform. Main thread.
#pragma once

#include "Runtime/Physics/Colliders/Collider.h"

class BoxCollider : public Collider
{
public:
    static constexpr int kClassID = 65;

    BoxCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The fields go into an existing shape, then the base step.
    void OnAfterLoad(int mode) override;
    void Reset() override;
    // Fits the box to the GameObject's renderer bounds.
    void ResetAndNotify() override;

    void Create(Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    Matrix4x4f GetShapeWorldMatrix(const Transform& transform) const override;
    void TransformChanged(int changeMask) override;
    void UpdateStaticActorPose() override;

    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    // Resizes the shape in place.
    void SetSize(const Vector3f& size);
    // Moves the shape; the geometry is not rebuilt.
    void SetCenter(const Vector3f& center);

private:
    Vector3f ScaledHalfExtents() const;
    void PushSizeToShape();

    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
};
