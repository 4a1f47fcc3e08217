// ParticleSystemRenderer (class 199): draws the live particles of the
// ParticleSystem on its game object, and those of child systems without a
// renderer of their own, as camera-facing, stretched, horizontal or vertical
// quads or as a mesh per particle. It holds the bounds the frame update hands
// it, passes its visibility on to the system's culling, and caches up to four
// usable meshes as 16-bit triangle lists. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/ObjectUserList.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstddef>
#include <cstdint>

class Mesh;
class ParticleSystem;
class ParticleSystemParticles;
struct ParticleRenderTempData;

enum ParticleSystemRenderMode : std::int32_t
{
    kParticleRenderCameraFacing = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMeshes = 4,
};

enum ParticleSortMode : std::int32_t
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestOnTop = 2,
    kParticleSortYoungestOnTop = 3,
};

// The fields the quad writers read, in stored order of memory.
struct ParticleRendererSettings
{
    std::int32_t renderMode = kParticleRenderCameraFacing;
    std::int32_t sortMode = kParticleSortNone;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
};

class ParticleSystemRenderer : public Renderer
{
public:
    static constexpr int kClassID = 199;
    static constexpr int kMaxMeshes = 4;
    // Quads of one shared chunk: 21,332 vertices, 31,998 quad indices.
    static constexpr std::size_t kMaxParticlesPerChunk = 5333;
    static constexpr std::uint32_t kQuadVertexStride = 52;
    // The quad vertex: position, normal, colour, texcoord 0, tangent.
    static constexpr std::uint32_t kQuadChannelMask = 0x8F;

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    // Leaves every mesh's user list first, so no mesh messages a destroyed
    // renderer.
    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    // m_MaxParticleSize not above 0 becomes 0; m_NormalDirection into [0, 1].
    void CheckConsistency() override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The renderer's behaviour, then the system's Uncull / TryCull.
    void BecameVisible() override;
    void BecameInvisible() override;
    void UpdateLocalAABB() override;
    // Renderable exactly while a particle system is on the game object.
    void UpdateSceneRegistration() override;

    // Draws this renderer's particles now (all its chunks).
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // Not in mesh mode: meshes never share a chunk.
    bool CanRenderMultiple() const override { return m_Settings.renderMode != kParticleRenderMeshes; }
    // The run's renderers, in run order, share chunks of up to 5333 particles.
    void RenderMultiple(const RenderNodeRun& run, const ChannelAssigns& channels) override;
    float GetSortingFudge() const override { return m_Settings.sortingFudge; }

    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    // The local box moved by the rendering transform's world rotation and
    // position (no scale).
    using BaseRenderer::GetWorldAABB;
    AABB GetWorldAABB() const;
    // Stores the box and queues the renderer so the scene takes it up.
    void SetLocalAABB(const AABB& box);
    // Grows the min/max box by the system's bounds and those of its
    // renderer-less child systems, in this renderer's local space.
    void UpdateLocalBounds(const ParticleSystem& system, MinMaxBox& box, bool top) const;

    // The child-system walk: the system, then child systems (through the
    // transform's children that hold one) that have no renderer of their own.
    static void CountRenderedParticles(std::size_t& count, const ParticleSystem& system, bool top);
    static void EnableRotationAxes(ParticleSystem& system, bool top);
    // Copies the walked systems' particles into target from offset (local
    // ones moved into world space) and fills the render copy for each range.
    static void GatherRenderedParticles(std::size_t& offset, ParticleSystemParticles& target,
                                        ParticleRenderTempData& renderCopy, const ParticleSystem& system, bool top,
                                        bool copyAxes);

    // Draws count particles of the system (and its renderer-less children),
    // or with a batch target writes exactly count quads there.
    void DrawParticles(ParticleSystem& system, const ChannelAssigns& channels, void* batchTarget,
                       std::size_t count);

    // Re-resolves the four references: usable meshes (one sub-mesh) packed
    // forward, each with its triangle list.
    void RefreshMeshCache();
    // Forgets the mesh wherever it is cached; the packing waits for the next
    // refresh.
    void OnMeshDeleted(const Mesh* mesh);

    const ParticleRendererSettings& GetSettings() const { return m_Settings; }
    int GetRenderMode() const { return m_Settings.renderMode; }
    // Stored as given (scripts pass any integer); modes outside 0..4 draw
    // nothing.
    void SetRenderMode(int mode) { m_Settings.renderMode = mode; }
    int GetSortMode() const { return m_Settings.sortMode; }
    void SetSortMode(int mode) { m_Settings.sortMode = mode; }
    float GetMaxParticleSize() const { return m_Settings.maxParticleSize; }
    void SetMaxParticleSize(float size) { m_Settings.maxParticleSize = size; }
    float GetCameraVelocityScale() const { return m_Settings.cameraVelocityScale; }
    void SetCameraVelocityScale(float scale) { m_Settings.cameraVelocityScale = scale; }
    float GetVelocityScale() const { return m_Settings.velocityScale; }
    void SetVelocityScale(float scale) { m_Settings.velocityScale = scale; }
    float GetLengthScale() const { return m_Settings.lengthScale; }
    void SetLengthScale(float scale) { m_Settings.lengthScale = scale; }
    void SetSortingFudge(float fudge) { m_Settings.sortingFudge = fudge; }
    float GetNormalDirection() const { return m_Settings.normalDirection; }
    void SetNormalDirection(float direction) { m_Settings.normalDirection = direction; }
    InstanceID GetMeshReference(int slot) const { return m_Meshes[slot].GetInstanceID(); }
    void SetMeshReference(int slot, InstanceID mesh) { m_Meshes[slot].SetInstanceID(mesh); }
    Mesh* GetCachedMesh(int slot) const { return m_CachedMeshes[slot]; }
    const dynamic_array<std::uint16_t>& GetCachedIndices(int slot) const { return m_MeshIndices[slot]; }

    // Whether the render mode is one the writers know.
    bool HasDrawableMode() const
    {
        return m_Settings.renderMode >= kParticleRenderCameraFacing && m_Settings.renderMode <= kParticleRenderMeshes;
    }
    // The game object's particle system, or null.
    ParticleSystem* GetParticleSystem() const;
    // True the first time a cached mesh is found unusable for drawing since
    // the cache was last refreshed: the report is made once.
    bool TakeUnusableMeshReport() const;

private:
    void DrawBatchChunk(const RenderNode* entries, int entryCount, std::size_t total, const ChannelAssigns& channels);
    void UnlinkMeshUsers();

    ParticleRendererSettings m_Settings;
    Mesh* m_CachedMeshes[kMaxMeshes] = {};
    ObjectUserNode m_MeshUsers[kMaxMeshes];
    dynamic_array<std::uint16_t> m_MeshIndices[kMaxMeshes];
    PPtr<Mesh> m_Meshes[kMaxMeshes];
    AABB m_LocalAABB;
    mutable bool m_ReportedUnusableMesh = false;
};

// What the frame update asks of a system's renderer (installed by this
// library's registration): the renderer values the bounds job reads, the
// axis arrays of mesh mode, and the hand-off of the frame's bounds.
void InstallParticleRendererHooks();
