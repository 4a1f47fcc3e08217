/*
 * Turns material slots into UnlitDrawRecords, sorts them and draws them, by two routes. The
 * replacement route draws the passes of the chosen subshader slot by slot; the depth route draws
 * one shadow-caster pass per slot and gathers neighbours with equal draw state in a batcher.
 * Either route starts from visible renderers, through ForEachSceneSlot, or from a queued list.
 * Records keep raw pointers to materials, nodes and shaders, so those must outlive the drawing.
 * ComputeDrawKey puts alike slots next to each other, which keeps the depth route's runs long.
 */
#include "Runtime/Lighting/RenderLoop/UnlitPasses.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/RenderLoop/Internal/BuiltinSlot.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <algorithm>
#include <cstring>

namespace
{
enum
{
    // Inclusive: a material in queue 2500 still gets a depth record, one in 2501 does not.
    kLastOpaqueQueue = 2500,
    kShadowCastingShadowsOnly = 3,
};

BuiltinSlot s_LightShadowBias = BuiltinVectorSlot("orvix_LightShadowBias");

// Without a registry or a current camera this yields the identity, so depths derived from it are
// plain world z values.
Matrix4x4f CurrentWorldToCamera()
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    const Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
        return camera->GetWorldToCameraMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

float ViewDepth(const Matrix4x4f& worldToCamera, const Vector3f& centre)
{
    // Third row of the column-major matrix times the point: the camera-space z with its sign kept.
    // With an identity matrix the centre (1, 2, 3) gives 3.
    return centre.x * worldToCamera[2] + centre.y * worldToCamera[6] + centre.z * worldToCamera[10] +
           worldToCamera[14];
}

int TagIDOfName(const char* tagName)
{
    return tagName == nullptr || tagName[0] == '\0' ? -1 : ShaderTagRegistry::GetOrCreate(tagName);
}

bool IsMirrored(const VisibleRendererEntry& node)
{
    return (static_cast<TransformType>(node.transformInfo.transformType) & kOddNegativeScaleTransform) != 0;
}

// Calls visit(material or null, node, material index, depth) for every slot
// of the visible renderers (those that cast shadows only left out on request).
template <class Visit>
void ForEachSceneSlot(const VisibleRendererList& renderers, const Matrix4x4f& worldToCamera, bool skipShadowsOnly,
                      Visit visit)
{
    for (int n = 0; n < renderers.size(); ++n)
    {
        const VisibleRendererEntry& node = renderers[n];
        const BaseRenderer& renderer = *node.renderer;
        if (skipShadowsOnly && renderer.GetCastShadows() == kShadowCastingShadowsOnly)
            continue;
        // One depth, taken at the centre of the world bounds, serves the whole renderer, so its
        // slots differ in the draw key by subshader and material alone.
        const float depth = ViewDepth(worldToCamera, node.transformInfo.worldAABB.m_Center);
        // dynamic_cast turns a null object or one of another class into null, so visit has to
        // accept a null material.
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            visit(dynamic_cast<Orvix::Material*>(DereferencePPtr(renderer.GetMaterialID(i))), node, i, depth);
    }
}

void AppendRecord(dynamic_array<UnlitDrawRecord>& records, int subShader, Orvix::Material& material,
                  const VisibleRendererEntry& node, Shader* shader, int materialIndex, float depth,
                  bool withOrderHint)
{
    const BaseRenderer& renderer = *node.renderer;
    records.push_back(UnlitDrawRecord{
        ComputeDrawKey(subShader, renderer.GetStaticBatchMeshID(), depth, material.GetInstanceID()), subShader,
        &material, &node, shader, materialIndex, renderer.GetSortKey(),
        withOrderHint ? renderer.GetRenderOrderHint() : std::uint16_t(0)});
}

// Shader replacement ----------------------------------------------------------

void AppendReplacementRecord(dynamic_array<UnlitDrawRecord>& records, Orvix::Material* material,
                             const VisibleRendererEntry& node, int materialIndex, float depth, Shader* shader,
                             int tagID)
{
    // An empty slot is still drawn, with the default material; the depth route drops it instead.
    if (material == nullptr)
        material = Orvix::Material::GetDefaultMaterial();
    if (material == nullptr)
        return;
    const int subShader = ChooseMaterialSubShader(*material, shader, tagID);
    if (subShader >= 0)
        AppendRecord(records, subShader, *material, node, shader, materialIndex, depth, true);
}

void SortAndDrawReplacement(dynamic_array<UnlitDrawRecord>& records, Shader& shader, const Matrix4x4f& worldToCamera,
                            GlobalShaderState& global)
{
    // The renderer's sort key decides first, then the draw key; the order hint breaks ties, higher
    // hint first. Slots equal in all three come out in unspecified order, since std::sort is not
    // stable.
    std::sort(records.begin(), records.end(), [](const UnlitDrawRecord& a, const UnlitDrawRecord& b) {
        if (a.sortingValue != b.sortingValue)
            return a.sortingValue < b.sortingValue;
        if (a.drawKey != b.drawKey)
            return a.drawKey < b.drawKey;
        return a.orderHint > b.orderHint;
    });

    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(worldToCamera);
    const Glintform::ShaderRuntime* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr)
        return;
    for (const UnlitDrawRecord& record : records)
    {
        const VisibleRendererEntry& node = *record.node;
        SetLODFadeState(device, global, node.lodFade);
        SetMirroredCulling(device, IsMirrored(node));
        // A material without a tag to match gets index 0 unchecked, so the index is compared with
        // the runtime shader's own count before the lookup.
        if (record.subShader >= runtime->GetSubShaderCount())
            continue;
        const Glintform::SubShader& subShader = *runtime->GetSubShader(record.subShader);
        BaseRenderer& renderer = *node.renderer;
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            const ChannelAssigns* channels =
                record.material->SetPassWithShaderPass(subShader.GetPass(p), global, &shader, p);
            if (channels == nullptr)
                continue;
            SetDeviceWorldMatrix(node.transformInfo.worldMatrix, static_cast<TransformType>(node.transformInfo.transformType));
            renderer.Render(renderer.GetSubMeshIndex(record.materialIndex), *channels);
        }
    }
}

