// [SECTION] Shading material and targets
// [SECTION] Geometry pass
// [SECTION] Lights
// [SECTION] Final pass
// [SECTION] The path
#include "Runtime/Lighting/Rendering/DeferredShading.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderLoop/PerDrawLighting.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Lighting/RenderLoop/ReflectionProbeState.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/DeferredLightDrawing.h"
#include "Runtime/Lighting/Rendering/DeferredReflections.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Lighting/Shadows/ShadowFade.h"
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cstring>
#include <limits>

namespace
{
// Draws the opaque list by deferred shading: surface values go into four G-buffer targets, then
// reflections and lights add into the fourth, and that result reaches the camera's target.
// RenderOpaqueDeferredShading drives the order, because the geometry pass produces the leftovers
// for the forward pass and the receiver bounds that the light list is built from. With HDR the
// fourth target is the camera's own, so the final pass is replaced by its two events; otherwise a
// pool texture collects the light and RenderDeferredFinalPass blits it. The passes share the loop,
// the global property sheet and the device's built-in values, so textures and vectors must be set
// before the pass that reads them.
constexpr int kGBufferPointFilter = 0;
// The render path bit of subshaders with a "DEFERRED" pass.
constexpr int kDeferredShadingRenderPath = 4;
// Keep the viewport when binding (the camera's rectangle stays).
constexpr std::uint32_t kGBufferKeepViewport = 1;
constexpr int kShadingLightPass = 0;
// Index 1 is valid because GetDeferredShadingMaterial asks for a shader with at least 2 passes.
constexpr int kShadingFinalPass = 1;

// The material's ID: the material itself belongs to the object registry.
KeptInstanceID s_ShadingMaterial;

void ForgetShadingMaterial(void*)
{
    s_ShadingMaterial.Clear();
}

// Registers the cleanup when the program's statics are constructed; there is no startup callback,
// since the material is set up on first use.
const StartupShutdownRegistrar s_ShadingMaterialSlot(nullptr, &ForgetShadingMaterial);

Glintform::FastPropertyName ShadingName(const char* name)
{
    return Glintform::FastPropertyName{GetPropertyNameID(name)};
}

// The range test comes before the table lookup, so a negative format or one at or past
// kRTFormatCount gives false instead of reading outside the caps table.
bool DeviceRendersToFormat(int format)
{
    const DeviceCaps& caps = GetDeviceCaps();
    return caps.supportsRenderTextures && format >= 0 && format < kRTFormatCount &&
           caps.renderTextureFormatSupported[format];
}

// Takes one pool texture and files it in the loop under kGBufferFirstSlot + index, so index 2
// lands two slots after the first. It asks for no depth of its own because BindGBuffer pairs the
// targets with the camera's depth. This path does not release the texture itself.
RenderTexture* AcquireGBufferTarget(RenderLoop& loop, int index, int format,
                                    RenderTextureReadWrite readWrite)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture =
        pool != nullptr ? pool->Acquire(-1, -1, kDepthFormatNone,
                                        static_cast<RenderTextureFormat>(format), 0, readWrite, 1)
                        : nullptr;
    if (texture != nullptr)
    {
        texture->SetName("Deferred GBuffer");
        texture->SetFilterMode(kGBufferPointFilter);
        texture->Create();
    }
    // Runs for a null texture too, so a failed acquire is recorded in the slot, and the caller
    // gets the same null and must cope with it.
    RenderLoop::SetTemporaryTexture(loop, kGBufferFirstSlot + index, texture);
    return texture;
}

// Without a target texture the camera still has a depth surface of its own; the result is null
// when the loop has no camera either.
RenderSurfaceBase* TargetDepthSurface(const RenderLoop& loop, RenderTexture* currentTarget)
{
    if (currentTarget != nullptr)
        return currentTarget->GetDepthSurface();
    return loop.camera != nullptr ? loop.camera->GetTargetDepthSurface() : nullptr;
}

