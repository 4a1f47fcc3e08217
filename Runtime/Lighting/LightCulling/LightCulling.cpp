/*
 * Turns the listed lights into one camera's visible light list. CullLights gathers the active
 * lights, appends the directional ones directly, tests the bounding spheres of spot and point
 * lights in jobs, and converts the merged index lists into entries. The order of entries is part
 * of the result: main directional light, other directional lights, on-screen spots, on-screen
 * points, off-screen spots, off-screen points, with counts that mark the blocks.
 * CullLightsForCamera, installed as a camera culling hook, runs this and then attaches shadow
 * records. The jobs borrow the caller's parameters, arrays and results, which must stay alive and
 * unchanged until the fence has been synced.
 */
#include "Runtime/Lighting/LightCulling/LightCulling.h"

#include "Runtime/Base/Jobs/JobRanges.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/Frustum.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraCulling.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Services/Settings/QualitySettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace
{
constexpr int kMinLightsPerJob = 16;

// Null means no occlusion filtering. When set, each cull job calls it with that job's own visible
// list, so it can run on several threads at once and must not be replaced during a cull.
LightOcclusionFilter s_OcclusionFilter = nullptr;

// The block every cull job of one camera shares; allocated with the job
// label when scheduled and freed by the combine step.
struct LightCullingJobData
{
    const LightCullingParameters* parameters = nullptr;
    const LocalLightArrays* local = nullptr;
    LightCullingResults* results = nullptr;
    JobRange ranges[kMaxJobRanges] = {};
    int rangeCount = 0;
    // Each range writes only its own lists.
    dynamic_array<int> visible[kMaxJobRanges];
    // Parallel to fades: entry k of both lists describes the same light.
    dynamic_array<int> offScreen[kMaxJobRanges];
    dynamic_array<float> fades[kMaxJobRanges];

    LightCullingJobData()
    {
        for (int i = 0; i < kMaxJobRanges; ++i)
        {
            visible[i] = dynamic_array<int>(kMemCulling);
            offScreen[i] = dynamic_array<int>(kMemCulling);
            fades[i] = dynamic_array<float>(kMemCulling);
        }
    }
};

// Sorts one range of lights into on-screen, fading and dropped. It writes only this range's lists
// and the rect slots of its own lights, so ranges need no lock between them.
void CullLightsJob(void* userData, unsigned rangeIndex)
{
    LightCullingJobData& data = *static_cast<LightCullingJobData*>(userData);
    const LightCullingParameters& parameters = *data.parameters;
    const LocalLightArrays& local = *data.local;
    const JobRange& range = data.ranges[rangeIndex];
    dynamic_array<int>& visible = data.visible[rangeIndex];
    for (std::int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        const Sphere& sphere = local.spheres[i];
        const float d = DistanceOutsidePlanes(sphere.center, parameters.cullingPlanes,
                                              parameters.cullingPlaneCount);
        // d is how far the centre lies outside the culling planes. With radius 10, d = 8 is
        // visible, d = 15 is off screen with fade 1 - (15 - 10) / 10 = 0.5, and d = 20 is dropped.
        // The fade branch needs d between one and two radii, so a zero radius never reaches the
        // division.
        if (sphere.radius > d)
        {
            visible.push_back(int(i));
            const Light& light = *local.lights[i];
            Matrix4x4f lightToWorld;
            InvertMatrix3x4(light.GetWorldToLightMatrix(), lightToWorld);
            ComputeLightScreenRect(parameters, light, lightToWorld, data.results->rects[i]);
        }
        else if (d < 2.0f * sphere.radius)
        {
            data.offScreen[rangeIndex].push_back(int(i));
            data.fades[rangeIndex].push_back(1.0f - (d - sphere.radius) / sphere.radius);
        }
    }
    if (s_OcclusionFilter != nullptr)
        s_OcclusionFilter(parameters, local, visible);
}

// Runs once all ranges are done. Merging by range number, not by finishing order, keeps the result
// the same from run to run, and appending indices and fades in the same order keeps them parallel.
void CombineLightCullingResults(void* userData)
{
    LightCullingJobData* data = static_cast<LightCullingJobData*>(userData);
    LightCullingResults& results = *data->results;
    for (int r = 0; r < data->rangeCount; ++r)
    {
        for (int index : data->visible[r])
            results.visible.push_back(index);
        for (int index : data->offScreen[r])
            results.offScreen.push_back(index);
        for (float fade : data->fades[r])
            results.offScreenFades.push_back(fade);
    }
    data->~LightCullingJobData();
    MemoryFree(data, kMemTempJobAlloc);
}

// 0 is a light not marked as lightmapped, 1 a lightmapped one with role 1 (mixed), 2 an area light
// or a lightmapped one with another role. IsLightActiveForCulling rejects what would be class 2,
// so gathered lights have 0 or 1.
int LightmapClass(const Light& light)
{
    if (light.GetType() == kLightArea)
        return 2;
    if (!light.GetActuallyLightmapped())
        return 0;
    return light.GetLightmapping() == 1 ? 1 : 2;
}

// Leaves screen state, fade and range data to the callers; shadowData stays null until
// CullLightsForCamera attaches a record.
void FillCommon(const Light& light, VisibleLight& entry)
{
    entry.light = const_cast<Light*>(&light);
    entry.shadowData = nullptr;
    entry.lightmapClass = LightmapClass(light);
    entry.cullingMask = light.GetCullingMask();
    entry.hasCookie = light.GetCookie() != nullptr ? 1 : 0;
    entry.renderMode = light.GetRenderMode();
    entry.type = light.GetType();
    entry.luminance = light.GetLuminance();
}

float Depth(const LightCullingParameters& parameters, const Vector3f& p)
{
    return Dot(p - parameters.cameraPosition, parameters.cameraForward);
}

// The entry stays in its block and in that block's count, so readers of the list have to test
// onScreen as well.
void MakeNotOnScreen(VisibleLight& entry)
{
    entry.onScreen = 0;
    entry.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// The depth, near/far, bounds and shadow part of a point or spot entry.
void FillLocal(const LightCullingParameters& parameters, const LocalLightArrays& local, int index,
               VisibleLight& entry)
{
    const Light& light = *local.lights[index];
    const Sphere& sphere = local.spheres[index];
    FillCommon(light, entry);
    entry.lightIndex = index;
    entry.position = light.GetWorldPosition();
    entry.range = light.GetRange();

    const float u = Depth(parameters, sphere.center);
    float nearest = u - sphere.radius;
    if (light.GetType() == kLightPoint)
    {
        entry.bounds = AABB(sphere.center, Vector3f(sphere.radius, sphere.radius, sphere.radius));
        // Both tests lean towards reporting an intersection. With near 0.3, range 10 and u = 12.9,
        // 12.9 - 12.7 = 0.2 is below 0.3003, so the light counts as crossing the near plane
        // although its sphere starts at depth 2.9.
        entry.intersectsNear = parameters.nearClip * 1.001f >= u - 1.27f * sphere.radius;
        entry.intersectsFar = parameters.farClip * 0.999f <= u + 1.27f * sphere.radius;
    }
    else
    {
        Matrix4x4f lightToWorld;
        InvertMatrix3x4(light.GetWorldToLightMatrix(), lightToWorld);
        Vector3f corners[5];
        // Dividing the range by the cotangent of the half angle gives the base's half width: for a
        // 90 degree cone the cotangent is 1, so it equals the range.
        CalculateSpotPyramidCorners(lightToWorld, light.GetRange(),
                                    light.GetRange() / light.GetCotanHalfSpotAngle(), corners);
        MinMaxBox box;
        float minDepth = std::numeric_limits<float>::infinity();
        float maxDepth = -std::numeric_limits<float>::infinity();
        for (const Vector3f& corner : corners)
        {
            box.Encapsulate(corner);
            const float depth = Depth(parameters, corner);
            minDepth = std::min(minDepth, depth);
            maxDepth = std::max(maxDepth, depth);
        }
        entry.intersectsNear = parameters.nearClip * 1.001f >= minDepth;
        entry.intersectsFar = parameters.farClip * 0.999f <= maxDepth;
        // The spot's sphere also covers space behind the apex, so the pyramid gives a tighter
        // start. With far 90, a spot of sphere radius 11.5 at depth 95 pointing away passes the
        // sphere test (5 outside), but nearest becomes 95 and the entry is taken off screen.
        nearest = std::max(nearest, minDepth);
        if (parameters.farClip < nearest)
            MakeNotOnScreen(entry);
        entry.bounds = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    }

    // Shadows need all three: the light starts before the shadow distance, that distance lies
    // beyond the near plane, and the light's sphere touches the shadow sphere if there is one.
    entry.shadowsInRange = 0;
    if (nearest < parameters.shadowDistance)
    {
        entry.shadowsInRange = parameters.shadowDistance > parameters.nearClip ? 1 : 0;
        if (entry.shadowsInRange != 0 && parameters.hasShadowCullingSphere)
        {
            const Sphere& shadow = parameters.shadowCullingSphere;
            const Vector3f between = sphere.center - shadow.center;
            const float reach = sphere.radius + shadow.radius;
            if (Dot(between, between) > reach * reach)
                entry.shadowsInRange = 0;
        }
    }
    // A mixed light's direct light is already in the lightmaps.
    if (entry.lightmapClass == 1 && entry.shadowsInRange == 0)
        MakeNotOnScreen(entry);
}
} // namespace

void VisibleLightList::Clear()
{
    lights.clear();
    hasMainLight = false;
    directionalCount = spotCount = pointCount = 0;
    offScreenSpotCount = offScreenPointCount = 0;
    directionalShadows = false;
}

void SetLightOcclusionFilter(LightOcclusionFilter filter)
{
    s_OcclusionFilter = filter;
}

void FillLightCullingParameters(const Camera& camera, LightCullingParameters& out)
{
    out.worldToClip = camera.GetWorldToClipMatrix();
    ExtractProjectionPlanes(out.worldToClip, out.cullingPlanes);
    out.cullingPlaneCount = 6;
    out.cullingMask = camera.GetCullingMask();
    out.cameraPosition = camera.GetPosition();
    const Transform* transform = camera.GetTransformPtr();
    out.cameraForward = transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                             : Vector3f(0.0f, 0.0f, 1.0f);
    out.nearClip = camera.GetNear();
    out.farClip = camera.GetFar();
    float farPlane = 0.0f;
    out.shadowDistance = std::min(camera.GetFarPlaneForShadows(farPlane), out.farClip);
    out.hasShadowCullingSphere = false;
}

void FillLightCullingParameters(const Camera& camera, const CullingOutput& output,
                                LightCullingParameters& out)
{
    FillLightCullingParameters(camera, out);
    const CullingParameters& culling = output.sceneCullingInput.parameters;
    // Planes recorded for the scene cull replace the camera's six, and the layer mask is taken
    // along with them; without planes both stay as the camera gave them.
    if (culling.cullingPlaneCount > 0)
    {
        // Planes past the tenth are ignored, which can let extra lights through but cannot cull
        // one wrongly.
        out.cullingPlaneCount = std::min<int>(culling.cullingPlaneCount, 10);
        for (int i = 0; i < out.cullingPlaneCount; ++i)
            out.cullingPlanes[i] = culling.cullingPlanes[i];
        out.cullingMask = culling.cullingMask;
    }
    if (const ShadowCullData* shadows = output.shadowCullData)
    {
        out.shadowDistance = std::min(shadows->shadowDistance, out.farClip);
        out.hasShadowCullingSphere = shadows->useShadowSphere;
        out.shadowCullingSphere = Sphere(shadows->shadowSphereCenter, shadows->shadowSphereRadius);
    }
    out.useOcclusion = output.useOcclusion;
    out.occlusionVisibility = output.occlusionVisibility;
}

void CullLightsForCamera(Camera& camera, CullingOutput& output)
{
    ReleaseCameraLights(output);
    // The light box tests read the query's result, and its completion may
    // still switch occlusion off for this cull: wait before reading the flag
    // (an empty fence returns at once).
    SyncFence(output.occlusionQueryFence);
    LightCullingParameters parameters;
    FillLightCullingParameters(camera, output, parameters);
    auto list = std::make_unique<VisibleLightList>();
    CullLights(parameters, *list);
    const CullingParameters& casterParameters = output.shadowCullData != nullptr
                                                    ? output.shadowCullData->cullingParameters
                                                    : output.sceneCullingInput.parameters;
    // Spot and point lights get caster lists only while the quality level has
    // shadows and the path is not vertex-lit.
    const QualitySettings* quality = GetQualitySettingsIfExists();
    const bool localShadows = quality != nullptr && quality->GetCurrentLevel().shadows != 0 &&
                              output.sceneCullingInput.renderPath != 0;
    for (std::size_t i = 0; i < list->lights.size(); ++i)
    {
        VisibleLight& entry = list->lights[i];
        if (entry.onScreen == 0 || entry.shadowsInRange == 0 ||
            entry.light->GetShadows() == kShadowsNone)
            continue;
        if (entry.light->GetType() != kLightDirectional && !localShadows)
            continue;
        // Freed with the output (CullingOutput::Release).
        ShadowedLight* shadowed = new ShadowedLight();
        // This indexes the visible list, whereas VisibleLight::lightIndex indexes the gathered
        // spot and point arrays.
        shadowed->lightIndex = std::int32_t(i);
        shadowed->cullingParameters = casterParameters;
        output.shadowedLights.push_back(shadowed);
        entry.shadowData = shadowed;
    }
    output.visibleLights = list.release();
}

void ReleaseCameraLights(CullingOutput& output)
{
    delete output.visibleLights;
    output.visibleLights = nullptr;
}

namespace
{
void InstallCullingLightHooks(void*)
{
    // Copies the whole hook set and changes two entries, so hooks set by other systems are kept.
    CullingLightHooks hooks = GetCullingLightHooks();
    hooks.cullLights = &CullLightsForCamera;
    hooks.releaseLights = &ReleaseCameraLights;
    SetCullingLightHooks(hooks);
}

void RemoveCullingLightHooks(void*)
{
    CullingLightHooks hooks = GetCullingLightHooks();
    hooks.cullLights = nullptr;
    hooks.releaseLights = nullptr;
    SetCullingLightHooks(hooks);
}

const StartupShutdownRegistrar s_CullingLightHooks(&InstallCullingLightHooks, &RemoveCullingLightHooks);
} // namespace

bool IsLightActiveForCulling(const Light& light, std::uint32_t cullingMask)
{
    if (light.GetType() == kLightArea)
        return false;
    if (light.GetActuallyLightmapped() && light.GetLightmapping() != 1)
        return false;
    // The masks must share a bit: 0x5 and 0x4 do, 0x5 and 0x2 do not. A mask of 0 on either side
    // rejects the light.
    if ((light.GetCullingMask() & cullingMask) == 0)
        return false;
    if (light.GetIntensity() < 0.001f)
        return false;
    return light.IsValidToRender();
}

// Appends without clearing, so the arrays should come in empty. The lights, spheres and shadow
// flags of local share one index, which the jobs' results refer to.
void GatherLightsForCulling(dynamic_array<Light*>& directional, LocalLightArrays& local,
                            const LightCullingParameters& parameters)
{
    const LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    for (Light* light = manager->First(); light != nullptr; light = manager->Next(*light))
    {
        if (!IsLightActiveForCulling(*light, parameters.cullingMask))
            continue;
        switch (light->GetType())
        {
        case kLightDirectional:
            directional.push_back(light);
            break;
        case kLightSpot:
        case kLightPoint:
        {
            float radius = light->GetRange();
            // A cone's rim is farther from the apex than its range: range / cos(half angle). A 60
            // degree spot of range 10 gets radius 10 * 1.155 = 11.55.
            if (light->GetType() == kLightSpot)
                radius *= light->GetInvCosHalfSpotAngle();
            local.lights.push_back(light);
            local.spheres.push_back(Sphere(light->GetWorldPosition(), radius));
            local.shadowFlags.push_back(light->GetShadows() != kShadowsNone ? 1 : 0);
            break;
        }
        default:
            ReportLogMessage("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError,
                             light->GetInstanceID());
            break;
        }
    }
}

int FindMainLight(Light* const* lights, int count)
{
    int best = -1;
    float bestBrightness = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const Light& light = *lights[i];
        if (light.GetRenderMode() == kLightRenderModeNotImportant)
            continue;
        float brightness = light.GetLuminance();
        // Shadowed lights win over much brighter ones without: 0.1 with shadows counts as 1.6 and
        // beats an unshadowed 1.5.
        if (light.GetShadows() != kShadowsNone)
            brightness *= 16.0f;
        // The best < 0 test lets a first candidate with zero brightness win, and the strict
        // comparison keeps the earlier light on a tie.
        if (best < 0 || brightness > bestBrightness)
        {
            best = i;
            bestBrightness = brightness;
        }
    }
    return best;
}

