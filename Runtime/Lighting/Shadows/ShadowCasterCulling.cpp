/*
 * Finds, for each shadowed light of a camera, the scene nodes that may cast a shadow into its
 * view. The camera's shadow frustum is extended towards the light into a set of planes, and range
 * jobs test the node lists against it, or against an occlusion culler for directional lights, then
 * filter by light. A compaction job closes the gaps between ranges, leaving node indices in the
 * light's record, whose fence must complete before they are read. The entry points are installed
 * as culling hooks at startup. The cascade masks are computed separately, from finished caster
 * entries and fitted cascades.
 */
#include "Runtime/Lighting/Shadows/ShadowCasterCulling.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/JobFenceCombiner.h"
#include "Runtime/Base/Jobs/JobRanges.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraCulling.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/Camera/SceneCulling/SceneCullingFilters.h"
#include "Runtime/Core/Callbacks/IUmbra.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/Shadows/ShadowCasterTypes.h"
#include "Runtime/Services/Settings/QualitySettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Clip-space sign vector of each frustum plane, in plane order.
const Vector3f kFrustumPlaneClipSigns[6] = {
    Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f),
    Vector3f(0.0f, 1.0f, 0.0f),  Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)};
// The side planes around the frustum, neighbours next to each other.
const int kFrustumSideRing[4] = {kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneRight, kFrustumPlaneTop};

// Transforms a clip-space point and divides by its own w, computed here from the fourth row. A w
// within 1e-7 of zero has no usable quotient, so it returns Vector3f() instead of dividing.
Vector3f CasterClipPointToWorld(const Matrix4x4f& clipToWorld, const Vector3f& clip)
{
    const float w = clipToWorld.Get(3, 0) * clip.x + clipToWorld.Get(3, 1) * clip.y + clipToWorld.Get(3, 2) * clip.z +
                    clipToWorld.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f();
    return clipToWorld.MultiplyPoint3(clip) * (1.0f / w);
}

// Adds a plane; false once the volume is full.
bool AddCasterPlane(ShadowCasterPlaneVolume& volume, const Plane& plane)
{
    // The result tells whether there is room for another plane, not whether this one was stored:
    // the plane that takes the last slot is kept and still returns false. Callers stop there. That
    // errs towards keeping casters, since the volume is an intersection of half-spaces and fewer
    // planes can only make it larger.
    if (volume.count < kMaxCullingPlanes)
        volume.planes[volume.count++] = plane;
    return volume.count < kMaxCullingPlanes;
}

// What stays the same for all edges of one volume. The lightVector is a direction when directional
// is set and a world position otherwise, so the two must be filled in together.
struct EdgePlaneInput
{
    const Plane* frustum;
    const Matrix4x4f* clipToWorld;
    Vector3f eye;
    bool orthographic;
    bool directional;
    Vector3f lightVector;
    // Factors on the distance from the eye to the corners at clip z -1 and +1. They let one
    // clipToWorld matrix serve a shortened frustum: a farScale of 0.05 puts a far corner a
    // twentieth of the way along its ray.
    float nearScale;
    float farScale;
};

// The plane through the edge shared by planes a and b (ends on planes c's
// two sides) and the light; false when none exists.
bool MakeEdgePlane(const EdgePlaneInput& in, int a, int b, int c, Plane& out)
{
    // Adding the sign vectors of a and b fixes two clip coordinates, and c supplies the third with
    // both signs. With a = (-1,0,0), b = (0,-1,0) and c = (0,0,1) the ends are (-1,-1,-1) and
    // (-1,-1,1). The three planes must therefore lie on three different axes.
    const Vector3f ends[2] = {kFrustumPlaneClipSigns[a] + kFrustumPlaneClipSigns[b] - kFrustumPlaneClipSigns[c],
                              kFrustumPlaneClipSigns[a] + kFrustumPlaneClipSigns[b] + kFrustumPlaneClipSigns[c]};
    Vector3f q[2];
    for (int i = 0; i < 2; ++i)
    {
        q[i] = CasterClipPointToWorld(*in.clipToWorld, ends[i]);
        // Corners of a perspective view lie on rays from the eye, so scaling the offset from the
        // eye moves them in depth without leaving the frustum's edges. Orthographic edges do not
        // meet at the eye, so they are left unscaled.
        if (!in.orthographic)
            q[i] = in.eye + (q[i] - in.eye) * (ends[i].z < 0.0f ? in.nearScale : in.farScale);
    }
    Vector3f edge = q[1] - q[0];
    Vector3f normal;
    if (in.directional)
    {
        // The edge is made unit length first so that, with a unit light direction, the length of
        // the cross product is the sine of the angle between them. The 0.001 limit then does not
        // depend on how long the edge is.
        const float length = Magnitude(edge);
        edge = length > 0.00001f ? edge * (1.0f / length) : Vector3f();
        normal = Cross(edge, in.lightVector);
        const float normalLength = Magnitude(normal);
        // Light parallel to the edge: no plane.
        if (normalLength < 0.001f)
            return false;
        normal = normal * (1.0f / normalLength);
    }
    else
    {
        // The plane holds both edge ends and the light's position. The cross product is not
        // normalised beforehand, so its length is twice the area of the triangle they form, and a
        // tiny triangle is rejected.
        normal = Cross(edge, in.lightVector - q[0]);
        const float normalLength = Magnitude(normal);
        // The light on the edge's line: no plane rather than a broken one.
        if (normalLength <= 0.00001f)
            return false;
        normal = normal * (1.0f / normalLength);
    }
    // The cross product's sign depends on the order of the edge's ends. The frustum normals point
    // inwards, so agreeing with the sum of a's and b's normals makes this plane face inwards too;
    // a flipped one would reject the casters inside.
    if (Dot(normal, in.frustum[a].normal + in.frustum[b].normal) < 0.0f)
        normal = -normal;
    out = Plane(normal, -Dot(normal, q[0]));
    return true;
}

