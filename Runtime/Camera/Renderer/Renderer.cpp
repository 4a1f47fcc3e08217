/*
 * Keeps a drawable component's node in the renderer scene in step with its state, and holds the
 * material, subset, lightmap and sorting data drawing needs. Enabling, geometry and activation
 * changes meet in ShouldBeInScene: leaving takes effect at once, while joining links the renderer
 * into the update list until UpdateSceneRegistration adds it and fills its node. Transform,
 * material and subset changes just set dirty flags, and UpdateTransformInfo later derives matrix
 * and bounds from them. A non-empty subset table marks static batching and switches the transform
 * drawn with. The scene handle tells whether a node exists, so code touching the node checks it
 * first.
 */
#include "Runtime/Camera/Renderer/Renderer.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Materials/Material/Material.h"

#include <cstdio>

namespace
{
// Bit 4 of a GameObject's handled-message mask: a component implements
// "OnWillRenderObject".
constexpr std::uint32_t kHandlesWillRenderObject = 1u << 4;

// Type-tree flags of the stored fields.
constexpr TransferMetaFlags kLightmapFieldFlags = 0x800001;
constexpr TransferMetaFlags kHiddenFieldFlags = 0x1;

// After-load mode bits: 0 keeps the registration as it is; 0, 2 and 3
// refresh the sorting layer value.
constexpr int kAfterLoadKeepRegistration = 1;
// The mask is 13, so mode 1 refreshes the layer value while leaving the registration alone, and
// mode 2 does the reverse.
constexpr int kAfterLoadRefreshSortingLayer = 1 | 4 | 8;

bool IsActiveGameObject(const Orvix::GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

// The two lists: circular, each head linked to itself when empty.
namespace RendererLists
{
RendererListNode& UpdateList();
RendererListNode& DeferredList();
} // namespace RendererLists

// Does nothing on a node that is not linked, so callers unlink without checking. Clearing both
// pointers is what makes IsLinked false afterwards.
void RendererListNode::Unlink()
{
    if (next == nullptr)
        return;
    next->previous = previous;
    previous->next = next;
    next = nullptr;
    previous = nullptr;
}

// The node must be unlinked, or its old neighbours would go on pointing at it. With an empty list
// position.next is the head itself, so the head's previous and next both end up at this node.
void RendererListNode::InsertAfter(RendererListNode& position)
{
    previous = &position;
    next = position.next;
    // The old successor has to be patched before position.next is overwritten, as that is the sole
    // path to it here.
    position.next->previous = this;
    position.next = this;
}

Renderer::Renderer(RendererType type, MemoryLabel label, ObjectCreationMode mode)
    : Orvix::Component(label, mode), BaseRenderer(type), m_Materials(label), m_SubsetIndices(label)
{
    m_ReflectionProbeUsage = 1;
    m_LightProbeUsage = 1;
    m_UpdateListNode.owner = this;
}

Renderer::~Renderer()
{
    // Covers an object destroyed without PrepareForDelete; after a normal delete the node is
    // already unlinked and this does nothing.
    m_UpdateListNode.Unlink();
}

// Goes to the registry directly instead of through RemoveFromScene, so a renderer being deleted
// sends no invisible message or event.
void Renderer::PrepareForDelete()
{
    m_UpdateListNode.Unlink();
    // Deactivation normally removed it already; an object deleted without it
    // must not leave the scene pointing at freed memory.
    if (IsInScene() && RendererSceneExists())
        GetSceneRendererRegistry().RemoveRenderer(GetSceneHandle());
    // Cleared even when the scene no longer exists, so that IsInScene is false from here on.
    SetSceneHandle(kInvalidSceneHandle);
    Orvix::Component::PrepareForDelete();
}

void Renderer::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    // Passing the stored flag back leaves it unchanged and merely compares the scene state with
    // the freshly loaded enabled flag.
    if ((mode & kAfterLoadKeepRegistration) == 0)
        SetVisible(m_HasGeometry != 0);
    if ((mode & kAfterLoadRefreshSortingLayer) != 0)
    {
        const TagManager* tags = GetTagManager();
        m_SortingLayerValue = static_cast<std::int16_t>(
            tags != nullptr ? tags->GetSortingLayerValue(static_cast<std::uint32_t>(m_SortingLayerID)) : 0);
    }
    // Queues on activity alone, even when disabled or already in the scene:
    // UpdateSceneRegistration then decides between joining, refreshing and leaving.
    SetInUpdateList(IsActiveGameObject(GetGameObjectPtr()));
    // Has to come after the layer value is refreshed, because the key is built from it.
    RebuildSortKey();
}

void Renderer::CheckConsistency()
{
    Orvix::Component::CheckConsistency();
    // Loaded data can hold a subset table whose length differs from the material list.
    SyncSubsetIndices();
}

void Renderer::ResetAndNotify()
{
    SetMaterialCount(1);
}

void Renderer::OnHandledMessagesChanged(std::uint32_t mask)
{
    // Without a node there is nothing to update; UpdateSceneNode reads the mask afresh when the
    // renderer joins.
    if (!IsInScene())
        return;
    GetSceneRendererRegistry().GetNode(GetSceneHandle()).willRenderObject =
        (mask & kHandlesWillRenderObject) != 0 ? 1 : 0;
}

void Renderer::Deactivate(int mode)
{
    Orvix::Component::Deactivate(mode);
    RemoveFromScene();
    // Done after RemoveFromScene, whose invisible message may run handlers that queue the renderer
    // again; such a link is dropped here too.
    m_UpdateListNode.Unlink();
}

int Renderer::GetLayer() const
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : 0;
}

