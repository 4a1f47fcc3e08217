// Light culling: turns the global light list into one camera's
// VisibleLightList. Directional lights come first (the main light at the
// head), then the point and spot lights whose volumes touch the view, then
// those just outside it, faded. The per-light sphere tests run as jobs over
// flat arrays; gathering and building the list run on the main thread, which
// must not change the light list while the jobs run.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"

#include <cstdint>

class Camera;
class Light;
struct CullingOutput;
struct JobWaitHandle;

// One culled light: what the render loops and the shadow pass read without
// going back to the light.
struct VisibleLight
{
    Light* light = nullptr;
    // Shadow-caster data of this camera; set by camera culling for
    // shadow-casting lights.
    void* shadowData = nullptr;
    std::uint8_t shadowsInRange = 0;
    // 1 for directional and visible lights.
    std::uint8_t onScreen = 0;
    // 2 area; 1 lightmapped "mixed" (role 1); 2 other lightmapped; 0 not.
    int lightmapClass = 0;
    std::uint32_t cullingMask = 0;
    std::uint8_t intersectsNear = 0;
    std::uint8_t intersectsFar = 0;
    AABB bounds;
    // Normalised viewport rectangle the light covers.
    Rectf screenRect;
    std::uint8_t hasCookie = 0;
    int renderMode = 0;
    int type = 0;
    // Index among the cull's point and spot lights (local lights only).
    int lightIndex = -1;
    Vector3f position;
    float range = 0.0f;
    float luminance = 0.0f;
    std::uint8_t offScreen = 0;
    float fade = 1.0f;
};

// Entries in order: directional (main first), visible spot, visible point,
// off-screen spot, off-screen point. Held by a camera's CullingOutput.
class VisibleLightList
{
public:
    dynamic_array<VisibleLight> lights{kMemCulling};
    bool hasMainLight = false;
    int directionalCount = 0;
    int spotCount = 0;
    int pointCount = 0;
    int offScreenSpotCount = 0;
    int offScreenPointCount = 0;
    // A directional light casts shadows.
    bool directionalShadows = false;

    void Clear();
};

// What light culling reads of the camera, filled by camera culling.
struct LightCullingParameters
{
    // The camera's culling planes (their normals point inside).
    Plane cullingPlanes[10];
    int cullingPlaneCount = 0;
    std::uint32_t cullingMask = 0xFFFFFFFFu;
    Matrix4x4f worldToClip;
    Vector3f cameraPosition;
    // Unit view direction; depth of p = (p - position) . forward.
    Vector3f cameraForward{0.0f, 0.0f, 1.0f};
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    // min(quality shadow distance, far clip).
    float shadowDistance = 0.0f;
    // The camera's shadow-culling sphere, when it has one.
    bool hasShadowCullingSphere = false;
    Sphere shadowCullingSphere;
    // The cull's occlusion state: the camera's visibility while occlusion
    // is in use.
    bool useOcclusion = false;
    void* occlusionVisibility = nullptr;
};

// The camera's frustum planes, matrices, clip distances, shadow distance and
// culling mask (no shadow-culling sphere).
void FillLightCullingParameters(const Camera& camera, LightCullingParameters& out);
// The same as a running cull of the camera sees them: its culling planes and
// mask, and the shadow distance and sphere of its shadow-culling record.
void FillLightCullingParameters(const Camera& camera, const CullingOutput& output,
                                LightCullingParameters& out);

// Camera::Cull's light step (installed at start-up): culls the lights into a
// new VisibleLightList of the output and makes a shadowed-light record for
// every on-screen entry with shadows in range and a shadow type; its
// release frees the list.
void CullLightsForCamera(Camera& camera, CullingOutput& output);
void ReleaseCameraLights(CullingOutput& output);

// A light's projected rectangle as the cull jobs record it.
struct LightScreenRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool notEmpty = false;
};

// The gathered point and spot lights of one cull, one element each.
struct LocalLightArrays
{
    dynamic_array<Light*> lights{kMemCulling};
    // Centre at the light; radius the range, times 1 / cos(half angle) for
    // spot lights.
    dynamic_array<Sphere> spheres{kMemCulling};
    // 1 when the light has a shadow type.
    dynamic_array<std::uint8_t> shadowFlags{kMemCulling};
};

// What the cull jobs produce: visible indices, and off-screen indices with
// their fades, in light order.
struct LightCullingResults
{
    dynamic_array<int> visible{kMemCulling};
    dynamic_array<int> offScreen{kMemCulling};
    dynamic_array<float> offScreenFades{kMemCulling};
    // One per local light.
    dynamic_array<LightScreenRect> rects{kMemCulling};
};

// Lets an occlusion module reject visible lights of one job range (indices
// into the local arrays); installed only while such a module is registered.
typedef void (*LightOcclusionFilter)(const LightCullingParameters& parameters, const LocalLightArrays& lights,
                                     dynamic_array<int>& visible);
void SetLightOcclusionFilter(LightOcclusionFilter filter);

bool IsLightActiveForCulling(const Light& light, std::uint32_t cullingMask);
void GatherLightsForCulling(dynamic_array<Light*>& directional, LocalLightArrays& local,
                            const LightCullingParameters& parameters);
// Index of the brightest light by luminance (x16 when it casts shadows) among
// lights not marked "never per-pixel"; the first wins ties; -1 for none.
int FindMainLight(Light* const* lights, int count);
void BuildDirectionalVisibleLights(Light* const* lights, int count, VisibleLightList& list);

// Culls the local lights in job ranges of at least 16 lights into results
// (sized here); nothing is scheduled for no lights. The caller waits on the
// fence; parameters, local and results must outlive the jobs.
void ScheduleLightCullingJobs(JobWaitHandle& fence, const LightCullingParameters& parameters,
                              const LocalLightArrays& local, LightCullingResults& results);

// False, with the rectangle empty, when nothing of the light's volume is in
// front of the near plane.
bool ComputeLightScreenRect(const LightCullingParameters& parameters, const Light& light,
                            const Matrix4x4f& lightToWorld, LightScreenRect& out);

void BuildLocalVisibleLights(const LightCullingParameters& parameters, const LocalLightArrays& local,
                             LightCullingResults& results, VisibleLightList& list);

// The whole cull of one camera: gather, directional entries, jobs (waited
// for), local entries. The list is cleared first.
void CullLights(const LightCullingParameters& parameters, VisibleLightList& list);

// The brightest directional light of the list by FindMainLight's measure
// (with requireActive, only lights active for culling with every layer), or
// null.
Light* FindBrightestDirectionalLight(bool requireActive);
