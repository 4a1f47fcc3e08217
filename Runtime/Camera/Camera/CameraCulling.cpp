// Camera::Cull and what it runs: the culling parameters and frustum planes
// of a camera, the scene-cull jobs (one job group per node list, ranges
// compacted once), the visible-list job, the callbacks and the registry's
// cull-and-render step.
#include "Runtime/Camera/Camera/CameraCulling.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Jobs/JobFenceCombiner.h"
#include "Runtime/Base/Jobs/JobRanges.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/Camera/ShadowSphere.h"
#include "Runtime/Camera/LODGroup/LODGroupManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Camera/SceneCulling/SceneCullingFilters.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IUmbra.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <cstring>
#include <new>

namespace
{
// Process-wide hooks shared by every camera's cull. Each pointer is tested before it is called, so
// a cull without lighting code installed still produces its visible renderers and simply skips the
// light steps.
CullingLightHooks s_LightHooks;
// While this is null, CullAndRenderCamera still culls the camera and runs its callbacks but draws
// nothing.
CameraRenderFunction s_RenderFunction = nullptr;

// One node list's scene-cull job group: its ranges and what survived in each.
struct NodeListCullJob
{
    const SceneCullingInput* input;
    // The range jobs write through its index storage but leave its size alone; the compaction step
    // settles the size once, after the last range.
    IndexList* visible;
    const RendererNodeList* list;
    // Read when the job runs: the query's completion (which these jobs
    // depend on) may have switched occlusion off for this cull.
    const CullingOutput* output;
    bool isStaticList;
    int rangeCount;
    JobRange ranges[kMaxJobRanges];
    // One slot per range, written by the job of that range and read after the whole group has
    // finished, so no lock is needed.
    int survivors[kMaxJobRanges];
};

// Culls one range of a node list into the part of the visible storage with the same offsets. A
// range starting at 100 with 50 nodes can write slots 100 to 149 and nothing else, which lets
// ranges of one list run in parallel on shared storage.
void CullNodeListRange(void* userData, unsigned index)
{
    NodeListCullJob& job = *static_cast<NodeListCullJob*>(userData);
    const bool useOcclusion = job.output->useOcclusion;
    // The static list under occlusion: the query already filled it.
    if (useOcclusion && job.isStaticList)
        return;
    const SceneCullingInput& input = *job.input;
    const JobRange& range = job.ranges[index];
    const int start = static_cast<int>(range.startIndex);
    const int end = start + static_cast<int>(range.itemCount);
    IndexList out(job.visible->indices + start, 0, static_cast<int>(range.itemCount));
    // This filter comes first because it fills the list from the nodes; the later ones narrow what
    // it left. The indices count from the start of the whole node list, not of the range:
    // compaction moves them unchanged and BuildVisibleRendererList uses them directly on the node
    // array.
    FilterNodesByLayerAndLod(input.parameters, input.lodData, input.lodDataCount, job.list->nodes, start,
                             end, out);
    // The other lists are not in the occlusion data's static set, so under occlusion their bounds
    // are tested against the visibility the query produced. Without occlusion, or after a failed
    // query, the frustum planes decide.
    if (useOcclusion)
        FilterIndicesByOcclusion(job.output->occlusionVisibility, job.list->bounds, out);
    else
        FilterIndicesByPlanes(input.parameters, job.list->bounds, out);
    FilterIndicesByLayerDistance(input.parameters, job.list->nodes, job.list->bounds, out);
    job.survivors[index] = out.size;
}

// After the last range: one contiguous list.
void CompactNodeListRanges(void* userData)
{
    NodeListCullJob* job = static_cast<NodeListCullJob*>(userData);
    IndexList& visible = *job->visible;
    if (job->output->useOcclusion && job->isStaticList)
    {
        // The query knows nothing of layers, LOD or layer distances, so its result is narrowed
        // here in place. There is one list and no gaps between ranges, so nothing has to be moved.
        FilterIndicesByLayerLodAndDistance(job->input->parameters, job->input->lodData,
                                           job->input->lodDataCount, job->list->nodes,
                                           job->list->bounds, visible);
    }
    else
    {
        int size = 0;
        // Closes the gaps the ranges left. With ranges starting at 0, 64 and 128 and survivors 10,
        // 0 and 5, the first stays put, the second is skipped, and the third moves from 128 to 10,
        // giving a size of 15.
        for (int r = 0; r < job->rangeCount; ++r)
        {
            const int start = static_cast<int>(job->ranges[r].startIndex);
            // A range already in place, as after full predecessors, needs no copy. The move must
            // tolerate overlap: 30 entries going from 64 to 60 share slots with their destination.
            if (start != size && job->survivors[r] > 0)
                std::memmove(visible.indices + size, visible.indices + start,
                             sizeof(std::int32_t) * static_cast<std::size_t>(job->survivors[r]));
            size += job->survivors[r];
        }
        visible.size = size;
    }
    // The job was built with placement new in job memory, so it is destroyed by hand and freed
    // under the same label. This is the last step of its group; nothing may use the job
    // afterwards.
    job->~NodeListCullJob();
    MemoryFree(job, kMemTempJobAlloc);
}

// Starts one job group per non-empty node list, all joined in sceneCullingFence. Each group
// depends on the occlusion query, because its jobs read the occlusion flag and, for the static
// list, the indices that query writes.
void ScheduleSceneCullingJobs(CullingOutput& output)
{
    const SceneCullingInput& input = output.sceneCullingInput;
    // A camera that sees no layer (a depth-only clear) keeps its lists
    // empty without a job; under occlusion the query's static list still
    // needs the layer filter.
    if (input.parameters.cullingMask == 0 && input.occlusionData == nullptr)
        return;
    // The combiner is told the number of groups up front, so this count has to use the same test
    // as the scheduling loop below. Lists of 500, 0, 3 and 0 nodes give 2 groups.
    int groupCount = 0;
    for (const RendererNodeList& list : input.nodeLists)
        groupCount += list.count > 0 ? 1 : 0;
    if (groupCount == 0)
        return;
    JobFenceCombiner::Begin(output.sceneCullingFence, groupCount);
    for (int l = 0; l < kCullNodeListCount; ++l)
    {
        const RendererNodeList& list = input.nodeLists[l];
        if (list.count <= 0)
            continue;
        // The job outlives this function, so it cannot sit on the stack. Ownership passes to the
        // group, whose compaction step frees it.
        void* memory = MemoryAllocate(sizeof(NodeListCullJob), kMemTempJobAlloc, alignof(NodeListCullJob),
                                      __FILE__, __LINE__);
        NodeListCullJob* job = new (memory) NodeListCullJob();
        // The job keeps addresses inside the output, so the output must neither move nor be
        // released before the scene-culling fence has completed.
        job->input = &input;
        job->visible = &output.visible[l];
        job->list = &list;
        job->output = &output;
        job->isStaticList = l == kCullStaticRenderers;
        // Decided on this thread from the input, not from the flag the
        // query's completion may still be changing.
        if (job->isStaticList && input.occlusionData != nullptr)
        {
            // With occlusion the range job returns at once and compaction does the filtering, so
            // splitting would gain nothing. If the query fails, this single range covers the whole
            // list and culls it by the planes.
            job->rangeCount = 1;
            job->ranges[0] = JobRange{0, list.count, 1};
        }
        else
        {
            job->rangeCount = ConfigureJobRanges(job->ranges, list.count, kMinimumNodesPerCullJob);
        }
        JobFenceCombiner::ScheduleJobForEach(output.sceneCullingFence, &CullNodeListRange, job,
                                             job->rangeCount, output.occlusionQueryFence,
                                             &CompactNodeListRanges, kJobScheduleQueued);
    }
    JobFenceCombiner::End(output.sceneCullingFence, kJobScheduleQueued);
}

// Makes room for extra more elements by doubling the capacity. With 5 elements, a capacity of 8
// and 12 extra, 17 are needed, so the capacity goes 8, 16, 32. An empty array starts from 1, since
// doubling 0 would never end.
template <class T> void GrowFor(dynamic_array<T>& array, std::size_t extra)
{
    const std::size_t needed = array.size() + extra;
    if (needed <= array.capacity())
        return;
    std::size_t capacity = array.capacity() == 0 ? 1 : array.capacity();
    while (capacity < needed)
        capacity *= 2;
    array.reserve(capacity);
}

// For lists whose final length is unknown: going through GrowFor keeps the number of reallocations
// logarithmic in the number of elements pushed.
template <class T> void PushDoubling(dynamic_array<T>& array, const T& value)
{
    GrowFor(array, 1);
    array.push_back(value);
}

// Gives 0 for a node without a LOD mask and for one whose source or group index lies beyond the
// data prepared for this camera, so the lookups below stay inside their arrays.
float LODFadeOf(const SceneNode& node, const SceneCullingInput& input)
{
    if (node.lodMask == 0 || node.lodDataIndex >= input.lodDataCount)
        return 0.0f;
    const LODDataRecord& record = input.lodData[node.lodDataIndex];
    if (node.lodGroupIndex >= record.lodFadeCount)
        return 0.0f;
    return ComputeLODFade(node.lodGroupIndex, node.lodMask, record.activeLODMask, record.lodFade);
}

// Each LOD data source's masks and fades for this camera.
void PrepareLODData(const Camera& camera, const CullingParameters& parameters, CullingOutput& output)
{
    dynamic_array<LODGroupManager*> sources(kMemTempAlloc);
    CollectLODDataSources(&camera, sources, false);
    output.lodData.clear();
    // One record per source, in the order of the sources. Nodes find theirs by position through
    // lodDataIndex, so a null source is skipped below but still keeps its slot; packing the
    // records would shift the later ones.
    output.lodData.resize(sources.size());
    LODCameraParameters lodParameters;
    lodParameters.isOrthographic = parameters.isOrthographic;
    lodParameters.position = parameters.lodPosition;
    lodParameters.fieldOfView = parameters.lodFieldOfView;
    lodParameters.orthoSize = parameters.orthoSize;
    const TimeManager* time = GetTimeManager();
    // Without a time manager the step is 0, so no time passes for the LOD sources in this cull.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        if (sources[i] == nullptr)
            continue;
        const LODCameraResults results = sources[i]->PrepareCamera(lodParameters, &camera, deltaTime);
        output.lodData[i] = LODDataRecord{results.masks, results.fades, results.count};
        sources[i]->DropStaleCameras();
    }
}

