// Which renderers can throw a shadow into a camera's view, per shadowed light
// of a cull: the volume of planes that bounds a light's possible casters (the
// frustum planes facing the light and planes through the frustum's
// silhouette edges and the light), the range jobs that test the scene's node
// lists against it (through the occlusion module's shadow culler while the
// cull uses occlusion), and the per-cascade caster masks of directional
// shadow maps. Installed as the cull's shadow-caster step; the jobs of one
// light hang on its record's fence. Set-up on the main thread, the range
// jobs on job workers, each writing only its own range of one list.
#pragma once

#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/SceneCulling/CullingParameters.h"

class Camera;
class Light;
struct CullingOutput;
struct Quaternionf;
struct SceneCullingInput;
struct ShadowCascadeRecord;
struct ShadowCasterEntry;
struct ShadowCullData;
struct ShadowedLight;
struct VisibleLight;

// Indices of the six frustum planes.
enum FrustumPlaneIndex : int
{
    kFrustumPlaneLeft = 0,
    kFrustumPlaneRight = 1,
    kFrustumPlaneBottom = 2,
    kFrustumPlaneTop = 3,
    kFrustumPlaneNear = 4,
    kFrustumPlaneFar = 5,
};

// At most kMaxCullingPlanes planes; inside where normal . p + d >= 0.
struct ShadowCasterPlaneVolume
{
    Plane planes[kMaxCullingPlanes];
    int count = 0;
};

// Range jobs cover at least this many nodes.
constexpr int kMinimumNodesPerCasterJob = 4096;

// lightVector: the direction a directional light (type 1) shines in, else
// the light's position. skip[i] leaves frustum plane i and its edges out.
// nearScale and farScale move the edge ends of a perspective camera along
// the rays from the eye.
void CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                     const Vector3f& eye, int lightType, const Vector3f& lightVector,
                                     ShadowCasterPlaneVolume& out, const bool skip[6], float nearScale,
                                     float farScale);
// The same for a light: a directional light's world +Z, else its position;
// no plane skipped.
void CalculateLightShadowCasterPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                      const Vector3f& eye, const Light& light, ShadowCasterPlaneVolume& out,
                                      float nearScale, float farScale);

// The light's caster lists sized to the node lists, and its culling
// parameters: the camera's matrix and position with the light's plane
// volume, layer cull mode 0 (layer distances act through the caster test).
void SetupLightCullingParameters(const VisibleLight& light, const ShadowCullData& data,
                                 const SceneCullingInput& input, CullingParameters& parameters,
                                 ShadowedLight& record);

// Records 0..lightCount-1 (the directional lights); nothing for a count of 0
// or the vertex-lit path.
void CullShadowCastersForDirectionalLights(int lightCount, const CullingParameters& cameraParameters,
                                           CullingOutput& output);
// Records first..end-1 (spot and point lights), without occlusion.
void CullShadowCastersForLocalLights(int first, int end, bool forwardPath, CullingOutput& output);

// Per caster entry: bit k set while the caster may reach cascade k.
void CalculateCascadeCasterMasks(ShadowCasterEntry* entries, int entryCount, const ShadowCascadeRecord* cascades,
                                 int cascadeCount, const Quaternionf& lightRotation, const Vector3f& lightDirection,
                                 const ShadowCullData& data);

// The cull's shadow-caster step (Camera::EndCull, cull with lights) and the
// release of what it left in the output.
void CullShadowCastersForCamera(Camera& camera, CullingOutput& output);
void ReleaseShadowCasterCulling(CullingOutput& output);
