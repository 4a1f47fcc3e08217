/*
 * Turns the particles of a system and its renderer-less child systems into draw calls, and keeps
 * the bounds and mesh cache that drawing relies on. One shared walk decides which systems belong
 * to a renderer, so bounds, counts and gathered particles cover the same set. Drawing syncs the
 * particle jobs, counts, then hands over to DrawParticles, either alone through Render or packed
 * with neighbours into one vertex chunk through RenderMultiple. Bounds come in through
 * SetLocalAABB and go out through UpdateLocalAABB and GetWorldAABB. RefreshMeshCache has to run
 * again after a mesh reference changes.
 */
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"

#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Base/Math/Geometry/TriangleStrip.h"
#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

#include <algorithm>

namespace
{
bool HasParticleSystem(const Orvix::GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->QueryComponentDerivedFrom(ParticleSystem::kClassID) != nullptr;
}

bool HasParticleRenderer(const Orvix::GameObject* gameObject)
{
    return gameObject != nullptr &&
           gameObject->QueryComponentDerivedFrom(ParticleSystemRenderer::kClassID) != nullptr;
}

// The cast rests on the query: asking by ParticleSystem's class ID yields that class or one
// derived from it, or null.
ParticleSystem* ParticleSystemOf(const Orvix::GameObject* gameObject)
{
    return gameObject != nullptr
               ? static_cast<ParticleSystem*>(gameObject->QueryComponentDerivedFrom(ParticleSystem::kClassID))
               : nullptr;
}

// Calls work(system) for the system and each renderer-less child system
// below it; a child without a particle system ends its branch.
template <class System, class Work> void WalkRenderedSystems(System& system, bool top, Work&& work)
{
    // The top system is exempt because the renderer that asks sits on it; otherwise the walk would
    // stop at once. A child with its own renderer returns before its children are looked at, so
    // its whole subtree is left out. With B (system only) and C (system and renderer) under A, a
    // walk from A visits A and B.
    if (!top && HasParticleRenderer(system.GetGameObjectPtr()))
        return;
    work(system);
    const Transform* transform = system.GetTransformPtr();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        ParticleSystem* child = ParticleSystemOf(transform->GetChild(i).GetGameObjectPtr());
        // Naming System explicitly keeps a const walk const, since child is a non-const pointer
        // and would deduce a non-const system. The functor goes on as an lvalue, so one object
        // serves the entire walk and parents are handled before their children.
        if (child != nullptr)
            WalkRenderedSystems<System>(*child, false, work);
    }
}
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode)
    , m_MeshUsers{ObjectUserNode(this), ObjectUserNode(this), ObjectUserNode(this), ObjectUserNode(this)}
    , m_MeshIndices{dynamic_array<std::uint16_t>(kMemDynamicArray), dynamic_array<std::uint16_t>(kMemDynamicArray),
                    dynamic_array<std::uint16_t>(kMemDynamicArray), dynamic_array<std::uint16_t>(kMemDynamicArray)}
{
    // Starts hidden; UpdateSceneRegistration makes it visible once a particle system is found on
    // the game object.
    SetVisible(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

void ParticleSystemRenderer::UnlinkMeshUsers()
{
    for (ObjectUserNode& node : m_MeshUsers)
        node.Detach();
}

void ParticleSystemRenderer::PrepareForDelete()
{
    UnlinkMeshUsers();
    // Once the nodes are detached, OnMeshDeleted can no longer clear these pointers when a mesh
    // goes away, so they are dropped here.
    for (Mesh*& mesh : m_CachedMeshes)
        mesh = nullptr;
    Renderer::PrepareForDelete();
}

void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    m_Settings = ParticleRendererSettings();
    // This clears the stored references; the cached meshes and triangle lists change with the next
    // RefreshMeshCache.
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh.SetInstanceID(kInstanceIDNone);
    m_LocalAABB = kZeroAABB;
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Written as a negation so a stored NaN reads as 0 too.
    if (!(m_Settings.maxParticleSize > 0.0f))
        m_Settings.maxParticleSize = 0.0f;
    m_Settings.normalDirection = std::clamp(m_Settings.normalDirection, 0.0f, 1.0f);
    // A NaN passes through std::clamp, as both of its comparisons are false. It is the one value
    // unequal to itself, which this test uses to put back the default of 1.
    if (!(m_Settings.normalDirection == m_Settings.normalDirection))
        m_Settings.normalDirection = 1.0f;
}

void ParticleSystemRenderer::OnAfterLoad(int mode)
{
    // The base goes first; the cache is then built from the mesh references that loading has
    // filled in.
    Renderer::OnAfterLoad(mode);
    RefreshMeshCache();
}

bool ParticleSystemRenderer::TakeUnusableMeshReport() const
{
    const bool first = !m_ReportedUnusableMesh;
    m_ReportedUnusableMesh = true;
    return first;
}

// Walks the four references and packs the usable meshes to the front. With references A, none, C
// (two sub-meshes) and D, the cache ends as A, D, null, null. The source slot of a cached mesh is
// not kept, so a cache index must not be used as a reference index.
void ParticleSystemRenderer::RefreshMeshCache()
{
    // A refreshed cache may hold different meshes, so an unusable one may be reported once more.
    m_ReportedUnusableMesh = false;
    int accepted = 0;
    for (int slot = 0; slot < kMaxMeshes; ++slot)
    {
        m_CachedMeshes[slot] = nullptr;
        m_MeshUsers[slot].Detach();
        Mesh* mesh = m_Meshes[slot].Get();
        if (mesh == nullptr)
            continue;
        if (mesh->GetSubMeshCount() != 1)
        {
            m_MeshIndices[slot].clear();
            continue;
        }
        // The packed index never exceeds slot, so the entry written here has already been reset in
        // this pass, and resetting a later slot cannot wipe an accepted mesh.
        const int i = accepted++;
        m_CachedMeshes[i] = mesh;
        dynamic_array<std::uint16_t>& indices = m_MeshIndices[i];
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        const std::uint16_t* source = mesh->GetSubMeshIndexData(0);
        indices.clear();
        // The indices are copied, so the list does not depend on the mesh's own index storage.
        // With no index data, or a topology other than triangles or strips, the mesh stays cached
        // with an empty list.
        if (source != nullptr && subMesh.topology == kPrimitiveTriangles)
        {
            indices.assign(source, source + subMesh.indexCount);
        }
        else if (source != nullptr && subMesh.topology == kPrimitiveTriangleStrip)
        {
            // The buffer must have its final size first, because the conversion writes through a
            // raw pointer: three indices for each triangle counted.
            indices.resize(3 * CountTrianglesInStrip(source, subMesh.indexCount));
            ConvertStripToTriangles(source, subMesh.indexCount, indices.data());
        }
        bool listed = false;
        for (const ObjectUserLink& link : mesh->GetUsers().GetLinks())
            listed |= link.peerIndex == -1 && static_cast<const ObjectUserNode*>(link.peer)->GetOwner() == this;
        if (!listed)
            m_MeshUsers[i].Attach(mesh->GetUsers());
    }
}

// Every slot is checked, with no early exit, because two references may name the same mesh. A gap
// is left behind: deleting A from A, B gives null, B, so readers must not take the first null as
// the end of the cache.
void ParticleSystemRenderer::OnMeshDeleted(const Mesh* mesh)
{
    for (int slot = 0; slot < kMaxMeshes; ++slot)
    {
        if (m_CachedMeshes[slot] != mesh)
            continue;
        m_CachedMeshes[slot] = nullptr;
        m_MeshUsers[slot].Detach();
    }
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    return ParticleSystemOf(GetGameObjectPtr());
}

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->Uncull();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->TryCull();
}