// The first count targets with the camera's depth. Fresh targets (about to
// be cleared): what the path acquired holds nothing needed, nor the depth
// unless kept; a second binding keeps everything.
bool BindGBuffer(RenderLoop& loop, RenderTexture* currentTarget, RenderTexture* const targets[],
                 int count, bool fresh, bool keepDepth, bool hdr)
{
    RenderTargetSetup setup;
    RenderTexture* textures[kGBufferTargetCount] = {};
    for (int i = 0; i < count; ++i)
    {
        // A target the pool could not give: draw into what is bound.
        if (targets[i] == nullptr)
            return false;
        // The setup is a local that reaches the device in the last line, so returning on a null
        // target leaves the previous binding wholly in place rather than half changed.
        setup.color[i] = targets[i]->GetColorSurface();
        textures[i] = targets[i];
        // The camera's own target is exempt from the discard: with HDR it serves as RT3 and holds
        // the cleared background.
        if (fresh && targets[i] != currentTarget)
            setup.colorLoadActions[i] = kSurfaceLoadDontCare;
    }
    setup.colorCount = count;
    setup.depth = TargetDepthSurface(loop, currentTarget);
    // Discarding the depth is allowed just when the following clear rewrites it. A camera that
    // clears nothing passes keepDepth, because its existing depth must still hide objects.
    if (fresh && !keepDepth)
        setup.depthLoadAction = kSurfaceLoadDontCare;
    return RenderTexture::SetActive(setup, textures, hdr ? kGBufferKeepViewport : 0);
}

// The probe pair of every G-buffer draw: black cubes, so the surfaces carry
// no reflection before the reflections pass adds them.
ReflectionProbeBlendPair BlackProbePair()
{
    // Both entries of the pair get the same black cube, so blending between them, whatever the
    // weight, still yields black.
    ReflectionProbeBlendPair pair;
    ClearBlendPair(pair);
    const Vector4f decode = ReflectionProbeManager::GetProbeDecodeValues(nullptr, 1.0f);
    for (ReflectionProbeBlendInfo& info : pair.probes)
    {
        info.textureID = GetBlackCubeTextureID();
        info.hdrDecodeValues = decode;
    }
    return pair;
}
} // namespace

// [SECTION] Shading material and targets ---------------------------------------

Orvix::Material* GetDeferredShadingMaterial()
{
    // The lookup by ID gives null when the object is gone or is no Material, and the setup call
    // below then starts from null.
    Orvix::Material* material = dynamic_cast<Orvix::Material*>(s_ShadingMaterial.Find());
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings != nullptr)
        SetupRenderPathMaterial(settings->m_Deferred.m_Shader, material, 2);
    // Stored again after the setup, which may have made, replaced or dropped the material; keeping
    // the earlier ID would make the next call look up the wrong object.
    s_ShadingMaterial.Set(material);
    return material;
}

// Used for RT2 and, without HDR, for RT3. The 8-bit fallback is returned without a test, so a
// caller cannot tell from the result whether the device renders to it.
int GetGBufferLightingFormat()
{
    return DeviceRendersToFormat(kRTFormatColor1010102) ? kRTFormatColor1010102
                                                        : kRTFormatColor8888;
}

// [SECTION] Geometry pass ------------------------------------------------------

