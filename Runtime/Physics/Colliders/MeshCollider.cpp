/*
 * Builds a collision shape from a Mesh, cooking it as a hull or a triangle mesh and attaching it
 * through the Collider base. Setters store the new value and go through RecreateLiveShape to
 * Create, because a different mesh or convexity needs new cooking. A scale change takes the
 * cheaper path: it rewrites the scale in the geometry of the existing shape. Create and
 * ScaleChanged read the scale through the same helper, so both paths end with the same size.
 */
#include "Runtime/Physics/Colliders/MeshCollider.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Physics/Cooking/CollisionMeshCooking.h"

// The order of the calls is the order of the serialized data. The alignment pads after the
// one-byte bool, so the mesh reference starts on an aligned position.
template <class TransferFunction> void MeshCollider::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(MeshCollider, Collider)

namespace
{
// A collider without a Transform gets scale 1 on each axis. The identity rotation makes the scale
// act along the mesh's own axes.
physx::PxMeshScale LossyScaleOf(const Transform* transform)
{
    const Vector3f scale =
        transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    return physx::PxMeshScale(physx::PxVec3(scale.x, scale.y, scale.z),
                              physx::PxQuat(physx::PxIdentity));
}
} // namespace

void MeshCollider::Reset()
{
    Collider::Reset();
    m_Mesh = PPtr<Mesh>();
    m_Convex = false;
}

// Goes through SetSharedMesh rather than writing the field, so a live shape is rebuilt when the
// filter's mesh differs from the current one. Without a filter the mesh is left as it is.
void MeshCollider::ResetAndNotify()
{
    Collider::ResetAndNotify();
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    const auto* filter = gameObject != nullptr
                             ? static_cast<const MeshFilter*>(
                                   gameObject->QueryComponentExactClassID(MeshFilter::kClassID))
                             : nullptr;
    if (filter != nullptr)
        SetSharedMesh(filter->GetSharedMeshID());
}

Mesh* MeshCollider::GetSharedMesh() const
{
    return m_Mesh.Get();
}

// The old shape is dropped before the mesh is looked up, so a collider whose mesh was cleared ends
// with no shape instead of the former one.
void MeshCollider::Create(Rigidbody* ignoreBody)
{
    if (GetShape() != nullptr)
        Cleanup();
    const Mesh* mesh = GetSharedMesh();
    if (mesh == nullptr)
        return;
    // Cooked unscaled: the scale goes into the geometry, so a scale change
    // needs no new cooking.
    Matrix4x4f unmoved;
    unmoved.SetIdentity();
    // Flags of 0 mean the matrix is not applied. The result is an untyped pointer whose real type
    // follows m_Convex, so the casts below must test the same flag.
    void* collisionMesh = CreatePhysXMesh(*mesh, m_Convex, unmoved, 0);
    if (collisionMesh == nullptr)
        return;
    const physx::PxMeshScale scale = LossyScaleOf(GetTransformPtr());
    if (m_Convex)
    {
        auto* hull = static_cast<physx::PxConvexMesh*>(collisionMesh);
        CreateActorAndShape(physx::PxConvexMeshGeometry(hull, scale), ignoreBody);
        // The shape holds its own reference.
        hull->release();
    }
    else
    {
        auto* triangles = static_cast<physx::PxTriangleMesh*>(collisionMesh);
        CreateActorAndShape(physx::PxTriangleMeshGeometry(triangles, scale), ignoreBody);
        triangles->release();
    }
}

// The kind of geometry is asked of the shape itself, since each getter succeeds only for its own
// type. The rest of the geometry is read back and kept; only the scale is replaced.
void MeshCollider::ScaleChanged()
{
    physx::PxShape* shape = GetShape();
    if (shape == nullptr)
        return;
    const physx::PxMeshScale scale = LossyScaleOf(GetTransformPtr());
    physx::PxConvexMeshGeometry hull;
    physx::PxTriangleMeshGeometry triangles;
    if (shape->getConvexMeshGeometry(hull))
    {
        hull.scale = scale;
        shape->setGeometry(hull);
    }
    else if (shape->getTriangleMeshGeometry(triangles))
    {
        triangles.scale = scale;
        shape->setGeometry(triangles);
    }
    UpdateAttachedBodyMass();
}

void MeshCollider::TransformChanged(int changeMask)
{
    FollowTransformChange(changeMask);
}

// The vertices are already in the Transform's local space, so unlike a sphere there is no centre
// offset.
void MeshCollider::UpdateStaticActorPose()
{
    UpdateStaticActorPoseAt(Vector3f(0.0f, 0.0f, 0.0f));
}

void MeshCollider::SetSharedMesh(InstanceID mesh)
{
    // Comparing IDs avoids loading the mesh and spares a costly cooking run when nothing changes.
    if (mesh == m_Mesh.GetInstanceID())
        return;
    m_Mesh = PPtr<Mesh>(mesh);
    RecreateLiveShape();
}

void MeshCollider::SetConvex(bool convex)
{
    if (convex == m_Convex)
        return;
    // The field must be set before the rebuild, because Create reads it to choose between hull and
    // triangles.
    m_Convex = convex;
    RecreateLiveShape();
}

void MeshCollider::RecreateLiveShape()
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
        Create(nullptr);
}
