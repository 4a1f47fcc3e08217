// What the particle renderer registers: class 199 under the renderer base
// with its mesh-deletion handler, and its part in the particle frame update
// (the renderer values the bounds read, the axis arrays of mesh mode, the
// hand-off of each frame's bounds).
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"

#include <new>

namespace
{
// The renderer keeps matrices and boxes that want 16-byte alignment.
constexpr std::size_t kParticleRendererAlignment = 16;

// Allocation and construction are separate so that the memory comes from the given label with the
// required alignment. A failed allocation returns null before the constructor runs.
Object* CreateParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = MemoryAllocate(sizeof(ParticleSystemRenderer), label, kParticleRendererAlignment, __FILE__,
                                  __LINE__);
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) ParticleSystemRenderer(label, mode);
}

// The receiver cast holds because the handler is registered for class 199. OnMeshDeleted only
// compares the mesh's address and never reads from it, which matters for a mesh being deleted.
void OnDidModifyMeshDeleteHandler(Object* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(static_cast<const Mesh*>(data.GetObject()));
}

// The reverse of GetParticleSystem: null when the system has no game object or no renderer sits
// beside it.
ParticleSystemRenderer* RendererOfSystem(const ParticleSystem& system)
{
    const Orvix::GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleSystemRenderer*>(
                                       gameObject->QueryComponentDerivedFrom(ParticleSystemRenderer::kClassID))
                                 : nullptr;
}

// Without a renderer, out is left untouched, so the caller must pass a snapshot whose present flag
// is already false.
void SnapshotParticleRenderer(const ParticleSystem& system, ParticleRendererSnapshot& out)
{
    const ParticleSystemRenderer* renderer = RendererOfSystem(system);
    if (renderer == nullptr)
        return;
    out.present = true;
    out.renderMode = renderer->GetRenderMode();
    out.velocityScale = renderer->GetVelocityScale();
    out.lengthScale = renderer->GetLengthScale();
}

void EnableParticleRendererAxes(ParticleSystem& system)
{
    // Passing true for top keeps the system's own renderer from ending the walk. The render mode
    // is not tested here, so choosing mesh mode is up to the caller.
    ParticleSystemRenderer::EnableRotationAxes(system, true);
}

// Merges the bounds of the system and its renderer-less children, then stores the result, which
// also queues the renderer for the scene. A system without a renderer hands over nothing; its
// bounds count when the walk of a parent system that has one reaches it.
void HandParticleBounds(ParticleSystem& system)
{
    ParticleSystemRenderer* renderer = RendererOfSystem(system);
    if (renderer == nullptr)
        return;
    MinMaxBox box;
    renderer->UpdateLocalBounds(system, box, true);
    // Back from min/max to centre and half size: 2 to 6 on an axis becomes centre 4, extent 2.
    renderer->SetLocalAABB(AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f));
}

void RegisterParticleSystemRendererClass()
{
    // The base class has to be known before a class can be registered under it.
    EnsureClassRegistered(Renderer::kClassID);
    RegisterClassInfo(ParticleSystemRenderer::kClassID, Renderer::kClassID, "ParticleSystemRenderer",
                      sizeof(ParticleSystemRenderer), &CreateParticleSystemRenderer, false, true);
}

// Links the class to the outside: mesh deletions reach the cache through the handler, and the
// frame update reaches the renderer through the hooks.
void PostInitParticleSystemRendererClass()
{
    MessageDispatchTable::RegisterNativeHandler(ParticleSystemRenderer::kClassID, kMessageOnDidModifyMeshDelete,
                                                &OnDidModifyMeshDeleteHandler,
                                                kMessageOnDidModifyMeshDelete.parameterKind);
    InstallParticleRendererHooks();
}

void CleanupParticleSystemRendererClass()
{
    // Empty hooks replace the installed ones, so the frame update keeps no pointers to these
    // functions after cleanup.
    GetParticleRendererHooks() = ParticleRendererHooks();
}

// Constructing this object hands over the callbacks for registration, post-initialisation and
// cleanup.
const EngineClassRegistration s_ParticleSystemRenderer(ParticleSystemRenderer::kClassID,
                                                       &RegisterParticleSystemRendererClass,
                                                       &PostInitParticleSystemRendererClass, nullptr,
                                                       &CleanupParticleSystemRendererClass);
} // namespace

// Overwrites the three shared hook pointers, so calling it again changes nothing, while hooks set
// by other code are replaced.
void InstallParticleRendererHooks()
{
    ParticleRendererHooks& hooks = GetParticleRendererHooks();
    hooks.snapshot = &SnapshotParticleRenderer;
    hooks.enableRotationAxes = &EnableParticleRendererAxes;
    hooks.handBounds = &HandParticleBounds;
}
