// The camera culling services beside Camera::Cull: the hooks through which
// the light code joins a cull, the registry's cull-and-render step and the
// job layout of the scene-cull jobs. Main thread.
#pragma once

#include <cstdint>

class Camera;
struct CullingOutput;

// Light culling joins a cull with lights (flag kCullFlagNeedsLighting)
// through these; unset entries are skipped.
struct CullingLightHooks
{
    // Camera::EndCull step 3: cull the lights into output.visibleLights and
    // make the shadowed-light records.
    void (*cullLights)(Camera& camera, CullingOutput& output) = nullptr;
    // Camera::EndCull's last step: schedule the shadow-caster culling of the
    // shadowed lights.
    void (*cullShadowCasters)(Camera& camera, CullingOutput& output) = nullptr;
    // CullingOutput::Release: free what cullShadowCasters left in the output
    // (after WaitForJobs); also for outputs it never filled.
    void (*releaseShadowCasters)(CullingOutput& output) = nullptr;
    // CullingOutput::Release: free what cullLights put into the output. Runs
    // on every Release, also for outputs it never filled.
    void (*releaseLights)(CullingOutput& output) = nullptr;
    // Camera::EndCull, once the transform copies are current: schedule the
    // per-renderer light lists into output.rendererLightLists under
    // output.rendererLightListFence, which the end of culling waits for.
    void (*buildRendererLightLists)(Camera& camera, CullingOutput& output) = nullptr;
    // CullingOutput::Release: free the lists; also for outputs never filled.
    void (*releaseRendererLightLists)(CullingOutput& output) = nullptr;
};
void SetCullingLightHooks(const CullingLightHooks& hooks);
const CullingLightHooks& GetCullingLightHooks();
void ReleaseCullingLightData(CullingOutput& output);

// How a culled camera is drawn; installed by the rendering code. Without it
// the registry's step culls and releases.
typedef void (*CameraRenderFunction)(Camera& camera, CullingOutput& output);
void SetCameraRenderFunction(CameraRenderFunction render);
// The registry's per-camera step: a fresh output, Camera::CullForFrame, the
// render, then WaitForJobs and Release.
void CullAndRenderCamera(Camera& camera);

// The script runtime's camera events ("FireOnPreCull", "FireOnPreRender",
// "FireOnPostRender"); nothing without a script runtime or the method.
enum class ManagedCameraEvent
{
    kPreCull,
    kPreRender,
    kPostRender,
};
void InvokeManagedCameraEvent(Camera& camera, ManagedCameraEvent event);

// The scene-cull job count for n nodes: min(2 x workers + 2, ceil(n / 256),
// 16), 1 without workers; the nodes split into ranges of ceil(n / jobs).
constexpr int kMinimumNodesPerCullJob = 256;
// The occlusion query splits into this many jobs with three or more worker
// threads, else runs as one (or when the cull asks for a single job).
constexpr int kMaxOcclusionQueryJobs = 6;
int OcclusionQueryJobCount(unsigned workerCount, bool singleJob);
