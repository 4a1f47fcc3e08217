// The renderer scene: the one global table of everything cameras cull. One
// node per registered renderer (layer, occlusion and LOD fields, flags) with
// parallel bounds and visibility arrays; the visibility bits turn into the
// became-visible and became-invisible notifications. Culling jobs read the
// node and bounds arrays, so while the scene is locked removals are queued
// and additions refused. With occlusion data, nodes 0..S-1 sit at the
// positions of the occlusion objects (static nodes, possibly empty slots);
// the rest are dynamic and removed by swapping the last node in.
//
// Main thread only; never changed while a cull's jobs run.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"

#include <cstdint>

// What Rebuild reads of the occlusion data in use: the scene settings' tome,
// its objects' user IDs and the settings' renderer list. The occlusion code
// installs one; without it no scene has occlusion data.
class RendererSceneOcclusionSource
{
public:
    virtual ~RendererSceneOcclusionSource() = default;
    // The occlusion data in use, or null.
    virtual const void* GetOcclusionData() = 0;
    // S: the data's static object count.
    virtual int GetStaticObjectCount(const void* data) = 0;
    // The scene handle of the renderer the settings list for occlusion object
    // i (through its user ID), or -1 when it resolves to no registered renderer.
    virtual SceneHandle GetObjectRendererHandle(const void* data, int objectIndex) = 0;
    // The occlusion module's gate-state buffer for the data, and its release.
    virtual void* CreateGateStateBuffer(const void* data) = 0;
    virtual void DestroyGateStateBuffer(void* buffer) = 0;
};

enum SceneVisibilityBits : std::uint8_t
{
    kSceneVisibleThisFrame = 1,
    kSceneVisibleLastFrame = 2,
    kSceneBecameVisibleSent = 4,
};

class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // -1 while locked; otherwise appends a node with the renderer's world
    // bounds and layer.
    SceneHandle AddRenderer(BaseRenderer* renderer);
    // The append step alone; the renderer may be null (an empty slot).
    SceneHandle AddNode(BaseRenderer* renderer, int layer, const AABB& bounds);
    // "Invalid SceneHandle" and null for a handle out of range. Locked: the
    // handle is queued and the node stays (marked) until
    // ApplyDeferredRemovals. A static node becomes an empty slot; a dynamic
    // node is replaced by the last node, whose renderer gets the new handle.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    void ApplyDirtyList();
    // Removes the queued handles, highest first.
    void ApplyDeferredRemovals();
    void Lock(bool on) { m_LockCount += on ? 1 : -1; }
    bool IsLocked() const { return m_LockCount > 0; }

    // Queues the node's bounds for re-reading (once: the node's dirty flag).
    void MarkNodeDirty(SceneHandle handle);

    // After a camera's cull: marks the visible nodes (dynamic indices count
    // from S), then sends became-visible to nodes first seen this frame.
    void MarkVisibleNodes(const int* staticVisible, int staticVisibleCount, const int* dynamicVisible,
                          int dynamicVisibleCount);
    // Early in the frame: became-invisible for nodes seen last frame but not
    // in this one; then every state moves one frame on.
    void NotifyInvisible();

    void ResetOcclusionArrangement();
    void Rebuild();
    void InvalidateOcclusionArrangement();
    void RebuildIfNeeded();
    void SetOcclusionSource(RendererSceneOcclusionSource* source) { m_OcclusionSource = source; }
    const void* GetOcclusionData() const { return m_OcclusionData; }
    void* GetGateStateBuffer() const { return m_GateStateBuffer; }

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    int GetStaticCount() const { return m_StaticCount; }
    int GetDynamicCount() const { return GetNodeCount() - m_StaticCount; }
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[static_cast<std::size_t>(handle)]; }
    const SceneNode& GetNode(SceneHandle handle) const { return m_Nodes[static_cast<std::size_t>(handle)]; }
    const AABB& GetBounds(SceneHandle handle) const { return m_Bounds[static_cast<std::size_t>(handle)]; }
    void SetNodeBounds(SceneHandle handle, const AABB& bounds) { m_Bounds[static_cast<std::size_t>(handle)] = bounds; }
    std::uint8_t GetVisibility(SceneHandle handle) const { return m_Visibility[static_cast<std::size_t>(handle)]; }
    const SceneNode* GetStaticNodes() const { return m_Nodes.data(); }
    const AABB* GetStaticBounds() const { return m_Bounds.data(); }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + m_StaticCount; }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticCount; }
    int GetPendingRemovalCount() const { return static_cast<int>(m_PendingRemovals.size()); }
    int GetDirtyCount() const { return static_cast<int>(m_DirtyList.size()); }

    // Records every camera draws; cleared once per frame after rendering.
    IntermediateRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }

private:
    bool IsValidHandle(SceneHandle handle) const { return handle >= 0 && handle < GetNodeCount(); }
    void SwapNodes(int a, int b);
    void RemoveNodeBySwap(int handle);

    IntermediateRendererList m_IntermediateRenderers;
    dynamic_array<SceneHandle> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<std::uint8_t> m_Visibility;
    dynamic_array<SceneHandle> m_DirtyList;
    void* m_GateStateBuffer = nullptr;
    const void* m_OcclusionData = nullptr;
    std::int32_t m_LockCount = 0;
    bool m_RebuildOcclusion = false;
    int m_StaticCount = 0;
    RendererSceneOcclusionSource* m_OcclusionSource = nullptr;
};

// The process-wide scene: made by the start-up callbacks (order 0), which
// also register MarkVisibleNodes as a post-cull callback; null outside them.
RendererScene& GetSceneRendererRegistry();
bool RendererSceneExists();