// The visible-list job: renderers of the visible nodes, list by list.
void BuildVisibleRendererList(void* userData)
{
    // Runs once the scene-cull groups are done and fills three results in the output: the entries
    // with their LOD fade, the renderers that want a will-render message, and the renderers per
    // callback type. EndCull reads them after waiting for visibleListFence.
    CullingOutput& output = *static_cast<CullingOutput*>(userData);
    const SceneCullingInput& input = output.sceneCullingInput;
    // Which types have callbacks, as the job starts.
    bool typeHasCallbacks[kRendererTypeCallbackListCount];
    const EngineCallbackLists& lists = GetEngineCallbackLists();
    // A snapshot, so that one job sees the same answer for a type throughout its loop.
    for (int t = 0; t < kRendererTypeCallbackListCount; ++t)
        typeHasCallbacks[t] = lists.afterRendererCulling[t].count > 0;

    dynamic_array<VisibleRendererEntry>& entries = output.visibleRenderers.entries;
    for (int l = 0; l < kCullNodeListCount; ++l)
    {
        const IndexList& visible = output.visible[l];
        const SceneNode* nodes = input.nodeLists[l].nodes;
        // Reserves for the whole list at once, so appending its entries does not reallocate
        // midway. From empty, lists of 100 and 30 visible nodes take the capacity to 128 and then
        // to 256.
        GrowFor(entries, static_cast<std::size_t>(visible.size));
        for (int i = 0; i < visible.size; ++i)
        {
            const SceneNode& node = nodes[visible.indices[i]];
            BaseRenderer* renderer = node.renderer;
            // The message runs script code, so the job merely collects the renderer here and
            // EndCull delivers it after the job has ended.
            if (node.willRenderObject != 0)
                PushDoubling(output.willRenderRenderers, renderer);
            const int type = renderer->GetRendererType();
            if (type < kRendererTypeCallbackListCount && typeHasCallbacks[type])
                PushDoubling(output.renderersByType[type], renderer);
            VisibleRendererEntry& entry = entries.emplace_back();
            entry.renderer = renderer;
            entry.lodFade = LODFadeOf(node, input);
        }
    }
}

