/*
 * Keeps a PhysX box shape in step with a box stored as full edge lengths and a local centre. Size
 * and scale changes go through PushSizeToShape, which rewrites the live shape's geometry in place,
 * while centre changes go through a forced TransformChanged. Without a shape the setters just
 * store their value, and Create later builds the geometry from the stored size.
 */
#include "Runtime/Physics/Colliders/BoxCollider.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/Colliders/ColliderGeometry.h"

namespace
{
constexpr TransferMetaFlags kBoxSizeFlags = 0x800;
} // namespace

template <class TransferFunction> void BoxCollider::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Version 1 stored half the edge lengths.
    if (transfer.IsOldVersion(1))
    {
        // Starting from half the current size keeps m_Size unchanged if the transfer leaves
        // extents alone; a stored 0.5 becomes an edge of 1.
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents");
        m_Size = extents * 2.0f;
    }
    else
    {
        transfer.Transfer(m_Size, "m_Size", kBoxSizeFlags);
    }
    transfer.Transfer(m_Center, "m_Center");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(BoxCollider, Collider)

void BoxCollider::Reset()
{
    Collider::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void BoxCollider::ResetAndNotify()
{
    Collider::ResetAndNotify();
    AABB bounds;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && GetRendererLocalBounds(*gameObject, bounds))
    {
        // m_Extent is a half size, so an extent of 2 gives an edge of 4.
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

void BoxCollider::OnAfterLoad(int mode)
{
    if (GetShape() != nullptr)
    {
        // Loading fills the fields without the setters, so an existing shape keeps its old size
        // and pose until both are pushed here.
        PushSizeToShape();
        TransformChanged(kForceTransformChange | 3);
    }
    Collider::OnAfterLoad(mode);
}

Vector3f BoxCollider::ScaledHalfExtents() const
{
    const Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    return ScaledBoxHalfExtents(m_Size, scale);
}

void BoxCollider::Create(Rigidbody* ignoreBody)
{
    if (GetShape() != nullptr)
        Cleanup();
    const Vector3f half = ScaledHalfExtents();
    CreateActorAndShape(physx::PxBoxGeometry(half.x, half.y, half.z), ignoreBody);
}

void BoxCollider::PushSizeToShape()
{
    physx::PxShape* shape = GetShape();
    physx::PxBoxGeometry geometry;
    // getBoxGeometry fails for a shape of another type, which is then left as it is.
    if (shape == nullptr || !shape->getBoxGeometry(geometry))
        return;
    const Vector3f half = ScaledHalfExtents();
    geometry.halfExtents = physx::PxVec3(half.x, half.y, half.z);
    shape->setGeometry(geometry);
}

// PhysX box geometry carries no scale of its own; the scale is multiplied into the half extents,
// which must be worked out again.
void BoxCollider::ScaleChanged()
{
    PushSizeToShape();
}

Matrix4x4f BoxCollider::GetShapeWorldMatrix(const Transform& transform) const
{
    return GetCenteredShapeWorldMatrix(transform, m_Center);
}

void BoxCollider::TransformChanged(int changeMask)
{
    FollowTransformChange(changeMask);
}

void BoxCollider::UpdateStaticActorPose()
{
    UpdateStaticActorPoseAt(m_Center);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    if (GetShape() == nullptr)
        return;
    PushSizeToShape();
    UpdateAttachedBodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    // The centre belongs to the pose, not the geometry, so the change is forced although the
    // Transform itself has not moved.
    if (GetShape() != nullptr)
        TransformChanged(kForceTransformChange | 3);
}
