/*
 * Holds the mesh reference of a GameObject and forwards it to the MeshRenderer beside it, looked
 * up afresh each time. Changes go through the setter, which stores the ID before passing it on,
 * and a GameObject without such a renderer just keeps the stored reference.
 */
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"

#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Meshes/Mesh/Mesh.h"

namespace
{
// Hidden in the inspector.
constexpr TransferMetaFlags kMeshFieldFlags = 0x800;
} // namespace

void MeshFilter::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    SyncMeshToRenderer();
}

MeshRenderer* MeshFilter::FindMeshRenderer() const
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // The query matches the exact class ID, which is what makes the static cast valid.
    return static_cast<MeshRenderer*>(gameObject->QueryComponentExactClassID(MeshRenderer::kClassID));
}

void MeshFilter::SetSharedMesh(InstanceID mesh)
{
    m_Mesh.SetInstanceID(mesh);
    // Called even for an unchanged ID, unlike the sync below, so the renderer resolves the mesh
    // again.
    if (MeshRenderer* renderer = FindMeshRenderer())
        renderer->SetSharedMesh(mesh);
}

Mesh* MeshFilter::GetSharedMesh() const
{
    return m_Mesh.Get();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    // The player always plays, so the edit-mode leak warning never applies.
    // Null when no copy could be made (reported): the shared mesh stays.
    Mesh* instance = Mesh::GetInstantiatedMesh(GetSharedMesh(), *this);
    // Equal IDs mean the shared mesh already is this filter's copy, so nothing needs forwarding.
    if (instance != nullptr && instance->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(instance->GetInstanceID());
    return instance;
}

void MeshFilter::SyncMeshToRenderer()
{
    MeshRenderer* renderer = FindMeshRenderer();
    if (renderer != nullptr && renderer->GetSharedMeshID() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
}

template <class TransferFunction> void MeshFilter::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshFieldFlags);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(MeshFilter, Orvix::Component)