void BuildDirectionalVisibleLights(Light* const* lights, int count, VisibleLightList& list)
{
    const int main = FindMainLight(lights, count);
    const float infinity = std::numeric_limits<float>::infinity();
    auto append = [&](const Light& light) {
        VisibleLight& entry = list.lights.emplace_back();
        FillCommon(light, entry);
        entry.onScreen = 1;
        entry.shadowsInRange = 1;
        entry.screenRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        entry.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(infinity, infinity, infinity));
        entry.offScreen = 0;
        entry.fade = 1.0f;
        if (light.GetShadows() != kShadowsNone)
            list.directionalShadows = true;
    };
    // The main light goes first, so in a list that started empty it is entry 0 whenever
    // hasMainLight is set.
    if (main >= 0)
        append(*lights[main]);
    for (int i = 0; i < count; ++i)
    {
        if (i != main)
            append(*lights[i]);
    }
    list.hasMainLight = main >= 0;
    list.directionalCount = count;
}

// The results must come in with empty index lists, since the combine step appends. With no lights
// nothing is scheduled and the fence is left as it was.
void ScheduleLightCullingJobs(JobWaitHandle& fence, const LightCullingParameters& parameters,
                              const LocalLightArrays& local, LightCullingResults& results)
{
    const int count = int(local.lights.size());
    results.rects.clear();
    results.rects.resize(std::size_t(count), LightScreenRect());
    if (count == 0)
        return;
    void* memory = MemoryAllocate(sizeof(LightCullingJobData), kMemTempJobAlloc,
                                  alignof(LightCullingJobData), __FILE__, __LINE__);
    LightCullingJobData* data = new (memory) LightCullingJobData();
    data->parameters = &parameters;
    data->local = &local;
    data->results = &results;
    data->rangeCount = ConfigureJobRanges(data->ranges, count, kMinLightsPerJob);
    if (!JobSchedulerExists())
    {
        // No scheduler (tools, early start-up): the same work, inline.
        for (int r = 0; r < data->rangeCount; ++r)
            CullLightsJob(data, unsigned(r));
        CombineLightCullingResults(data);
        return;
    }
    // The combine step frees data, possibly before this call returns, so data must not be used
    // after it.
    ScheduleJobForEach(fence, &CullLightsJob, data, data->rangeCount, &CombineLightCullingResults,
                       kJobScheduleQueued);
}

