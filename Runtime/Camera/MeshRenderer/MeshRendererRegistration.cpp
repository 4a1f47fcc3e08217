// What the two mesh components register: MeshFilter (33) with its
// "OnDidAddComponent" handler and the old name of its mesh field, and
// MeshRenderer (23) with the mesh's change messages, its answer to the batch
// drawing's mesh query and the plain mesh draw for nodes drawn on their own.
#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"

namespace
{
// RegisterMeshFilterClass hands this function's address to the class registry, so its signature
// must stay the one RegisterClassInfo takes.
Object* CreateMeshFilter(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<MeshFilter>(label, mode);
}

Object* CreateMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<MeshRenderer>(label, mode);
}

// Lets a newly added filter hand its mesh to the renderer beside it. The cast is unchecked and
// relies on the handler being registered under MeshFilter's class ID.
void OnDidAddComponentHandler(Object* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->SyncMeshToRenderer();
}

// Serves both the bounds message and the general change message, so a bounds-only change takes the
// same path as a full mesh change.
void OnDidModifyMeshHandler(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshModified();
}

// Deletion needs its own handler because the renderer caches a raw Mesh pointer, which must not be
// used once the mesh is gone.
void OnDidModifyMeshDeleteHandler(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

// What the batch drawing asks of a mesh renderer.
void QueryMeshRendererMeshes(const BaseRenderer& renderer, Mesh*& mesh, Mesh*& additionalStreams)
{
    // The cast is unchecked, so the batch drawing may pass only mesh renderers here. Either result
    // can be null: the first without a mesh, the second when no additional streams are set or
    // their reference does not resolve.
    const auto& meshRenderer = static_cast<const MeshRenderer&>(renderer);
    mesh = meshRenderer.GetCachedMesh();
    additionalStreams = meshRenderer.GetAdditionalVertexStreams();
}

// The base class is registered first, because the class info names it as the parent.
void RegisterMeshFilterClass()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(MeshFilter::kClassID, Orvix::Component::kClassID, "MeshFilter", sizeof(MeshFilter),
                      &CreateMeshFilter, false);
}

void PostInitMeshFilterClass()
{
    MessageDispatchTable::RegisterNativeHandler(MeshFilter::kClassID, kMessageOnDidAddComponent,
                                                &OnDidAddComponentHandler, kMessageOnDidAddComponent.parameterKind);
    // The table is asked first so that a repeated run does not add the same conversion twice. A
    // missing table counts as one without the conversion. It lets data that stores the mesh under
    // m_LodMesh be read into m_Mesh.
    const NameConversionTable* conversions = GetAllowedNameConversions();
    if (conversions == nullptr || !conversions->IsAllowedOldName("MeshFilter", "m_Mesh", "m_LodMesh"))
        RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
}

void RegisterMeshRendererClass()
{
    EnsureClassRegistered(Renderer::kClassID);
    RegisterClassInfo(MeshRenderer::kClassID, Renderer::kClassID, "MeshRenderer", sizeof(MeshRenderer),
                      &CreateMeshRenderer, false, true);
}

// Each handler is registered with its message's own parameterKind, although the handlers ignore
// the data they receive.
void PostInitMeshRendererClass()
{
    MessageDispatchTable::RegisterNativeHandler(MeshRenderer::kClassID, kMessageOnDidModifyMeshBounds,
                                                &OnDidModifyMeshHandler, kMessageOnDidModifyMeshBounds.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(MeshRenderer::kClassID, kMessageOnDidModifyMesh,
                                                &OnDidModifyMeshHandler, kMessageOnDidModifyMesh.parameterKind);
    MessageDispatchTable::RegisterNativeHandler(MeshRenderer::kClassID, kMessageOnDidModifyMeshDelete,
                                                &OnDidModifyMeshDeleteHandler,
                                                kMessageOnDidModifyMeshDelete.parameterKind);
    SetMeshRendererMeshQuery(&QueryMeshRendererMeshes);
}

// Takes back the pointer that PostInitMeshRendererClass installed, so the batch drawing keeps no
// query into a class that has been cleaned up.
void CleanupMeshRendererClass()
{
    SetMeshRendererMeshQuery(nullptr);
}

// Constructing these two statics enters the classes in the engine's table. MeshFilter passes no
// cleanup function, since its post-init step installs no global query pointer.
const EngineClassRegistration s_MeshFilter(MeshFilter::kClassID, &RegisterMeshFilterClass, &PostInitMeshFilterClass,
                                           nullptr, nullptr);
const EngineClassRegistration s_MeshRenderer(MeshRenderer::kClassID, &RegisterMeshRendererClass,
                                             &PostInitMeshRendererClass, nullptr, &CleanupMeshRendererClass);
} // namespace
