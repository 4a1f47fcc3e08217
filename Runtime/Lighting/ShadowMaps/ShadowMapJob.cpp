/*
 * Prepares one light's shadow map on the calling thread and hands the fitting to a worker.
 * CreateShadowMapJob copies light, camera and quality state into a job, waits for the light's
 * caster culling, lists renderers with their materials, and settles format and size before
 * FitShadowProjection is scheduled. The worker uses those copies and the culling arrays, so
 * whoever needs its results must first wait on the job's fence. A null result means there is no
 * map to draw, and a job that was already allocated is destroyed on that path.
 */
#include "Runtime/Lighting/ShadowMaps/ShadowMapJob.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// A box that nothing was added to still has its minimum at plus infinity or its maximum at minus
// infinity. One such corner is enough, but all three of its axes must be infinite.
bool IsEmptyShadowBox(const MinMaxBox& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
           (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

// The label must match the one CreateShadowMapJob allocated the memory with.
void DestroyShadowMapJob(ShadowMapJobHeader* job)
{
    job->Release(kMemShadow);
}

void FitShadowProjectionJob(void* userData)
{
    FitShadowProjection(*static_cast<ShadowMapJobHeader*>(userData));
}

// Point maps: a float format the device renders to, or packed RGBA.
bool ChoosePointShadowFormat(const DeviceCaps& caps, RenderTextureFormat& format)
{
    if (!caps.supportsCubemapRenderTextures)
        return false;
    // On devices that pack depth into RGBA there is no fallback to the float formats: if the
    // packed format is unsupported, the light gets no map.
    if (caps.rgbaPackedCubeShadows)
    {
        format = kRTFormatColor8888;
        return caps.renderTextureFormatSupported[kRTFormatColor8888];
    }
    // The order is the preference: the first supported format wins, with the single-channel half
    // float as the last choice.
    for (RenderTextureFormat candidate : {kRTFormatColorFloat1, kRTFormatColorFloat2, kRTFormatColorHalf1})
    {
        if (caps.renderTextureFormatSupported[candidate])
        {
            format = candidate;
            return true;
        }
    }
    return false;
}

// Looks up renderers, materials and shaders here on the calling thread, so that BuildCasterParts
// can work from plain pointers. Casters are appended list by list, each with its block of material
// pairs.
void AppendCasterEntries(ShadowMapJobHeader& job, const ShadowedLight& shadowed)
{
    int count = 0;
    for (int list = 0; list < kCullNodeListCount; ++list)
        count += shadowed.casters[list].size;
    // An upper bound, as casters with a bad index or no renderer are skipped below.
    job.entries.reserve(static_cast<std::size_t>(count));
    // 64 bytes of pairs per caster.
    job.materials.reserve(static_cast<std::size_t>(count) * (64 / sizeof(CasterMaterialPair)));
    for (int list = 0; list < kCullNodeListCount; ++list)
    {
        const IndexList& casters = shadowed.casters[list];
        const RendererNodeList& nodes = job.sceneCulling.nodeLists[list];
        for (int i = 0; i < casters.size; ++i)
        {
            const int index = casters[i];
            // Indices that do not fit the node list are dropped, so the worker can use listIndex
            // without checking it again.
            if (nodes.nodes == nullptr || index < 0 || index >= nodes.count)
                continue;
            BaseRenderer* renderer = nodes.nodes[index].renderer;
            if (renderer == nullptr)
                continue;
            CasterRendererEntry entry;
            entry.renderer = renderer;
            entry.listKind = list;
            entry.listIndex = index;
            entry.materialCount = renderer->GetMaterialCount();
            // Taken before the pairs are appended, so slot s is found at firstMaterial + s. With 3
            // pairs already stored, a renderer with 2 materials gets firstMaterial 3 and uses
            // pairs 3 and 4.
            entry.firstMaterial = static_cast<std::int32_t>(job.materials.size());
            for (int slot = 0; slot < entry.materialCount; ++slot)
            {
                CasterMaterialPair pair;
                // The cast gives null for a missing object or one that is not a material. The pair
                // is stored all the same, because leaving it out would shift the slots after it;
                // BuildCasterParts skips it.
                pair.material = dynamic_cast<Orvix::Material*>(DereferencePPtr(renderer->GetMaterialID(slot)));
                pair.shader = pair.material != nullptr ? pair.material->GetShader() : nullptr;
                job.materials.push_back(pair);
            }
            job.entries.push_back(entry);
        }
    }
}

void CopyLightState(ShadowMapJobHeader& job, const Light& light)
{
    job.lightType = light.GetType();
    job.range = light.GetRange();
    job.spotCotangent = light.GetCotanHalfSpotAngle();
    const ShadowSettings& settings = light.GetShadowSettings();
    job.shadowType = settings.m_Type;
    job.bias = settings.m_Bias;
    job.normalBias = settings.m_NormalBias;
    // The transform is read here rather than on the worker: nothing may move
    // it before the fence, and its getters may refresh cached values.
    if (const Transform* transform = light.GetTransformPtr())
    {
        job.lightPosition = transform->GetPosition();
        job.lightRotation = transform->GetRotation();
    }
    else
    {
        // Without a transform the light still supplies a position, and the rotation is a
        // default-constructed quaternion.
        job.lightPosition = light.GetWorldPosition();
        job.lightRotation = Quaternionf();
    }
    // The light shines along its local +Z axis. This must follow both branches, since it depends
    // on the rotation they set.
    job.lightForward = RotateVectorByQuat(job.lightRotation, Vector3f(0.0f, 0.0f, 1.0f));
}

// Has to run after CopyLightState, because the fit takes its light rotation from the job.
void CopyCameraState(ShadowMapJobHeader& job, const QualitySetting* quality)
{
    CascadeFitParams& fit = job.fitParams;
    // Without a camera these five fields keep their defaults; the clip matrix and the distances
    // below come from the culling data either way.
    if (const Camera* camera = job.cullData.camera)
    {
        fit.orthographic = camera->GetOrthographic();
        fit.fieldOfView = camera->GetFov();
        fit.aspect = camera->GetAspect();
        fit.orthographicSize = camera->GetOrthographicSize();
        fit.cameraToWorld = camera->GetCameraToWorldMatrix();
    }
    fit.clipToWorld = job.cullData.clipToWorld;
    fit.nearDistance = job.cullData.projectionNear;
    fit.farDistance = job.cullData.projectionFar;
    fit.shadowDistance = job.cullData.shadowDistance;
    // Without quality settings the fit uses projection mode 0 and no near plane offset.
    fit.projectionMode = quality != nullptr ? quality->shadowProjection : 0;
    fit.nearPlaneOffset = quality != nullptr ? quality->shadowNearPlaneOffset : 0.0f;
    fit.lightRotation = job.lightRotation;
    fit.receiverBounds = job.receiverBounds;
}
} // namespace

ShadowMapJobHeader::ShadowMapJobHeader()
    : casters(kMemShadow), parts(kMemShadow), entries(kMemShadow), materials(kMemShadow)
{
    // The job owns this property sheet; the destructor releases it and clears the context's
    // pointer.
    context.SetProperties(Glintform::PropertySheet::Create(kMemShadow));
    // FitShadowProjection returns early without casters and writes only the matrices of the
    // light's own type, so the others must already hold defined values.
    for (Matrix4x4f& matrix : worldToShadow)
        std::memset(matrix.m_Data, 0, sizeof(matrix.m_Data));
    // Zero like the rest of the results until the set-up writes them.
    for (Matrix4x4f& matrix : pointViews)
        std::memset(matrix.m_Data, 0, sizeof(matrix.m_Data));
    for (Matrix4x4f& matrix : pointProjections)
        std::memset(matrix.m_Data, 0, sizeof(matrix.m_Data));
    std::memset(spotView.m_Data, 0, sizeof(spotView.m_Data));
    std::memset(spotProjection.m_Data, 0, sizeof(spotProjection.m_Data));
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // A job dropped before its set-up ran must not leave it running.
    SyncFence(fence);
    // Release comes first and the pointer is cleared afterwards, so the context does not keep a
    // pointer to a sheet the job has given up.
    if (Glintform::PropertySheet* sheet = context.GetProperties())
        sheet->Release();
    context.SetProperties(nullptr);
}

ShadowMapJobHeader* CreateShadowMapJob(CullingOutput& cullingOutput, const VisibleLight& light,
                                       const MinMaxBox& receiverBounds)
{
    // 1.
    if (IsEmptyShadowBox(receiverBounds) || light.light == nullptr || cullingOutput.shadowCullData == nullptr)
        return nullptr;

    // 2.
    void* memory = MemoryAllocate(sizeof(ShadowMapJobHeader), kMemShadow, alignof(ShadowMapJobHeader), __FILE__,
                                  __LINE__);
    // The header is constructed in memory taken under the shadow label, so it must be given back
    // through Release and not with delete.
    ShadowMapJobHeader* job = new (memory) ShadowMapJobHeader();
    // The job keeps plain pointers to the culling output and the visible light, so both must
    // outlive it.
    job->cullingOutput = &cullingOutput;
    job->light = &light;
    // Copied by value: later changes to the shared culling data do not reach the worker.
    job->cullData = *cullingOutput.shadowCullData;
    job->sceneCulling = cullingOutput.sceneCullingInput;
    job->receiverBounds = receiverBounds;

    const Light& source = *light.light;
    const QualitySettings* qualitySettings = GetQualitySettingsIfExists();
    const QualitySetting* quality = qualitySettings != nullptr ? &qualitySettings->GetCurrentLevel() : nullptr;
    const DeviceCaps& caps = GetDeviceCaps();
    CopyLightState(*job, source);
    CopyCameraState(*job, quality);

    // 3. A stored resolution outside 0..3 would shift by a negative or
    // oversized amount: it counts as the nearest valid one.
    job->resolutionShift = 3 - std::clamp(source.GetShadowResolution(), 0, 3);

    // 4. and 5.
    ShadowSplitParams split;
    split.lightType = job->lightType;
    split.orthographicCamera = job->fitParams.orthographic;
    split.desktopGL = caps.isDesktopGL;
    if (quality != nullptr)
    {
        split.qualityCascades = quality->shadowCascades;
        split.cascade2Split = quality->shadowCascade2Split;
        split.cascade4Split = quality->shadowCascade4Split;
    }
    // The camera's own near distance is used when there is a camera, else the near distance of the
    // culling projection.
    split.cameraNear = job->cullData.camera != nullptr ? job->cullData.camera->GetNear() : job->cullData.projectionNear;
    split.shadowDistance = job->cullData.shadowDistance;
    CalculateShadowSplits(split, job->splits);
    job->cascadeCount = job->splits.cascadeCount;
    // The fit gets its own copy, so it has to be taken after CalculateShadowSplits has filled the
    // splits.
    job->fitParams.splits = job->splits;
    // The fit overwrites just the slots inside its cascade grid; the others keep this radius of
    // minus infinity.
    for (Vector4f& sphere : job->splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());

    // 6.
    ShadowedLight* shadowed = static_cast<ShadowedLight*>(light.shadowData);
    if (shadowed != nullptr)
    {
        // The caster lists are results of the culling job, so they may be read only after this
        // wait. The callbacks run once culling is done and before the lists are turned into
        // entries.
        SyncFence(shadowed->fence);
        GetEngineCallbackLists().afterShadowCasterCulling.Invoke(job->cullData, job->sceneCulling);
        // 7.
        AppendCasterEntries(*job, *shadowed);
    }

    // 8.
    if (job->entries.empty())
    {
        DestroyShadowMapJob(job);
        return nullptr;
    }

    // 9.
    ShadowMapSizeParams size;
    size.lightType = job->lightType;
    size.cameraPixelWidth = job->cullData.viewWidth;
    size.cameraPixelHeight = job->cullData.viewHeight;
    size.rectWidth = light.screenRect.width;
    size.rectHeight = light.screenRect.height;
    size.resolutionShift = job->resolutionShift;
    size.videoMemoryMB = static_cast<int>(caps.videoMemoryMB);
    size.maxRenderTextureSize = caps.maxRenderbufferSize;
    size.maxCubeMapSize = caps.maxCubemapSize;
    // Every map starts out square; the cascade layout and the memory budget may shrink it below.
    job->width = job->height = CalculateShadowMapSize(size);

    // 10.
    if (job->lightType == kLightPoint)
    {
        // The light is dropped when the device can render to none of the accepted cube formats.
        if (!ChoosePointShadowFormat(caps, job->format))
        {
            DestroyShadowMapJob(job);
            return nullptr;
        }
        job->cube = true;
    }
    else
    {
        // Two cascades need just half the height, so a 2048 x 2048 map becomes 2048 x 1024. This
        // comes before the budget step, which then measures the real shape.
        if (job->splits.cascadeCount == 2)
            job->height /= 2;
        // Uses the native shadow-map format where the device has one, else a plain depth format.
        job->format = caps.hasNativeShadowMap ? kRTFormatShadowMap : kRTFormatDepth;
        job->cube = false;
    }

    // 11.
    const std::int64_t used = IsGfxDevicePresent() ? GetGfxDevice().GetRenderTextureMemory() : 0;
    const double budget =
        CalculateShadowMapBudgetKB(caps.videoMemoryMB, static_cast<std::uint64_t>(used > 0 ? used : 0));
    const RenderTextureFormat format = job->format;
    const int dimension = job->cube ? Glintform::kTexDimCube : Glintform::kTexDim2D;
    // The callback prices each candidate size in the chosen format and dimension with a 16-bit
    // depth buffer; the job's width and height receive the outcome.
    FitShadowMapToBudget(job->width, job->height, budget,
                         [format, dimension](int width, int height) {
                             return static_cast<std::uint64_t>(ComputeRenderTextureMemorySize(
                                 width, height, 1, format, kDepthFormat16, dimension, false));
                         });

    // 12.
    if (job->width < 5 || job->height < 5)
    {
        DestroyShadowMapJob(job);
        return nullptr;
    }
    // The fit needs the final size, so this has to follow the budget step and come before the job
    // is scheduled.
    job->fitParams.mapWidth = job->width;
    job->fitParams.mapHeight = job->height;
    // Everything the worker reads must be written by now. Once scheduled, the job belongs to the
    // worker until its fence is synced; without a scheduler the fit runs here and is finished on
    // return.
    if (JobSchedulerExists())
        ScheduleJob(job->fence, &FitShadowProjectionJob, job, kJobScheduleQueued);
    else
        FitShadowProjection(*job);
    return job;
}
