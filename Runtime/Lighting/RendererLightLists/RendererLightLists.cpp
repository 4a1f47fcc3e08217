/*
 * Builds, for the visible renderers, lists of the lights that reach them, strongest first, as one
 * flat entry array plus an offset array. BuildRendererLightLists prepares shared job data on the
 * calling thread, splits the renderers into ranges and schedules one job per range. Each job fills
 * its own entry array, then a combine step joins the arrays and frees the job data. Two hooks
 * installed through a start-up registrar connect this to camera culling. Inputs and outputs are
 * borrowed, so they must stay alive and in place until the fence completes. LightTouchesBounds is
 * a separate light-against-box test.
 */
#include "Runtime/Lighting/RendererLightLists/RendererLightLists.h"

#include "Runtime/Base/Jobs/JobRanges.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraCulling.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Light-renderer pairs one job should test.
constexpr int kLightTestsPerJob = 500;
// Only a starting capacity: a range that finds more lights grows its array through push_back.
constexpr int kEntriesReservedPerRenderer = 5;
// Materials drawn after this queue are never lit by the deferred passes.
constexpr int kLastDeferredQueue = 2500;

// The job data of one build: shared inputs, the renderer mask, the shared
// start array and one entries array per range. Lives until the combine step.
struct RendererLightListJobData
{
    // Not const, because the jobs write offScreenLights into its entries.
    VisibleRendererList* renderers = nullptr;
    const VisibleLightList* lights = nullptr;
    dynamic_array<RendererLightEntry>* outLights = nullptr;
    dynamic_array<std::uint32_t>* outOffsets = nullptr;
    int renderingPath = 0;
    bool hasProbeTetrahedra = false;
    bool hasProbes = false;
    int rangeCount = 0;
    JobRange ranges[kMaxJobRanges] = {};
    // One bit per visible renderer: set when it needs a list.
    dynamic_array<std::uint32_t> rendererMask{kMemShadow};
    // Per renderer, where its entries start in its range's array.
    dynamic_array<std::uint32_t> starts{kMemShadow};
    dynamic_array<RendererLightEntry> entries[kMaxJobRanges];

    RendererLightListJobData()
    {
        // The array member has no initialiser that names a label, so each element is replaced by
        // one that does before anything is reserved.
        for (dynamic_array<RendererLightEntry>& array : entries)
            array = dynamic_array<RendererLightEntry>(kMemShadow);
    }
};

bool MaskBit(const dynamic_array<std::uint32_t>& mask, std::size_t i)
{
    // Index 37 reads bit 5 of word 1.
    return (mask[i >> 5] & (1u << (i & 31))) != 0;
}

// Whether a deferred path leaves the renderer to the forward lights: one of
// its materials is drawn after the deferred queues, or its shader's active
// subshader has no pass of the path.
bool NeedsForwardLights(const BaseRenderer& renderer, std::uint32_t pathBit)
{
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        Orvix::Material* material = dynamic_cast<Orvix::Material*>(DereferencePPtr(renderer.GetMaterialID(i)));
        // A slot without a material is judged by the default material, and skipped if there is
        // none either.
        if (material == nullptr)
            material = Orvix::Material::GetDefaultMaterial();
        if (material == nullptr)
            continue;
        if (material->GetRenderQueue() > kLastDeferredQueue)
            return true;
        const Shader* shader = material->GetShader();
        const Glintform::ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        const Glintform::SubShader* active = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
        // A material without a shader, runtime shader or active subshader also counts as forward,
        // so one such slot is enough to give the renderer a list.
        if (active == nullptr || (active->GetRenderPathMask() & pathBit) == 0)
            return true;
    }
    return false;
}

// Runs before the jobs are scheduled, so they only read the mask and never resolve materials
// themselves.
void FillRendererMask(RendererLightListJobData& data)
{
    const int count = data.renderers->size();
    const std::size_t words = (static_cast<std::size_t>(count) + 31) / 32;
    const bool deferred = data.renderingPath == 2 || data.renderingPath == 3;
    // Outside the two deferred paths every renderer gets a list. The last word may have set bits
    // past the count, for example 31 of them with 33 renderers; lookups stay below the count.
    data.rendererMask.resize(words, deferred ? 0u : 0xFFFFFFFFu);
    if (!deferred)
        return;
    // The shader's render-path bits: 3 light pre-pass, 4 deferred.
    const std::uint32_t pathBit = data.renderingPath == 2 ? 1u << 3 : 1u << 4;
    for (int i = 0; i < count; ++i)
    {
        if (NeedsForwardLights(*(*data.renderers)[i].renderer, pathBit))
            data.rendererMask[static_cast<std::size_t>(i) >> 5] |= 1u << (i & 31);
    }
}

