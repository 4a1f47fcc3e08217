// BaseRenderer: what culling, the render loop and the drawing passes know of
// anything drawable, scene renderers and object-less intermediate records
// alike. It carries no object identity. Main thread, except that culling jobs
// read the bounds the scene copied out of it.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

class ChannelAssigns;
class ShaderPropertyBlock;
struct RenderNode;

enum RendererType : std::uint8_t
{
    kRendererMesh = 1,
    kRendererSprite = 4,
    kRendererParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererCanvasBatchIntermediate = 10,
};

// The default key: layer value 0 and order 0, each offset by 0x8000.
constexpr std::uint32_t kDefaultRendererSortKey = 0x80008000u;
// (layer value + 0x8000) in the high half, (order + 0x8000) in the low half,
// each modulo 65536, so an unsigned compare orders by layer, then order.
inline std::uint32_t MakeRendererSortKey(int sortingLayerValue, int sortingOrder)
{
    return ((static_cast<std::uint32_t>(sortingLayerValue) << 16) ^ 0x80000000u) |
           ((static_cast<std::uint32_t>(sortingOrder) + 0x8000u) & 0xFFFFu);
}

constexpr std::uint16_t kNoLightmapIndex = 0xFFFF;

// Consecutive queued draws that share one material pass, handed to the first
// one's renderer at once (render-node records of the batch drawing).
struct RenderNodeRun
{
    const RenderNode* nodes = nullptr;
    int nodeCount = 0;
    bool allowDynamicBatching = false;
};

struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    // The transform's world-matrix type (scale class and mirroring bits).
    int transformType = 0;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Virtual operations, in the engine's slot order.
    // Draws one material's part with the channels the current pass needs.
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    virtual bool CanRenderMultiple() const { return false; }
    // Draws a run of the render loop's queued draws at once.
    virtual void RenderMultiple(const RenderNodeRun& run, const ChannelAssigns& channels) {}
    virtual void RendererBecameVisible() { m_IsVisibleInScene = 1; }
    virtual void RendererBecameInvisible() { m_IsVisibleInScene = 0; }
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual InstanceID GetMaterialID(int index) const = 0;
    virtual int GetSubMeshIndex(int materialIndex) const { return materialIndex; }
    virtual InstanceID GetStaticBatchMeshID() const { return kInstanceIDNone; }
    virtual int GetMeshInternalID() const { return 0; }
    virtual std::uint16_t GetRenderOrderHint() const { return 0; }
    // Brings the transform info up to date; GetWorldAABB clears the flags.
    virtual void UpdateTransformInfo() = 0;

    // Recomputes through UpdateTransformInfo when either dirty flag is set,
    // clears both, and copies the world bounds out.
    void GetWorldAABB(AABB& result);
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }
    // which: 0 static, 1 dynamic. 0xFFFF is answered as -1.
    int GetLightmapIndex(int which) const;
    // The stored 16-bit indices, for renumbering after scenes come and go.
    std::uint16_t GetRawLightmapIndex(int which) const
    {
        return which == 0 ? m_LightmapIndex : m_DynamicLightmapIndex;
    }
    void SetRawLightmapIndex(std::uint16_t index, int which)
    {
        (which == 0 ? m_LightmapIndex : m_DynamicLightmapIndex) = index;
    }
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int which);
    const Vector4f& GetLightmapScaleOffset(int which) const
    {
        return which == 0 ? m_LightmapScaleOffset : m_DynamicLightmapScaleOffset;
    }

    RendererType GetRendererType() const { return static_cast<RendererType>(m_RendererType); }
    bool IsVisibleInScene() const { return m_IsVisibleInScene != 0; }
    int GetCastShadows() const { return m_CastShadows; }
    bool GetReceiveShadows() const { return m_ReceiveShadows != 0; }
    std::uint32_t GetSortKey() const { return m_SortKey; }
    void SetSortKey(std::uint32_t key) { m_SortKey = key; }
    // The node index in the renderer scene, -1 when not registered; the scene
    // rewrites it when it moves the node.
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    int GetLightProbeUsage() const { return m_LightProbeUsage; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    InstanceID GetProbeAnchor() const { return m_ProbeAnchor; }
    // The last tetrahedron a probe lookup found (usage 2: the probe index);
    // -1 for none.
    std::int32_t GetLightProbeHint() const { return m_LightProbeHint; }
    void SetLightProbeHint(std::int32_t hint) { m_LightProbeHint = hint; }
    // Null when the renderer never made one.
    ShaderPropertyBlock* GetCustomPropertyBlock() const { return m_CustomProperties; }

protected:
    Vector4f m_LightmapScaleOffset;
    Vector4f m_DynamicLightmapScaleOffset;
    std::uint16_t m_LightmapIndex = kNoLightmapIndex;
    std::uint16_t m_DynamicLightmapIndex = kNoLightmapIndex;
    std::uint8_t m_RendererType;
    std::uint8_t m_CastShadows = 1;
    std::uint8_t m_ReceiveShadows = 1;
    std::uint8_t m_IsVisibleInScene = 0;
    std::int32_t m_ReflectionProbeUsage = 0;
    std::uint8_t m_TransformDirty = 1;
    std::uint8_t m_BoundsDirty = 1;
    TransformInfo m_TransformInfo;
    // Owned; made on first use by the renderer kinds that have one.
    ShaderPropertyBlock* m_CustomProperties = nullptr;
    std::uint32_t m_SortKey = kDefaultRendererSortKey;
    std::int32_t m_LightProbeUsage = 0;
    std::int32_t m_LightProbeHint = -1;
    InstanceID m_ProbeAnchor = kInstanceIDNone;
    SceneHandle m_SceneHandle = kInvalidSceneHandle;
};
