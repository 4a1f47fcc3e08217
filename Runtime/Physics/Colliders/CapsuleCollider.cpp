/*
 * Keeps a PhysX capsule shape in step with a stored radius, total height, axis and local centre.
 * ScaledSize turns the stored values and the Transform's world scale into a radius and a length,
 * and creation, loading, scaling, the size setters and the bounds all take their numbers from it.
 * The pose is handled apart from the size: the Transform's rotation is combined with a turn onto
 * the chosen axis, because a PhysX capsule lies along its own X axis.
 */
#include "Runtime/Physics/Colliders/CapsuleCollider.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/Colliders/ColliderGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr TransferMetaFlags kCapsuleSizeFlags = 0x800;
} // namespace

template <class TransferFunction> void CapsuleCollider::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_Radius, "m_Radius", kCapsuleSizeFlags);
    transfer.Transfer(m_Height, "m_Height", kCapsuleSizeFlags);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(CapsuleCollider, Collider)

void CapsuleCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    // The size rules index the scale by the direction.
    m_Direction = std::clamp(m_Direction, 0, 2);
}

void CapsuleCollider::ResetAndNotify()
{
    Collider::ResetAndNotify();
    AABB bounds;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && GetRendererLocalBounds(*gameObject, bounds))
    {
        // The wider horizontal half size becomes the radius, and the vertical one is doubled:
        // extents (0.3, 1, 0.5) give radius 0.5 and height 2.
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    // Y is the axis the height above was measured along.
    m_Direction = 1;
    TransformChanged(kForceTransformChange);
}

void CapsuleCollider::OnAfterLoad(int mode)
{
    if (physx::PxShape* shape = GetShape())
    {
        physx::PxCapsuleGeometry geometry;
        // For a shape of another type the geometry is left alone, but the pose below is still
        // refreshed.
        if (shape->getCapsuleGeometry(geometry))
        {
            const ScaledCapsule size = ScaledSize();
            geometry.radius = size.radius;
            geometry.halfHeight = size.length * 0.5f;
            shape->setGeometry(geometry);
        }
        TransformChanged(kForceTransformChange | 3);
    }
    Collider::OnAfterLoad(mode);
}

ScaledCapsule CapsuleCollider::ScaledSize() const
{
    const Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    // The clamp guards the scale lookup even when CheckConsistency has not run; a direction of 5
    // is treated as 2.
    return ScaledCapsuleSize(m_Radius, m_Height, std::clamp(m_Direction, 0, 2), scale);
}

Quaternionf CapsuleCollider::GetWorldShapeRotation(const Transform& transform) const
{
    // The right-hand turn applies first, in local space, and the Transform's rotation then carries
    // the result into the world.
    return transform.GetRotation() * CapsuleAxisRotation(m_Direction);
}

AABB CapsuleCollider::GetBounds() const
{
    const Transform* transform = GetTransformPtr();
    if (GetShape() == nullptr || transform == nullptr)
        return Collider::GetBounds();
    const ScaledCapsule size = ScaledSize();
    Vector3f axis(0.0f, 0.0f, 0.0f);
    const int direction = std::clamp(m_Direction, 0, 2);
    (direction == 0 ? axis.x : (direction == 1 ? axis.y : axis.z)) = size.length * 0.5f;
    // The box around a tilted capsule reaches, on each world axis, the absolute share of the half
    // length plus the radius. With half length 1 turned to (-0.6, 0.8, 0) and radius 0.5, the
    // extents are (1.1, 1.3, 0.5). The length already includes the scale.
    const Vector3f w = transform->TransformDirection(axis);
    return AABB(transform->TransformPoint(m_Center),
                Vector3f(size.radius + std::fabs(w.x), size.radius + std::fabs(w.y), size.radius + std::fabs(w.z)));
}

void CapsuleCollider::Create(Rigidbody* ignoreBody)
{
    if (GetShape() != nullptr)
        Cleanup();
    const ScaledCapsule size = ScaledSize();
    CreateActorAndShape(physx::PxCapsuleGeometry(size.radius, size.length * 0.5f), ignoreBody);
}

void CapsuleCollider::ScaleChanged()
{
    physx::PxShape* shape = GetShape();
    physx::PxCapsuleGeometry geometry;
    if (shape == nullptr || !shape->getCapsuleGeometry(geometry))
        return;
    // Both values are rewritten because both come scaled from ScaledSize, and the geometry has no
    // scale of its own.
    const ScaledCapsule size = ScaledSize();
    geometry.radius = size.radius;
    geometry.halfHeight = size.length * 0.5f;
    shape->setGeometry(geometry);
}

Matrix4x4f CapsuleCollider::GetShapeWorldMatrix(const Transform& transform) const
{
    Matrix4x4f matrix;
    // The matrix holds translation and rotation without scale, since the capsule's size already
    // includes it; the centre is scaled through TransformPoint.
    matrix.SetTR(transform.TransformPoint(m_Center), GetWorldShapeRotation(transform));
    return matrix;
}

void CapsuleCollider::TransformChanged(int changeMask)
{
    FollowTransformChange(changeMask);
}

void CapsuleCollider::UpdateStaticActorPose()
{
    physx::PxShape* shape = GetShape();
    const Transform* transform = GetTransformPtr();
    if (shape == nullptr || transform == nullptr || shape->getActor() == nullptr)
        return;
    const Vector3f position = transform->TransformPoint(m_Center);
    const Quaternionf rotation = GetWorldShapeRotation(*transform);
    // The pose goes to the actor rather than the shape, so the actor itself sits at the capsule's
    // centre, turned onto its axis.
    shape->getActor()->setGlobalPose(
        physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
                           physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w)),
        true);
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    physx::PxShape* shape = GetShape();
    physx::PxCapsuleGeometry geometry;
    if (shape == nullptr || !shape->getCapsuleGeometry(geometry))
        return;
    // ScaledSize reads m_Radius, so the field has to be stored before this point.
    geometry.radius = ScaledSize().radius;
    shape->setGeometry(geometry);
    UpdateAttachedBodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    physx::PxShape* shape = GetShape();
    physx::PxCapsuleGeometry geometry;
    if (shape == nullptr || !shape->getCapsuleGeometry(geometry))
        return;
    // PhysX measures halfHeight from the middle to the centre of a cap, leaving the caps out, so a
    // length of 1 gives 0.5.
    geometry.halfHeight = ScaledSize().length * 0.5f;
    shape->setGeometry(geometry);
    UpdateAttachedBodyMass();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    // Without a shape there is no pose to move, and the stored centre is enough.
    if (GetShape() != nullptr)
        TransformChanged(kForceTransformChange | 3);
}