// One node list of one light: its ranges and where each range's survivors
// start. Freed by its compaction step.
struct CasterRangeJob
{
    const RendererNodeList* list = nullptr;
    const LODDataRecord* lodData = nullptr;
    int lodDataCount = 0;
    const CullingParameters* lightParameters = nullptr;
    ShadowCasterParameters casterTest;
    int lightType = kLightDirectional;
    // Shared by all ranges of the list. Each range writes from its own startIndex and stays within
    // its itemCount, so the jobs need no lock.
    IndexList* out = nullptr;
    // Only while the cull uses occlusion (directional lights).
    IUmbra* umbra = nullptr;
    UmbraShadowCuller* culler = nullptr;
    int rangeCount = 0;
    JobRange ranges[kMaxJobRanges];
    // One slot per range, written by that range's job and read by the compaction after all of
    // them.
    int survivors[kMaxJobRanges] = {};
};

// The nodes of [start, end) inside the light's plane volume, then visible by
// layer and LOD and within the layer distance, written from `out`'s start.
void CullShadowCasterNodes(const CasterRangeJob& job, int start, int end, IndexList& out)
{
    // The indices written are positions in the whole node list, not relative to start. The caller
    // must give `out` room for end - start entries, since all of them may pass.
    const CullingParameters& parameters = *job.lightParameters;
    const AABB* bounds = job.list->bounds;
    const SceneNode* nodes = job.list->nodes;
    int count = 0;
    for (int i = start; i < end; ++i)
    {
        if (BoxVersusPlaneQuads(bounds[i], parameters.transposedPlanes, parameters.transposedPlaneCount))
            out.indices[count++] = i;
    }
    out.size = count;
    FilterIndicesByLayerLodAndDistance(parameters, job.lodData, job.lodDataCount, nodes, bounds, out);
}

void CullCasterRange(void* userData, unsigned index)
{
    // Runs once per range, possibly in parallel with the list's other ranges. The job is shared
    // between them, and the only thing written to it is this range's own survivors slot.
    CasterRangeJob& job = *static_cast<CasterRangeJob*>(userData);
    const JobRange& range = job.ranges[index];
    const int start = static_cast<int>(range.startIndex);
    const int end = start + static_cast<int>(range.itemCount);
    IndexList out(job.out->indices + start, 0, static_cast<int>(range.itemCount));
    const SceneNode* nodes = job.list->nodes;
    const AABB* bounds = job.list->bounds;
    // The culler takes the place of the plane test: the whole range is listed as candidates, and
    // the count it returns becomes the list's size, so its survivors have to be at the front of
    // the same index array. The layer, LOD and distance filter is still needed afterwards, as on
    // the other path.
    if (job.umbra != nullptr)
    {
        for (int i = start; i < end; ++i)
            out.indices[out.size++] = i;
        static_assert(sizeof(AABB) == 6 * sizeof(float));
        UmbraShadowCasterRange casters;
        casters.culler = job.culler;
        // Passed in AABB's own layout of six floats and looked up by node index, hence the assert
        // on its size. The boxes gathered for preparing the culler hold minimum and maximum
        // corners instead.
        casters.boxes = reinterpret_cast<const float*>(bounds);
        casters.indices = out.indices;
        casters.count = out.size;
        out.size = job.umbra->CullShadowCastersWithOcclusion(casters, static_cast<int>(index));
        FilterIndicesByLayerLodAndDistance(*job.lightParameters, job.lodData, job.lodDataCount, nodes, bounds, out);
    }
    else
    {
        CullShadowCasterNodes(job, start, end, out);
    }
    if (job.lightType == kLightPoint)
        FilterPointLightCasters(job.casterTest, nodes, bounds, out);
    else if (job.lightType == kLightSpot)
        FilterSpotLightCasters(job.casterTest, nodes, bounds, out);
    else
        FilterShadowCasterIndices(job.casterTest, nodes, bounds, out);
    const CullingParameters& parameters = *job.lightParameters;
    // Called on the worker for one range at a time, so the callback sees part of a list and may
    // run on several threads at once.
    if (job.lightType == kLightDirectional && parameters.shadowCasterRangeCallback != nullptr)
        parameters.shadowCasterRangeCallback(parameters, out, parameters.shadowCasterRangeUserData);
    job.survivors[index] = out.size;
}