// The cached matrix is reused while the transform is clean, but the world box is recomputed on
// every call. Neither dirty flag is cleared here.
void Renderer::UpdateTransformInfo()
{
    if (m_TransformDirty != 0)
    {
        const Transform* transform = GetRenderingTransform();
        if (transform != nullptr)
        {
            m_TransformInfo.transformType = transform->GetLocalToWorldMatrixAndType(m_TransformInfo.worldMatrix);
        }
        else
        {
            // With identity the world box equals the local one.
            m_TransformInfo.worldMatrix.SetIdentity();
            m_TransformInfo.transformType = 0;
        }
    }
    if (m_BoundsDirty != 0)
        UpdateLocalAABB();
    m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
}

const AABB& Renderer::GetUpdatedLocalAABB()
{
    if (m_BoundsDirty != 0)
        UpdateLocalAABB();
    return m_TransformInfo.localAABB;
}

bool GetRendererLocalBounds(const Orvix::GameObject& gameObject, AABB& bounds)
{
    auto* renderer = static_cast<Renderer*>(gameObject.QueryComponentDerivedFrom(Renderer::kClassID));
    if (renderer == nullptr)
        return false;
    const AABB& local = renderer->GetUpdatedLocalAABB();
    // All three extents must be zero to count as empty: a flat box with extents (1, 0, 1) still
    // succeeds.
    if (local.m_Extent == Vector3f(0.0f, 0.0f, 0.0f))
        return false;
    bounds = local;
    return true;
}

bool GetRendererWorldBounds(const Orvix::GameObject& gameObject, AABB& bounds)
{
    bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    auto* renderer = static_cast<Renderer*>(gameObject.QueryComponentDerivedFrom(Renderer::kClassID));
    if (renderer == nullptr)
        return false;
    // A separate box is filled so that an empty one with a non-zero centre does not reach the
    // caller, who then keeps the zero bounds set above.
    AABB world;
    renderer->GetWorldAABB(world);
    if (world.m_Extent == Vector3f(0.0f, 0.0f, 0.0f))
        return false;
    bounds = world;
    return true;
}

void Renderer::BecameVisible()
{
    // Set before the event and message go out, so handlers already see the new state.
    m_IsVisibleInScene = 1;
    InvokeEvent(kObjectEventBecameVisible);
    if (Orvix::GameObject* gameObject = GetGameObjectPtr())
        gameObject->DeliverMessage(kMessageOnBecameVisible);
}

void Renderer::BecameInvisible()
{
    m_IsVisibleInScene = 0;
    if (Orvix::GameObject* gameObject = GetGameObjectPtr())
        gameObject->DeliverMessage(kMessageOnBecameInvisible);
    InvokeEvent(kObjectEventBecameInvisible);
}

void Renderer::UpdateSceneRegistration()
{
    if (ShouldBeInScene())
    {
        // Does nothing when the renderer is already in, which makes this branch the refresh path
        // as well. It must run first, since UpdateSceneNode needs a valid handle.
        AddToScene();
        UpdateSceneNode();
    }
    else
    {
        RemoveFromScene();
    }
}

void Renderer::AddToScene()
{
    if (IsInScene())
        return;
    SetSceneHandle(GetSceneRendererRegistry().AddRenderer(this));
}

void Renderer::RemoveFromScene()
{
    if (!IsInScene())
        return;
    // Remembered up front because the notification waits until the handle is cleared. Handlers
    // then find the renderer out of the scene, and a nested RemoveFromScene returns at its first
    // check.
    const bool wasVisible = IsVisibleInScene();
    GetSceneRendererRegistry().RemoveRenderer(GetSceneHandle());
    SetSceneHandle(kInvalidSceneHandle);
    if (wasVisible)
        BecameInvisible();
}