// Only indices 0 to 0xFFFD count as a lightmap; negative values, 0xFFFE and above do not.
bool HasStaticLightmap(const BaseRenderer& renderer)
{
    const int index = renderer.GetLightmapIndex(0);
    return index >= 0 && index < 0xFFFE;
}

// The spot light's volume as clip planes in the renderer's local space.
void SpotPlanesInRendererSpace(const Light& light, const Matrix4x4f& rendererToWorld, Plane planes[6])
{
    const float range = light.GetRange();
    Matrix4x4f matrix;
    // The near plane scales with the range but never drops below 0.0001: a range of 50 gives
    // 0.0005, a range of 1 gives 0.0001.
    matrix.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), std::max(range * 0.00001f, 0.0001f), range);
    Matrix4x4f flip;
    // Negates z between light space and the projection, so the two agree on which way is forward.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    matrix *= flip;
    matrix *= light.GetWorldToLightMatrix();
    // Read right to left, the product takes a point from renderer space through world and light
    // space to clip space. The extracted planes are therefore in renderer space and can be tested
    // against the untransformed local box.
    matrix *= rendererToWorld;
    ExtractProjectionPlanes(matrix, planes);
}

// Runs concurrently with the other ranges without locks: it writes only its own entries array and
// the starts and nodes of its own renderers.
void BuildRendererLightListRange(void* userData, unsigned rangeIndex)
{
    RendererLightListJobData& data = *static_cast<RendererLightListJobData*>(userData);
    const JobRange& range = data.ranges[rangeIndex];
    dynamic_array<RendererLightEntry>& entries = data.entries[rangeIndex];
    const VisibleLightList& lightList = *data.lights;
    const VisibleLight* lights = lightList.lights.data();
    // The light array is laid out as directional, spot, point, off-screen spot, off-screen point.
    // Counts of 1, 2, 3, 1 and 1 give the boundaries 1, 3, 6 and 7, and the end 8.
    const int spotStart = lightList.directionalCount;
    const int pointStart = spotStart + lightList.spotCount;
    const int offScreenSpotStart = pointStart + lightList.pointCount;
    const int offScreenPointStart = offScreenSpotStart + lightList.offScreenSpotCount;
    const int lightEnd = offScreenPointStart + lightList.offScreenPointCount;

    for (std::int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        // Written before the mask test, so a skipped renderer still has a valid start and ends up
        // with an empty list.
        data.starts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(entries.size());
        VisibleRendererEntry& node = (*data.renderers)[static_cast<int>(i)];
        if (!MaskBit(data.rendererMask, static_cast<std::size_t>(i)))
        {
            node.offScreenLights = false;
            continue;
        }
        const BaseRenderer& renderer = *node.renderer;
        const TransformInfo& transform = node.transformInfo;
        const Vector3f& center = transform.worldAABB.m_Center;
        const std::uint32_t layerBit = 1u << renderer.GetLayer();
        const bool probeLit = RendererUsesLightProbes(renderer, data.hasProbeTetrahedra, data.hasProbes);
        // Lights of lightmapClass 1 are accepted only for renderers that have no static lightmap
        // and, on any path but 0, are not probe lit.
        const bool bakeOnlyLights = !((data.renderingPath != 0 && probeLit) || HasStaticLightmap(renderer));
        const std::size_t first = entries.size();
        bool offScreenLights = false;

        const auto qualifies = [&](const VisibleLight& light) {
            return (light.cullingMask & layerBit) != 0 && (bakeOnlyLights || light.lightmapClass != 1);
        };
        const auto append = [&](int index) {
            const VisibleLight& light = lights[index];
            float importance = light.luminance;
            if (light.type == kLightDirectional)
            {
                // Ranks a shadow-casting directional light above others of similar luminance: 0.5
                // becomes 8.
                if (light.light->GetShadows() != kShadowsNone)
                    importance *= 16.0f;
            }
            else
            {
                // Attenuation is taken at the centre of the world box, not at its nearest point,
                // so a large renderer may rank a light near its edge low.
                importance *= LightAttenuationAtSqrDistance(*light.light, SqrMagnitude(center - light.position));
            }
            // The bonus is added after scaling, so it normally outweighs brightness: an important
            // light at 0.5 scores 1000.5 and beats a plain one at 8.
            entries.push_back(RendererLightEntry{index, importance + GetLightRenderModeBonus(light.renderMode)});
        };
        const auto spotTouches = [&](const VisibleLight& light) {
            // The cheap world-box test comes first, to avoid building a matrix and six planes for
            // spots that are clearly out of reach.
            if (!IntersectAABBAABB(transform.worldAABB, light.bounds))
                return false;
            Plane planes[6];
            SpotPlanesInRendererSpace(*light.light, transform.worldMatrix, planes);
            return IntersectAABBFrustum(transform.localAABB, planes);
        };
        const auto pointTouches = [&](const VisibleLight& light) {
            const Sphere sphere(light.position, light.range);
            // The world box can be much larger than a rotated renderer, so a hit is confirmed
            // against the local box under its transform.
            return IntersectAABBSphere(transform.worldAABB, sphere) &&
                   IntersectSphereTransformedAABB(transform.localAABB, transform.worldMatrix,
                                                  transform.transformType, sphere);
        };

        // Directional lights have no extent and need no bounds test.
        for (int l = 0; l < spotStart; ++l)
        {
            if (qualifies(lights[l]))
                append(l);
        }
        for (int l = spotStart; l < lightEnd; ++l)
        {
            const VisibleLight& light = lights[l];
            if (!qualifies(light))
                continue;
            const bool spot = l < pointStart || (l >= offScreenSpotStart && l < offScreenPointStart);
            if (spot ? spotTouches(light) : pointTouches(light))
            {
                append(l);
                offScreenLights = offScreenLights || l >= offScreenSpotStart;
            }
        }

        // Sorts only this renderer's tail of the shared array. The tail is kept as an index
        // because push_back may move the storage. Lights of equal importance come out in no fixed
        // order.
        std::sort(entries.begin() + first, entries.end(),
                  [](const RendererLightEntry& a, const RendererLightEntry& b) { return a.importance > b.importance; });
        node.offScreenLights = offScreenLights;
    }
}