void CompactCasterRanges(void* userData)
{
    // Slides each range's survivors down to follow those before it. With ranges starting at 0 and
    // 100 and 30 and 50 survivors, the second block moves to 30..79 and the size becomes 80. With
    // 80 survivors in the first, the second would go from 100..149 to 80..129, an overlap that
    // needs memmove. Ranges must be taken in ascending order, so that a move never covers
    // survivors still to be read.
    CasterRangeJob* job = static_cast<CasterRangeJob*>(userData);
    IndexList& list = *job->out;
    int size = 0;
    for (int r = 0; r < job->rangeCount; ++r)
    {
        const int start = static_cast<int>(job->ranges[r].startIndex);
        if (start != size && job->survivors[r] > 0)
            std::memmove(list.indices + size, list.indices + start,
                         sizeof(std::int32_t) * static_cast<std::size_t>(job->survivors[r]));
        size += job->survivors[r];
    }
    list.size = size;
    // The job was built with placement new, so it is destroyed by hand before its memory is
    // returned. The index list belongs to the light's record and outlives it.
    job->~CasterRangeJob();
    MemoryFree(job, kMemTempJobAlloc);
}

// The visible nodes of lists 1-4 under one numbering (each list after the
// ones before it) and the minimum and maximum corners of all their nodes;
// what every directional light's shadow culler is prepared from.
struct CasterGatherData
{
    const CullingOutput* output = nullptr;
    dynamic_array<std::int32_t> visibleNodes{kMemCulling};
    dynamic_array<float> boxes{kMemCulling};
};

