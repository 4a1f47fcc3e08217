// MeshFilter (class 33): the component that owns a GameObject's mesh
// reference and pushes it into the GameObject's MeshRenderer on every change,
// after load and when a component is added. Main thread.
#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/GameObject/Component.h"

class Mesh;
class MeshRenderer;

class MeshFilter : public Orvix::Component
{
public:
    static constexpr int kClassID = 33;

    MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}

    // The component step, then the reference goes to the renderer.
    void OnAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Stores the reference and hands it to a MeshRenderer (exact class) of the
    // GameObject.
    void SetSharedMesh(InstanceID mesh);
    InstanceID GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    // The referenced mesh, loaded when needed; null for none or a missing one.
    Mesh* GetSharedMesh() const;
    // This filter's private copy of the shared mesh, made once; it becomes the
    // shared mesh. Null (the shared mesh kept) when no copy can be made.
    Mesh* GetInstantiatedMesh();
    // Pushes the reference when the renderer holds another one.
    void SyncMeshToRenderer();

private:
    MeshRenderer* FindMeshRenderer() const;

    PPtr<Mesh> m_Mesh;
};