// Builds faces around the light's volume, clips them and takes the bounds of what is left as a 0
// to 1 viewport rect. Returns false with a zero rect when nothing has any extent.
bool ComputeLightScreenRect(const LightCullingParameters& parameters, const Light& light,
                            const Matrix4x4f& lightToWorld, LightScreenRect& out)
{
    const float range = light.GetRange();
    Vector3f vertices[24];
    std::uint8_t counts[6];
    int faceCount = 0;
    if (light.GetType() == kLightSpot)
    {
        Vector3f corners[5];
        CalculateSpotPyramidCorners(lightToWorld, range, range / light.GetCotanHalfSpotAngle(),
                                    corners);
        // The base, then the four sides meeting at the apex.
        int n = 0;
        for (int i = 1; i <= 4; ++i)
            vertices[n++] = corners[i];
        counts[faceCount++] = 4;
        for (int i = 1; i <= 4; ++i)
        {
            vertices[n++] = corners[0];
            vertices[n++] = corners[i];
            vertices[n++] = corners[i % 4 + 1];
            counts[faceCount++] = 3;
        }
    }
    else
    {
        // A point light is taken as the world-aligned cube around its sphere, so its rect can be
        // larger than the sphere's outline. The six quads fill all 24 vertices.
        const Vector3f c = light.GetWorldPosition();
        const Vector3f lo = c - Vector3f(range, range, range);
        const Vector3f hi = c + Vector3f(range, range, range);
        const Vector3f box[8] = {
            Vector3f(lo.x, lo.y, lo.z), Vector3f(hi.x, lo.y, lo.z), Vector3f(hi.x, hi.y, lo.z),
            Vector3f(lo.x, hi.y, lo.z), Vector3f(lo.x, lo.y, hi.z), Vector3f(hi.x, lo.y, hi.z),
            Vector3f(hi.x, hi.y, hi.z), Vector3f(lo.x, hi.y, hi.z),
        };
        static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                         {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};
        int n = 0;
        for (const auto& face : kFaces)
        {
            for (int corner : face)
                vertices[n++] = box[corner];
            counts[faceCount++] = 4;
        }
    }

    // Just beyond the near plane, so nothing projects from behind the eye.
    const float b = parameters.nearClip + Dot(parameters.cameraPosition, parameters.cameraForward);
    // The margin grows with the numbers involved, as float rounding does. Near 0.3, camera at
    // depth 100 and range 10 give b = 100.3 and an offset of about 0.011.
    const float offset = 0.0001f * (range + std::fabs(b));
    const Plane nearPlane(parameters.cameraForward, -(b + offset));
    MinMaxBox bounds;
    ClipPolygonsAndProjectBounds(vertices, counts, faceCount, nearPlane, parameters.worldToClip,
                                 bounds);
    const float minX = bounds.m_Min.x, minY = bounds.m_Min.y;
    const float maxX = bounds.m_Max.x, maxY = bounds.m_Max.y;
    // Extent on one axis is enough here; BuildLocalVisibleLights drops such slivers by width and
    // height.
    out.notEmpty = minX < maxX || minY < maxY;
    if (!out.notEmpty)
    {
        out.x = out.y = out.width = out.height = 0.0f;
        return false;
    }
    out.x = (minX + 1.0f) * 0.5f;
    out.y = (minY + 1.0f) * 0.5f;
    out.width = (maxX - minX) * 0.5f;
    out.height = (maxY - minY) * 0.5f;
    return true;
}