void GatherDynamicCasterBoxes(void* userData)
{
    // A node's number is its index plus the counts of the lists before it. If the first list has
    // 10 nodes, node 2 of the second is number 12 and its box starts at float 72. Boxes are stored
    // for hidden nodes too, as otherwise that lookup would fail. The visible lists are read here,
    // so this must run after scene culling.
    CasterGatherData& gather = *static_cast<CasterGatherData*>(userData);
    const CullingOutput& output = *gather.output;
    int offset = 0;
    for (int l = kCullDynamicRenderers; l < kCullNodeListCount; ++l)
    {
        const RendererNodeList& list = output.sceneCullingInput.nodeLists[l];
        const IndexList& visible = output.visible[l];
        for (int i = 0; i < visible.size; ++i)
            gather.visibleNodes.push_back(offset + visible.indices[i]);
        for (int i = 0; i < list.count; ++i)
        {
            const Vector3f min = list.bounds[i].GetMin();
            const Vector3f max = list.bounds[i].GetMax();
            const float corners[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
            for (float corner : corners)
                gather.boxes.push_back(corner);
        }
        offset += list.count;
    }
}

// Used in two ways: one on the stack carries the fields common to all directional lights, and each
// light gets a heap copy with its own culler, parameters and direction, which the preparation job
// frees.
struct ShadowCullerJob
{
    IUmbra* umbra = nullptr;
    UmbraShadowCuller* culler = nullptr;
    const UmbraVisibility* cameraVisibility = nullptr;
    const CullingParameters* lightParameters = nullptr;
    float lightDirection[3] = {};
    const CasterGatherData* gather = nullptr;
};

void PrepareLightShadowCuller(void* userData)
{
    // Copies out the boxes of the visible nodes in the order of visibleNodes. The array lives only
    // as long as this function, so the pointer passed on must not be used after the call. The
    // gathered data is only read, which lets several lights prepare at once.
    ShadowCullerJob* job = static_cast<ShadowCullerJob*>(userData);
    const CasterGatherData& gather = *job->gather;
    dynamic_array<float> boxes(kMemTempJobAlloc);
    boxes.reserve(gather.visibleNodes.size() * 6);
    for (std::int32_t node : gather.visibleNodes)
    {
        const float* box = gather.boxes.data() + 6 * static_cast<std::size_t>(node);
        for (int k = 0; k < 6; ++k)
            boxes.push_back(box[k]);
    }
    job->umbra->PrepareShadowCuller(job->culler, job->cameraVisibility, *job->lightParameters, job->lightDirection,
                                    boxes.data(), static_cast<int>(gather.visibleNodes.size()));
    job->~ShadowCullerJob();
    MemoryFree(job, kMemTempJobAlloc);
}

bool ExcludesLightmappedCasters(const Light& light, bool forwardPath)
{
    // All four conditions must hold, so lightmapped casters are not excluded by this test outside
    // the forward path.
    return light.GetType() != kLightArea && light.GetActuallyLightmapped() && light.GetLightmapping() == 1 &&
           forwardPath;
}

// Steps shared by both light kinds: the record's parameters and lists, then
// one range-job group per node list with nodes on the record's fence.
void ScheduleLightCasterJobs(CullingOutput& output, ShadowedLight& record, const VisibleLight& entry,
                             const ShadowCasterParameters& casterTest, const CullingParameters& cameraParameters,
                             const ShadowCullerJob* cullerTemplate)
{
    const SceneCullingInput& input = output.sceneCullingInput;
    // The camera's parameters are the starting point, and the setup then replaces what differs for
    // the light. The jobs keep pointers to the record's parameters and lists, so the record must
    // stay in place and unchanged until its fence completes.
    record.cullingParameters = cameraParameters;
    SetupLightCullingParameters(entry, *output.shadowCullData, input, record.cullingParameters, record);
    // The combiner is opened with this number, so it has to match the groups scheduled below,
    // which skip the same empty lists. With no nodes at all the fence is not begun, and the lists
    // stay at size 0.
    int listsWithNodes = 0;
    for (const RendererNodeList& list : input.nodeLists)
        listsWithNodes += list.count > 0 ? 1 : 0;
    if (listsWithNodes == 0)
        return;

    IUmbra* umbra = nullptr;
    if (cullerTemplate != nullptr)
    {
        umbra = cullerTemplate->umbra;
        // Created here so that the range jobs can hold its pointer, but not ready for use until
        // the preparation job has run. That job waits for the gathered boxes, and the range jobs
        // wait for shadowCullerFence.
        UmbraShadowCuller* culler = umbra->CreateShadowCuller();
        record.shadowCuller = culler;
        void* memory =
            MemoryAllocate(sizeof(ShadowCullerJob), kMemTempJobAlloc, alignof(ShadowCullerJob), __FILE__, __LINE__);
        ShadowCullerJob* job = new (memory) ShadowCullerJob(*cullerTemplate);
        job->culler = culler;
        job->lightParameters = &record.cullingParameters;
        const Vector3f direction = entry.light->GetWorldDirection();
        job->lightDirection[0] = direction.x;
        job->lightDirection[1] = direction.y;
        job->lightDirection[2] = direction.z;
        ScheduleJobDepends(record.shadowCullerFence, &PrepareLightShadowCuller, job, output.shadowCasterFence,
                           kJobScheduleQueued);
    }

    JobFenceCombiner::Begin(record.fence, listsWithNodes);
    for (int l = 0; l < kCullNodeListCount; ++l)
    {
        const RendererNodeList& list = input.nodeLists[l];
        if (list.count <= 0)
            continue;
        void* memory =
            MemoryAllocate(sizeof(CasterRangeJob), kMemTempJobAlloc, alignof(CasterRangeJob), __FILE__, __LINE__);
        CasterRangeJob* job = new (memory) CasterRangeJob();
        job->list = &list;
        job->lodData = input.lodData;
        job->lodDataCount = input.lodDataCount;
        job->lightParameters = &record.cullingParameters;
        job->casterTest = casterTest;
        job->lightType = entry.light->GetType();
        job->out = &record.casters[l];
        if (cullerTemplate != nullptr)
        {
            job->umbra = umbra;
            job->culler = static_cast<UmbraShadowCuller*>(record.shadowCuller);
        }
        job->rangeCount = ConfigureJobRanges(job->ranges, list.count, kMinimumNodesPerCasterJob);
        // With occlusion, waiting for the culler also covers the gathering and scene culling
        // before it, since each fence depends on the last. Without it, scene culling is the direct
        // dependency.
        const JobWaitHandle& dependsOn = cullerTemplate != nullptr ? record.shadowCullerFence : output.sceneCullingFence;
        // The compaction frees the job, and may do so as soon as it is scheduled, so the job must
        // not be touched after this call.
        JobFenceCombiner::ScheduleJobForEach(record.fence, &CullCasterRange, job, job->rangeCount, dependsOn,
                                             &CompactCasterRanges, kJobScheduleQueued);
    }
    JobFenceCombiner::End(record.fence, kJobScheduleQueued);
}

ShadowCasterParameters MakeCasterTest(const CullingOutput& output, const Light& light, bool forwardPath)
{
    ShadowCasterParameters test;
    // Points into shadowCullData rather than the light's record, so that data has to outlive the
    // caster jobs.
    test.cullingParameters = &output.shadowCullData->cullingParameters;
    // A layer has to be in both masks: a light mask of 0b0110 and a camera mask of 0b0011 leave
    // 0b0010.
    test.lightCullingMask = light.GetCullingMask() & output.sceneCullingInput.parameters.cullingMask;
    test.excludeLightmapped = ExcludesLightmappedCasters(light, forwardPath);
    return test;
}

const VisibleLight* VisibleLightOf(const CullingOutput& output, const ShadowedLight& record)
{
    // A record can hold an index that no longer leads to a light. Callers treat null as a reason
    // to pass over the record, so it gets no jobs and its lists are not set up.
    if (output.visibleLights == nullptr || record.lightIndex < 0 ||
        static_cast<std::size_t>(record.lightIndex) >= output.visibleLights->lights.size())
        return nullptr;
    const VisibleLight& entry = output.visibleLights->lights[static_cast<std::size_t>(record.lightIndex)];
    return entry.light != nullptr ? &entry : nullptr;
}

void InstallShadowCasterCulling(void*)
{
    // The current hooks are read first and written back with two entries changed, so that the
    // others in the structure are kept.
    CullingLightHooks hooks = GetCullingLightHooks();
    hooks.cullShadowCasters = &CullShadowCastersForCamera;
    hooks.releaseShadowCasters = &ReleaseShadowCasterCulling;
    SetCullingLightHooks(hooks);
}

void RemoveShadowCasterCulling(void*)
{
    CullingLightHooks hooks = GetCullingLightHooks();
    hooks.cullShadowCasters = nullptr;
    hooks.releaseShadowCasters = nullptr;
    SetCullingLightHooks(hooks);
}

const StartupShutdownRegistrar s_ShadowCasterCulling(&InstallShadowCasterCulling, &RemoveShadowCasterCulling);
} // namespace

void CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                     const Vector3f& eye, int lightType, const Vector3f& lightVector,
                                     ShadowCasterPlaneVolume& out, const bool skip[6], float nearScale,
                                     float farScale)
{
    // Keeps the planes that also bound the space towards the light, drops those a caster may lie
    // beyond, and closes the gaps with planes through the silhouette edges. The frustum's normals
    // must point inwards.
    out.count = 0;
    const bool directional = lightType == kLightDirectional;
    bool facing[6];
    bool valid[6];
    for (int i = 0; i < 6; ++i)
    {
        Plane plane = frustum[i];
        if (directional)
        {
            // Casters lie upstream of the light's direction. For light going down, (0,-1,0), a
            // floor with normal (0,1,0) gives -1 and is kept, as nothing below it can cast into
            // the frustum. A ceiling with normal (0,-1,0) gives 1 and is dropped, so casters above
            // stay in.
            facing[i] = Dot(plane.normal, lightVector) < 0.0f;
            valid[i] = true;
        }
        else
        {
            // The light's signed distance to the plane. With the light on the inner side, any
            // segment from it to a point of the frustum stays inside, so the plane still bounds
            // the casters. With the light beyond it, casters may stand outside and the plane is
            // dropped.
            const float t = Dot(plane.normal, lightVector) + plane.d;
            facing[i] = t > -0.01f;
            // A light (nearly) on the plane gives no silhouette there.
            valid[i] = facing[i] ? t >= 0.01f : true;
            // Through the light, so casters between it and the plane stay.
            if (facing[i] && t < 0.0f)
                plane.d -= t;
        }
        // Skipped planes are not added, but their facing and valid flags are still set, because
        // the edges below need them.
        if (facing[i] && !skip[i] && !AddCasterPlane(out, plane))
            return;
    }

    const EdgePlaneInput edges{frustum, &clipToWorld, eye, orthographic, directional, lightVector, nearScale, farScale};
    Plane plane;
    // An edge is on the silhouette when exactly one of its two planes faces. These four run from
    // near to far, which is why the far plane supplies the ends. Skipping the sides leaves these
    // edges out as well.
    for (int k = 0; k < 4; ++k)
    {
        const int a = kFrustumSideRing[k];
        const int b = kFrustumSideRing[(k + 1) % 4];
        if (skip[a] || facing[a] == facing[b] || !valid[a] || !valid[b])
            continue;
        if (MakeEdgePlane(edges, a, b, kFrustumPlaneFar, plane) && !AddCasterPlane(out, plane))
            return;
    }
    for (int k : {static_cast<int>(kFrustumPlaneNear), static_cast<int>(kFrustumPlaneFar)})
    {
        if (skip[k])
            continue;
        for (int l = 0; l < 4; ++l)
        {
            // The ring neighbour gives the ends of this edge, since it lies on the remaining axis.
            // The opposite side would not do: its signs would cancel those of c.
            const int c = kFrustumSideRing[l];
            if (facing[k] == facing[c] || !valid[k] || !valid[c])
                continue;
            if (MakeEdgePlane(edges, k, c, kFrustumSideRing[(l + 1) % 4], plane) && !AddCasterPlane(out, plane))
                return;
        }
    }
}

void CalculateLightShadowCasterPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                      const Vector3f& eye, const Light& light, ShadowCasterPlaneVolume& out,
                                      float nearScale, float farScale)
{
    const bool skip[6] = {};
    const int type = light.GetType();
    const Vector3f lightVector = type == kLightDirectional ? light.GetWorldDirection() : light.GetWorldPosition();
    CalculateShadowCasterCullPlanes(orthographic, frustum, clipToWorld, eye, type, lightVector, out, skip, nearScale,
                                    farScale);
}

void SetupLightCullingParameters(const VisibleLight& light, const ShadowCullData& data, const SceneCullingInput& input,
                                 CullingParameters& parameters, ShadowedLight& record)
{
    // Each list gets room for all its nodes and starts with size 0, so the jobs write straight
    // into the record without allocating. Resizing casterIndices again would leave the IndexList
    // pointing at freed memory, so it must not happen while jobs run.
    for (int l = 0; l < kCullNodeListCount; ++l)
    {
        const int count = input.nodeLists[l].count > 0 ? input.nodeLists[l].count : 0;
        record.casterIndices[l].resize(static_cast<std::size_t>(count));
        record.casters[l] = IndexList(record.casterIndices[l].data(), 0, count);
    }
    const bool orthographic = data.camera != nullptr && data.camera->GetOrthographic();
    ShadowCasterPlaneVolume volume;
    // The near corners stay where they are, and the far ones are drawn in by the shadow distance
    // ratio, so that the edge planes start from the shortened frustum.
    CalculateLightShadowCasterPlanes(orthographic, data.shadowFrustumPlanes, data.clipToWorld, data.eyePosition,
                                     *light.light, volume, 1.0f, data.shadowDistanceOverFar);
    parameters.isOrthographic = orthographic;
    parameters.worldToClipMatrix = data.cameraWorldToClip;
    parameters.position = data.eyePosition;
    parameters.SetCullingPlanes(volume.planes, volume.count);
    // Layer distances act through the caster test only.
    parameters.layerCullMode = kLayerCullNone;
    if (light.light->GetType() == kLightDirectional)
        parameters.lightDirection = -light.light->GetWorldDirection();
}

void CullShadowCastersForDirectionalLights(int lightCount, const CullingParameters& cameraParameters,
                                           CullingOutput& output)
{
    if (lightCount <= 0 || output.sceneCullingInput.renderPath == 0 || output.shadowCullData == nullptr)
        return;
    IUmbra* umbra = GetIUmbra();
    const bool occlusion = output.useOcclusion && umbra != nullptr && output.occlusionVisibility != nullptr;
    ShadowCullerJob cullerTemplate;
    if (occlusion)
    {
        // One set of gathered boxes serves all directional lights. The output holds it until
        // ReleaseShadowCasterCulling deletes it, which must wait for the jobs that read it.
        CasterGatherData* gather = new CasterGatherData();
        gather->output = &output;
        output.shadowCasterData = gather;
        ScheduleJobDepends(output.shadowCasterFence, &GatherDynamicCasterBoxes, gather, output.sceneCullingFence,
                           kJobScheduleQueued);
        cullerTemplate.umbra = umbra;
        cullerTemplate.cameraVisibility = static_cast<const UmbraVisibility*>(output.occlusionVisibility);
        cullerTemplate.gather = gather;
    }
    const int end = std::min<int>(lightCount, static_cast<int>(output.shadowedLights.size()));
    for (int r = 0; r < end; ++r)
    {
        ShadowedLight& record = *output.shadowedLights[static_cast<std::size_t>(r)];
        const VisibleLight* entry = VisibleLightOf(output, record);
        // Skipping here leaves the other records at their own positions, so one without a light
        // does not end the loop.
        if (entry == nullptr)
            continue;
        const ShadowCasterParameters test = MakeCasterTest(output, *entry->light, output.sceneCullingInput.isForwardPath);
        ScheduleLightCasterJobs(output, record, *entry, test, cameraParameters, occlusion ? &cullerTemplate : nullptr);
    }
}

