// What a camera cull takes and gives: the caller's CameraCullingInput, the
// SceneCullingInput the node tests read (parameters, five node lists, LOD
// records) and the CullingOutput the render consumes (visible-index lists,
// visible renderers with their transform copies, per-type lists, lights,
// shadow records, fences). One CullingOutput per camera render: Init before
// Camera::Cull, WaitForJobs after the render, Release at the end (also when
// the render is skipped). Main thread, except for the culling jobs, which
// write only the lists their fences guard.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/JobWaitHandle.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Camera/SceneCulling/CullingParameters.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"

#include <cstdint>

class Camera;
class Light;
class Shader;
struct RendererLightLists;
class VisibleLightList;
struct SceneNode;

// CameraCullingInput::flags.
enum CullingFlags : std::uint32_t
{
    // Cull even when the camera is disabled or its game object inactive.
    kCullFlagForceEvenIfCameraIsNotActive = 1u << 0,
    kCullFlagOcclusionCull = 1u << 1,
    // Cull lights and prepare shadow casters.
    kCullFlagNeedsLighting = 1u << 2,
};

struct CameraCullingInput
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    // Shader tag ID; -1 for none.
    std::int32_t replacementTag = -1;
    std::uint32_t flags = 0;
    std::int32_t singleOcclusionJob = 0;
    std::int64_t userData = 0;
};

enum CullingNodeList : int
{
    kCullStaticRenderers = 0,
    kCullDynamicRenderers = 1,
    kCullGlobalIntermediateRenderers = 2,
    kCullCameraIntermediateRenderers = 3,
    kCullModuleRenderers = 4,
    kCullNodeListCount = 5,
};

struct RendererNodeList
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    std::int32_t count = 0;
};

struct SceneCullingInput
{
    CullingParameters parameters;
    RendererNodeList nodeLists[kCullNodeListCount];
    const LODDataRecord* lodData = nullptr;
    std::int32_t lodDataCount = 0;
    bool isForwardPath = false;
    bool needsLightsAndShadows = false;
    std::int32_t renderPath = 0;
    // The camera's first opaque setting, passed through.
    std::int32_t cameraSetting = 0;
    IndexList* staticVisible = nullptr;
    const void* occlusionData = nullptr;
    void* gateStates = nullptr;
    std::int32_t singleOcclusionJob = 0;
};

// One visible renderer as the render loop reads it: 136 bytes, the transform
// copy first so a pass walks the matrices in order.
struct VisibleRendererEntry
{
    TransformInfo transformInfo;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
    // Set by the per-renderer light lists: off-screen lights joined its list.
    bool offScreenLights = false;
};
static_assert(sizeof(void*) != 8 || sizeof(VisibleRendererEntry) == 136);

struct VisibleRendererList
{
    dynamic_array<VisibleRendererEntry> entries;

    int size() const { return static_cast<int>(entries.size()); }
    VisibleRendererEntry& operator[](int i) { return entries[static_cast<std::size_t>(i)]; }
    const VisibleRendererEntry& operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }
};

// The shadow-culling record of a cull with lights: what shadow-caster culling
// needs of the camera, made from it when the cull starts.
struct ShadowCullData
{
    Camera* camera = nullptr;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Vector3f eyePosition;
    Vector3f viewDirection;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    float layerCullDistances[kCullingLayerCount] = {};
    bool layerCullSpherical = false;
    float farBase = 0.0f;
    Plane cameraFrustumPlanes[6];
    Plane shadowFrustumPlanes[6];
    Vector3f shadowSphereCenter;
    float shadowSphereRadius = 0.0f;
    float shadowSphereRadiusSquared = 0.0f;
    bool useShadowSphere = false;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float shadowDistanceOverFar = 0.0f;
    CullingParameters cullingParameters;
    Shader* replacementShader = nullptr;
    std::int32_t replacementTag = -1;
};

// One visible light that casts shadows: its caster lists, one per node list.
struct ShadowedLight
{
    std::int32_t lightIndex = -1;
    dynamic_array<std::int32_t> casterIndices[kCullNodeListCount];
    IndexList casters[kCullNodeListCount];
    CullingParameters cullingParameters;
    JobWaitHandle fence;
    // The occlusion module's shadow culler, when occlusion is in use, and
    // the job that prepares it (the range jobs run after it).
    void* shadowCuller = nullptr;
    JobWaitHandle shadowCullerFence;
};

struct CullingOutput
{
    JobWaitHandle occlusionQueryFence;
    JobWaitHandle sceneCullingFence;
    // Indices into the matching node list, one list per node list.
    IndexList visible[kCullNodeListCount];
    bool useOcclusion = false;
    void* occlusionVisibility = nullptr;

    JobWaitHandle visibleListFence;
    VisibleRendererList visibleRenderers;
    dynamic_array<BaseRenderer*> willRenderRenderers;
    // Only for renderer types that have cull callbacks.
    dynamic_array<BaseRenderer*> renderersByType[kRendererTypeCallbackListCount];

    // Filled and released by the light culling (CullingLightHooks).
    VisibleLightList* visibleLights = nullptr;
    dynamic_array<Light*> candidateLights;

    // Filled and released by the per-renderer light lists (CullingLightHooks);
    // complete once culling has ended.
    JobWaitHandle rendererLightListFence;
    RendererLightLists* rendererLightLists = nullptr;

    JobWaitHandle shadowCasterFence;
    void* shadowCasterData = nullptr;
    dynamic_array<ShadowedLight*> shadowedLights;

    SceneCullingInput sceneCullingInput;
    std::int64_t userData = 0;
    dynamic_array<LODDataRecord> lodData;
    // Created only by a cull with lights.
    ShadowCullData* shadowCullData = nullptr;
    JobWaitHandle furtherFence;

    Shader* replacementShader = nullptr;
    std::int32_t replacementTag = -1;
    bool isCulled = false;

    CullingOutput();
    ~CullingOutput();
    CullingOutput(const CullingOutput&) = delete;
    CullingOutput& operator=(const CullingOutput&) = delete;

    // Empties everything (the arrays keep no data of an earlier cull).
    void Init();
    // The occlusion-query, light-list, shadow-caster and further fences and
    // every shadowed light's fence.
    void WaitForJobs();
    // Frees every array, the shadow records and the light data; call after
    // WaitForJobs.
    void Release();

    // The storage behind `visible`.
    dynamic_array<std::int32_t> visibleStorage[kCullNodeListCount];
};
