// Renderer (class 25, abstract): the component every drawable scene kind
// derives from. It holds the materials, shadow, lightmap and probe settings,
// sorting, the static-batching subset table and the custom property block,
// and keeps its node in the renderer scene exactly while it should be drawn:
// leaving happens at once, joining is queued on the renderer update list and
// done by FlushRendererUpdateList before culling. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/GameObject/Component.h"

#include <cstdint>

class Transform;
class Renderer;
namespace Orvix
{
class Material;
}

// A renderer's link in the renderer update list or the deferred list
// (circular, with a head node that has no owner).
struct RendererListNode
{
    RendererListNode* previous = nullptr;
    RendererListNode* next = nullptr;
    Renderer* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
    // Links this node right after the given one.
    void InsertAfter(RendererListNode& position);
};

class Renderer : public Orvix::Component, public BaseRenderer
{
public:
    static constexpr int kClassID = 25;
    // The largest lightmap index a renderer stores.
    static constexpr int kMaxLightmapIndex = 65535;

    Renderer(RendererType type, MemoryLabel label, ObjectCreationMode mode);
    ~Renderer() override;

    // Object and Component overrides.
    // Unlinks the renderer from the update lists.
    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    // One material slot.
    void ResetAndNotify() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    void OnHandledMessagesChanged(std::uint32_t mask) override;
    // Leaves the scene at once and the update lists.
    void Deactivate(int mode) override;

    // BaseRenderer overrides.
    void RendererBecameVisible() override { BecameVisible(); }
    void RendererBecameInvisible() override { BecameInvisible(); }
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    InstanceID GetMaterialID(int index) const override { return GetMaterial(index); }
    int GetSubMeshIndex(int materialIndex) const override { return GetSubsetIndex(materialIndex); }
    // World matrix from the rendering transform when the transform is dirty,
    // local bounds when they are dirty, then the world bounds.
    void UpdateTransformInfo() override;

    // Virtual operations Renderer declares, in this order.
    // Visible flag, event 0, then "OnBecameVisible" to the GameObject.
    virtual void BecameVisible();
    // Visible flag cleared, "OnBecameInvisible", then event 1.
    virtual void BecameInvisible();
    virtual void UpdateLocalAABB() {}
    // The per-update step of the update list: joins (and refreshes the node)
    // or leaves the scene.
    virtual void UpdateSceneRegistration();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    InstanceID GetMaterial(int index) const { return m_Materials[static_cast<std::size_t>(index)].GetInstanceID(); }
    int GetSubsetIndex(int index) const;
    void SetSubsetIndex(int index, int subMesh);
    int GetSubsetIndexCount() const { return static_cast<int>(m_SubsetIndices.size()); }
    // 0 while the renderer draws its own mesh; while statically batched (a
    // subset table in use) the first combined sub-mesh it draws, plus 1.
    int GetStaticBatchIndex() const;
    void SyncSubsetIndices();
    void ClearSubsetIndices();
    // Resizes to exactly count slots (new ones empty) when it differs.
    void SetMaterialCount(int count);
    // The caller makes the count large enough first.
    void SetMaterialAt(InstanceID material, int index);
    // The material of the slot as this renderer's own instance (" (Instance)"),
    // made on first use; past the last slot an instance of the default
    // material, the count growing to index + 1. Null when none can be made.
    Orvix::Material* GetOrCreateInstanceMaterial(int index, bool allowInEditMode);

    bool GetEnabled() const { return m_Enabled != 0; }
    void SetEnabled(bool enabled);
    // Stores whether the subclass has something to draw; queues or removes.
    void SetVisible(bool hasGeometry);
    bool ShouldBeInScene() const;
    void SetInUpdateList(bool linked);
    bool IsInUpdateList() const { return m_UpdateListNode.IsLinked(); }
    bool IsInScene() const { return GetSceneHandle() != kInvalidSceneHandle; }

    void MarkBoundsDirty();
    // The bounds in the GameObject's local space, refreshed first when they
    // are out of date (the dirty flag stays for the scene's own refresh).
    const AABB& GetUpdatedLocalAABB();
    void OnTransformChanged();
    void UpdateSceneNode();
    void RefreshNodeLayer();

    // The GameObject's Transform; while statically batched the batch root,
    // or the fallback identity transform when the root is gone.
    Transform* GetRenderingTransform() const;
    InstanceID GetStaticBatchRoot() const { return m_StaticBatchRoot.GetInstanceID(); }
    void SetStaticBatchRoot(InstanceID root) { m_StaticBatchRoot.SetInstanceID(root); }

    // -1 stores 0xFFFF; above 65535 or below -1 stores 0xFFFF and reports.
    void SetLightmapIndex(int value, int which);
    void SetLightmapScaleOffsetIfChanged(const Vector4f& scaleOffset, int which);
    void SetCastShadows(int mode) { m_CastShadows = static_cast<std::uint8_t>(mode); }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive ? 1 : 0; }
    void SetProbeAnchor(InstanceID anchor) { m_ProbeAnchor = anchor; }

    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int uniqueID) { m_SortingLayerID = uniqueID; }
    int GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(std::int16_t order);
    int GetSortingLayerValue() const { return m_SortingLayerValue; }

    // Made empty on first use; ClearPropertyBlock frees it.
    ShaderPropertyBlock& GetOrCreatePropertyBlock();
    void ClearPropertyBlock();
    // The block animation wrote into, freed when its Animator lets go; a
    // renderer without one is left as it is.
    void ReleaseAnimatedPropertyBlock() { ClearPropertyBlock(); }

    RendererListNode& GetUpdateListNode() { return m_UpdateListNode; }

private:
    void RebuildSortKey();

    dynamic_array<PPtr<Orvix::Material>> m_Materials;
    dynamic_array<std::uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    RendererListNode m_UpdateListNode;
    std::uint8_t m_Enabled = 1;
    std::uint8_t m_HasGeometry = 1;
    std::int32_t m_SortingLayerID = 0;
    std::int16_t m_SortingOrder = 0;
    std::int16_t m_SortingLayerValue = 0;
};

namespace Orvix
{
class GameObject;
}
// True when the GameObject has a renderer (class 25 or derived) with
// non-empty bounds: fills them (centre and extents) in the GameObject's local
// space. False, bounds untouched, otherwise.
bool GetRendererLocalBounds(const Orvix::GameObject& gameObject, AABB& bounds);
// The same for the first renderer's world-space bounds; false with zero
// bounds when there is no renderer or its bounds are empty.
bool GetRendererWorldBounds(const Orvix::GameObject& gameObject, AABB& bounds);

// Works off the renderer update list (after appending the deferred list when
// asked): each renderer is unlinked and its UpdateSceneRegistration runs.
// Renderers that link themselves again meanwhile wait in the deferred list.
void FlushRendererUpdateList(bool includeDeferred);
// Once per frame before rendering: the deferred list too.
void RefreshDirtyRenderers();
// Sizes of the two lists (tests, statistics).
int GetRendererUpdateListCount();
int GetRendererDeferredListCount();
// The hidden identity transform drawn with when a batch root is gone; null
// outside the graphics-time life of the class.
Transform* GetRendererFallbackTransform();
