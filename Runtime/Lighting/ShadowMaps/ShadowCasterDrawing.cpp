/*
 * Gathers the parts of the casters chosen for one target as sort keys, sorts them and draws them
 * in runs that share one pass set-up. The key keeps state in its upper 32 bits and mesh and depth
 * below; DrawCasterParts compares just the upper half, together with the property block and the
 * LOD fade, to decide whether a part joins the run before it. Pass, cull mode and fade are shared
 * state, so the batcher is flushed before they change. The caster and part arrays must stay
 * unchanged during the call, since keys hold indices into them.
 */
#include "Runtime/Lighting/ShadowMaps/ShadowCasterDrawing.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"
#include "Runtime/Lighting/ShadowMaps/ShadowMapJob.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <algorithm>
#include <cmath>

namespace
{
// Up to this many bytes of keys live on the stack.
constexpr std::size_t kCasterKeyStackBytes = 2000;
// With 24-byte keys this is 1999 / 24 = 83 keys, or 1992 bytes.
constexpr std::size_t kCasterKeyStackCount = (kCasterKeyStackBytes - 1) / sizeof(CasterDrawKey);
constexpr int kCasterCastShadowsTwoSided = 2;
constexpr int kCasterCullOff = 0;
constexpr int kCasterCullNoOverride = -1;

int CasterShadowBiasSlot()
{
    // A negative index means the name has not been found yet, so the next call looks it up again;
    // callers must test for it before using the slot.
    static int s_Index = -1;
    if (s_Index < 0)
        IsBuiltinVector("orvix_LightShadowBias", &s_Index);
    return s_Index;
}

// Computes just the z and w rows of the column-major matrix product and divides them. A zero w
// gives depth 0 instead of a division by zero.
float CasterClipDepth(const Matrix4x4f& worldToClip, const Vector3f& centre)
{
    const float* m = worldToClip.m_Data;
    const float z = m[2] * centre.x + m[6] * centre.y + m[10] * centre.z + m[14];
    const float w = m[3] * centre.x + m[7] * centre.y + m[11] * centre.z + m[15];
    return w != 0.0f ? z / w : 0.0f;
}

// Particle, trail, line and particle-system renderers are camera-facing
// strips: a normal offset would shrink them to nothing.
bool IgnoresNormalBias(RendererType type)
{
    // The range test relies on the enum order: a renderer type inserted between these two values
    // is treated as a strip too.
    return type >= kRendererParticle && type <= kRendererParticleSystem;
}

// Applies the part's caster pass; null when it has none or it cannot be set.
const ChannelAssigns* SetupCasterPass(const CasterPartRecord& part, GlobalShaderState& passContext)
{
    if (part.shader == nullptr || part.material == nullptr)
        return nullptr;
    // GetShadowCasterPass fills in the index, which must go on to the material together with the
    // pass it belongs to.
    int passIndex = 0;
    Glintform::Pass* pass = part.shader->GetShadowCasterPass(part.subShaderIndex, passIndex);
    if (pass == nullptr)
        return nullptr;
    return part.material->SetPassWithShaderPass(pass, passContext, part.shader, passIndex);
}
} // namespace

std::uint64_t MakeCasterSortKey(bool twoSided, std::uint32_t casterHash, int meshKey, float clipDepth)
{
    // NaN fails both compares and lands at 0.
    const float depth = clipDepth > 0.0f ? std::min(clipDepth, 1.0f) : 0.0f;
    // Depth 1 becomes 16383, the largest 14-bit value, and depth 0.5 becomes 8191 because the cast
    // drops the fraction. Nearer casters get smaller values and sort first within one mesh key.
    const std::uint64_t depthBits = static_cast<std::uint64_t>(depth * 16383.0f) & 0x3FFFu;
    // For example two-sided, hash 0x80000005, mesh key -1 and depth 1 give 0x80000005FFFF3FFF: the
    // hash loses its top bit, so bit 63 comes from twoSided alone.
    return (twoSided ? 1ull << 63 : 0ull) | (static_cast<std::uint64_t>(casterHash & 0x7FFFFFFFu) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(meshKey) & 0xFFFFu) << 16) | depthBits;
}

