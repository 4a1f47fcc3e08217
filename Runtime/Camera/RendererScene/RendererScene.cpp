/*
 * Keeps one record per renderer in three parallel arrays (node, bounds, visibility) that grow,
 * shrink and swap together; a handle is the index into them, so whatever moves a node must tell
 * its renderer the new handle. Rebuild arranges the front of the arrays to match the occlusion
 * objects, and RemoveRenderer keeps that arrangement by emptying static slots and swapping only
 * among dynamic nodes. Changed bounds pass through MarkNodeDirty and ApplyDirtyList.
 * MarkVisibleNodes sets the visibility bits after a cull, and NotifyInvisible ages them and then
 * carries out removals queued under the lock.
 */
#include "Runtime/Camera/RendererScene/RendererScene.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"

#include <algorithm>
#include <utility>

RendererScene::RendererScene()
    : m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray),
      m_Visibility(kMemDynamicArray), m_DirtyList(kMemDynamicArray)
{
}

RendererScene::~RendererScene()
{
    m_IntermediateRenderers.Clear(0);
    // This releases the gate-state buffer through the occlusion source, so the source must outlive
    // the scene whenever a buffer was made.
    ResetOcclusionArrangement();
}

// The new handle is only returned: unlike a later move, adding does not call SetSceneHandle. A
// caller has to expect kInvalidSceneHandle, for instance when adding from inside a visibility
// callback, which runs under the lock.
SceneHandle RendererScene::AddRenderer(BaseRenderer* renderer)
{
    if (IsLocked())
        return kInvalidSceneHandle;
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    return AddNode(renderer, renderer->GetLayer(), bounds);
}

// Appends to all three arrays so that one index stays good for each of them. The node lands behind
// the static range and counts as dynamic until Rebuild places it. Its visibility starts at 0, so
// the first cull that sees it sends became-visible.
SceneHandle RendererScene::AddNode(BaseRenderer* renderer, int layer, const AABB& bounds)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    return GetNodeCount() - 1;
}

BaseRenderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (!IsValidHandle(handle))
    {
        ReportLogMessage("Invalid SceneHandle", 0, __FILE__, __LINE__, kLogModeError, 0);
        return nullptr;
    }
    SceneNode& node = m_Nodes[static_cast<std::size_t>(handle)];
    BaseRenderer* renderer = node.renderer;
    if (IsLocked())
    {
        // The node keeps its renderer pointer while it waits, so readers must test pendingRemoval
        // before they follow it. Queuing the same handle twice does no harm, since
        // ApplyDeferredRemovals drops duplicates.
        m_PendingRemovals.push_back(handle);
        node.pendingRemoval = 1;
        return renderer;
    }
    // A static node's index is also its occlusion object's index. Swapping another node in would
    // give that object the wrong renderer, so the slot stays and only loses its content.
    if (handle < m_StaticCount)
    {
        node.renderer = nullptr;
        node.dirty = 0;
        node.pendingRemoval = 0;
        m_Visibility[static_cast<std::size_t>(handle)] = 0;
        return renderer;
    }
    RemoveNodeBySwap(handle);
    return renderer;
}

