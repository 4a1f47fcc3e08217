// One shadowed light's shadow map for one camera: the job made on the main
// thread (size, format, caster entries), its projection set-up on a job
// worker (drawable caster parts, spot, point or cascade matrices) and the
// map's rendering back on the main thread. The render loop hands the job to
// the device (GfxDevice::ReleaseAsyncCommandArg) once it has used it.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/JobWaitHandle.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/Lighting/ShadowMaps/ShadowProjection.h"

#include <cstdint>

namespace Orvix
{
class Material;
}
class BaseRenderer;
class RenderTexture;
class Shader;
class ShadowMapService;
struct VisibleLight;

// One renderer culling listed as a caster of the light.
struct CasterRendererEntry
{
    BaseRenderer* renderer = nullptr;
    // Which of the scene's node lists (CullingNodeList) and where in it.
    std::int32_t listKind = 0;
    std::int32_t listIndex = 0;
    std::int32_t materialCount = 0;
    // Index of its first pair in the material table.
    std::int32_t firstMaterial = 0;
};

// One material slot: the material (null when missing) and its shader.
struct CasterMaterialPair
{
    Orvix::Material* material = nullptr;
    Shader* shader = nullptr;
};

// One drawable material slot of a caster.
struct CasterPartRecord
{
    std::int32_t subMeshIndex = 0;
    std::int32_t subShaderIndex = 0;
    // The camera's replacement shader when it has one.
    Shader* shader = nullptr;
    Orvix::Material* material = nullptr;
};

// A caster with at least one part.
struct CasterRecord
{
    // The renderer's world bounds in the scene's node list.
    const AABB* bounds = nullptr;
    float lodFade = 0.0f;
    std::int32_t entryIndex = 0;
    // Bit k: drawn into cascade k.
    std::uint32_t cascadeMask = 1;
    std::int64_t firstPart = 0;
    std::int64_t endPart = 0;
};

class ShadowMapJobHeader : public ThreadSharedObject
{
public:
    ShadowMapJobHeader();
    ~ShadowMapJobHeader() override;

    CullingOutput* cullingOutput = nullptr;
    const VisibleLight* light = nullptr;
    // A private copy: the camera's record may go before the job does.
    ShadowCullData cullData;
    SceneCullingInput sceneCulling;
    MinMaxBox receiverBounds;

    int width = 0;
    int height = 0;
    bool cube = false;
    int resolutionShift = 3;
    RenderTextureFormat format = kRTFormatColor8888;

    MinMaxBox casterBounds;
    dynamic_array<CasterRecord> casters;
    dynamic_array<CasterPartRecord> parts;

    int lightType = 0;
    float range = 0.0f;
    float spotCotangent = 1.0f;
    int shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    Vector3f lightPosition;
    Vector3f lightForward;
    Quaternionf lightRotation;

    dynamic_array<CasterRendererEntry> entries;
    dynamic_array<CasterMaterialPair> materials;

    Matrix4x4f worldToShadow[4];

    RenderTexture* shadowMap = nullptr;
    // The caller's keywords and global sheet while the map is drawn.
    GlobalShaderState context;

    JobWaitHandle fence;

    CascadeFitRecord cascades[4];
    Vector4f splitSpheres[4];
    ShadowSplits splits;
    int columns = 1;
    int rows = 1;
    int tileWidth = 0;
    int tileHeight = 0;
    int cascadeIndex = 0;
    int cascadeCount = 1;
    Matrix4x4f pointViews[6];
    Matrix4x4f pointProjections[6];
    Vector3f pointNegatedAxes[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;

    // The camera and quality values the directional fit reads, taken on the
    // main thread.
    CascadeFitParams fitParams;
};

// Null when there are no receivers or casters, no usable format for a
// point light, or the map would be smaller than 5 pixels. Main thread,
// after the light's caster culling has started.
ShadowMapJobHeader* CreateShadowMapJob(CullingOutput& cullingOutput, const VisibleLight& light,
                                       const MinMaxBox& receiverBounds);

// The job body: caster parts, caster bounds and the light's matrices. Runs
// once on a job worker; touches nothing but the job.
void FitShadowProjection(ShadowMapJobHeader& job);

// Renders the map (waiting for the set-up first) with the caller's keywords
// and global sheet; null when no render texture could be had. Main thread.
RenderTexture* DrawLightShadowMap(ShadowMapJobHeader& job, GlobalShaderState& passContext);

// Replaces the caster drawing of each cascade (or cube face) with the job's
// context (DrawCasterParts when none is set); null restores it. Tests.
typedef void (*ShadowCasterPartsDrawer)(ShadowMapJobHeader& job, int cascadeIndex);
void SetShadowCasterPartsDrawer(ShadowCasterPartsDrawer drawer);
ShadowCasterPartsDrawer GetShadowCasterPartsDrawer();

// The service this library installs at start-up (SetShadowMapService).
ShadowMapService& GetShadowMapMaker();