// Depth passes -----------------------------------------------------------------

void AppendDepthRecord(dynamic_array<UnlitDrawRecord>& records, Orvix::Material* material,
                       const VisibleRendererEntry& node, int materialIndex, float depth, Shader* replacement,
                       int tagID)
{
    if (material == nullptr || material->GetRenderQueue() > kLastOpaqueQueue)
        return;
    const int subShader = ChooseMaterialSubShader(*material, replacement, tagID);
    if (subShader < 0)
        return;
    Shader* shader = replacement != nullptr ? replacement : material->GetShader();
    int passIndex = 0;
    // A slot without a shadow-caster pass is dropped here, before sorting. The pass index found is
    // not kept; DrawDepthRecords looks it up again at the start of a run.
    if (shader == nullptr || shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
        return;
    AppendRecord(records, subShader, *material, node, shader, materialIndex, depth, false);
}

void SortDepthRecords(dynamic_array<UnlitDrawRecord>& records)
{
    std::sort(records.begin(), records.end(),
              [](const UnlitDrawRecord& a, const UnlitDrawRecord& b) { return a.drawKey < b.drawKey; });
}

void DrawDepthRecords(const dynamic_array<UnlitDrawRecord>& records, const Matrix4x4f& worldToCamera,
                      bool drawSingly, GlobalShaderState& global)
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(worldToCamera);
    if (s_LightShadowBias.Get() >= 0)
        device.GetBuiltinParamValues().SetVectorParam(s_LightShadowBias.Get(), Vector4f());
    // The shadow-caster passes run as for a directional light with hard shadows. The keywords must
    // stay set until the last flush, so ClearShadowKeywordBits comes after it.
    ApplyShadowKeywordBits(global, kShadowLightDirectional, kShadowHard, false, false);

    DrawCallBatcher batcher;
    DrawState current;
    bool hasCurrent = false;
    AppliedPass pass;
    for (const UnlitDrawRecord& record : records)
    {
        const VisibleRendererEntry& node = *record.node;
        BaseRenderer& renderer = *node.renderer;
        DrawState state;
        state.material = record.material;
        state.shader = record.shader;
        state.propertyBlockID = GetPropertyBlockID(renderer);
        // Packed as in QueuedRenderObject. Subshader 2 on a mirrored node gives 0x8002, which
        // differs from the 0x0002 of an unmirrored one, because the two need opposite face
        // culling.
        state.subShader = static_cast<std::uint16_t>((record.subShader & kQueuedNoSubShader) |
                                                     (IsMirrored(node) ? kQueuedMirroredBit : 0));
        state.lodFade = node.lodFade;
        if (!hasCurrent || DrawStateDiffers(current, state))
        {
            // The queued draws belong to the previous state, so they go out before the LOD fade,
            // culling or pass is touched.
            batcher.Flush();
            SetLODFadeState(device, global, node.lodFade);
            SetMirroredCulling(device, IsMirrored(node));
            int passIndex = 0;
            Glintform::Pass* caster = record.shader->GetShadowCasterPass(record.subShader, passIndex);
            const ChannelAssigns* channels =
                caster != nullptr ? record.material->SetPassWithShaderPass(caster, global, record.shader, passIndex)
                                  : nullptr;
            // A null result is kept for the whole run: later records with the same state are
            // skipped below instead of trying the pass again.
            pass.channels = channels;
            pass.flags = record.shader->IsBatchingDisabled(node.lodFade) ? 0u : kAppliedPassBatchable;
            current = state;
            hasCurrent = true;
        }
        else if (drawSingly && renderer.GetStaticBatchMeshID() == kInstanceIDNone)
        {
            // Same state, but drawn singly: flushing before this renderer is added keeps it out of
            // the previous batch. Statically batched renderers do not come here and go on
            // gathering.
            batcher.Flush();
        }
        if (pass.channels != nullptr)
            batcher.Add(renderer, node.transformInfo, renderer.GetSubMeshIndex(record.materialIndex), pass);
    }
    batcher.Flush();
    ClearShadowKeywordBits(global);
}
} // namespace