// Goes through the index lists once per type so that spots come before points in both blocks. It
// also extends results.offScreen, so it can run only once per set of results.
void BuildLocalVisibleLights(const LightCullingParameters& parameters, const LocalLightArrays& local,
                             LightCullingResults& results, VisibleLightList& list)
{
    const int types[2] = {kLightSpot, kLightPoint};
    int visibleCounts[2] = {0, 0};
    int offScreenCounts[2] = {0, 0};
    for (int t = 0; t < 2; ++t)
    {
        for (int index : results.visible)
        {
            if (local.lights[index]->GetType() != types[t])
                continue;
            const LightScreenRect& rect = results.rects[index];
            if (!rect.notEmpty)
            {
                // The sphere passed the planes but nothing of the shape projects, as when it lies
                // behind the near plane. The light is kept as off screen at full fade; this has to
                // happen before the second loop reads the list.
                results.offScreen.push_back(index);
                results.offScreenFades.push_back(1.0f);
                continue;
            }
            // Thinner than this is far below a pixel (1e-5 of 1920 is about 0.02), so the light
            // gets no entry at all.
            if (rect.width <= 1e-5f || rect.height <= 1e-5f)
                continue;
            VisibleLight& entry = list.lights.emplace_back();
            entry.onScreen = 1;
            entry.screenRect = Rectf(rect.x, rect.y, rect.width, rect.height);
            entry.offScreen = 0;
            entry.fade = 1.0f;
            // Called after onScreen and screenRect are set, because it may clear them again. The
            // count goes up either way.
            FillLocal(parameters, local, index, entry);
            ++visibleCounts[t];
        }
    }
    for (int t = 0; t < 2; ++t)
    {
        for (std::size_t i = 0; i < results.offScreen.size(); ++i)
        {
            const int index = results.offScreen[i];
            if (local.lights[index]->GetType() != types[t])
                continue;
            VisibleLight& entry = list.lights.emplace_back();
            FillLocal(parameters, local, index, entry);
            MakeNotOnScreen(entry);
            entry.offScreen = 1;
            entry.fade = results.offScreenFades[i];
            ++offScreenCounts[t];
        }
    }
    list.spotCount = visibleCounts[0];
    list.pointCount = visibleCounts[1];
    list.offScreenSpotCount = offScreenCounts[0];
    list.offScreenPointCount = offScreenCounts[1];
}

