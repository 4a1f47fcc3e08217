/*
 * Keeps a physics sphere in step with a local radius and centre. The two values take different
 * routes: the radius, multiplied by the Transform's scale, is written into the shape's geometry,
 * while the centre belongs to the pose and goes through TransformChanged. Both setters do nothing
 * for an equal value and merely store the new one while there is no shape. Create later builds the
 * shape from the stored radius.
 */
#include "Runtime/Physics/Colliders/SphereCollider.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/Colliders/ColliderGeometry.h"

#include <algorithm>

namespace
{
constexpr TransferMetaFlags kSphereRadiusFlags = 0x800;
} // namespace

template <class TransferFunction> void SphereCollider::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius", kSphereRadiusFlags);
    transfer.Transfer(m_Center, "m_Center");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(SphereCollider, Collider)

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::ResetAndNotify()
{
    Collider::ResetAndNotify();
    AABB bounds;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && GetRendererLocalBounds(*gameObject, bounds))
    {
        const Vector3f& e = bounds.m_Extent;
        SetRadius(std::max(e.x, std::max(e.y, e.z)));
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// Loading can overwrite the fields of a collider that already has a shape. The shape then gets the
// new radius and centre before the base class does its own work.
void SphereCollider::OnAfterLoad(int mode)
{
    if (GetShape() != nullptr)
    {
        PushRadiusToShape();
        TransformChanged(kForceTransformChange | 3);
    }
    Collider::OnAfterLoad(mode);
}

float SphereCollider::ScaledRadius() const
{
    const Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    return ScaledSphereRadius(m_Radius, scale);
}

// Computed from the fields and the Transform, with the same scaled radius the shape gets. Without
// a shape or a Transform the base class answers.
AABB SphereCollider::GetBounds() const
{
    const Transform* transform = GetTransformPtr();
    if (GetShape() == nullptr || transform == nullptr)
        return Collider::GetBounds();
    const float radius = ScaledRadius();
    return AABB(transform->TransformPoint(m_Center), Vector3f(radius, radius, radius));
}

void SphereCollider::Create(Rigidbody* ignoreBody)
{
    if (GetShape() != nullptr)
        Cleanup();
    CreateActorAndShape(physx::PxSphereGeometry(ScaledRadius()), ignoreBody);
}

// The getter fails for a shape that is not a sphere, and then nothing is written. Reading the
// geometry first gives a valid object in which only the radius changes.
void SphereCollider::PushRadiusToShape()
{
    physx::PxShape* shape = GetShape();
    physx::PxSphereGeometry geometry;
    if (shape == nullptr || !shape->getSphereGeometry(geometry))
        return;
    geometry.radius = ScaledRadius();
    shape->setGeometry(geometry);
}

void SphereCollider::ScaleChanged()
{
    PushRadiusToShape();
}

Matrix4x4f SphereCollider::GetShapeWorldMatrix(const Transform& transform) const
{
    return GetCenteredShapeWorldMatrix(transform, m_Center);
}

void SphereCollider::TransformChanged(int changeMask)
{
    FollowTransformChange(changeMask);
}

void SphereCollider::UpdateStaticActorPose()
{
    UpdateStaticActorPoseAt(m_Center);
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (GetShape() == nullptr)
        return;
    // The shape must have its new size before the body's mass is updated.
    PushRadiusToShape();
    UpdateAttachedBodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    // The Transform itself has not moved, so the force flag is added to have the pose applied
    // again.
    if (GetShape() != nullptr)
        TransformChanged(kForceTransformChange | 3);
}
