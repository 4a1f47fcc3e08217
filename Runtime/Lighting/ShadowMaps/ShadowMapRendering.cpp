// Rendering a job's shadow map on the main thread: the pooled texture, the
// light's constants, cube faces or cascade tiles, and the light's command
// buffers around the map.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/ShadowMaps/ShadowCapabilities.h"
#include "Runtime/Lighting/ShadowMaps/ShadowCasterDrawing.h"
#include "Runtime/Lighting/ShadowMaps/ShadowMapJob.h"
#include "Runtime/Textures/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>

namespace
{
constexpr int kShadowFilterPoint = 0;
constexpr int kShadowFilterBilinear = 1;
// Colour, depth and stencil.
constexpr int kShadowClearAll = 7;
constexpr std::uint32_t kShadowTargetFlags = 12;
// Light events around the map.
constexpr int kLightEventBeforeShadowMap = 0;
constexpr int kLightEventAfterShadowMap = 1;

// Shared by all jobs and read at each draw, so a change takes effect from the next cascade or
// face.
ShadowCasterPartsDrawer s_CasterPartsDrawer = nullptr;

void SetShadowBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), name, value);
}

// Writes to the job's own sheet, not the caller's. DrawLightShadowMap copies that sheet back at
// the end, so the range of the last face or cascade drawn is what the caller is left with.
void SetShadowProjectionParams(ShadowMapJobHeader& job, float nearPlane, float farPlane)
{
    if (Glintform::PropertySheet* sheet = job.context.GetProperties())
        sheet->SetVector(Glintform::FastPropertyName{GetPropertyNameID("_ShadowProjectionParams")},
                         Vector4f(0.0f, nearPlane, farPlane, 0.0f));
}

// The buffers run against the job's context, so properties they set are seen by the caster drawing
// that follows.
void RunLightEvent(ShadowMapJobHeader& job, int event)
{
    if (job.light != nullptr && job.light->light != nullptr)
        ExecuteCameraCommandBuffers(job.light->light->GetRenderEvents(), event, job.context);
}

void SetShadowMatrices(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    // The view last: setting it refreshes the device's view-projection.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
}

// The index selects the bit of CasterRecord::cascadeMask that is drawn. Spot lights and cube faces
// use index 0.
void DrawShadowCasters(ShadowMapJobHeader& job, int cascadeIndex)
{
    job.cascadeIndex = cascadeIndex;
    if (s_CasterPartsDrawer != nullptr)
        s_CasterPartsDrawer(job, cascadeIndex);
    else
        DrawCasterParts(cascadeIndex, job.cullData, job.context, job.casters, job.parts, job.entries);
}

// A face of -1 is passed for maps that are not cubes. Depth is cleared to 1, the far end, so a
// texel that no caster covers holds the farthest depth.
void BindAndClear(ShadowMapJobHeader& job, int face)
{
    SetRenderTextureActive(job.shadowMap, 0, face, kShadowTargetFlags);
    GraphicsHelper::Clear(kShadowClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0,
                          job.context.GetProperties());
}