// A clip-space point in world space (divided by w).
Vector3f ClipToWorldPoint(const Matrix4x4f& clipToWorld, const Vector3f& clip)
{
    const Vector3f p = clipToWorld.MultiplyPoint3(clip);
    // The fourth row applied to (clip, 1). A result of (2, 4, -6) with w = 0.5 becomes the point
    // (4, 8, -12); for w = 0 the undivided vector is returned instead of dividing by zero.
    const float w = clipToWorld.Get(3, 0) * clip.x + clipToWorld.Get(3, 1) * clip.y +
                    clipToWorld.Get(3, 2) * clip.z + clipToWorld.Get(3, 3);
    return w != 0.0f ? p * (1.0f / w) : p;
}

// One camera's occlusion query: 1 or 6 jobs, each with its own visibility
// (job 0 the camera's), merged by the completion step.
struct OcclusionQueryJob
{
    CullingOutput* output;
    IUmbra* umbra;
    const UmbraTome* tome;
    int jobCount;
    // Slot 0 is borrowed from the output, which keeps it after the query. The others are created
    // by ScheduleOcclusionQuery and destroyed by the completion step.
    UmbraVisibility* visibilities[kMaxOcclusionQueryJobs];
    bool failed[kMaxOcclusionQueryJobs];
};

void RunOcclusionQueryJob(void* userData, unsigned index)
{
    OcclusionQueryJob& job = *static_cast<OcclusionQueryJob*>(userData);
    const SceneCullingInput& input = job.output->sceneCullingInput;
    // The query's result is stored as a failure flag: true means this job's part could not be
    // computed. Each job writes its own visibility and its own flag, so the jobs need no locking
    // among themselves.
    job.failed[index] =
        job.umbra->QueryPortalVisibility(job.visibilities[index], input.parameters, job.tome,
                                         static_cast<const std::uint32_t*>(input.gateStates),
                                         job.output->userData, static_cast<int>(index), job.jobCount);
}

