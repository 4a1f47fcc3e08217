/*
 * Collects consecutive draws that can share one renderer call, and sets the small per-draw device
 * state that decides whether they may. Add either queues a draw or, for one that cannot merge,
 * flushes the queue and draws at once; Flush turns the queue into a single Render or one
 * RenderMultiple call. All queued entries share m_CurrentPass and m_CurrentRendererType, so Flush
 * needs only those and the entry array. Queued draws read device state at flush time, so a caller
 * has to flush before changing state they depend on.
 */
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/RenderLoop/Internal/BuiltinSlot.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Services/Settings/BuildSettings.h"

#include <cmath>

namespace
{
enum
{
    kKeywordLODFadePercentage = 29,
    kKeywordLODFadeCrossfade = 30,
};

bool DynamicBatchingAllowedByBuild()
{
    // Missing build settings count as dynamic batching being off.
    const BuildSettings* settings = GetBuildSettingsIfExists();
    return settings != nullptr && settings->enableDynamicBatching;
}

void SetWorldMatrixFrom(const TransformInfo& node)
{
    SetDeviceWorldMatrix(node.worldMatrix, static_cast<TransformType>(node.transformType));
}
} // namespace

DrawCallBatcher::DrawCallBatcher(void* ownerData)
    : m_BuiltinValues(&GetGfxDevice().GetBuiltinParamValues()), m_Device(&GetGfxDevice()), m_Entries(kMemRenderer),
      m_OwnerData(ownerData)
{
    // A starting capacity, not a limit: longer runs grow the array.
    m_Entries.reserve(kReservedEntries);
}

void DrawCallBatcher::Add(BaseRenderer& renderer, const TransformInfo& node, int subMeshIndex,
                          const AppliedPass& pass)
{
    // Callers add only passes that could be set up.
    if (pass.channels == nullptr)
        return;
    if (!m_PendingProperties.IsEmpty())
        ApplyPendingProperties();

    // Both the pass and the renderer have to agree to merging; either one alone is not enough.
    const bool mergeable = (pass.flags & kAppliedPassBatchable) != 0 && renderer.CanRenderMultiple();
    const int rendererType = renderer.GetRendererType();
    // A draw that cannot merge always ends the run, so submission order holds: with A and B queued
    // and C not mergeable, A and B go out first, then C.
    if (!(pass == m_CurrentPass) || rendererType != m_CurrentRendererType || !mergeable)
    {
        Flush();
        m_CurrentPass = pass;
        m_CurrentRendererType = rendererType;
    }

    if (mergeable)
    {
        // The node keeps a bare pointer to the renderer, which therefore has to stay alive until
        // the next Flush.
        m_Entries.push_back(RenderNode{node.worldMatrix, &renderer, static_cast<std::uint32_t>(subMeshIndex),
                                       static_cast<std::uint32_t>(node.transformType)});
        return;
    }
    SetWorldMatrixFrom(node);
    renderer.Render(subMeshIndex, *pass.channels);
}

// Nothing flushes on destruction, so entries still queued when the batcher goes away are never
// drawn.
void DrawCallBatcher::Flush()
{
    if (m_Entries.empty())
        return;
    if (m_Entries.size() == 1)
    {
        const RenderNode& entry = m_Entries[0];
        SetDeviceWorldMatrix(entry.worldMatrix, entry.flags);
        entry.renderer->Render(static_cast<int>(entry.subMeshIndex), *m_CurrentPass.channels);
    }
    else
    {
        // Render nodes by value (flags = the transform type), ready for
        // DrawRenderNodesBatched.
        const RenderNodeRun run{m_Entries.data(), static_cast<int>(m_Entries.size()),
                                m_DynamicBatching && DynamicBatchingAllowedByBuild()};
        // The first renderer draws for the whole run, which works because Add never mixes renderer
        // types. The run points into m_Entries, so it is valid only until the clear below.
        m_Entries[0].renderer->RenderMultiple(run, *m_CurrentPass.channels);
    }
    m_Entries.clear();
}

// Bypasses the queue without flushing it: draws queued earlier come out after this one unless the
// caller calls Flush first.
void DrawCallBatcher::DrawSingle(BaseRenderer& renderer, const TransformInfo& node, int subMeshIndex,
                                 const AppliedPass& pass)
{
    if (pass.channels == nullptr)
        return;
    if (!m_PendingProperties.IsEmpty())
        ApplyPendingProperties();
    SetWorldMatrixFrom(node);
    renderer.Render(subMeshIndex, *pass.channels);
}

void DrawCallBatcher::ApplyPendingProperties()
{
    m_Device->ApplyShaderPropertyBlock(m_PendingProperties);
    // Clearing keeps one draw's values from being applied again by the next.
    m_PendingProperties.Clear();
}

void SetLODFadeState(GfxDevice& device, GlobalShaderState& global, float fade)
{
    device.SetLODFade(std::fabs(fade));
    // Keywords persist between calls, so both go off first; otherwise a change of sign would leave
    // both enabled.
    global.m_Keywords.Disable(kKeywordLODFadePercentage);
    global.m_Keywords.Disable(kKeywordLODFadeCrossfade);
    if (fade > 0.0f)
        global.m_Keywords.Enable(kKeywordLODFadeCrossfade);
    else if (fade < 0.0f)
        global.m_Keywords.Enable(kKeywordLODFadePercentage);
}

void SetMirroredCulling(GfxDevice& device, bool mirrored)
{
    static BuiltinSlot s_WorldTransformParams = BuiltinVectorSlot("orvix_WorldTransformParams");
    if (s_WorldTransformParams.Get() >= 0)
        device.GetBuiltinParamValues().GetWritableVectorParam(s_WorldTransformParams.Get()).w = mirrored ? -1.0f : 1.0f;
}

std::uint32_t GetPropertyBlockID(const BaseRenderer& renderer)
{
    // The hash its writer refreshes after every edit; an empty block holds
    // the same values as none.
    const ShaderPropertyBlock* block = renderer.GetCustomPropertyBlock();
    return block == nullptr || block->IsEmpty() ? 0u : block->GetHash();
}

bool LODFadesDiffer(float a, float b)
{
    const auto signClass = [](float fade) { return fade == 0.0f ? 0 : (fade < 0.0f ? -1 : 1); };
    const int classA = signClass(a);
    // A fade of 0 and one of 0.01 fall in the same sixteenth but need different keywords in
    // SetLODFadeState, so the sign class is compared first.
    if (classA != signClass(b))
        return true;
    if (classA < 0)
        return std::fabs(a - b) > 0.000001f;
    // For example 0.50 and 0.55 give 8 and 8.8, both floor to 8 and may share a run; 0.57 gives
    // 9.12 and starts a new one.
    return std::floor(16.0f * a) != std::floor(16.0f * b);
}

bool DrawStateDiffers(const DrawState& a, const DrawState& b)
{
    // The mirroring bit is part of subShader, so a change of mirroring alone also counts as a
    // difference.
    if (a.material != b.material || a.shader != b.shader || a.subShader != b.subShader ||
        a.propertyBlockID != b.propertyBlockID || a.lightmapIndex != b.lightmapIndex)
        return true;
    return LODFadesDiffer(a.lodFade, b.lodFade);
}