std::uint32_t ComputeDrawKey(int subShader, std::int32_t staticBatchID, float depth, InstanceID materialID)
{
    std::uint32_t depthBits;
    // For non-negative floats the bit pattern grows with the value, so it can be sorted as an
    // integer; memcpy reads it without breaking the aliasing rules.
    std::memcpy(&depthBits, &depth, sizeof(depthBits));
    const std::uint32_t batch = static_cast<std::uint32_t>(staticBatchID);
    const std::uint32_t material = static_cast<std::uint32_t>(materialID);
    // Subshader 1, batch 3, depth 1.0 and material ID 6 give 0x08000000 | 0x0019FC00 | 0x30 =
    // 0x0819FC30: 3 << 19 is 0x180000, 0x3F800000 >> 13 is 0x1FC00, and 6 >> 1 is 3. The depth
    // bits kept are the sign, the exponent and one mantissa bit, so 1.0 and 1.4 fall together and
    // 1.5 comes later. The sign lands in bit 18, so within a subshader and batch negative depths
    // follow positive ones, smaller magnitudes first.
    return (static_cast<std::uint32_t>(subShader) << 27) |
           ((((batch << 19) & 0x7FFFFFFu) | (depthBits >> 13)) & 0x7FFFE00u) | (((material >> 1) & 0x1Fu) << 4);
}

void RenderSceneWithShaderReplacement(const VisibleRendererList& renderers, Shader* shader, const char* tagName,
                                      GlobalShaderState& global)
{
    if (shader == nullptr)
        return;
    const int tagID = TagIDOfName(tagName);
    dynamic_array<UnlitDrawRecord> records(kMemTempAlloc);
    records.reserve(static_cast<std::size_t>(renderers.size() / 4));
    const Matrix4x4f worldToCamera = CurrentWorldToCamera();
    // Passing false keeps renderers that cast shadows only in the replacement drawing;
    // BuildSceneDepthRecords leaves them out.
    ForEachSceneSlot(renderers, worldToCamera, false,
                     [&](Orvix::Material* material, const VisibleRendererEntry& node, int index, float depth) {
                         AppendReplacementRecord(records, material, node, index, depth, shader, tagID);
                     });
    SortAndDrawReplacement(records, *shader, worldToCamera, global);
}

void RenderWithShaderReplacement(const dynamic_array<QueuedRenderObject>& objects, Shader* shader,
                                 const char* tagName, GlobalShaderState& global)
{
    if (shader == nullptr)
        return;
    const int tagID = TagIDOfName(tagName);
    dynamic_array<UnlitDrawRecord> records(kMemTempAlloc);
    records.reserve(objects.size() / 4);
    // The shader and subshader stored in the queue entry are not used: the subshader is chosen
    // afresh by tag. sortDistance takes the place of the view depth in the draw key.
    for (const QueuedRenderObject& object : objects)
        AppendReplacementRecord(records, object.material, *object.node, object.materialIndex, object.sortDistance,
                                shader, tagID);
    SortAndDrawReplacement(records, *shader, CurrentWorldToCamera(), global);
}

void BuildSceneDepthRecords(const VisibleRendererList& renderers, const Matrix4x4f& worldToCamera,
                            Shader* replacement, int tagID, dynamic_array<UnlitDrawRecord>& records)
{
    records.clear();
    records.reserve(static_cast<std::size_t>(renderers.size() / 2));
    ForEachSceneSlot(renderers, worldToCamera, true,
                     [&](Orvix::Material* material, const VisibleRendererEntry& node, int index, float depth) {
                         AppendDepthRecord(records, material, node, index, depth, replacement, tagID);
                     });
    SortDepthRecords(records);
}

void RenderSceneDepthPasses(const VisibleRendererList& renderers, Shader* replacement, int tagID, bool drawSingly,
                            GlobalShaderState& global)
{
    dynamic_array<UnlitDrawRecord> records(kMemTempAlloc);
    const Matrix4x4f worldToCamera = CurrentWorldToCamera();
    BuildSceneDepthRecords(renderers, worldToCamera, replacement, tagID, records);
    DrawDepthRecords(records, worldToCamera, drawSingly, global);
}

void RenderDepthPasses(const dynamic_array<QueuedRenderObject>& objects, Shader* replacement, int tagID,
                       bool drawSingly, GlobalShaderState& global)
{
    dynamic_array<UnlitDrawRecord> records(kMemTempAlloc);
    records.reserve(objects.size() / 2);
    for (const QueuedRenderObject& object : objects)
        AppendDepthRecord(records, object.material, *object.node, object.materialIndex, object.sortDistance,
                          replacement, tagID);
    SortDepthRecords(records);
    DrawDepthRecords(records, CurrentWorldToCamera(), drawSingly, global);
}