void DrawPointShadowMap(ShadowMapJobHeader& job, GfxDevice& device)
{
    const Vector3f& p = job.lightPosition;
    // A range of 20 stores 0.05 in w; a zero range stores 0 instead of dividing by zero.
    SetShadowBuiltinVector(device, "_LightPositionRange",
                           Vector4f(p.x, p.y, p.z, job.range != 0.0f ? 1.0f / job.range : 0.0f));
    SetShadowBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(p.x, p.y, p.z, 1.0f));
    for (int face = 0; face < 6; ++face)
    {
        BindAndClear(job, face);
        // Runs once for the whole cube, and after the clear, which would otherwise wipe what the
        // buffers draw into the first face.
        if (face == 0)
            RunLightEvent(job, kLightEventBeforeShadowMap);
        SetShadowMatrices(device, job.pointProjections[face], job.pointViews[face]);
        Matrix4x4f viewProjection;
        MulMatrix4x4(job.pointProjections[face], job.pointViews[face], viewProjection);
        Plane planes[6];
        ExtractProjectionPlanes(viewProjection, planes);
        // Every face is drawn as cascade 0, so bit 0 of the mask serves as "visible in this face".
        // It has to be recomputed before each face because the previous face's result is still in
        // it.
        for (CasterRecord& caster : job.casters)
            caster.cascadeMask = IntersectAABBPlanes(*caster.bounds, planes, 4) ? 1u : 0u;
        // The same near and far planes as in CalculatePointShadowFace; change both together. A
        // range of 20 gives 0.01 and 20.2, a range of 0.5 gives 0.005 and 0.505.
        SetShadowProjectionParams(job, std::min(job.range * 0.01f, 0.01f), job.range * 1.01f);
        DrawShadowCasters(job, 0);
    }
}

// All cascades share one texture, which is bound and cleared once; after that only the viewport
// moves from tile to tile. Clearing inside the loop could erase tiles already drawn.
void DrawDirectionalShadowMap(ShadowMapJobHeader& job, GfxDevice& device)
{
    const Vector3f& f = job.lightForward;
    // A w of 0 marks a direction; the point and spot paths store a position with a w of 1.
    SetShadowBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(f.x, f.y, f.z, 0.0f));
    BindAndClear(job, -1);
    RunLightEvent(job, kLightEventBeforeShadowMap);

    const DeviceCaps& caps = GetDeviceCaps();
    float normalBias = job.normalBias;
    if (job.shadowType == kShadowsSoft && caps.shaderCapsLevel >= 30 && caps.isDesktopGL && SoftShadowsUsable())
        normalBias *= 2.5f;
    for (int row = 0; row < job.rows; ++row)
    {
        for (int column = 0; column < job.columns; ++column)
        {
            // The same row-by-row numbering as in FitDirectionalCascades, whose atlas matrices
            // expect cascade k in this tile. In a 2048 map with four cascades, k = 3 is row 1,
            // column 1, with its viewport starting at 1024, 1024.
            const int k = row * job.columns + column;
            const CascadeFitRecord& cascade = job.cascades[k];
            // The tile keeps its cleared depth, so it holds no casters.
            if (!cascade.enabled)
                continue;
            SetShadowMatrices(device, cascade.projection, cascade.worldToLight);
            // Must be read after SetShadowMatrices, because it belongs to the projection just set.
            // It turns the bias from world units into clip depth: an OpenGL-style projection from
            // 1 to 21 has -2 / 20 = -0.1 here, so a bias of 0.05 becomes 0.005.
            const float depthScale = device.GetDeviceProjectionMatrix().Get(2, 2);
            // The normal bias is multiplied by the larger texel side, so a cascade with coarser
            // texels gets a proportionally larger offset in world units.
            SetShadowBuiltinVector(
                device, "orvix_LightShadowBias",
                Vector4f(-job.bias * depthScale, 1.0f,
                         normalBias * std::max(cascade.texelWidth, cascade.texelHeight), 0.0f));
            SetShadowProjectionParams(job, cascade.orthoNear, cascade.orthoFar);
            GfxRectInt tile{column * job.tileWidth, row * job.tileHeight, job.tileWidth, job.tileHeight};
            // A lone cascade keeps a one-pixel border of cleared depth.
            if (job.cascadeCount == 1)
                tile = GfxRectInt{tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2};
            device.SetViewport(tile);
            DrawShadowCasters(job, k);
        }
    }
}