void DrawCasterParts(int cascadeIndex, const ShadowCullData& cullData, GlobalShaderState& passContext,
                     const dynamic_array<CasterRecord>& casters, const dynamic_array<CasterPartRecord>& parts,
                     const dynamic_array<CasterRendererEntry>& entries)
{
    GfxDevice& device = GetGfxDevice();
    // 1.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    // 2.
    CasterDrawKey stackKeys[kCasterKeyStackCount];
    dynamic_array<CasterDrawKey> heapKeys(kMemTempAlloc);
    CasterDrawKey* keys = stackKeys;
    // From 84 parts on, the keys move to temporary heap memory. The part count is enough room, as
    // each key stands for one part.
    if (parts.size() > kCasterKeyStackCount)
    {
        heapKeys.resize(parts.size());
        keys = heapKeys.data();
    }

    // 3.
    const std::uint32_t cascadeBit = 1u << cascadeIndex;
    std::size_t count = 0;
    for (std::size_t c = 0; c < casters.size(); ++c)
    {
        const CasterRecord& caster = casters[c];
        // Spot and point casters keep the mask 1 that BuildCasterParts gave them, so cascadeIndex
        // 0 is the one that selects them.
        if ((caster.cascadeMask & cascadeBit) == 0 || caster.bounds == nullptr)
            continue;
        const BaseRenderer& renderer = *entries[static_cast<std::size_t>(caster.entryIndex)].renderer;
        // The depth is measured with the camera's matrix, not the light's, and is shared by all
        // parts of the caster.
        const float depth = CasterClipDepth(cullData.cameraWorldToClip, caster.bounds->m_Center);
        const bool twoSided = renderer.GetCastShadows() == kCasterCastShadowsTwoSided;
        const int meshKey = renderer.GetMeshInternalID();
        // The count test keeps writes inside the key buffer, which has room for parts.size()
        // items.
        for (std::int64_t p = caster.firstPart; p < caster.endPart && count < parts.size(); ++p)
        {
            Orvix::Material* material = parts[static_cast<std::size_t>(p)].material;
            if (material != nullptr)
            {
                // The caster hash read below must be current: a material without a property sheet
                // builds it, and one with a dirty state key refreshes its hashes.
                if (material->GetPropertySheet() == nullptr)
                    material->BuildProperties();
                else if (material->IsStateKeyDirty())
                    material->UpdateStateHashes();
            }
            CasterDrawKey& item = keys[count++];
            item.key = MakeCasterSortKey(twoSided, material != nullptr ? material->GetShadowCasterHash() : 0u,
                                         meshKey, depth);
            item.casterIndex = c;
            item.partIndex = static_cast<std::uint64_t>(p);
        }
    }

    // 4.
    std::sort(keys, keys + count, [](const CasterDrawKey& a, const CasterDrawKey& b) { return a.key < b.key; });

    // 5.
    device.GetFrameStats().GetCounters().shadowCasters += static_cast<std::int32_t>(count);

    // 6.
    if (count > 0)
    {
        device.SetGlobalDepthBias(1.0f, 1.0f);
        SetLODFadeState(device, passContext, 0.0f);
        DrawCallBatcher batcher;
        const int biasSlot = CasterShadowBiasSlot();
        // Kept so that the light's own bias can be put back after a strip renderer has had its
        // normal bias zeroed.
        const Vector4f lightShadowBias =
            biasSlot >= 0 ? device.GetBuiltinParamValues().GetVectorParam(biasSlot) : Vector4f();

        bool twoSidedNow = false;
        bool hasPrevious = false;
        std::uint32_t previousHigh = 0;
        std::uint32_t previousBlock = 0;
        float previousFade = 0.0f;
        // Lives outside the loop because a part that joins the run reuses the channels and flags
        // of the last set-up.
        AppliedPass pass;
        for (std::size_t i = 0; i < count; ++i)
        {
            const CasterDrawKey& item = keys[i];
            const CasterRecord& caster = casters[static_cast<std::size_t>(item.casterIndex)];
            const CasterPartRecord& part = parts[static_cast<std::size_t>(item.partIndex)];
            BaseRenderer& renderer = *entries[static_cast<std::size_t>(caster.entryIndex)].renderer;
            const float fade = caster.lodFade;

            AABB refreshed;
            renderer.GetWorldAABB(refreshed);

            // The upper half holds the two-sided bit and the caster hash. Mesh and depth are left
            // out, so different meshes can share one set-up.
            const std::uint32_t high = static_cast<std::uint32_t>(item.key >> 32);
            const std::uint32_t block = GetPropertyBlockID(renderer);
            if (hasPrevious && high == previousHigh && block == previousBlock && !LODFadesDiffer(previousFade, fade))
            {
                // The set-up is still valid here, but a shader that disables batching at this fade
                // must not be merged with the parts already waiting.
                if (part.shader != nullptr && part.shader->IsBatchingDisabled(fade))
                    batcher.Flush();
            }
            else
            {
                // Waiting parts were added under the old state and have to be drawn before any of
                // it changes.
                batcher.Flush();
                SetLODFadeState(device, passContext, fade);
                const bool twoSided = renderer.GetCastShadows() == kCasterCastShadowsTwoSided;
                // One-sided parts sort first, so the cull mode switches at most once per call.
                if (twoSided != twoSidedNow)
                {
                    device.SetForceCullMode(twoSided ? kCasterCullOff : kCasterCullNoOverride);
                    twoSidedNow = twoSided;
                }
                const bool zeroNormalBias = biasSlot >= 0 && IgnoresNormalBias(renderer.GetRendererType());
                // The zero has to be in place before SetupCasterPass runs; the saved vector is
                // written back right after it, so the next set-up starts from the light's bias.
                if (zeroNormalBias)
                    device.GetBuiltinParamValues().GetWritableVectorParam(biasSlot).z = 0.0f;
                pass.channels = SetupCasterPass(part, passContext);
                pass.flags =
                    part.shader != nullptr && part.shader->IsBatchingDisabled(fade) ? 0u : kAppliedPassBatchable;
                if (zeroNormalBias)
                    device.GetBuiltinParamValues().SetVectorParam(biasSlot, lightShadowBias);
            }
            // Joining compares each item with the one before it.
            previousHigh = high;
            previousBlock = block;
            previousFade = fade;
            hasPrevious = true;
            // A failed set-up leaves channels null, which also skips the parts that join the run
            // after it.
            if (pass.channels != nullptr)
                batcher.Add(renderer, renderer.GetTransformInfo(), part.subMeshIndex, pass);
        }
        // The last run has no state change after it to trigger its flush.
        batcher.Flush();
    }

    // 7.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(kCasterCullNoOverride);
}