void CullShadowCastersForLocalLights(int first, int end, bool forwardPath, CullingOutput& output)
{
    if (output.shadowCullData == nullptr)
        return;
    // Both ends are clamped: a negative first starts at 0, and an end past the records stops at
    // the last one. An empty range schedules nothing.
    end = std::min<int>(end, static_cast<int>(output.shadowedLights.size()));
    for (int r = first < 0 ? 0 : first; r < end; ++r)
    {
        ShadowedLight& record = *output.shadowedLights[static_cast<std::size_t>(r)];
        const VisibleLight* entry = VisibleLightOf(output, record);
        if (entry == nullptr)
            continue;
        const Light& light = *entry->light;
        ShadowCasterParameters test = MakeCasterTest(output, light, forwardPath);
        test.lightSphere = Sphere(light.GetWorldPosition(), light.GetRange());
        if (light.GetType() == kLightSpot)
        {
            Matrix4x4f projection;
            projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0001f, light.GetRange());
            Matrix4x4f flip;
            // Negates z between the light's space and the projection, because the light shines
            // along its local +z while the projection looks down -z.
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            MulMatrix4x4(projection, flip, test.spotViewProjection);
            const Transform* transform = light.GetTransformPtr();
            Matrix4x4f worldToLight;
            if (transform != nullptr)
                worldToLight = transform->GetWorldToLocalMatrixNoScale();
            else
                worldToLight.SetIdentity();
            // The rightmost matrix acts first: a world point goes to the light's space, has its z
            // flipped and is then projected. The planes extracted from the product are thus in
            // world space and can be tested against node bounds directly.
            MulMatrix4x4(test.spotViewProjection, worldToLight, test.spotViewProjection);
            ExtractProjectionPlanes(test.spotViewProjection, test.spotPlanes);
        }
        ScheduleLightCasterJobs(output, record, *entry, test, output.sceneCullingInput.parameters, nullptr);
    }
}