// Must run after every range has finished. Renderer i owns the entries from outOffsets[i] up to
// outOffsets[i + 1], which relies on the ranges following one another in renderer order.
void CombineRendererLightLists(void* userData)
{
    RendererLightListJobData* data = static_cast<RendererLightListJobData*>(userData);
    dynamic_array<RendererLightEntry>& outLights = *data->outLights;
    dynamic_array<std::uint32_t>& outOffsets = *data->outOffsets;
    std::size_t total = 0;
    for (int r = 0; r < data->rangeCount; ++r)
        total += data->entries[r].size();
    const std::size_t rendererCount = static_cast<std::size_t>(data->renderers->size());
    outLights.clear();
    outLights.reserve(total);
    outOffsets.resize(rendererCount + 1);
    for (int r = 0; r < data->rangeCount; ++r)
    {
        const JobRange& range = data->ranges[r];
        // Taken before this range's entries are appended. If earlier ranges hold 7 entries, a
        // local start of 2 becomes 9.
        const std::uint32_t base = static_cast<std::uint32_t>(outLights.size());
        for (std::int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
            outOffsets[static_cast<std::size_t>(i)] = data->starts[static_cast<std::size_t>(i)] + base;
        for (const RendererLightEntry& entry : data->entries[r])
            outLights.push_back(entry);
    }
    // The extra last offset closes the last renderer's list.
    outOffsets[rendererCount] = static_cast<std::uint32_t>(total);
    // The data was built by placement new, so it is destroyed by hand and freed under the label it
    // was allocated with. Nothing may use it after this.
    data->~RendererLightListJobData();
    MemoryFree(data, kMemShadow);
}

// The cull's step: the lists of the visible renderers against the camera's
// visible lights, into lists the output owns from here to its release.
void BuildCameraRendererLightLists(Camera&, CullingOutput& output)
{
    if (output.visibleLights == nullptr)
        return;
    if (output.rendererLightLists == nullptr)
        output.rendererLightLists = new RendererLightLists();
    RendererLightLists& lists = *output.rendererLightLists;
    // BuildRendererLightLists leaves its outputs untouched when there are no renderers or lights,
    // so clearing here keeps a reused output from showing old lists. Offsets may then be empty.
    lists.lights.clear();
    lists.offsets.clear();
    BuildRendererLightLists(output.rendererLightListFence, output.sceneCullingInput.renderPath,
                            output.visibleRenderers, *output.visibleLights, lists.lights, lists.offsets);
}

void ReleaseCameraRendererLightLists(CullingOutput& output)
{
    // The build's jobs write into these lists, so they must have finished by now. Resetting the
    // pointer lets a later build allocate anew.
    delete output.rendererLightLists;
    output.rendererLightLists = nullptr;
}

void InstallRendererLightListHooks(void*)
{
    // Reads the current hooks, changes two and stores them back, so the other hooks survive.
    CullingLightHooks hooks = GetCullingLightHooks();
    hooks.buildRendererLightLists = &BuildCameraRendererLightLists;
    hooks.releaseRendererLightLists = &ReleaseCameraRendererLightLists;
    SetCullingLightHooks(hooks);
}

void RemoveRendererLightListHooks(void*)
{
    CullingLightHooks hooks = GetCullingLightHooks();
    hooks.buildRendererLightLists = nullptr;
    hooks.releaseRendererLightLists = nullptr;
    SetCullingLightHooks(hooks);
}

const StartupShutdownRegistrar s_RendererLightListHooks(&InstallRendererLightListHooks,
                                                        &RemoveRendererLightListHooks);
} // namespace