// Runs after the last query job and before the node jobs that depend on the query's fence, which
// is why those may read the occlusion flag and the static list without further synchronisation.
void CompleteOcclusionQuery(void* userData)
{
    OcclusionQueryJob* job = static_cast<OcclusionQueryJob*>(userData);
    CullingOutput& output = *job->output;
    for (int i = 0; i < job->jobCount; ++i)
    {
        // One failed part makes the merged visibility incomplete, so a single failure switches the
        // whole cull back to the frustum planes.
        if (job->failed[i])
            output.useOcclusion = false;
    }
    if (output.useOcclusion)
    {
        IndexList& visible = output.visible[kCullStaticRenderers];
        UmbraCameraResults results;
        // Points straight into the output's static list, so merging the visibilities writes its
        // indices and its size with no copy.
        results.visibleIndices = visible.indices;
        results.visibleCount = &visible.size;
        results.useOcclusion = true;
        results.visibility = static_cast<UmbraVisibility*>(output.occlusionVisibility);
        job->umbra->CombineVisibilities(results, job->tome, job->visibilities, job->jobCount);
    }
    // Starts at 1 because visibility 0 belongs to the output and is still read by the node jobs
    // when they test the other lists.
    for (int i = 1; i < job->jobCount; ++i)
        job->umbra->DestroyVisibility(job->visibilities[i], 1, kMemTempJobAlloc);
    job->~OcclusionQueryJob();
    MemoryFree(job, kMemTempJobAlloc);
}

// Must be called after the culling parameters, gate states and user data are in the output,
// because the query jobs read them from there and may start as soon as they are scheduled.
void ScheduleOcclusionQuery(IUmbra& umbra, CullingOutput& output)
{
    const SceneCullingInput& input = output.sceneCullingInput;
    void* memory =
        MemoryAllocate(sizeof(OcclusionQueryJob), kMemTempJobAlloc, alignof(OcclusionQueryJob), __FILE__, __LINE__);
    OcclusionQueryJob* job = new (memory) OcclusionQueryJob();
    job->output = &output;
    job->umbra = &umbra;
    job->tome = static_cast<const UmbraTome*>(input.occlusionData);
    job->jobCount = OcclusionQueryJobCount(GetJobWorkerCount(), input.singleOcclusionJob != 0);
    job->visibilities[0] = static_cast<UmbraVisibility*>(output.occlusionVisibility);
    for (int i = 1; i < job->jobCount; ++i)
        job->visibilities[i] = umbra.CreateVisibility(job->tome, nullptr, kMemTempJobAlloc);
    ScheduleJobForEach(output.occlusionQueryFence, &RunOcclusionQueryJob, job, job->jobCount,
                       &CompleteOcclusionQuery, kJobScheduleQueued);
}
} // namespace

// Decides how far a query is split. Fewer than 3 workers or a request for a single job gives 1; 3
// workers without that request already give the maximum.
int OcclusionQueryJobCount(unsigned workerCount, bool singleJob)
{
    return singleJob || workerCount < 3 ? 1 : kMaxOcclusionQueryJobs;
}

// Calls the scripting side's static camera event. It quietly does nothing without a scripting
// manager, without the method, or when the camera has no managed wrapper and none can be made.
void InvokeManagedCameraEvent(Camera& camera, ManagedCameraEvent event)
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    if (scripting == nullptr)
        return;
    const CommonClassTable& classes = scripting->GetCommonClasses();
    ScriptingMethodHandle method = event == ManagedCameraEvent::kPreCull     ? classes.m_CameraFireOnPreCull
                                   : event == ManagedCameraEvent::kPreRender ? classes.m_CameraFireOnPreRender
                                                                             : classes.m_CameraFireOnPostRender;
    if (method.IsNull() || GetOrCreateManagedWrapper(&camera) == nullptr)
        return;
    CallScriptMethodWithObject(method, &camera);
}

namespace
{
// Gives a list room for count indices and a size of 0. The storage is resized first because that
// may move it; the list then takes the new address. It must not be called again for a list whose
// address a running job already holds.
void SizeVisibleList(CullingOutput& output, int list, int count)
{
    dynamic_array<std::int32_t>& storage = output.visibleStorage[list];
    storage.resize(static_cast<std::size_t>(count));
    output.visible[list] = IndexList(storage.data(), 0, count);
}

// Keeps pointers to the owner's arrays without copying them, so nodes must not be added to or
// removed from that owner while jobs are reading the list.
void FillNodeList(RendererNodeList& list, const SceneNode* nodes, const AABB* bounds, int count)
{
    list.nodes = nodes;
    list.bounds = bounds;
    list.count = count;
}
} // namespace

void SetCullingLightHooks(const CullingLightHooks& hooks)
{
    s_LightHooks = hooks;
}

const CullingLightHooks& GetCullingLightHooks()
{
    return s_LightHooks;
}

