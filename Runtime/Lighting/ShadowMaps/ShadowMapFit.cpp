// The job body of a shadow map: drawable caster parts, the caster bounds and
// the light's matrices, written only into the job.
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Camera/LODGroup/LODGroupManager.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Lighting/ShadowMaps/ShadowMapJob.h"
#include "Runtime/Lighting/Shadows/ShadowCasterCulling.h"
#include "Runtime/Lighting/Shadows/ShadowCasterTypes.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"

namespace
{
// Returns 0 for a renderer with no LOD mask, and also when either index lies beyond its table, so
// a stale index is not used to read the fade data.
float FitCasterLODFade(const SceneNode& node, const SceneCullingInput& input)
{
    if (node.lodMask == 0 || node.lodDataIndex >= input.lodDataCount)
        return 0.0f;
    const LODDataRecord& record = input.lodData[node.lodDataIndex];
    if (node.lodGroupIndex >= record.lodFadeCount)
        return 0.0f;
    return ComputeLODFade(node.lodGroupIndex, node.lodMask, record.activeLODMask, record.lodFade);
}

// Turns each renderer entry into one caster with a contiguous range of parts, firstPart up to but
// not including endPart. An entry whose slots all drop out adds neither a caster nor anything to
// the caster bounds.
void BuildCasterParts(ShadowMapJobHeader& job)
{
    Shader* replacement = job.cullData.replacementShader;
    const int tag = job.cullData.replacementTag;
    const bool directional = job.lightType == kLightDirectional;
    // Each material pair yields at most one part and each entry at most one caster, so these sizes
    // are upper bounds.
    job.parts.reserve(job.materials.size());
    job.casters.reserve(job.entries.size());
    for (std::size_t e = 0; e < job.entries.size(); ++e)
    {
        const CasterRendererEntry& entry = job.entries[e];
        const RendererNodeList& list = job.sceneCulling.nodeLists[entry.listKind];
        const AABB& bounds = list.bounds[entry.listIndex];
        const SceneNode& node = list.nodes[entry.listIndex];
        // Decides just whether the caster widens the bounds used for the directional fit; a caster
        // outside the planes is still recorded.
        const bool inCasterVolume = directional && IntersectAABBPlanes(bounds, job.cullData.shadowFrustumPlanes, 6);

        const std::int64_t firstPart = static_cast<std::int64_t>(job.parts.size());
        for (int slot = 0; slot < entry.materialCount; ++slot)
        {
            const CasterMaterialPair& pair = job.materials[static_cast<std::size_t>(entry.firstMaterial + slot)];
            if (pair.material == nullptr || pair.shader == nullptr)
                continue;
            Shader* casting = replacement != nullptr ? replacement : pair.shader;
            // The material's own tag value matters only for a replacement shader with a valid tag;
            // otherwise -1 is passed.
            const int tagValue = replacement != nullptr && tag >= 0 ? pair.material->GetOwnTagValueID(tag) : -1;
            const int subShader = GetReplacementSubShaderIndex(*pair.shader, replacement, tag, tagValue);
            // A negative index means no subshader matches, and the slot casts nothing.
            if (subShader < 0)
                continue;
            int passIndex = 0;
            // Checked here so that slots without a caster pass never reach the sort.
            // DrawCasterParts looks the pass up again from the stored subshader index.
            if (casting->GetShadowCasterPass(subShader, passIndex) == nullptr)
                continue;
            CasterPartRecord part;
            part.subMeshIndex = entry.renderer->GetSubMeshIndex(slot);
            part.subShaderIndex = subShader;
            part.shader = casting;
            part.material = pair.material;
            job.parts.push_back(part);
        }
        const std::int64_t endPart = static_cast<std::int64_t>(job.parts.size());
        // Skipping here also keeps casters.empty() meaning that nothing can be drawn.
        if (endPart == firstPart)
            continue;
        CasterRecord caster;
        // Points into the culling result's bounds array, which must stay alive and in place until
        // the casters have been drawn.
        caster.bounds = &bounds;
        caster.lodFade = FitCasterLODFade(node, job.sceneCulling);
        caster.entryIndex = static_cast<std::int32_t>(e);
        // Bit 0 is the single target of a spot or point light; for a directional light
        // AssignCascadeMasks replaces the mask.
        caster.cascadeMask = 1;
        caster.firstPart = firstPart;
        caster.endPart = endPart;
        job.casters.push_back(caster);
        if (inCasterVolume)
        {
            // The minimum and maximum corners are enough to enclose the box: centre (1, 2, 3) with
            // extent (1, 1, 1) adds (0, 1, 2) and (2, 3, 4).
            job.casterBounds.Encapsulate(bounds.m_Center - bounds.m_Extent);
            job.casterBounds.Encapsulate(bounds.m_Center + bounds.m_Extent);
        }
    }
}

// Copies casters and cascades into the record types that the culling function takes, then copies
// the resulting masks back. Entry i always belongs to caster i, so neither array may be reordered
// in between.
void AssignCascadeMasks(ShadowMapJobHeader& job)
{
    dynamic_array<ShadowCasterEntry> entries(kMemTempJobAlloc);
    entries.resize(job.casters.size());
    for (std::size_t i = 0; i < job.casters.size(); ++i)
    {
        entries[i].bounds = *job.casters[i].bounds;
        entries[i].cascadeMask = job.casters[i].cascadeMask;
    }
    ShadowCascadeRecord cascades[4];
    for (int k = 0; k < 4; ++k)
    {
        // All four slots are copied, while job.cascadeCount tells the culling function how many
        // cascades there are.
        cascades[k].enabled = job.cascades[k].enabled;
        cascades[k].sphereCenter = job.cascades[k].sphereCenter;
        cascades[k].sphereRadius = job.cascades[k].sphereRadius;
        cascades[k].nearDistance = job.cascades[k].splitNear;
        cascades[k].farDistance = job.cascades[k].splitFar;
    }
    CalculateCascadeCasterMasks(entries.data(), static_cast<int>(entries.size()), cascades, job.cascadeCount,
                                job.lightRotation, job.lightForward, job.cullData);
    for (std::size_t i = 0; i < job.casters.size(); ++i)
        job.casters[i].cascadeMask = entries[i].cascadeMask;
}
} // namespace

