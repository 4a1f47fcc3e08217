// DrawCallBatcher: every object pass of the render loops hands its draws to
// one. Consecutive draws that share the applied pass and the renderer kind are
// collected and handed to the renderer in one call, so renderers able to merge
// draws can combine them; anything else is drawn at once. Also the small
// per-draw state the passes share: LOD fade, mirrored culling and the draw
// state whose change forces a flush. Main thread only; a batcher lives on the
// stack for one pass call and is flushed before the pass returns.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

#include <cstdint>

class BuiltinShaderParamValues;
class ChannelAssigns;
class GfxDevice;
class GlobalShaderState;
class Shader;
namespace Orvix
{
class Material;
}

enum : std::uint32_t
{
    // The pass may be merged with its neighbours.
    kAppliedPassBatchable = 1u << 0,
};

// A material pass as set up for drawing: the vertex bindings its program
// wants (what the pass set-up answered) and its flags. Two draws share a pass
// when both are equal.
struct AppliedPass
{
    const ChannelAssigns* channels = nullptr;
    std::uint32_t flags = 0;

    bool operator==(const AppliedPass&) const = default;
};

class DrawCallBatcher
{
public:
    enum
    {
        kReservedEntries = 128
    };

    explicit DrawCallBatcher(void* ownerData = nullptr);
    DrawCallBatcher(const DrawCallBatcher&) = delete;
    DrawCallBatcher& operator=(const DrawCallBatcher&) = delete;

    // node: the visible entry's copy of the renderer's transform. A pass that
    // could not be set up is never added.
    void Add(BaseRenderer& renderer, const TransformInfo& node, int subMeshIndex, const AppliedPass& pass);
    void Flush();
    // Draws at once, outside any run (per-light passes).
    void DrawSingle(BaseRenderer& renderer, const TransformInfo& node, int subMeshIndex, const AppliedPass& pass);
    void ApplyPendingProperties();

    // Values applied on top of the next draw; the caller also writes them
    // into the device's built-ins.
    ShaderPropertyBlock& GetPendingProperties() { return m_PendingProperties; }
    BuiltinShaderParamValues& GetBuiltinValues() { return *m_BuiltinValues; }
    GfxDevice& GetDevice() { return *m_Device; }
    void* GetOwnerData() const { return m_OwnerData; }
    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    bool HasEntries() const { return !m_Entries.empty(); }
    // Set at construction; the light pre-pass clears it.
    void SetDynamicBatching(bool enabled) { m_DynamicBatching = enabled; }
    bool GetDynamicBatching() const { return m_DynamicBatching; }

private:
    ShaderPropertyBlock m_PendingProperties;
    BuiltinShaderParamValues* m_BuiltinValues;
    GfxDevice* m_Device;
    dynamic_array<RenderNode> m_Entries;
    AppliedPass m_CurrentPass;
    int m_CurrentRendererType = -1;
    void* m_OwnerData;
    bool m_DynamicBatching = true;
};

// GfxDevice::SetLODFade with |fade|; "LOD_FADE_CROSSFADE" for a positive
// fade, "LOD_FADE_PERCENTAGE" for a negative one, neither for 0.
void SetLODFadeState(GfxDevice& device, GlobalShaderState& global, float fade);
// The w of "orvix_WorldTransformParams": -1 mirrored, +1 otherwise.
void SetMirroredCulling(GfxDevice& device, bool mirrored);

// What must stay the same between two queued objects for their draws to
// share a run.
struct DrawState
{
    const Orvix::Material* material = nullptr;
    const Shader* shader = nullptr;
    // The content hash of the renderer's property block, 0 without one, so
    // renderers whose blocks hold equal values share runs.
    std::uint32_t propertyBlockID = 0;
    // Subshader index in bits 0-14, the mirroring bit in bit 15.
    std::uint16_t subShader = 0;
    std::uint32_t lightmapIndex = 0;
    float lodFade = 0.0f;
};

// The identity a DrawState keeps of a renderer's custom property block.
std::uint32_t GetPropertyBlockID(const BaseRenderer& renderer);
// Fades compare by sign class; negative ones within 1e-6, non-negative ones
// by their sixteenth.
bool LODFadesDiffer(float a, float b);
bool DrawStateDiffers(const DrawState& a, const DrawState& b);