// Releases in the reverse of the order in which EndCull produces the data: shadow casters, then
// the per-renderer light lists, then the lights they were built from.
void ReleaseCullingLightData(CullingOutput& output)
{
    if (s_LightHooks.releaseShadowCasters != nullptr)
        s_LightHooks.releaseShadowCasters(output);
    if (s_LightHooks.releaseRendererLightLists != nullptr)
        s_LightHooks.releaseRendererLightLists(output);
    if (s_LightHooks.releaseLights != nullptr)
        s_LightHooks.releaseLights(output);
}

void SetCameraRenderFunction(CameraRenderFunction render)
{
    s_RenderFunction = render;
}

// Runs one camera's cull and render with an output on this stack frame. Without the job scheduler
// it reports an error once per camera and leaves, because culling is built on jobs.
void CullAndRenderCamera(Camera& camera)
{
    if (!JobSchedulerExists())
    {
        ReportLogMessageOnce("Cameras are not culled: the job scheduler does not exist", kLogModeError,
                             camera.GetInstanceID());
        return;
    }
    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    // A culling callback may have switched the camera off.
    if (s_RenderFunction != nullptr && camera.GetEnabled())
        s_RenderFunction(camera, output);
    // Jobs may still hold pointers into the local output, even when nothing was rendered, so they
    // must finish before its memory is released.
    output.WaitForJobs();
    output.Release();
}

void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float& farBase,
                                    bool force, float farDistance) const
{
    ExtractProjectionPlanes(worldToClip, planes);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // The camera looks along its negative z axis, so forward is the negated third column of
    // camera-to-world. A scaled transform makes its length differ from 1, hence the normalization;
    // a length near zero gives a zero vector instead of a division.
    Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float length = Magnitude(forward);
    forward = length > 0.00001f ? forward * (1.0f / length) : Vector3f();
    const Vector3f position = GetPosition();
    farBase = Dot(forward, position);
    if (m_ImplicitWorldToCamera || force)
    {
        // A point p is inside when normal . p + d is positive. With forward (0, 0, 1), position z
        // = 10, near 0.3 and farDistance 1000, farBase is 10; the near offset is -10.3, so z must
        // exceed 10.3, and the far offset is 1010, so z must stay below 1010. An explicit view
        // keeps the extracted planes, since it need not agree with the transform's position.
        planes[4] = Plane(forward, -farBase - m_NearClip);
        planes[5] = Plane(-forward, farBase + farDistance);
    }
}

void Camera::CalculateCullingParameters(CullingParameters& parameters) const
{
    parameters.isOrthographic = m_Orthographic;
    parameters.lodPosition = GetPosition();
    parameters.lodFieldOfView = m_FieldOfView;
    parameters.orthoSize = m_OrthographicSize;
    // The cast drops the fraction, so a viewport 719.6 pixels high counts as 719.
    parameters.cameraPixelHeight = static_cast<std::int32_t>(GetScreenViewportRect().height);

    Plane planes[6];
    float farBase = 0.0f;
    CalculateFrustumPlanes(planes, GetWorldToClipMatrix(), farBase, false, m_FarClip);
    parameters.SetCullingPlanes(planes, 6);

    parameters.cullingMask = m_CullingMask;
    parameters.layerCullMode = kLayerCullNone;
    parameters.worldToClipMatrix = GetWorldToClipMatrix();
    parameters.position = GetPosition();
    parameters.layerCullPlaneNormal = planes[5].normal;
    if (m_LayerCullSpherical)
    {
        // Spherical distances are measured from the camera position and copied as they are; a 0
        // stays 0 here, whereas the planar branch replaces it.
        for (int i = 0; i < kLayerCount; ++i)
            parameters.layerFarCullDistances[i] = m_LayerCullDistances[i];
        parameters.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        for (int i = 0; i < kLayerCount; ++i)
        {
            // Planar distances become plane offsets along the view axis, and 0 stands for the far
            // plane. With farBase 10 and a far plane of 1000, a layer distance of 50 gives 60,
            // while 0 gives 1010, the same offset as an implicit view's far plane.
            const float distance = m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip;
            parameters.layerFarCullDistances[i] = farBase + distance;
        }
        parameters.layerCullMode = kLayerCullPlanar;
    }
}

void Camera::CullForFrame(CullingOutput& output)
{
    CameraCullingInput input;
    input.camera = this;
    input.flags = kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0u);
    Cull(input, output);
}

void Camera::CullWithReplacement(Shader* shader, const char* tagName, CullingOutput& output)
{
    CameraCullingInput input;
    input.camera = this;
    input.flags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting |
                  (m_OcclusionCulling ? kCullFlagOcclusionCull : 0u);
    // With a null shader, Cull ignores the tag given here as well and uses the camera's own
    // replacement shader and tag.
    input.replacementShader = shader;
    input.replacementTag =
        tagName != nullptr && tagName[0] != '\0' ? ShaderTagRegistry::GetOrCreate(tagName) : -1;
    Cull(input, output);
}