void RenderGBufferPass(DeferredPassContext& context, RenderTexture* currentTarget,
                       const LayerStencilTable& layers,
                       dynamic_array<QueuedRenderObject>& leftovers, bool& leftoverReceivesShadows,
                       Vector3f& receiverMin, Vector3f& receiverMax,
                       RenderTexture* targets[kGBufferTargetCount], bool hdr)
{
    // The loop, its camera and the object list are used without null checks, and the sort must
    // have finished, because the loop below reads the objects in their final order.
    RenderLoop& loop = *context.loop;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();
    Camera& camera = *loop.camera;

    // 1.
    device.SetInvertFrontFace(false);
    const DeviceStencilState* stencil = CreateFirstPassStencilState(device);

    // 2. RT0 and RT1 read and write as the colour space says; RT2 and RT3
    // are linear.
    const int lightingFormat = GetGBufferLightingFormat();
    targets[0] = AcquireGBufferTarget(loop, 0, kRTFormatColor8888, kRTReadWriteDefault);
    targets[1] = AcquireGBufferTarget(loop, 1, kRTFormatColor8888, kRTReadWriteDefault);
    targets[2] = AcquireGBufferTarget(loop, 2, lightingFormat, kRTReadWriteLinear);
    if (hdr)
    {
        // RT3 is the camera's target itself, so light is added straight onto its cleared
        // background. It has to be bound before camera.Clear, which otherwise would hit whatever
        // was bound earlier.
        targets[3] = currentTarget;
        SetRenderTextureActive(currentTarget, 0, -1, 0);
        camera.Clear(true);
    }
    else
    {
        // Without HDR the light gathers in a texture of its own, and RenderDeferredFinalPass later
        // turns it into the camera's colour.
        targets[3] = AcquireGBufferTarget(loop, 3, lightingFormat, kRTReadWriteLinear);
    }

    // 3. With HDR the camera's cleared colour stays: the clear sees RT0-RT2
    // only, then all four are bound.
    const bool clearsNothing = camera.GetClearFlags() == kClearNothing;
    BindGBuffer(loop, currentTarget, targets, hdr ? 3 : kGBufferTargetCount, true, clearsNothing,
                hdr);
    // The flags match the keepDepth passed above: a camera that clears nothing loses just the
    // G-buffer colours, while the others also get depth 1 and stencil 0, so that stencil marks
    // come from this pass alone.
    device.Clear(clearsNothing ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f),
                 1.0f, 0);
    // The second binding is not fresh, so the three cleared targets, the depth and the camera's
    // colour are all loaded rather than discarded.
    if (hdr)
        BindGBuffer(loop, currentTarget, targets, kGBufferTargetCount, false, true, hdr);

    // 4.
    device.SetViewMatrix(loop.worldToCamera);
    RaiseDeferredEvent(loop, kCameraEventBeforeGBuffer);

    // 5.
    const LightmapTables lightmaps = GetCurrentLightmapData();
    SetLightmapDecodeValues(lightmaps, global);
    // Declared before the lighting and draw helpers that are built on it: locals are destroyed in
    // reverse order, so the batcher outlives both.
    DrawCallBatcher batcher;
    DeferredObjectLighting objectLighting(batcher);
    SetReflectionProbePair(batcher, BlackProbePair());

    // 6.
    dynamic_array<QueuedRenderObject>& objects = *context.objects;
    // A guess at the share of leftovers, to save reallocations: 1600 objects reserve room for 100,
    // and fewer than 16 reserve none. It is no limit on how many may be added.
    leftovers.reserve(objects.size() / 16);
    // The flag is reset here, but the receiver bounds are not: the caller must pass them in
    // already inverted, as RenderOpaqueDeferredShading does.
    leftoverReceivesShadows = false;

    // 7.
    const float shadowDistance = GetDeferredShadowDistance(loop);
    DeferredFirstPassDraws draws(batcher, stencil, &lightmaps);
    DrawState current;
    // The first object has no predecessor to compare its state with.
    bool hasCurrent = false;
    for (std::uint32_t index : context.sortedIndices)
    {
        QueuedRenderObject& object = objects[index];
        const BaseRenderer& renderer = *object.node->renderer;
        // a.
        const int subShaderIndex = FindDeferredSubShader(object, kDeferredShadingRenderPath);
        // b.
        const bool beyond =
            IsBeyondShadowDistance(object, loop.worldToCamera.m_Data, shadowDistance);
        // An object past the shadow distance counts as no receiver even when its renderer asks for
        // shadows, which keeps far objects from widening the bounds that the light list is built
        // from.
        const bool receivesShadows = !beyond && renderer.GetReceiveShadows();
        // c.
        if (subShaderIndex < 0)
        {
            // A negative index means no subshader for this path. The object is handed on with its
            // shadow information and skips the state change below, so the running batch and the
            // current state stay as they were.
            AddDeferredLeftover(leftovers, object, receivesShadows, receiverMin, receiverMax,
                                leftoverReceivesShadows);
            continue;
        }
        // d.
        const bool stateChanged = ChangeDeferredDrawState(batcher, current, hasCurrent, object);
        // A shader may forbid batching even when the state equals the previous object's. Flushing
        // first sends the pending draws out, so this object is not merged with them.
        if (!stateChanged && object.shader->IsBatchingDisabled(object.node->lodFade))
            batcher.Flush();
        objectLighting.Apply(object);

        // e.
        const Glintform::SubShader& subShader =
            *object.shader->GetRuntimeShader()->GetSubShader(subShaderIndex);
        // The stencil reference is computed per object from its shadow distance result and the
        // layer table, and goes into the stencil buffer with the surface for the lighting passes
        // to test.
        draws.Draw(object, subShader, kLightModeDeferred,
                   ComputeObjectStencilRef(object, beyond, layers), stateChanged, receivesShadows,
                   receiverMin, receiverMax);
    }

    // 8.
    batcher.Flush();
    // Raised after the flush, as draws still held by the batcher would otherwise land behind the
    // command buffers attached to this event.
    RaiseDeferredEvent(loop, kCameraEventAfterGBuffer);
}

// [SECTION] Lights -------------------------------------------------------------

