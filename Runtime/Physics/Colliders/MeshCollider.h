// MeshCollider (class 64): the shape of a Mesh, cooked into the physics
// layer's triangle mesh, or its convex hull when m_Convex is set, scaled by
// the Transform's lossy scale. The layer's mesh is cooked at each creation
// and belongs to the shape. Main thread.
#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Physics/Colliders/Collider.h"

class Mesh;

class MeshCollider : public Collider
{
public:
    static constexpr int kClassID = 64;

    MeshCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void Reset() override;
    // Takes the mesh of the GameObject's MeshFilter, when it has one.
    void ResetAndNotify() override;

    // Without a mesh, or when the mesh cannot be cooked (reported), the
    // collider has no shape.
    void Create(Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    void TransformChanged(int changeMask) override;
    void UpdateStaticActorPose() override;

    InstanceID GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    // The referenced mesh, loaded when needed; null for none.
    Mesh* GetSharedMesh() const;
    bool GetConvex() const { return m_Convex; }
    // Each re-creates a live shape from the new settings.
    void SetSharedMesh(InstanceID mesh);
    void SetConvex(bool convex);

private:
    void RecreateLiveShape();

    PPtr<Mesh> m_Mesh;
    bool m_Convex = false;
};