// Fills the gap with the last node, so removal does not shift the others. With nodes 0 to 5, node
// 5 queued and node 2 being removed, node 5 is dropped together with its queue entry, then node 4
// moves to index 2 and nodes 0 to 3 remain.
void RendererScene::RemoveNodeBySwap(int handle)
{
    const std::size_t index = static_cast<std::size_t>(handle);
    // A node queued for removal never moves: its renderer may already be
    // freed and its queued handle must stay right. Last in line, it goes now.
    while (m_Nodes.size() - 1 > index && m_Nodes.back().pendingRemoval != 0)
    {
        const SceneHandle queued = static_cast<SceneHandle>(m_Nodes.size() - 1);
        m_PendingRemovals.erase(std::remove(m_PendingRemovals.begin(), m_PendingRemovals.end(), queued),
                                m_PendingRemovals.end());
        m_Nodes.pop_back();
        m_Bounds.pop_back();
        m_Visibility.pop_back();
    }
    const std::size_t last = m_Nodes.size() - 1;
    if (index != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[index] = m_Nodes[last];
        m_Bounds[index] = m_Bounds[last];
        // The state moves as it is: a visible renderer must neither hear
        // "became visible" again nor miss its "became invisible".
        m_Visibility[index] = m_Visibility[last];
        // The old entry in the dirty list names the old index, so the node needs a new one. If
        // dirty node 9 moves to 4, entry 9 is skipped as out of range or not dirty, and entry 4
        // refreshes the bounds.
        if (m_Nodes[index].dirty != 0)
            m_DirtyList.push_back(handle);
        m_Nodes[index].renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

// The handle must be in range. The flag, not a search of the list, stops a second entry for a node
// that changes several times before the next ApplyDirtyList.
void RendererScene::MarkNodeDirty(SceneHandle handle)
{
    SceneNode& node = m_Nodes[static_cast<std::size_t>(handle)];
    if (node.dirty != 0)
        return;
    node.dirty = 1;
    m_DirtyList.push_back(handle);
}

void RendererScene::ApplyDirtyList()
{
    for (SceneHandle handle : m_DirtyList)
    {
        // Nodes may have been removed since the handle was queued, so an entry can point past the
        // end.
        if (!IsValidHandle(handle))
            continue;
        SceneNode& node = m_Nodes[static_cast<std::size_t>(handle)];
        // An entry can be stale after a swap, or name an index queued twice; the first one to be
        // handled clears the flag and the others stop here.
        if (node.dirty == 0)
            continue;
        // A renderer queued for removal may already be freed: its node only
        // waits for the deferred removals.
        if (node.renderer != nullptr && node.pendingRemoval == 0)
            node.renderer->GetWorldAABB(m_Bounds[static_cast<std::size_t>(handle)]);
        node.dirty = 0;
    }
    m_DirtyList.clear();
}

void RendererScene::ApplyDeferredRemovals()
{
    if (m_PendingRemovals.empty() || IsLocked())
        return;
    // Sorting serves both unique, which only drops neighbouring duplicates, and the order of
    // removal: a queue of 3, 7, 3 becomes 3, 7 and is taken as 7, then 3.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    m_PendingRemovals.erase(std::unique(m_PendingRemovals.begin(), m_PendingRemovals.end()),
                            m_PendingRemovals.end());
    // Highest first, so that a swap never moves a node still to be removed.
    while (!m_PendingRemovals.empty())
    {
        const SceneHandle handle = m_PendingRemovals.back();
        // The entry leaves the queue before RemoveRenderer runs, because RemoveNodeBySwap may
        // itself erase from the queue.
        m_PendingRemovals.pop_back();
        if (IsValidHandle(handle))
            m_Nodes[static_cast<std::size_t>(handle)].pendingRemoval = 0;
        RemoveRenderer(handle);
    }
}

// Must run with the same static count as the cull that made the lists: with 100 static nodes,
// dynamic index 5 means node 105. It may run once per camera, as the bits add up over the frame
// and the sent bit stops a second notification.
void RendererScene::MarkVisibleNodes(const int* staticVisible, int staticVisibleCount, const int* dynamicVisible,
                                     int dynamicVisibleCount)
{
    for (int i = 0; i < staticVisibleCount; ++i)
        m_Visibility[static_cast<std::size_t>(staticVisible[i])] |= kSceneVisibleThisFrame;
    for (int i = 0; i < dynamicVisibleCount; ++i)
        m_Visibility[static_cast<std::size_t>(dynamicVisible[i] + m_StaticCount)] |= kSceneVisibleThisFrame;

    // The callbacks may remove renderers. Under the lock those removals are queued, so the indices
    // of this walk stay right; they are not applied here but wait for ApplyDeferredRemovals.
    Lock(true);
    for (std::size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // A node queued for removal by an earlier callback may name a renderer
        // that is already gone.
        const SceneNode& node = m_Nodes[i];
        // The whole state is compared, not one bit: 1 is newly seen, 3 was also seen last frame,
        // and 5 has already been told.
        if (m_Visibility[i] != kSceneVisibleThisFrame || node.renderer == nullptr || node.pendingRemoval != 0)
            continue;
        node.renderer->RendererBecameVisible();
        m_Visibility[i] |= kSceneBecameVisibleSent;
    }
    Lock(false);
}

void RendererScene::NotifyInvisible()
{
    // The callbacks may destroy renderers: removals wait until the walk is
    // done, so no node moves under it.
    Lock(true);
    for (std::size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const SceneNode& node = m_Nodes[i];
        // State 2 alone means seen last frame and not since; 3 was seen in both frames and gets no
        // call.
        if (m_Visibility[i] == kSceneVisibleLastFrame && node.renderer != nullptr && node.pendingRemoval == 0)
            node.renderer->RendererBecameInvisible();
    }
    // Only the this-frame bit survives, as the last-frame bit: 1, 3 and 5 become 2, while 0 and 2
    // become 0. This has to follow the walk above, which still needs the old states.
    for (std::uint8_t& state : m_Visibility)
        state = static_cast<std::uint8_t>((state & kSceneVisibleThisFrame) << 1);
    Lock(false);
    if (!IsLocked())
        ApplyDeferredRemovals();
}

// Turns the scene back into a plain list of dynamic nodes: releases the occlusion state, forgets
// the object indices and drops the empty slots. Surviving renderers may get new handles.
void RendererScene::ResetOcclusionArrangement()
{
    m_OcclusionData = nullptr;
    if (m_GateStateBuffer != nullptr && m_OcclusionSource != nullptr)
        m_OcclusionSource->DestroyGateStateBuffer(m_GateStateBuffer);
    m_GateStateBuffer = nullptr;
    m_StaticCount = 0;
    for (SceneNode& node : m_Nodes)
        node.occlusionIndex = -1;
    // Going down from the end means the empty slots above i are already gone, so the node swapped
    // into the gap has a renderer. Going up could meet an empty last node, which RemoveNodeBySwap
    // does not move.
    for (int i = GetNodeCount() - 1; i >= 0; --i)
    {
        if (m_Nodes[static_cast<std::size_t>(i)].renderer == nullptr)
            RemoveNodeBySwap(i);
    }
}

// Visibility travels with the node, so a reordering causes no false notifications. The dirty list
// is not updated here, so it has to be empty before nodes are swapped.
void RendererScene::SwapNodes(int a, int b)
{
    const std::size_t i = static_cast<std::size_t>(a);
    const std::size_t k = static_cast<std::size_t>(b);
    std::swap(m_Nodes[i], m_Nodes[k]);
    std::swap(m_Bounds[i], m_Bounds[k]);
    std::swap(m_Visibility[i], m_Visibility[k]);
    if (m_Nodes[i].renderer != nullptr)
        m_Nodes[i].renderer->SetSceneHandle(a);
    if (m_Nodes[k].renderer != nullptr)
        m_Nodes[k].renderer->SetSceneHandle(b);
}

// Gives each occlusion object the node at its own index. Take nodes A, B, C where object 0 is C
// and object 1 resolves to nothing: an empty slot is appended for object 1, and the swaps turn A,
// B, C, empty into C, empty, A, B with a static count of 2. Without occlusion data the scene stays
// wholly dynamic.
void RendererScene::Rebuild()
{
    // Has to come first: the swaps below would leave queued dirty handles pointing at other nodes.
    ApplyDirtyList();
    ResetOcclusionArrangement();
    const void* data = m_OcclusionSource != nullptr ? m_OcclusionSource->GetOcclusionData() : nullptr;
    if (data == nullptr)
        return;
    m_OcclusionData = data;
    const int staticCount = m_OcclusionSource->GetStaticObjectCount(data);
    for (int i = 0; i < staticCount; ++i)
    {
        const SceneHandle handle = m_OcclusionSource->GetObjectRendererHandle(data, i);
        // Two objects may name one renderer: only the first takes its node,
        // the later one gets an empty slot, so every index has its own node.
        if (IsValidHandle(handle) && m_Nodes[static_cast<std::size_t>(handle)].renderer != nullptr &&
            m_Nodes[static_cast<std::size_t>(handle)].occlusionIndex < 0)
        {
            m_Nodes[static_cast<std::size_t>(handle)].occlusionIndex = i;
            continue;
        }
        // These slots also ensure that there are at least staticCount nodes, so every target index
        // below exists.
        const SceneHandle empty = AddNode(nullptr, 0, kZeroAABB);
        m_Nodes[static_cast<std::size_t>(empty)].occlusionIndex = i;
    }
    for (int position = 0; position < GetNodeCount(); ++position)
    {
        for (;;)
        {
            const int target = m_Nodes[static_cast<std::size_t>(position)].occlusionIndex;
            if (target < 0 || target == position)
                break;
            // Each swap puts one node at its final index, and a placed node is not moved again, so
            // the inner loop ends. The node that came back from the target is then examined at the
            // same position.
            SwapNodes(position, target);
        }
    }
    m_StaticCount = staticCount;
    m_GateStateBuffer = m_OcclusionSource->CreateGateStateBuffer(data);
}

// Drops the old arrangement at once, so nobody reads outdated occlusion data, but leaves the
// costlier reordering to the next RebuildIfNeeded.
void RendererScene::InvalidateOcclusionArrangement()
{
    ResetOcclusionArrangement();
    m_RebuildOcclusion = true;
}

void RendererScene::RebuildIfNeeded()
{
    if (!m_RebuildOcclusion)
        return;
    // The request counts as served even if Rebuild finds no data; a later try needs another
    // invalidation or a direct Rebuild.
    m_RebuildOcclusion = false;
    Rebuild();
}