void RenderDeferredLights(DeferredPassContext& context, DeferredLightList& lights,
                          RenderTexture* currentTarget,
                          RenderTexture* const targets[kGBufferTargetCount], const Vector4f& fade,
                          const LayerStencilTable& layers, bool leftoverReceivesShadows)
{
    RenderLoop& loop = *context.loop;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();

    // 1.
    const int shadowSetting = GetQualityShadowSetting();
    // Loaded before the first light is drawn, since light volumes need their meshes.
    LoadDeferredLightMeshes();

    // 2.
    if (targets[2] != nullptr)
        if (Glintform::PropertySheet* sheet = global.GetProperties())
            sheet->SetTexture(ShadingName("_CameraNormalsTexture"), targets[2]);

    // 3.
    const WireframeOffScope wireframeOff;
    device.SetInvertFrontFace(false);
    GfxStencilState disabledDesc;
    const DeviceStencilState* disabled = device.CreateStencilState(disabledDesc);
    // Constructed before the world matrix is replaced, so that it captures the caller's matrices
    // and not the identity set below.
    const SavedDeviceMatrices savedMatrices(device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);

    // 4.
    RaiseDeferredEvent(loop, kCameraEventBeforeLighting);
    DeferredLightPassState state;
    state.loop = &loop;
    state.material = GetDeferredShadingMaterial();
    state.qualityShadowSetting = shadowSetting;
    state.fade = fade;
    state.layers = &layers;
    state.leftoverReceivesShadows = leftoverReceivesShadows;
    state.currentTarget = currentTarget;
    state.hdr = loop.camera->IsRenderingHDR();
    // Copied once before any light is drawn, so that each light can get back to the camera's
    // matrices after another has changed them.
    state.savedView = device.GetViewMatrix();
    state.savedProjection = device.GetProjectionMatrix();
    state.disabledStencil = disabled;
    // The camera's target with HDR, otherwise the pool texture; it is null if the pool gave none.
    state.lightingTarget = targets[3];
    for (const DeferredLightEntry& entry : lights.entries)
        RenderDeferredLight(state, entry);
    // The main light is kept outside the entries and drawn after them; a null light in its entry
    // means there is none.
    if (lights.mainEntry.light != nullptr)
        RenderDeferredLight(state, lights.mainEntry);

    // 5.
    ClearShadowKeywordBits(global);
    // The lights leave their own stencil tests set, so the disabled state is put back before
    // command buffers of the next event draw.
    device.SetStencilState(disabled, 0);
    RaiseDeferredEvent(loop, kCameraEventAfterLighting);
}

// [SECTION] Final pass ---------------------------------------------------------

void RenderDeferredFinalPass(DeferredPassContext& context, RenderTexture* currentTarget,
                             RenderTexture* lightingTarget)
{
    // Reached without HDR alone; with HDR the light is in the camera's target already and this
    // blit has nothing to convert.
    RenderLoop& loop = *context.loop;
    GfxDevice& device = GetGfxDevice();
    Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();

    // 1.
    device.SetInvertFrontFace(false);
    SetRenderTextureActive(currentTarget, 0, -1, 0);
    const WireframeOffScope wireframeOff;

    // 2.
    if (sheet != nullptr)
        sheet->SetFloat(ShadingName("_StencilNonBackground"),
                        static_cast<float>(kStencilNonBackground));
    // The camera's own clear waits until now on this route, because the geometry and the lights
    // drew into pool textures. With HDR, RenderGBufferPass has done it at the start.
    loop.camera->Clear(true);

    // 3.
    if (sheet != nullptr)
    {
        if (lightingTarget != nullptr)
            sheet->SetTexture(ShadingName("_LightBuffer"), lightingTarget);
        else
            sheet->SetTextureWithPlacement(ShadingName("_LightBuffer"), GetWhiteTexture(), 1.0f,
                                           1.0f, 0.0f, 0.0f);
    }

    // 4. The current target is bound already, depth and stencil with it.
    RaiseDeferredEvent(loop, kCameraEventBeforeFinalPass);
    BlitMaterialPass(nullptr, currentTarget, GetDeferredShadingMaterial(), kShadingFinalPass, false,
                     0);
    RaiseDeferredEvent(loop, kCameraEventAfterFinalPass);
}

// [SECTION] The path -----------------------------------------------------------