void CalculateCascadeCasterMasks(ShadowCasterEntry* entries, int entryCount, const ShadowCascadeRecord* cascades,
                                 int cascadeCount, const Quaternionf& lightRotation, const Vector3f& lightDirection,
                                 const ShadowCullData& data)
{
    if (cascadeCount <= 0 || entryCount <= 0)
        return;
    // One bit per cascade in a 32-bit mask, and as many entries in the volumes array.
    cascadeCount = std::min(cascadeCount, 32);
    const QualitySettings* quality = GetQualitySettingsIfExists();
    const int projection = quality != nullptr ? quality->GetCurrentLevel().shadowProjection : 0;
    // Neither the sphere test nor the slice planes would apply, so the entries keep the masks they
    // came with.
    if (cascadeCount == 1 && projection == 0)
        return;
    Matrix4x4f rotation;
    rotation.SetTR(Vector3f(), lightRotation);
    // Only x and y after the rotation are needed: the sphere test ignores depth, as a caster
    // anywhere along the light's direction can reach the cascade.
    const Vector3f row0(rotation.Get(0, 0), rotation.Get(0, 1), rotation.Get(0, 2));
    const Vector3f row1(rotation.Get(1, 0), rotation.Get(1, 1), rotation.Get(1, 2));

    struct CascadeVolume
    {
        float x = 0.0f;
        float y = 0.0f;
        float radius = 0.0f;
        ShadowCasterPlaneVolume volume;
    };
    CascadeVolume volumes[32];
    const bool orthographic = data.camera != nullptr && data.camera->GetOrthographic();
    const float cameraNear = data.camera != nullptr ? data.camera->GetNear() : data.projectionNear;
    for (int k = 0; k < cascadeCount; ++k)
    {
        const ShadowCascadeRecord& cascade = cascades[k];
        if (!cascade.enabled)
            continue;
        CascadeVolume& volume = volumes[k];
        if (projection == 1)
        {
            volume.x = Dot(row0, cascade.sphereCenter);
            volume.y = Dot(row1, cascade.sphereCenter);
            volume.radius = cascade.sphereRadius;
        }
        if (cascadeCount > 1)
        {
            Plane planes[6];
            for (int i = 0; i < 6; ++i)
                planes[i] = data.shadowFrustumPlanes[i];
            planes[kFrustumPlaneNear].d += cascade.nearDistance - cameraNear;
            // The far plane's normal points back towards the camera, so lowering d draws it in. A
            // slice ending at 30 with a shadow distance of 100 changes d by -70.
            planes[kFrustumPlaneFar].d += cascade.farDistance - data.shadowDistance;
            // The four sides are left out, so a slice is bounded by its ends and their silhouette
            // edges. The first cascade's near end and the last one's far end are the limits of the
            // whole shadow range and are skipped too.
            bool skip[6] = {true, true, true, true, false, false};
            skip[kFrustumPlaneNear] = k == 0;
            skip[kFrustumPlaneFar] = k == cascadeCount - 1;
            // Brings the projection's corners to the slice's ends: a slice from 6 to 30 under a
            // projection from 0.3 to 1000 gives 20 and 0.03. A zero distance falls back to 1 to
            // avoid the division.
            const float nearScale = data.projectionNear != 0.0f ? cascade.nearDistance / data.projectionNear : 1.0f;
            const float farScale = data.projectionFar != 0.0f ? cascade.farDistance / data.projectionFar : 1.0f;
            CalculateShadowCasterCullPlanes(orthographic, planes, data.clipToWorld, data.eyePosition, kLightDirectional,
                                            lightDirection, volume.volume, skip, nearScale, farScale);
        }
    }

    // Shifting a 32-bit value by 32 is undefined, so a full set is written out. Four cascades give
    // 0xF. Bits of disabled cascades stay set, because both tests below pass over them.
    const std::uint32_t all = cascadeCount >= 32 ? 0xFFFFFFFFu : (1u << cascadeCount) - 1u;
    for (int e = 0; e < entryCount; ++e)
    {
        ShadowCasterEntry& entry = entries[e];
        std::uint32_t mask = all;
        if (projection == 1)
        {
            const float x = Dot(row0, entry.bounds.m_Center);
            const float y = Dot(row1, entry.bounds.m_Center);
            // The half diagonal, the radius of a sphere around the box. An extent of (1,2,2) gives
            // 3; with a cascade radius of 10 the reach is 13, so a centre distance of 14 clears
            // the bit, as 196 > 169. Comparing squares saves the root.
            const float extent = Magnitude(entry.bounds.m_Extent);
            for (int k = 0; k < cascadeCount; ++k)
            {
                if (!cascades[k].enabled)
                    continue;
                const float dx = x - volumes[k].x;
                const float dy = y - volumes[k].y;
                const float reach = extent + volumes[k].radius;
                if (dx * dx + dy * dy > reach * reach)
                    mask &= ~(1u << k);
            }
        }
        if (cascadeCount > 1)
        {
            for (int k = 0; k < cascadeCount; ++k)
            {
                if (!cascades[k].enabled || (mask & (1u << k)) == 0)
                    continue;
                if (!IntersectAABBPlanes(entry.bounds, volumes[k].volume.planes, volumes[k].volume.count))
                    mask &= ~(1u << k);
            }
        }
        // May be 0 when no cascade is reached; the entry itself stays in the array.
        entry.cascadeMask = mask;
    }
}

void CullShadowCastersForCamera(Camera&, CullingOutput& output)
{
    if (output.shadowCullData == nullptr || output.visibleLights == nullptr)
        return;
    // Directional records come first, as their lights do.
    int directional = 0;
    const int records = static_cast<int>(output.shadowedLights.size());
    // Counts the unbroken run of directional records at the front. A record without a light ends
    // the run as well, and everything after it goes to the local-light pass, so the order of the
    // records matters.
    while (directional < records)
    {
        const VisibleLight* entry = VisibleLightOf(output, *output.shadowedLights[static_cast<std::size_t>(directional)]);
        if (entry == nullptr || entry->light->GetType() != kLightDirectional)
            break;
        ++directional;
    }
    CullShadowCastersForDirectionalLights(directional, output.sceneCullingInput.parameters, output);
    CullShadowCastersForLocalLights(directional, records, output.sceneCullingInput.isForwardPath, output);
}

void ReleaseShadowCasterCulling(CullingOutput& output)
{
    // Deleting null does nothing, so this also suits a cull without occlusion, and clearing the
    // pointer makes a second call harmless.
    delete static_cast<CasterGatherData*>(output.shadowCasterData);
    output.shadowCasterData = nullptr;
}