float GetLightRenderModeBonus(int renderMode)
{
    switch (renderMode)
    {
    case kLightRenderModeImportant:
        return 1000.0f;
    case kLightRenderModeNotImportant:
        return -1000.0f;
    default:
        return 0.0f;
    }
}

void BuildRendererLightLists(JobWaitHandle& fence, int renderingPath, VisibleRendererList& visibleRenderers,
                             const VisibleLightList& activeLights, dynamic_array<RendererLightEntry>& outLights,
                             dynamic_array<std::uint32_t>& outOffsets)
{
    const int rendererCount = visibleRenderers.size();
    const int lightCount = static_cast<int>(activeLights.lights.size());
    // Returns with the outputs and the fence untouched, and guarantees below that the job count is
    // at least 1.
    if (rendererCount == 0 || lightCount == 0)
        return;

    void* memory = MemoryAllocate(sizeof(RendererLightListJobData), kMemShadow, alignof(RendererLightListJobData),
                                  __FILE__, __LINE__);
    RendererLightListJobData* data = new (memory) RendererLightListJobData();
    data->renderers = &visibleRenderers;
    data->lights = &activeLights;
    data->outLights = &outLights;
    data->outOffsets = &outOffsets;
    data->renderingPath = renderingPath;
    // Reduced to two flags here, so the jobs need not look up the scene's probes.
    const LightProbes* probes = GetSceneLightProbes();
    data->hasProbeTetrahedra = probes != nullptr && probes->GetTetrahedronCount() > 0;
    data->hasProbes = probes != nullptr && probes->GetProbeCount() > 0;

    const std::int64_t tests = static_cast<std::int64_t>(lightCount) * rendererCount;
    // Rounds up: 20 lights and 300 renderers make 6000 tests, 12 jobs and 25 renderers per job.
    // With 600 lights and 3 renderers the division gives 0, which the next line raises to 1.
    const std::int64_t jobs = (tests + kLightTestsPerJob - 1) / kLightTestsPerJob;
    const int renderersPerJob = std::max(1, static_cast<int>(rendererCount / jobs));
    data->rangeCount = ConfigureJobRanges(data->ranges, rendererCount, renderersPerJob);
    for (int r = 0; r < data->rangeCount; ++r)
        data->entries[r].reserve(static_cast<std::size_t>(data->ranges[r].itemCount) * kEntriesReservedPerRenderer);
    // Sized before scheduling because the jobs write to it by index in parallel.
    data->starts.resize(static_cast<std::size_t>(rendererCount));
    FillRendererMask(*data);

    if (!JobSchedulerExists())
    {
        // No scheduler (tools, early start-up): the same work, inline.
        for (int r = 0; r < data->rangeCount; ++r)
            BuildRendererLightListRange(data, static_cast<unsigned>(r));
        // On this path the lists are complete on return and the fence is not used.
        CombineRendererLightLists(data);
        return;
    }
    // From here the job data belongs to the jobs and the combine step frees it, so it must not be
    // touched after this call.
    ScheduleJobForEach(fence, &BuildRendererLightListRange, data, data->rangeCount, &CombineRendererLightLists,
                       kJobScheduleQueued);
}

bool LightTouchesBounds(const LightCullInfo& info, const AABB& bounds)
{
    // A light without a sphere is tested by its single plane alone.
    if (!info.hasSphere)
        return IntersectAABBPlanes(bounds, &info.plane, 1);
    // Quick accept when the box centre lies inside the sphere: with sqrRadius 25, a centre 3 units
    // away gives 9 and passes. Other boxes may still touch and take the full test.
    if (SqrMagnitude(bounds.m_Center - info.sphere.center) < info.sqrRadius)
        return true;
    return IntersectAABBSphere(bounds, info.sphere);
}