void RenderOpaqueDeferredShading(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects,
                                 dynamic_array<QueuedRenderObject>& leftovers,
                                 DeferredShadingOutputs& outputs, const VisibleLightList* lights)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.camera;
    Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();

    // 1. Without the shading material nothing here can draw: the forward
    // pass gets the whole list instead of leaving the objects out.
    outputs = DeferredShadingOutputs();
    // Cleared before the early return, so nothing from an earlier call can remain among the
    // leftovers.
    leftovers.clear();
    if (GetDeferredShadingMaterial() == nullptr)
    {
        // On this route the sort has not started, so the leftovers keep the order of the incoming
        // list, and no event of this path is raised.
        leftovers.assign(objects.data(), objects.data() + objects.size());
        return;
    }

    // 2. The sort runs while the vectors are set up.
    DeferredPassContext context;
    context.loop = &loop;
    context.objects = &objects;
    context.sortedIndices.resize(objects.size());
    // The indices are the identity, for three objects 0, 1, 2. The sort is given the object array
    // and not the indices, so the drawing order comes from the objects being moved within that
    // array.
    for (std::size_t i = 0; i < objects.size(); ++i)
        context.sortedIndices[i] = static_cast<std::uint32_t>(i);
    // The job works on the object array until FinishQueuedObjectSort, so until then the array must
    // not be read, changed or resized, and this local must stay alive.
    QueuedObjectSortJob sort;
    SortQueuedObjectsParallel(sort, objects.data(), objects.data() + objects.size(),
                              UseDeferredDistanceSort(camera.m_OpaqueSettings[0]),
                              QueuedObjectOrder::kGBuffer);

    // 3.
    Vector4f fadeCenter;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    // Fills the two distances as well as the centre; CalculateShadowFadeParams below takes them as
    // input, so the order of the two calls matters.
    CalculateShadowFadeCenterAndType(camera, fadeCenter, shadowDistance, fadeDistance);
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), "orvix_ShadowFadeCenterAndType",
                           fadeCenter);
    Vector4f fade;
    CalculateShadowFadeParams(camera, fade, 1.0f, shadowDistance, fadeDistance);

    // 4.
    SetDeferredAmbient();

    // 5.
    RenderTexture* currentTarget = camera.GetCurrentTargetTexture();
    // Done before the geometry pass, which takes the target's depth surface for its binding.
    if (currentTarget != nullptr && !currentTarget->IsCreated())
        currentTarget->Create();
    const LayerStencilTable layers = BuildLayerStencilTable(GetLayersExcludedByLights());
    // Covers the geometry, reflection and light passes. It is released by hand before the final
    // pass, not at the end of the function.
    PassStencilOffScope stencilOff;
    // The geometry pass gets the first two fade values with 1 in the others. The full vector
    // replaces it before the lights are drawn, so the two passes see different values under one
    // name.
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), "orvix_LightmapFade",
                           Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    // The sort has to end here at the latest, as the geometry pass reads the objects next.
    FinishQueuedObjectSort(sort);

    // 6.
    const bool hdr = camera.IsRenderingHDR();
    // Starts inverted, minimum at +infinity and maximum at -infinity, so the first receiver sets
    // both ends. If there is none, the minimum stays above the maximum, which marks the bounds as
    // empty.
    Vector3f receiverMin(std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity());
    Vector3f receiverMax = -receiverMin;
    bool leftoverReceivesShadows = false;
    RenderTexture* targets[kGBufferTargetCount] = {};
    RenderGBufferPass(context, currentTarget, layers, leftovers, leftoverReceivesShadows,
                      receiverMin, receiverMax, targets, hdr);

    // 7.
    if (receiverMin.x <= receiverMax.x)
    {
        // Widens the box a little so that a flat receiver still has thickness: a floor at y = 0
        // becomes -0.01 to 0.01. Testing x is enough to spot empty bounds, because the three axes
        // start inverted together.
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        receiverMin = receiverMin - margin;
        receiverMax = receiverMax + margin;
    }

    // 8.
    DeferredLightList lightList;
    // An empty list takes the place of a null one, so the builder can take a reference and the
    // steps below run unchanged without lights.
    VisibleLightList noLights;
    // Must follow the geometry pass and the margin, because it takes the receiver bounds those
    // produced.
    BuildDeferredLightList(lightList, lights != nullptr ? *lights : noLights, loop.cullingOutput,
                           loop, receiverMin, receiverMax);

    // 9.
    const std::uint32_t depthMode = camera.GetDepthTextureMode();
    // The first visible light counts as the main light just when the list says it has one; the
    // list is also tested for being empty before element 0 is touched.
    const VisibleLight* mainLight =
        lights != nullptr && lights->hasMainLight && !lights->lights.empty() ? &lights->lights[0]
                                                                             : nullptr;
    const bool mainLightShadows = mainLight != nullptr && mainLight->type == kLightDirectional &&
                                  mainLight->light != nullptr &&
                                  mainLight->light->GetShadows() != 0;
    if (DeferredSupportsDepthTextures() &&
        ((depthMode & kDepthTextureModeDepth) != 0 || mainLightShadows))
    {
        // Leftovers are absent from the G-buffer, so the depth lacks them until this call. It runs
        // when the camera wants a depth texture or the main directional light casts shadows, and
        // before the depth is resolved below.
        RenderLeftoversIntoDepth(
            loop, leftovers, targets[0] != nullptr ? targets[0]->GetColorSurface() : nullptr,
            TargetDepthSurface(loop, currentTarget), (depthMode & kDepthTextureModeDepth) != 0);
        if (hdr)
            SetRenderTextureActive(currentTarget, 0, -1, 0);
    }

    // 10.
    const DepthBufferFormat depthFormat =
        currentTarget != nullptr ? currentTarget->GetDepthFormat() : kDepthFormat24;
    std::int32_t depthTextureID = currentTarget != nullptr ? currentTarget->GetDepthTextureID() : 0;
    std::int32_t resolvedID = 0;
    bool whole = false;
    // When a resolved copy exists, its ID replaces that of the target's own depth, and the copy is
    // also reported in the outputs. Otherwise the target's ID stays in use, or 0 without a target.
    if (RenderTexture* resolved = ResolveDeferredDepthTexture(loop, depthFormat, resolvedID, whole))
    {
        outputs.depthTexture = resolved;
        outputs.depthIsWholeTarget = whole;
        depthTextureID = resolvedID;
    }
    if (sheet != nullptr)
    {
        // The size and texel values come from the target, so without one the global depth texture
        // is left as it was.
        if (DeferredSupportsDepthTextures() && currentTarget != nullptr)
            sheet->SetTextureByID(ShadingName("_CameraDepthTexture"), depthTextureID,
                                  currentTarget->GetDataWidth(), currentTarget->GetDataHeight(),
                                  currentTarget->GetTexelSizeX(), currentTarget->GetTexelSizeY(),
                                  1.0f, 1.0f);
        const char* const names[kGBufferTargetCount] = {
            "_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
            "_CameraGBufferTexture3"};
        // Null targets are set as well, so a texture from an earlier camera does not stay bound
        // under these names.
        for (int i = 0; i < kGBufferTargetCount; ++i)
            sheet->SetTexture(ShadingName(names[i]), targets[i]);
    }

    // 11.
    RenderTexture* reflections = nullptr;
    // Comes after the G-buffer textures are set, since the reflections are computed per pixel from
    // them, and before the lights, which then add onto the same RT3.
    RenderDeferredReflections(context, currentTarget, reflections);
    ApplyDeferredReflections(context, reflections, targets[3]);

    // 12.
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), "orvix_LightmapFade", fade);
    RenderDeferredLights(context, lightList, currentTarget, targets, fade, layers,
                         leftoverReceivesShadows);
    stencilOff.Release();

    // 13. With HDR the lights went straight into the camera's target.
    if (hdr)
    {
        // The events are still raised, back to back, so command buffers attached to them run with
        // HDR too.
        RaiseDeferredEvent(loop, kCameraEventBeforeFinalPass);
        RaiseDeferredEvent(loop, kCameraEventAfterFinalPass);
    }
    else
    {
        RenderDeferredFinalPass(context, currentTarget, targets[3]);
    }

    // 14.
    if ((depthMode & kDepthTextureModeDepthNormals) != 0)
        outputs.depthNormalsTexture = CombineDepthNormals(loop);

    // 15.
    SetRenderTextureActive(currentTarget, 0, -1, 0);
    // Waits until the final pass is over, because the stencil marks are still in use up to there.
    // The camera's target is bound just above so that the clear reaches its stencil.
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    // 16.
    device.SetViewMatrix(loop.worldToCamera);
    // Front face and mirrored culling go back to their plain values with the view matrix, so
    // whatever draws next does not inherit a state left by the lights or the last objects.
    device.SetInvertFrontFace(false);
    SetMirroredCulling(device, false);
    // The list is released after its last reader, the light pass. The early return at the top
    // needs no release, as the list is not built yet at that point.
    ReleaseDeferredLightList(lightList);
}