// An empty table means slot n draws sub-mesh n. With a table, the index must lie inside it; no
// check is made.
int Renderer::GetSubsetIndex(int index) const
{
    if (m_SubsetIndices.empty())
        return index;
    return static_cast<int>(m_SubsetIndices[static_cast<std::size_t>(index)]);
}

// The first call builds a one-to-one table and then changes one entry: with three materials,
// SetSubsetIndex(1, 7) gives 0, 7, 2. An index out of range changes no entry. A non-empty table
// also makes GetRenderingTransform use the batch root.
void Renderer::SetSubsetIndex(int index, int subMesh)
{
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize(m_Materials.size());
        for (std::size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = static_cast<std::uint32_t>(i);
    }
    if (index >= 0 && static_cast<std::size_t>(index) < m_SubsetIndices.size())
        m_SubsetIndices[static_cast<std::size_t>(index)] = static_cast<std::uint32_t>(subMesh);
    MarkBoundsDirty();
}

int Renderer::GetStaticBatchIndex() const
{
    // The added 1 keeps combined sub-mesh 0 distinct from "not batched": a table starting with 4
    // gives 5, one starting with 0 gives 1.
    return m_SubsetIndices.empty() ? 0 : static_cast<int>(m_SubsetIndices[0]) + 1;
}

// Follows the material count, but never turns an empty table into a used one. Growing keeps old
// entries and maps new slots to their own number: 5, 6 with four materials becomes 5, 6, 2, 3.
// Shrinking cuts the end off.
void Renderer::SyncSubsetIndices()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const std::size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    for (std::size_t i = oldSize; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = static_cast<std::uint32_t>(i);
    MarkBoundsDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.clear_dealloc();
    MarkBoundsDirty();
}

// A negative or unchanged count is ignored and leaves the bounds clean. The list is resized first
// because SyncSubsetIndices reads its new size.
void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || static_cast<std::size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize(static_cast<std::size_t>(count));
    SyncSubsetIndices();
    MarkBoundsDirty();
}

void Renderer::SetMaterialAt(InstanceID material, int index)
{
    m_Materials[static_cast<std::size_t>(index)].SetInstanceID(material);
}

Orvix::Material* Renderer::GetOrCreateInstanceMaterial(int index, bool)
{
    if (index < 0)
        return nullptr;
    const int count = GetMaterialCount();
    Orvix::Material* source = index < count ? m_Materials[static_cast<std::size_t>(index)].Get() : nullptr;
    Orvix::Material* instance = Orvix::Material::GetInstanceForRenderer(source, *this);
    // The slot already holds this renderer's own instance, so nothing needs storing.
    if (instance == nullptr || (index < count && instance == source))
        return instance;
    // Grows but never shrinks: with two slots, index 4 gives five and index 1 keeps two.
    // SetMaterialAt does no range check, so this must come first.
    SetMaterialCount(index + 1 > count ? index + 1 : count);
    SetMaterialAt(instance->GetInstanceID(), index);
    return instance;
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    SetVisible(m_HasGeometry != 0);
}

void Renderer::SetVisible(bool hasGeometry)
{
    m_HasGeometry = hasGeometry ? 1 : 0;
    const bool should = ShouldBeInScene();
    // Nothing to change, though a pending link stays. A renderer queued and then disabled before
    // the flush returns here; UpdateSceneRegistration tests ShouldBeInScene again and does not add
    // it.
    if (should == IsInScene())
        return;
    if (!should)
    {
        RemoveFromScene();
        m_UpdateListNode.Unlink();
        InvokeEvent(kObjectEventBecameInvisible);
    }
    else if (!m_UpdateListNode.IsLinked())
    {
        m_UpdateListNode.InsertAfter(RendererLists::UpdateList());
    }
}

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled != 0 && m_HasGeometry != 0 && IsActiveGameObject(GetGameObjectPtr());
}

// The IsLinked test matters: inserting a node that is already linked would corrupt the circle.
void Renderer::SetInUpdateList(bool linked)
{
    if (linked && !m_UpdateListNode.IsLinked())
        m_UpdateListNode.InsertAfter(RendererLists::UpdateList());
    else if (!linked)
        m_UpdateListNode.Unlink();
}

// Outside the scene the flag alone is enough, as joining computes the node's bounds anyway.
void Renderer::MarkBoundsDirty()
{
    m_BoundsDirty = 1;
    if (IsInScene())
        GetSceneRendererRegistry().MarkNodeDirty(GetSceneHandle());
}

void Renderer::OnTransformChanged()
{
    m_TransformDirty = 1;
    MarkBoundsDirty();
}