void CullLights(const LightCullingParameters& parameters, VisibleLightList& list)
{
    list.Clear();
    const LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr || manager->First() == nullptr)
        return;
    dynamic_array<Light*> directional(kMemCulling);
    LocalLightArrays local;
    GatherLightsForCulling(directional, local, parameters);
    BuildDirectionalVisibleLights(directional.data(), int(directional.size()), list);
    LightCullingResults results;
    JobWaitHandle fence;
    ScheduleLightCullingJobs(fence, parameters, local, results);
    // The results are read next and the jobs hold pointers to these locals, so the wait cannot be
    // dropped or moved.
    SyncFence(fence);
    BuildLocalVisibleLights(parameters, local, results, list);
}

// Applies the main light's rule, so a shadowed light can win over a brighter one and not-important
// lights are never returned. The result is null when no candidate is left.
Light* FindBrightestDirectionalLight(bool requireActive)
{
    const LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return nullptr;
    dynamic_array<Light*> directional(kMemCulling);
    for (Light* light = manager->First(); light != nullptr; light = manager->Next(*light))
    {
        if (light->GetType() != kLightDirectional)
            continue;
        if (requireActive && !IsLightActiveForCulling(*light, 0xFFFFFFFFu))
            continue;
        directional.push_back(light);
    }
    const int main = FindMainLight(directional.data(), int(directional.size()));
    return main >= 0 ? directional[main] : nullptr;
}