void ParticleSystemRenderer::UpdateSceneRegistration()
{
    if (HasParticleSystem(GetGameObjectPtr()))
    {
        SetVisible(true);
        MarkBoundsDirty();
    }
    else
    {
        SetInUpdateList(false);
    }
    Renderer::UpdateSceneRegistration();
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    // The box was computed by the frame update and stored by SetLocalAABB; it is merely copied
    // here.
    m_TransformInfo.localAABB = m_LocalAABB;
}

AABB ParticleSystemRenderer::GetWorldAABB() const
{
    const Transform* transform = GetRenderingTransform();
    // Without a transform the local box is returned as it stands, as if position and rotation were
    // identity.
    if (transform == nullptr)
        return m_LocalAABB;
    return TransformAABBByPositionRotation(m_LocalAABB, transform->GetPosition(), transform->GetRotation());
}

void ParticleSystemRenderer::SetLocalAABB(const AABB& box)
{
    m_LocalAABB = box;
    SetInUpdateList(true);
}

// With top true the first system visited overwrites the box, so its incoming content does not
// matter. With top false the box must already hold valid limits, because it is only widened.
void ParticleSystemRenderer::UpdateLocalBounds(const ParticleSystem& system, MinMaxBox& box, bool top) const
{
    const Transform* transform = GetRenderingTransform();
    bool first = top;
    WalkRenderedSystems(system, top, [&](const ParticleSystem& walked) {
        const ParticleSystemState& state = walked.GetState();
        // Converts min/max into centre and half size, the form the transform helpers take: min
        // (-1, 0, 0) and max (3, 2, 0) give centre (1, 1, 0) and extent (2, 1, 0).
        AABB bounds((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
        // World-space particles, this system's or a child's, come into this
        // renderer's space: a renderer-less child has no space of its own.
        if (!walked.GetMainState().moveWithTransform && transform != nullptr)
            bounds = InverseTransformAABB(bounds, transform->GetPosition(), transform->GetRotation());
        const Vector3f low = bounds.m_Center - bounds.m_Extent;
        const Vector3f high = bounds.m_Center + bounds.m_Extent;
        if (first)
        {
            box.m_Min = low;
            box.m_Max = high;
            first = false;
        }
        else
        {
            box.m_Min = Min(box.m_Min, low);
            box.m_Max = Max(box.m_Max, high);
        }
    });
}

// Adds to count without clearing it, so the caller has to start it at zero.
void ParticleSystemRenderer::CountRenderedParticles(std::size_t& count, const ParticleSystem& system, bool top)
{
    WalkRenderedSystems(system, top,
                        [&count](const ParticleSystem& walked) { count += walked.GetParticles().GetCount(); });
}

void ParticleSystemRenderer::EnableRotationAxes(ParticleSystem& system, bool top)
{
    WalkRenderedSystems(system, top, [](ParticleSystem& walked) { walked.EnableAxisOfRotation(); });
}

// Each walked system fills the range from offset to offset + n, in walk order, and offset ends
// behind the last one. Starting at 0, systems of 100 and 40 particles take [0, 100) and [100, 140)
// and leave offset at 140. The walk is the one CountRenderedParticles uses, so a total taken with
// the same top flag matches.
void ParticleSystemRenderer::GatherRenderedParticles(std::size_t& offset, ParticleSystemParticles& target,
                                                     ParticleRenderTempData& renderCopy,
                                                     const ParticleSystem& system, bool top, bool copyAxes)
{
    WalkRenderedSystems(system, top, [&](const ParticleSystem& walked) {
        const ParticleSystemParticles& source = walked.GetParticles();
        const std::size_t n = source.GetCount();
        target.AppendFrom(source, offset, copyAxes && source.usesAxisOfRotation, false);
        if (walked.GetMainState().moveWithTransform)
        {
            const Matrix4x4f& toWorld = walked.GetState().localToWorld;
            for (std::size_t i = offset; i < offset + n; ++i)
            {
                // Positions take the full matrix with its translation; velocities and axes are
                // directions and must not be shifted by it.
                target.position[i] = toWorld.MultiplyPoint3(target.position[i]);
                target.velocity[i] = toWorld.MultiplyVector3(target.velocity[i]);
                target.animatedVelocity[i] = toWorld.MultiplyVector3(target.animatedVelocity[i]);
                if (copyAxes && target.usesAxisOfRotation)
                    target.axisOfRotation[i] = toWorld.MultiplyVector3(target.axisOfRotation[i]);
            }
        }
        // Runs after the conversion, so it sees this range in world space, and before offset moves
        // on, so the render copy uses the same indices as the particles.
        walked.ComputeRenderValues(target, renderCopy, offset, offset + n);
        offset += n;
    });
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    // Comes before any count or particle array is read, so that the count still holds when the
    // particles are drawn.
    ParticleSystem::SyncJobs();
    ParticleSystem* system = GetParticleSystem();
    if (system == nullptr || !HasDrawableMode())
        return;
    if (ShaderPropertyBlock* properties = GetCustomPropertyBlock())
        GetGfxDevice().ApplyShaderPropertyBlock(*properties);
    std::size_t count = 0;
    CountRenderedParticles(count, *system, true);
    if (count == 0)
        return;
    // A null batch target makes DrawParticles issue its own draws, so count may exceed
    // kMaxParticlesPerChunk here.
    DrawParticles(*system, channels, nullptr, count);
}

namespace
{
// The cast is unchecked: a run must hold nothing but particle system renderers.
ParticleSystemRenderer& RendererOfEntry(const RenderNode& entry)
{
    return *static_cast<ParticleSystemRenderer*>(entry.renderer);
}

// Particles an entry adds to a shared chunk: none without a system or with a
// mode the writers do not know.
std::size_t CountEntryParticles(const ParticleSystemRenderer& renderer, ParticleSystem*& system)
{
    // Set even when 0 is returned for an unknown mode, so a non-null system does not mean there is
    // something to draw.
    system = renderer.GetParticleSystem();
    if (system == nullptr || !renderer.HasDrawableMode())
        return 0;
    std::size_t count = 0;
    ParticleSystemRenderer::CountRenderedParticles(count, *system, true);
    return count;
}
} // namespace

// Packs neighbouring entries greedily, keeping run order. Counts of 3000, 2000 and 1000 reach 5000
// after two entries; the third would make 6000, above 5333, so the first two are drawn together
// and the third opens a new chunk, drawn after the loop. Entries with nothing to draw join at no
// cost.
void ParticleSystemRenderer::RenderMultiple(const RenderNodeRun& run, const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    if (run.nodeCount <= 0)
        return;
    int start = 0;
    std::size_t total = 0;
    for (int i = 0; i < run.nodeCount;)
    {
        ParticleSystem* system = nullptr;
        const std::size_t count = CountEntryParticles(RendererOfEntry(run.nodes[i]), system);
        if (system == nullptr || total + count <= kMaxParticlesPerChunk)
        {
            total += count;
            ++i;
            continue;
        }
        if (total == 0)
        {
            // Too many for one chunk: drawn alone, in chunks of its own.
            DrawBatchChunk(run.nodes + i, 1, count, channels);
            start = ++i;
            continue;
        }
        // The chunk is drawn without the current entry, and i stays put, so the next pass weighs
        // that entry again against an empty chunk.
        DrawBatchChunk(run.nodes + start, i - start, total, channels);
        start = i;
        total = 0;
    }
    if (run.nodeCount > start && total > 0)
        DrawBatchChunk(run.nodes + start, run.nodeCount - start, total, channels);
}

void ParticleSystemRenderer::DrawBatchChunk(const RenderNode* entries, int entryCount, std::size_t total,
                                            const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    if (entryCount > 0)
    {
        // A chunk is one draw call with one set of properties, so the first entry's block serves
        // all of it.
        if (ShaderPropertyBlock* properties = RendererOfEntry(entries[0]).GetCustomPropertyBlock())
            device.ApplyShaderPropertyBlock(*properties);
    }
    DynamicVBO* vbo = device.GetDynamicVBO();
    ChunkHandle chunk;
    // A larger total occurs only for a single entry that RenderMultiple sends alone; it gets no
    // shared memory and DrawParticles splits it up.
    const bool shared = total <= kMaxParticlesPerChunk;
    if (shared)
    {
        if (vbo == nullptr ||
            !vbo->BeginChunk(kQuadVertexStride, std::uint32_t(4 * total), 0, kPrimitiveQuads, chunk))
            return;
    }
    std::size_t offset = 0;
    for (int i = 0; i < entryCount; ++i)
    {
        ParticleSystemRenderer& renderer = RendererOfEntry(entries[i]);
        ParticleSystem* system = nullptr;
        const std::size_t count = CountEntryParticles(renderer, system);
        // Never past what was counted: the counts cannot change in between,
        // but a shared chunk must not be overrun whatever happens.
        if (count == 0 || (shared && offset + count > total))
            continue;
        // Four vertices of 52 bytes per particle: an entry at offset 100 starts 20,800 bytes into
        // the chunk.
        void* target = shared ? static_cast<std::uint8_t*>(chunk.vertexData) + offset * 4 * kQuadVertexStride
                              : nullptr;
        renderer.DrawParticles(*system, channels, target, count);
        offset += count;
    }
    if (!shared)
        return;
    // Closes with the vertices really handed out, which can be fewer than were reserved if an
    // entry was skipped.
    vbo->EndChunk(chunk, std::uint32_t(4 * offset), 0);
    // Gathered particles are already in world space, so a renderer's own matrix would move them
    // twice.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, TransformType(0));
    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kQuadChannelMask);
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap() & format->GetAvailableChannels())
                          : nullptr;
    vbo->DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
    // Two triangles and four vertices per quad: 5000 quads count as 10,000 and 20,000.
    if (entryCount >= 2)
        device.AddDrawStats(int(2 * offset), int(4 * offset), entryCount);
}

// The strings name the stored fields, and the order of calls is not that of the struct: sortMode
// is second in memory but transferred eighth. Changing a name or the order changes the stored
// layout. Cached meshes and triangle lists are left out because OnAfterLoad rebuilds them.
template <class TransferFunction> void ParticleSystemRenderer::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Settings.renderMode, "m_RenderMode");
    transfer.Transfer(m_Settings.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Settings.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Settings.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Settings.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Settings.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Settings.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Settings.sortMode, "m_SortMode");
    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(ParticleSystemRenderer, Renderer)