// Builds the parts first, because that step also collects the caster bounds the directional fit
// needs, and then computes the matrices for the light's type.
void FitShadowProjection(ShadowMapJobHeader& job)
{
    // 1. The light's state was copied when the job was made.
    // 2.
    BuildCasterParts(job);
    // With no casters the matrices keep the zeros from the constructor, so check casters before
    // using them.
    if (job.casters.empty())
        return;

    switch (job.lightType)
    {
    case kLightSpot:
        // 3.
        CalculateSpotShadowMatrices(job.lightPosition, job.lightRotation, job.range, job.spotCotangent, job.spotView,
                                    job.spotProjection, job.worldToShadow[0]);
        break;
    case kLightPoint:
        // 4.
        for (int face = 0; face < 6; ++face)
            CalculatePointShadowFace(face, job.lightPosition, job.range, job.pointViews[face],
                                     job.pointProjections[face], job.pointNegatedAxes[face]);
        break;
    case kLightDirectional:
    {
        // 5. and 6.
        job.fitParams.casterBounds = job.casterBounds;
        CascadeFitResult result;
        FitDirectionalCascades(job.fitParams, result);
        job.columns = result.columns;
        job.rows = result.rows;
        job.tileWidth = result.tileWidth;
        job.tileHeight = result.tileHeight;
        // Slots outside the grid keep their starting sphere.
        for (int k = 0; k < result.rows * result.columns; ++k)
        {
            // AssignCascadeMasks reads these records, so they must be copied before it runs. A
            // grid of 2 rows and 1 column fills slots 0 and 1.
            job.cascades[k] = result.cascades[k];
            job.splitSpheres[k] = result.splitSpheres[k];
        }
        // 7.
        AssignCascadeMasks(job);
        // 8.
        for (int k = 0; k < 4; ++k)
            job.worldToShadow[k] = result.worldToShadow[k];
        break;
    }
    // Other light types keep their caster list but get no matrices.
    default:
        break;
    }
}