void Renderer::UpdateSceneNode()
{
    if (!IsInScene())
        return;
    RendererScene& scene = GetSceneRendererRegistry();
    const SceneHandle handle = GetSceneHandle();
    AABB bounds;
    GetWorldAABB(bounds);
    scene.SetNodeBounds(handle, bounds);
    SceneNode& node = scene.GetNode(handle);
    // The bounds have just been stored, so the node no longer awaits a refresh.
    node.dirty = 0;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    node.willRenderObject =
        gameObject != nullptr && (gameObject->GetHandledMessagesMask() & kHandlesWillRenderObject) != 0 ? 1 : 0;
    node.layer = GetLayer();
    // No level-of-detail group lists a renderer here.
    node.lodDataIndex = 0;
    node.lodGroupIndex = 0;
    node.lodMask = 0;
}

void Renderer::RefreshNodeLayer()
{
    if (IsInScene())
        GetSceneRendererRegistry().GetNode(GetSceneHandle()).layer = GetLayer();
}

Transform* Renderer::GetRenderingTransform() const
{
    if (m_SubsetIndices.empty())
        return GetTransformPtr();
    if (Transform* root = m_StaticBatchRoot.Get())
        return root;
    // This may be null too; UpdateTransformInfo then falls back to the identity matrix.
    return GetRendererFallbackTransform();
}

void Renderer::SetLightmapIndex(int value, int which)
{
    // Starts as "none", so a rejected value such as -2 replaces the old index instead of leaving
    // it in place.
    std::uint16_t stored = kNoLightmapIndex;
    // -1 is the script's "none"; any other value outside the 16 bits is a mistake worth a report.
    if (value > kMaxLightmapIndex || value < -1)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Lightmap index must be less than %d", kMaxLightmapIndex);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
    }
    else if (value >= 0)
    {
        stored = static_cast<std::uint16_t>(value);
    }
    (which == 0 ? m_LightmapIndex : m_DynamicLightmapIndex) = stored;
}

void Renderer::SetLightmapScaleOffsetIfChanged(const Vector4f& scaleOffset, int which)
{
    if (!(GetLightmapScaleOffset(which) == scaleOffset))
        SetLightmapScaleOffset(scaleOffset, which);
}

void Renderer::SetSortingOrder(std::int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    RebuildSortKey();
}

// The key is a cached combination of layer value and order, so it must be rebuilt after either
// changes.
void Renderer::RebuildSortKey()
{
    m_SortKey = MakeRendererSortKey(m_SortingLayerValue, m_SortingOrder);
}

// The renderer owns the block; the returned reference is valid until ClearPropertyBlock deletes
// it.
ShaderPropertyBlock& Renderer::GetOrCreatePropertyBlock()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = new ShaderPropertyBlock();
    return *m_CustomProperties;
}

void Renderer::ClearPropertyBlock()
{
    delete m_CustomProperties;
    // Lets a second clear do nothing and the next GetOrCreatePropertyBlock start with an empty
    // block.
    m_CustomProperties = nullptr;
}

// The order, names and Align calls define the stored layout, so changing them affects data already
// saved. Flags held as bytes pass through a bool local and come back as 0 or 1, whichever way the
// transfer runs.
template <class TransferFunction> void Renderer::TransferFields(TransferFunction& transfer)
{
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kHiddenFieldFlags);
    m_Enabled = enabled ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    bool receiveShadows = m_ReceiveShadows != 0;
    transfer.Transfer(receiveShadows, "m_ReceiveShadows");
    m_ReceiveShadows = receiveShadows ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapFieldFlags);
    transfer.Transfer(m_DynamicLightmapIndex, "m_LightmapIndexDynamic", kLightmapFieldFlags);
    transfer.Transfer(m_LightmapScaleOffset, "m_LightmapTilingOffset", kLightmapFieldFlags);
    transfer.Transfer(m_DynamicLightmapScaleOffset, "m_LightmapTilingOffsetDynamic", kLightmapFieldFlags);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHiddenFieldFlags);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHiddenFieldFlags);
    bool useLightProbes = m_LightProbeUsage != 0;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    // Stored as yes or no, so any non-zero usage becomes 1.
    m_LightProbeUsage = useLightProbes ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    // The member is a bare instance ID; the temporary PPtr lets it transfer as an object
    // reference.
    PPtr<Transform> probeAnchor(m_ProbeAnchor);
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    m_ProbeAnchor = probeAnchor.GetInstanceID();
    transfer.Align();
    // The layer's ID is stored, not its value or the sort key; OnAfterLoad derives those two.
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHiddenFieldFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHiddenFieldFlags);
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Renderer, Orvix::Component)