void DrawSpotShadowMap(ShadowMapJobHeader& job, GfxDevice& device)
{
    const Vector3f& p = job.lightPosition;
    SetShadowBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(p.x, p.y, p.z, 1.0f));
    BindAndClear(job, -1);
    RunLightEvent(job, kLightEventBeforeShadowMap);
    SetShadowMatrices(device, job.spotProjection, job.spotView);
    // Clip-space depth of -1..1 doubles the depth distance the bias covers.
    const float bias = GetDeviceCaps().usesGLClipSpace ? job.bias * 2.0f : job.bias;
    SetShadowBuiltinVector(device, "orvix_LightShadowBias", Vector4f(bias, 0.0f, 0.0f, 0.0f));
    // Repeats the planes of CalculateSpotShadowMatrices, and the two must agree: a range of 10
    // gives 0.4 to 10.
    SetShadowProjectionParams(job, job.range * 0.04f, job.range);
    DrawShadowCasters(job, 0);
}
} // namespace

void SetShadowCasterPartsDrawer(ShadowCasterPartsDrawer drawer)
{
    s_CasterPartsDrawer = drawer;
}

ShadowCasterPartsDrawer GetShadowCasterPartsDrawer()
{
    return s_CasterPartsDrawer;
}

// Takes the target from the pool, draws with a private copy of the caller's state and then puts
// the device modes back. On success the texture is not released here: it goes to the caller and
// stays referenced by job.shadowMap. The null returns come before the fence is waited for, so the
// set-up may still be running then.
RenderTexture* DrawLightShadowMap(ShadowMapJobHeader& job, GlobalShaderState& passContext)
{
    // 1.
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->Acquire(job.width, job.height, kDepthFormat16, job.format,
                                           job.cube ? kTempRTCube : 0u, kRTReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");

    // 2.
    const DeviceCaps& caps = GetDeviceCaps();
    // Only the native shadow format is ever filtered. With it, hard shadows on desktop GL are
    // filtered, while elsewhere they are not unless the device asks for it; neverFilterShadowMaps
    // gives way to alwaysFilterShadowMaps.
    const bool filtered = job.format == kRTFormatShadowMap &&
                          (caps.alwaysFilterShadowMaps ||
                           (!caps.neverFilterShadowMaps && (caps.isDesktopGL || job.shadowType == kShadowsSoft)));
    texture->SetFilterMode(filtered ? kShadowFilterBilinear : kShadowFilterPoint);
    texture->ApplySettings();

    // 3.
    if (!texture->IsCreated() && !texture->Create())
    {
        // The caller receives null and could not give the texture back itself.
        pool->Release(texture);
        return nullptr;
    }

    // 4.
    job.shadowMap = texture;
    // Drawing changes keywords and properties, so it works on a copy.
    job.context.m_Keywords = passContext.m_Keywords;
    Glintform::PropertySheet* jobSheet = job.context.GetProperties();
    if (jobSheet != nullptr && passContext.GetProperties() != nullptr)
        jobSheet->CopyFrom(*passContext.GetProperties());
    // Casters, parts and matrices are written by the worker; nothing below may read them before
    // this wait.
    SyncFence(job.fence);

    // 5.
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // In wireframe the casters would leave only their edges in the map.
    device.SetWireframe(false);
    const bool backface = device.GetUserBackfaceMode();
    // Cube faces are rendered upside down.
    device.SetUserBackfaceMode(job.lightType == kLightPoint);

    // 6.
    switch (job.lightType)
    {
    case kLightPoint:
        DrawPointShadowMap(job, device);
        break;
    case kLightDirectional:
        DrawDirectionalShadowMap(job, device);
        break;
    // Any type other than point and directional is drawn as a spot light.
    default:
        DrawSpotShadowMap(job, device);
        break;
    }

    // 7.
    device.SetUserBackfaceMode(backface);
    // Comes before the sheet is copied back, so properties set by these command buffers reach the
    // caller.
    RunLightEvent(job, kLightEventAfterShadowMap);
    device.SetWireframe(wireframe);
    // Only the property sheet returns to the caller; its keywords are left as they were on entry.
    if (jobSheet != nullptr && passContext.GetProperties() != nullptr)
        passContext.GetProperties()->CopyFrom(*jobSheet);
    return texture;
}