// Prepares the output on the calling thread, then lets EndCull run the jobs and callbacks.
// Parameters come before the occlusion query, and node lists, LOD data and visible storage before
// the scene-cull jobs, because the jobs read these through pointers.
void Camera::Cull(const CameraCullingInput& input, CullingOutput& output)
{
    // The flag belongs to the outer cull still in progress, so this refusal must leave it set.
    if (m_IsCulling)
    {
        ReportLogMessage("Recursive culling with the same camera is not possible.", 0, __FILE__, __LINE__,
                         kLogModeError, GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    ORVIX_CHECK_VOID(JobSchedulerExists(), "Camera culling needs the job scheduler");

    // Marked before "OnPreCull", so that a handler culling this camera again
    // is refused instead of recursing without end.
    m_IsCulling = true;
    // Handlers run before any setting is read for the output, so changes they make to the camera
    // take effect in this very cull.
    DeliverMessage(kMessageOnPreCull);
    InvokeManagedCameraEvent(*this, ManagedCameraEvent::kPreCull);

    if ((input.flags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
    {
        // Tested after the handlers because one of them may have disabled the camera or
        // deactivated its game object. This exit has to clear the culling flag, or later culls
        // would be refused as recursive.
        const Orvix::GameObject* gameObject = GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled())
        {
            m_IsCulling = false;
            return;
        }
    }

    // Prepare the output. Occlusion needs the module, the scene's data and
    // its arrangement lined up with that data (static node i = object i).
    RendererScene* scene = RendererSceneExists() ? &GetSceneRendererRegistry() : nullptr;
    SceneCullingInput& sceneInput = output.sceneCullingInput;
    output.useOcclusion = false;
    IUmbra* umbra = GetIUmbra();
    const UmbraTome* tome = nullptr;
    if ((input.flags & kCullFlagOcclusionCull) != 0 && umbra != nullptr && scene != nullptr &&
        scene->GetOcclusionData() != nullptr)
    {
        tome = static_cast<const UmbraTome*>(scene->GetOcclusionData());
        // The query reports static objects by index, so differing counts mean the indices would
        // name the wrong nodes. The cull then goes on without occlusion.
        if (umbra->GetObjectCount(tome) != scene->GetStaticCount())
            tome = nullptr;
    }
    if (tome != nullptr)
    {
        // The static list is sized before the visibility is created because the visibility
        // receives the address of its indices. Sizing it again later could move that storage,
        // which is why the loop further down starts at 1 under occlusion.
        SizeVisibleList(output, kCullStaticRenderers, scene->GetStaticCount());
        output.occlusionVisibility =
            umbra->CreateVisibility(tome, output.visible[kCullStaticRenderers].indices, kMemCulling);
        sceneInput.occlusionData = tome;
        sceneInput.gateStates = scene->GetGateStateBuffer();
        output.useOcclusion = true;
    }
    CalculateCullingParameters(sceneInput.parameters);
    sceneInput.renderPath = GetRenderingPath();
    sceneInput.isForwardPath = sceneInput.renderPath == 1;
    sceneInput.needsLightsAndShadows = (input.flags & kCullFlagNeedsLighting) != 0;
    sceneInput.cameraSetting = m_OpaqueSettings[0];
    sceneInput.singleOcclusionJob = input.singleOcclusionJob;
    output.userData = input.userData;
    if (tome != nullptr)
        ScheduleOcclusionQuery(*umbra, output);
    // Gets the address of the occlusion flag and the query's fence rather than a plain value,
    // because the query is already scheduled and its completion may still clear the flag.
    CullingGroupManager::Run(GetInstanceID(), sceneInput.parameters, &output.useOcclusion, output.occlusionVisibility,
                             output.occlusionQueryFence);

    // Every node's bounds current before the lists are captured.
    FlushRendererUpdateList(false);
    if (scene != nullptr)
        scene->ApplyDirtyList();

    RendererNodeList* lists = sceneInput.nodeLists;
    // Empties every list first, so that without a renderer scene the three scene lists have a
    // count of 0 and just the camera's own intermediate renderers are culled.
    for (int l = 0; l < kCullNodeListCount; ++l)
        lists[l] = RendererNodeList();
    if (scene != nullptr)
    {
        FillNodeList(lists[kCullStaticRenderers], scene->GetStaticNodes(), scene->GetStaticBounds(),
                     scene->GetStaticCount());
        FillNodeList(lists[kCullDynamicRenderers], scene->GetDynamicNodes(), scene->GetDynamicBounds(),
                     scene->GetDynamicCount());
        IntermediateRendererList& global = scene->GetIntermediateRenderers();
        FillNodeList(lists[kCullGlobalIntermediateRenderers], global.GetNodes(), global.GetBounds(),
                     global.GetCount());
    }
    FillNodeList(lists[kCullCameraIntermediateRenderers], m_IntermediateRenderers.GetNodes(),
                 m_IntermediateRenderers.GetBounds(), m_IntermediateRenderers.GetCount());
    PrepareLODData(*this, sceneInput.parameters, output);
    sceneInput.lodData = output.lodData.data();
    sceneInput.lodDataCount = static_cast<std::int32_t>(output.lodData.size());
    // The static list under occlusion keeps its size: the query writes it.
    for (int l = tome != nullptr ? 1 : 0; l < kCullNodeListCount; ++l)
        SizeVisibleList(output, l, lists[l].count);
    sceneInput.staticVisible = &output.visible[kCullStaticRenderers];

    // The shader passed in wins together with its tag; the two sources are never mixed.
    if (input.replacementShader != nullptr)
    {
        output.replacementShader = input.replacementShader;
        output.replacementTag = input.replacementTag;
    }
    else
    {
        output.replacementShader = m_ReplacementShader;
        output.replacementTag =
            m_ReplacementTag.empty() ? -1 : ShaderTagRegistry::GetOrCreate(m_ReplacementTag.c_str());
    }

    // Placed after the parameters and the replacement choice, because the shadow record copies
    // both from the output.
    if (sceneInput.needsLightsAndShadows)
        FillShadowCullData(output);

    EndCull(sceneInput, output);

    output.isCulled = true;
    // Cleared last, so a script or callback run by EndCull that culls this camera again is still
    // refused.
    m_IsCulling = false;
}

void Camera::FillShadowCullData(CullingOutput& output)
{
    // The output owns this record and may come from an earlier cull, so the old one is deleted
    // before it is replaced.
    delete output.shadowCullData;
    ShadowCullData* data = new ShadowCullData();
    output.shadowCullData = data;
    const Rectf view = GetScreenViewportRect();
    data->viewWidth = view.width;
    data->viewHeight = view.height;
    float farPlane = 0.0f;
    const float shadowDistance = GetFarPlaneForShadows(farPlane);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float forwardLength = Magnitude(forward);
    data->viewDirection = forwardLength > 0.00001f ? forward * (1.0f / forwardLength) : Vector3f();
    data->camera = this;
    data->eyePosition = GetPosition();

    const float projectionNear = GetProjectionNear();
    const float projectionFar = GetProjectionFar();
    data->shadowDistance = shadowDistance;
    data->projectionNear = projectionNear;
    data->projectionFar = projectionFar;
    data->shadowDistanceOverFar = projectionFar != 0.0f ? shadowDistance / projectionFar : 0.0f;

    data->cameraWorldToClip = GetWorldToClipMatrix();
    data->shadowWorldToClip = data->cameraWorldToClip;
    InvertMatrix4x4Full(data->cameraWorldToClip, data->clipToWorld);
    // Caster volumes scale the frustum's edges from the eye, which needs a
    // plain perspective from it: an oblique or otherwise skewed projection
    // is replaced by the implicit one for the camera's own range.
    const Vector3f eye = data->eyePosition;
    // How much farther the far plane lies than the near one: near 0.3 and far 300 give about 1000.
    // A near plane of 0 gives 0 instead of a division by zero.
    const float farOverNear = projectionNear != 0.0f ? projectionFar / projectionNear : 0.0f;
    for (int corner = 0; corner < 4; ++corner)
    {
        // The two bits of corner choose the signs: 0 is (-1, -1), 1 is (1, -1), 2 is (-1, 1) and 3
        // is (1, 1). Clip z is -1 on the near plane and 1 on the far one.
        const float x = (corner & 1) != 0 ? 1.0f : -1.0f;
        const float y = (corner & 2) != 0 ? 1.0f : -1.0f;
        const Vector3f a = ClipToWorldPoint(data->clipToWorld, Vector3f(x, y, -1.0f));
        const Vector3f b = ClipToWorldPoint(data->clipToWorld, Vector3f(x, y, 1.0f));
        // In a plain perspective, stretching a near corner from the eye by far / near lands on the
        // matching far corner. With the eye at the origin, near 1 and far 100, an edge through (1,
        // 1, 1) must reach (100, 100, 100).
        const Vector3f scaled = eye + (a - eye) * farOverNear;
        // Both sides are squared lengths, so 0.01 allows a miss of a tenth of the edge: 10 units
        // for an edge 100 long. One corner beyond that replaces the matrix for all four, so the
        // loop can stop.
        if (SqrMagnitude(scaled - b) > 0.01f * SqrMagnitude(b - a))
        {
            Matrix4x4f projection;
            CalculateProjectionForRange(projection, m_NearClip, m_FarClip);
            MulMatrix4x4(projection, GetWorldToCameraMatrix(), data->shadowWorldToClip);
            InvertMatrix4x4Full(data->shadowWorldToClip, data->clipToWorld);
            break;
        }
    }

    CalculateFrustumPlanes(data->shadowFrustumPlanes, data->shadowWorldToClip, data->farBase, false,
                           shadowDistance);
    for (int i = 0; i < 6; ++i)
        data->cameraFrustumPlanes[i] = data->shadowFrustumPlanes[i];
    // The camera's planes are the shadow planes with the far limit moved back out. For an implicit
    // view with farBase 10, a shadow distance of 150 and a far plane of 1000, the offsets are 160
    // for shadows and 1010 for the camera.
    data->cameraFrustumPlanes[5].d = data->farBase + m_FarClip;

    data->shadowSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    // The starting radius is practically unlimited, yet its square, 1e30, still fits in a float.
    data->shadowSphereRadius = 1e15f;
    data->useShadowSphere = CalculateShadowSphere(*this, data->shadowSphereCenter, data->shadowSphereRadius);
    data->shadowSphereRadiusSquared = data->shadowSphereRadius * data->shadowSphereRadius;
    for (int i = 0; i < kLayerCount; ++i)
        data->layerCullDistances[i] = m_LayerCullDistances[i];
    data->layerCullSpherical = m_LayerCullSpherical;
    data->replacementShader = output.replacementShader;
    data->replacementTag = output.replacementTag;

    // The camera's parameters with the raw per-layer distances for casters:
    // within the radius, or in front of the plane facing back at the camera
    // at the far base plus the layer's distance.
    CullingParameters& parameters = data->cullingParameters;
    parameters = output.sceneCullingInput.parameters;
    // Set after the copy above, which would overwrite them. These stay raw, so a layer distance of
    // 0 remains 0 here even though the planar distances for renderers have it replaced by the far
    // plane.
    for (int i = 0; i < kLayerCount; ++i)
        parameters.shadowCullDistances[i] = m_LayerCullDistances[i];
    parameters.shadowCullSpherical = m_LayerCullSpherical;
    parameters.shadowCullPlaneNormal = -data->viewDirection;
    parameters.shadowCullPlaneOffset = data->farBase;
}

// Schedules the jobs, then finishes on the calling thread whatever runs callbacks or scripts. Each
// fence is waited for just before its results are needed, so the jobs overlap with as much of this
// function as possible.
void Camera::EndCull(SceneCullingInput& sceneInput, CullingOutput& output)
{
    ScheduleSceneCullingJobs(output);
    ScheduleJobDepends(output.visibleListFence, &BuildVisibleRendererList, &output, output.sceneCullingFence,
                       kJobScheduleQueued);
    // Called before the first wait, so light culling can proceed while the scene-cull jobs are
    // still running.
    if (sceneInput.needsLightsAndShadows && s_LightHooks.cullLights != nullptr)
        s_LightHooks.cullLights(*this, output);

    SyncFence(output.sceneCullingFence);
    const IndexList& staticVisible = output.visible[kCullStaticRenderers];
    const IndexList& dynamicVisible = output.visible[kCullDynamicRenderers];
    // The visible-list job may still be reading these same lists, so a callback must treat the
    // indices as read-only.
    GetPostCullCallbacks().Invoke(staticVisible.indices, staticVisible.size, dynamicVisible.indices,
                                  dynamicVisible.size);

    SyncFence(output.visibleListFence);
    EngineCallbackLists& lists = GetEngineCallbackLists();
    for (int t = 0; t < kRendererTypeCallbackListCount; ++t)
    {
        const dynamic_array<BaseRenderer*>& renderers = output.renderersByType[t];
        // The count is read afresh here, while the job took its own snapshot. A callback
        // registered in between is invoked with an empty list, because no renderers were collected
        // for its type.
        if (lists.afterRendererCulling[t].count > 0)
            lists.afterRendererCulling[t].Invoke(renderers.data(), static_cast<int>(renderers.size()), *this);
    }

    if (!output.willRenderRenderers.empty())
    {
        RendererScene* scene = RendererSceneExists() ? &GetSceneRendererRegistry() : nullptr;
        if (scene != nullptr)
            scene->Lock(true);
        for (BaseRenderer* renderer : output.willRenderRenderers)
            static_cast<Renderer*>(renderer)->DeliverMessage(kMessageOnWillRenderObject);
        if (scene != nullptr)
            scene->Lock(false);
    }

    AABB bounds;
    // Done after the will-render messages because their handlers may move objects. The transform
    // info is taken after the bounds call has refreshed it, so each entry holds the state that
    // will be drawn.
    for (VisibleRendererEntry& entry : output.visibleRenderers.entries)
    {
        // Brings a dirty transform or bounds up to date and clears both flags.
        entry.renderer->GetWorldAABB(bounds);
        entry.transformInfo = entry.renderer->GetTransformInfo();
    }

    // The light lists need the finished entries and the lights culled earlier in this function, so
    // they cannot be started sooner. Shadow casters follow.
    if (sceneInput.needsLightsAndShadows && s_LightHooks.buildRendererLightLists != nullptr)
        s_LightHooks.buildRendererLightLists(*this, output);
    if (sceneInput.needsLightsAndShadows && s_LightHooks.cullShadowCasters != nullptr)
        s_LightHooks.cullShadowCasters(*this, output);
    // The forward passes read the lists as soon as culling ends.
    SyncFence(output.rendererLightListFence);
}
