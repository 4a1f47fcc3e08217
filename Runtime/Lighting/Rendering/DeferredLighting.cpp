// [SECTION] Lighting material and buffers
// [SECTION] Normals and specular
// [SECTION] Light buffer
// [SECTION] Final pass
// [SECTION] The path
#include "Runtime/Lighting/Rendering/DeferredLighting.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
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
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Lighting/Shadows/ShadowFade.h"
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/PassState.h"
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
// Filter mode that AcquirePrePassTexture gives its textures. With point sampling a lookup returns
// one stored texel, so normals or depths of neighbouring surfaces are not blended at an edge.
constexpr int kPrePassPointFilter = 0;
// The render path bit of "PREPASSBASE" and "PREPASSFINAL" subshaders.
constexpr int kLightPrePassRenderPath = 3;
constexpr int kFakeLightBufferSize = 16;

// The lighting material's ID: the material itself belongs to the object
// registry, which may be rebuilt (tests), so no pointer is kept.
KeptInstanceID s_LightingMaterial;

// Drops the kept ID at shutdown, so the next GetDeferredLightingMaterial starts without a material
// instead of looking up an ID from the earlier run.
void ForgetLightingMaterial(void*)
{
    s_LightingMaterial.Clear();
}

// Nothing refers to this object later; its constructor does the work by registering the callback
// during static initialisation. The null first argument means there is no startup step.
const StartupShutdownRegistrar s_LightingMaterialSlot(nullptr, &ForgetLightingMaterial);

// Looks the ID up by string on each call. The callers here use it a few times per pass and not per
// object, so the result is not cached.
Glintform::FastPropertyName PrePassName(const char* name)
{
    return Glintform::FastPropertyName{GetPropertyNameID(name)};
}

// The shader's light pre-pass subshader for the record, -1 without one.
int LightPrePassSubShader(const QueuedRenderObject& object)
{
    return FindDeferredSubShader(object, kLightPrePassRenderPath);
}

// Returns null when there is no pool or the pool can't supply a texture, and each caller has to
// handle that. The texture is still the pool's: callers pass it to the render loop's temporary
// slots and do not delete it.
RenderTexture* AcquirePrePassTexture(int width, int height, DepthBufferFormat depth, RenderTextureFormat format,
                                     const char* name)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The linear read/write mode keeps sRGB conversion away from these textures, which carry data
    // such as normals and accumulated light, not display colours.
    RenderTexture* texture =
        pool != nullptr ? pool->Acquire(width, height, depth, format, 0, kRTReadWriteLinear, 1) : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kPrePassPointFilter);
    // Created here rather than on first use, because callers take its colour or depth surface
    // straight away to build a render target setup.
    texture->Create();
    return texture;
}

// The texture's colour with the camera target's depth; what was in the
// colour is not needed, nor the depth unless keepDepth.
void BindWithTargetDepth(RenderTexture& texture, RenderTexture* currentTarget, bool keepDepth)
{
    RenderTargetSetup setup;
    setup.color[0] = texture.GetColorSurface();
    // Sharing the camera target's depth surface lets the normals pass write the depth and stencil
    // that the light volumes are later tested against. Without a target, the colour is bound with
    // no depth.
    setup.depth = currentTarget != nullptr ? currentTarget->GetDepthSurface() : nullptr;
    setup.colorCount = 1;
    // Callers must clear the colour right after binding, as both do here; otherwise pixels that
    // nothing draws over would be undefined.
    setup.colorLoadActions[0] = kSurfaceLoadDontCare;
    if (!keepDepth)
        setup.depthLoadAction = kSurfaceLoadDontCare;
    RenderTexture* const textures[1] = {&texture};
    RenderTexture::SetActive(setup, textures, 0);
}

} // namespace

// [SECTION] Lighting material and buffers ------------------------------------

Orvix::Material* GetDeferredLightingMaterial()
{
    // The ID may no longer lead to a live material, in which case this is null.
    // SetupRenderPathMaterial gets the variable and may replace it, which is why the ID is stored
    // again below. Without graphics settings the looked-up material is returned as found, so
    // callers must accept null.
    Orvix::Material* material = dynamic_cast<Orvix::Material*>(s_LightingMaterial.Find());
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings != nullptr)
        SetupRenderPathMaterial(settings->m_LegacyDeferred.m_Shader, material, 2);
    s_LightingMaterial.Set(material);
    return material;
}

// Makes the buffer that lights are drawn into and leaves it bound. It does not put the buffer into
// a temporary slot; RenderLightBuffer does that once the lights are done.
RenderTexture* CreateLightBuffer(RenderLoop&, RenderTexture* currentTarget, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    const RenderTextureFormat format =
        hdr ? static_cast<RenderTextureFormat>(device.GetDefaultHDRRTFormat()) : kRTFormatARGB32;
    RenderTexture* buffer = AcquirePrePassTexture(-1, -1, kDepthFormatNone, format, "Light Buffer");
    if (buffer == nullptr)
        return nullptr;
    // Depth and stencil are kept because the normals pass has just filled them and the light
    // shapes are tested against them.
    BindWithTargetDepth(*buffer, currentTarget, true);
    // The value that stands for no light: 0 in HDR, 1 otherwise. RenderLightBuffer's small buffer
    // and the black or white texture in the final pass follow the same rule, so the three places
    // must change together.
    const float clear = hdr ? 0.0f : 1.0f;
    device.Clear(kGfxClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
    return buffer;
}

// [SECTION] Normals and specular ------------------------------------------------

RenderTexture* RenderNormalsSpecularPass(DeferredPassContext& context, RenderTexture* currentTarget,
                                         const LayerStencilTable& layers,
                                         dynamic_array<QueuedRenderObject>& leftovers, bool& leftoverReceivesShadows,
                                         Vector3f& receiverMin, Vector3f& receiverMax)
{
    // Draws each object that has a light pre-pass subshader into the normals texture and the
    // camera target's depth, and collects the others as leftovers. Along the way it grows the
    // bounds of the shadow receivers, which the caller needs before it can build the light list.
    RenderLoop& loop = *context.loop;
    GfxDevice& device = GetGfxDevice();

    // 1.
    device.SetInvertFrontFace(false);
    const DeviceStencilState* stencil = CreateFirstPassStencilState(device);

    // 2.
    const bool clearsNothing = loop.camera->GetClearFlags() == kClearNothing;
    RenderTexture* buffer = AcquirePrePassTexture(-1, -1, kDepthFormatNone, kRTFormatARGB32, "Deferred NormalsSpec");
    if (buffer != nullptr)
        BindWithTargetDepth(*buffer, currentTarget, clearsNothing);
    RenderLoop::SetTemporaryTexture(loop, kDeferredNormalsSpecSlot, buffer);
    // The colour is cleared in either case, since a pooled texture may hold old contents. A camera
    // that clears nothing keeps its depth and stencil, matching the clearsNothing argument given
    // to BindWithTargetDepth; otherwise they were bound as not needed and have to be cleared here.
    device.Clear(clearsNothing ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    // 3.
    device.SetViewMatrix(loop.worldToCamera);
    RaiseDeferredEvent(loop, kCameraEventBeforeGBuffer);

    // 4.
    DrawCallBatcher batcher;
    batcher.SetDynamicBatching(false);
    ReflectionProbeState probeState;
    InitReflectionProbeState(probeState, batcher, nullptr);
    ReflectionProbeBlendPair currentPair;
    // The loop below compares pairs byte by byte, so a pair is cleared before it is filled;
    // leftover bytes in unused parts would make equal pairs look different.
    ClearBlendPair(currentPair);
    const ReflectionProbeManager* probes = GetReflectionProbeManager();
    if (probes != nullptr)
        currentPair = probes->GetDefaultBlendPair();

    // 5.
    const float shadowDistance = GetDeferredShadowDistance(loop);
    dynamic_array<QueuedRenderObject>& objects = *context.objects;
    // A starting capacity, not a limit: 1600 objects reserve room for 100 leftovers.
    leftovers.reserve(objects.size() / 16);
    DeferredFirstPassDraws draws(batcher, stencil, nullptr);
    DrawState current;
    bool hasCurrent = false;
    for (std::uint32_t index : context.sortedIndices)
    {
        QueuedRenderObject& object = objects[index];
        BaseRenderer& renderer = *object.node->renderer;
        // a.
        const bool beyond = IsBeyondShadowDistance(object, loop.worldToCamera.m_Data, shadowDistance);
        // An object past the shadow distance doesn't count as a receiver even if its renderer asks
        // for shadows, so it does not stretch the receiver bounds. The distance result also goes
        // into the stencil reference below.
        const bool receivesShadows = !beyond && renderer.GetReceiveShadows();
        // b.
        const int subShaderIndex = LightPrePassSubShader(object);
        if (subShaderIndex < 0)
        {
            // No pre-pass subshader, so the object can't be drawn here and is left for the caller
            // to draw another way. It is still passed the receiver bounds, because shadow maps may
            // have to cover leftovers too.
            AddDeferredLeftover(leftovers, object, receivesShadows, receiverMin, receiverMax,
                                leftoverReceivesShadows);
            continue;
        }
        // c.
        const bool stateChanged = ChangeDeferredDrawState(batcher, current, hasCurrent, object);
        // d.
        if (probes != nullptr)
        {
            ReflectionProbeBlendPair pair;
            ClearBlendPair(pair);
            probes->GetRendererBlendPair(renderer, pair);
            // Probe state is touched only when the pair differs from the last one set. With pairs
            // A, A, B, A that makes changes at B and at the last A, provided A was the default
            // pair that currentPair started with.
            if (std::memcmp(&pair, &currentPair, sizeof(pair)) != 0)
            {
                currentPair = pair;
                SetReflectionProbePair(batcher, pair);
            }
        }
        // e.
        const Glintform::SubShader& subShader = *object.shader->GetRuntimeShader()->GetSubShader(subShaderIndex);
        // Draws the subshader's base passes. The stencil reference marks the object's pixels by
        // layer and shadow distance, so that lights can later leave some of them out; it must come
        // from the same layer table the lights use.
        draws.Draw(object, subShader, kLightModePrePassBase, ComputeObjectStencilRef(object, beyond, layers),
                   stateChanged, receivesShadows, receiverMin, receiverMax);
    }
    // 6.
    batcher.Flush();
    // Raised after the flush, so that draws still held in the batcher reach the device before
    // whatever runs at this event.
    RaiseDeferredEvent(loop, kCameraEventAfterGBuffer);
    return buffer;
}

// [SECTION] Light buffer ----------------------------------------------------------

void RenderLightBuffer(DeferredPassContext& context, DeferredLightList& lights, RenderTexture* currentTarget,
                       std::int32_t depthTextureID, RenderTexture* normalsBuffer, RenderTexture*& lightBuffer,
                       const Vector4f& fade, const LayerStencilTable& layers, bool leftoverReceivesShadows)
{
    // Draws the lights into lightBuffer, which the caller passes in as null. The first light that
    // draws creates it through the pass state; if none does, a small buffer with the no-light
    // colour takes its place.
    RenderLoop& loop = *context.loop;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();
    Glintform::PropertySheet* sheet = global.GetProperties();

    // 1., 2.
    const int shadowSetting = GetQualityShadowSetting();
    // Without the material no light can be drawn. The function then returns with lightBuffer still
    // null, and the final pass binds a plain black or white texture instead.
    Orvix::Material* material = GetDeferredLightingMaterial();
    if (material == nullptr)
        return;
    LoadDeferredLightMeshes();

    // 3.
    if (sheet != nullptr)
    {
        // Depth is set by raw texture ID because it may be the camera target's own depth, a
        // resolved copy or the base pass depth texture. The size is read from the normals buffer
        // and the texel size from the target, so both must exist.
        if (DeferredSupportsDepthTextures() && normalsBuffer != nullptr && currentTarget != nullptr)
            sheet->SetTextureByID(PrePassName("_CameraDepthTexture"), depthTextureID, normalsBuffer->GetDataWidth(),
                                  normalsBuffer->GetDataHeight(), currentTarget->GetTexelSizeX(),
                                  currentTarget->GetTexelSizeY(), 1.0f, 1.0f);
        sheet->SetTexture(PrePassName("_CameraNormalsTexture"), normalsBuffer);
    }

    // 4.
    const WireframeOffScope wireframeOff;
    device.SetInvertFrontFace(false);
    GfxStencilState disabledDesc;
    const DeviceStencilState* disabled = device.CreateStencilState(disabledDesc);
    // Taken before the world matrix is overwritten with identity below, so that the saved set
    // holds the matrices as they were on entry.
    const SavedDeviceMatrices savedMatrices(device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);

    // 5.
    RaiseDeferredEvent(loop, kCameraEventBeforeLighting);
    DeferredLightPassState state;
    state.loop = &loop;
    state.material = material;
    state.qualityShadowSetting = shadowSetting;
    state.fade = fade;
    state.layers = &layers;
    state.leftoverReceivesShadows = leftoverReceivesShadows;
    state.currentTarget = currentTarget;
    state.hdr = loop.camera->IsRenderingHDR();
    // The light shapes and shadow maps can change the device's matrices, so each light gets these
    // copies to go back to.
    state.savedView = device.GetViewMatrix();
    state.savedProjection = device.GetProjectionMatrix();
    state.disabledStencil = disabled;
    // The address of the caller's pointer, not its value: the buffer made by the first light is
    // seen by the lights after it, by the check in step 7 and by the caller.
    state.lightBuffer = &lightBuffer;
    // The main light is kept apart from the list and drawn after it. Its entry has a null light
    // when there is none.
    for (const DeferredLightEntry& entry : lights.entries)
        RenderLightBufferLight(state, entry);
    if (lights.mainEntry.light != nullptr)
        RenderLightBufferLight(state, lights.mainEntry);

    // 6.
    ClearShadowKeywordBits(global);
    // The path set this value to the whole fade vector before the normals pass. From here on x and
    // y stay, while z and w become 1 for the passes that follow.
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), "orvix_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    // Lights set their own stencil states. Turning the test off keeps the last light's state from
    // masking what is drawn next.
    device.SetStencilState(disabled, 0);

    // 7. No light drew: the no-light colour in a small buffer.
    if (lightBuffer == nullptr)
    {
        lightBuffer = AcquirePrePassTexture(kFakeLightBufferSize, kFakeLightBufferSize, kDepthFormatNone,
                                            kRTFormatARGB32, "Fake Light Buffer");
        if (lightBuffer != nullptr)
        {
            // Bound without the camera's depth: this small texture doesn't match the target's size
            // and is only cleared, never drawn into here.
            SetRenderTextureActive(lightBuffer, 0, -1, 0);
            const float clear = state.hdr ? 0.0f : 1.0f;
            device.Clear(kGfxClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
            if (currentTarget != nullptr)
                device.ForgetSurfaceContents(currentTarget->GetDepthSurface());
        }
    }
    // Hands over the buffer whether a light or step 7 made it, which puts it in the loop's care
    // with the other temporary textures.
    RenderLoop::SetTemporaryTexture(loop, kDeferredLightBufferSlot, lightBuffer);

    // 8.
    RaiseDeferredEvent(loop, kCameraEventAfterLighting);
}

// [SECTION] Final pass ----------------------------------------------------------

void RenderDeferredLightingFinalPass(DeferredPassContext& context, RenderTexture* currentTarget,
                                     RenderTexture* lightBuffer, bool hdr)
{
    RenderLoop& loop = *context.loop;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();

    // 1.
    device.SetInvertFrontFace(false);
    // The light buffer is still bound at this point. The camera's target must be active before
    // Clear, or the clear would wipe the lighting.
    SetRenderTextureActive(currentTarget, 0, -1, 0);
    loop.camera->Clear(true);

    // 2.
    if (Glintform::PropertySheet* sheet = global.GetProperties())
    {
        // With no light buffer, a plain texture supplies the no-light value, black for HDR and
        // white otherwise, so the shaders can sample it in the same way.
        if (lightBuffer != nullptr)
            sheet->SetTexture(PrePassName("_LightBuffer"), lightBuffer);
        else
            sheet->SetTextureWithPlacement(PrePassName("_LightBuffer"),
                                           hdr ? static_cast<Texture*>(GetBlackTexture())
                                               : static_cast<Texture*>(GetWhiteTexture()),
                                           1.0f, 1.0f, 0.0f, 0.0f);
    }

    // 3.
    RaiseDeferredEvent(loop, kCameraEventBeforeFinalPass);
    const LightmapTables lightmaps = GetCurrentLightmapData();
    SetLightmapDecodeValues(lightmaps, global);
    device.SetViewMatrix(loop.worldToCamera);
    DrawCallBatcher batcher;
    batcher.SetDynamicBatching(false);
    DeferredObjectLighting objectLighting(batcher);

    // 4.
    dynamic_array<QueuedRenderObject>& objects = *context.objects;
    DrawState current;
    bool hasCurrent = false;
    // The last pass, its bindings and its readiness are kept across objects, so a run of objects
    // with the same state shares one pass setup. Starting at -1 makes the first pass count as a
    // change.
    int lastPass = -1;
    AppliedPass applied;
    bool passReady = false;
    for (std::uint32_t index : context.sortedIndices)
    {
        QueuedRenderObject& object = objects[index];
        const int subShaderIndex = LightPrePassSubShader(object);
        // The same test as in the normals pass, so the objects shaded here are those whose normals
        // were drawn; leftovers are skipped.
        if (subShaderIndex < 0)
            continue;
        BaseRenderer& renderer = *object.node->renderer;
        bool changed = ChangeDeferredDrawState(batcher, current, hasCurrent, object);
        objectLighting.Apply(object);

        const Glintform::SubShader& subShader = *object.shader->GetRuntimeShader()->GetSubShader(subShaderIndex);
        for (int k = 0; k < subShader.GetPassCount(); ++k)
        {
            Glintform::Pass* pass = subShader.GetPass(k);
            if (pass->GetLightMode() != kLightModePrePassFinal)
                continue;
            // Batched draws belong to the pass applied before them, so they are flushed before it
            // changes. If an object has final passes 1 and 2, both are set up, and the next object
            // with the same state switches back to 1. With a single final pass, the next object
            // matches lastPass and joins the batch.
            if (k != lastPass)
            {
                batcher.Flush();
                changed = true;
            }
            if (changed)
            {
                // The low 16 bits of lightmapIndex are one index and the high 16 bits another:
                // 0x00030001 gives 1 and 3. This comes before the pass is applied because it
                // writes the global shader state that the pass then reads.
                SetupObjectLightmaps(lightmaps, static_cast<std::uint16_t>(object.lightmapIndex & 0xFFFFu),
                                     static_cast<std::uint16_t>(object.lightmapIndex >> 16), global);
                applied = MakeDeferredAppliedPass(object.material->SetPassWithShaderPass(pass, global, object.shader, k),
                                          object);
                // Null bindings mean the pass can't be used. The result is remembered, so later
                // objects with the same state and pass are skipped without trying again.
                passReady = applied.channels != nullptr;
                lastPass = k;
                changed = false;
            }
            if (passReady)
                batcher.Add(renderer, object.node->transformInfo, object.subMeshIndex, applied);
        }
    }

    // 5.
    batcher.Flush();
    RaiseDeferredEvent(loop, kCameraEventAfterFinalPass);
}

// Draws the pre-pass objects' base passes a second time, into a depth texture of their own that
// the lights can sample. On a null result the caller keeps the depth it already had. The texture
// is left bound, so later steps must bind their own targets.
RenderTexture* RenderDeferredBasePassDepth(DeferredPassContext& context)
{
    RenderLoop& loop = *context.loop;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();
    RenderTexture* texture =
        AcquirePrePassTexture(-1, -1, kDepthFormat24, kRTFormatDepth, "Deferred BasePassDepth");
    if (texture == nullptr)
        return nullptr;
    SetRenderTextureActive(texture, 0, -1, 0);
    RenderLoop::SetTemporaryTexture(loop, kDeferredBasePassDepthSlot, texture);
    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetViewMatrix(loop.worldToCamera);
    for (std::uint32_t index : context.sortedIndices)
    {
        QueuedRenderObject& object = (*context.objects)[index];
        // Needed because the shader and its runtime are used directly here, not through
        // LightPrePassSubShader as in the other two loops.
        if (object.shader == nullptr || object.shader->GetRuntimeShader() == nullptr || object.material == nullptr)
            continue;
        const Glintform::ShaderRuntime& runtime = *object.shader->GetRuntimeShader();
        const int subShaderIndex = runtime.GetRenderPathSubShader(kLightPrePassRenderPath);
        if (subShaderIndex < 0)
            continue;
        // There is no batcher in this loop, so the state that differs between objects, LOD fade,
        // culling and world matrix, is set by hand before each draw.
        SetLODFadeState(device, global, object.node->lodFade);
        // The mirrored flag is a bit inside the subShader field. A mirroring transform reverses
        // triangle winding, so without this the visible faces would be culled.
        SetMirroredCulling(device, (object.subShader & kQueuedMirroredBit) != 0);
        const Glintform::SubShader& subShader = *runtime.GetSubShader(subShaderIndex);
        for (int k = 0; k < subShader.GetPassCount(); ++k)
        {
            Glintform::Pass* pass = subShader.GetPass(k);
            if (pass->GetLightMode() != kLightModePrePassBase)
                continue;
            const ChannelAssigns* channels = object.material->SetPassWithShaderPass(pass, global, object.shader, k);
            if (channels == nullptr)
                continue;
            const TransformInfo& transform = object.node->transformInfo;
            SetDeviceWorldMatrix(transform.worldMatrix, static_cast<TransformType>(transform.transformType));
            object.node->renderer->Render(object.subMeshIndex, *channels);
        }
    }
    return texture;
}

// [SECTION] The path ----------------------------------------------------------

void RenderOpaqueDeferredLighting(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects,
                                  dynamic_array<QueuedRenderObject>& leftovers, DeferredLightingOutputs& outputs,
                                  const VisibleLightList* lights)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.camera;

    // 1. Outputs, indices, the sort started.
    outputs = DeferredLightingOutputs();
    // Whatever the caller had in the array is dropped; on return it holds this camera's leftovers.
    leftovers.clear();
    DeferredPassContext context;
    context.loop = &loop;
    context.objects = &objects;
    // The indices stay 0, 1, 2 and so on, because the sort below reorders the objects themselves.
    // Index i therefore means the i-th object after sorting.
    context.sortedIndices.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        context.sortedIndices[i] = static_cast<std::uint32_t>(i);
    // The sort may run alongside steps 2 to 4, so nothing may read or change the objects until
    // FinishQueuedObjectSort has returned.
    QueuedObjectSortJob sort;
    SortQueuedObjectsParallel(sort, objects.data(), objects.data() + objects.size(),
                              UseDeferredDistanceSort(camera.m_OpaqueSettings[0]));

    // 2. Shadow fade.
    Vector4f fadeCenter;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    // Also produces the shadow and fade distances that CalculateShadowFadeParams takes below, so
    // the two calls can't be swapped.
    CalculateShadowFadeCenterAndType(camera, fadeCenter, shadowDistance, fadeDistance);
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), "orvix_ShadowFadeCenterAndType", fadeCenter);
    Vector4f fade;
    CalculateShadowFadeParams(camera, fade, 1.0f, shadowDistance, fadeDistance);
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), "orvix_LightmapFade", fade);

    // 3.
    SetDeferredAmbient();

    // 4.
    RenderTexture* currentTarget = camera.GetCurrentTargetTexture();
    // The target's depth surface, texture ID and texel size are read later, so its surfaces have
    // to exist first.
    if (currentTarget != nullptr && !currentTarget->IsCreated())
        currentTarget->Create();
    // One table serves both halves: the normals pass writes its bits for each object and the
    // lights test them. Rebuilding it in between could make a light skip the wrong layers.
    const LayerStencilTable layers = BuildLayerStencilTable(GetLayersExcludedByLights());
    PassStencilOffScope stencilOff;
    FinishQueuedObjectSort(sort);

    // 5.
    Vector3f receiverMin(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity());
    // The bounds start inside out, with min at plus and max at minus infinity, so the first
    // receiver sets both. If there is none, min.x stays above max.x and the check below leaves
    // them untouched.
    Vector3f receiverMax = -receiverMin;
    bool leftoverReceivesShadows = false;
    RenderTexture* normals = RenderNormalsSpecularPass(context, currentTarget, layers, leftovers,
                                                       leftoverReceivesShadows, receiverMin, receiverMax);
    outputs.depthTexture = normals;
    if (receiverMin.x <= receiverMax.x)
    {
        // Gives flat receivers some thickness: a floor lying at y = 0 has bounds from 0 to 0,
        // which become -0.01 to 0.01.
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        receiverMin = receiverMin - margin;
        receiverMax = receiverMax + margin;
    }
    DeferredLightList lightList;
    VisibleLightList noLights;
    // Has to follow the normals pass, which produces the receiver bounds. A null light list is
    // treated as an empty one.
    BuildDeferredLightList(lightList, lights != nullptr ? *lights : noLights, loop.cullingOutput, loop, receiverMin,
                           receiverMax);

    // 6.
    std::int32_t depthTextureID = currentTarget != nullptr ? currentTarget->GetDepthTextureID() : 0;
    RenderTexture* basePassDepth = nullptr;
    if (device.GetRenderer() == kGfxRendererOpenGLES20)
    {
        basePassDepth = RenderDeferredBasePassDepth(context);
        if (basePassDepth != nullptr)
        {
            outputs.depthTexture = basePassDepth;
            depthTextureID = basePassDepth->GetTextureID();
            outputs.depthIsWholeTarget = true;
        }
    }

    // 7.
    const std::uint32_t depthMode = camera.GetDepthTextureMode();
    const VisibleLight* mainLight =
        lights != nullptr && lights->hasMainLight && !lights->lights.empty() ? &lights->lights[0] : nullptr;
    const bool mainLightShadows = mainLight != nullptr && mainLight->type == kLightDirectional &&
                                  mainLight->light != nullptr && mainLight->light->GetShadows() != 0;
    // Leftovers were not drawn in the normals pass, so their depth is still absent. It is added
    // when the camera asks for a depth texture or when the main light is directional and has
    // shadows.
    if (DeferredSupportsDepthTextures() && (mainLightShadows || (depthMode & kDepthTextureModeDepth) != 0))
    {
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        if (basePassDepth != nullptr)
        {
            color = basePassDepth->GetColorSurface();
            depth = basePassDepth->GetDepthSurface();
        }
        else
        {
            // Without the base pass depth texture, leftovers go into the normals buffer and the
            // camera target's depth, the same pair the normals pass drew into.
            color = normals != nullptr ? normals->GetColorSurface() : nullptr;
            depth = currentTarget != nullptr ? currentTarget->GetDepthSurface() : nullptr;
        }
        RenderLeftoversIntoDepth(loop, leftovers, color, depth, (depthMode & kDepthTextureModeDepth) != 0);
    }

    // 8.
    if (device.GetRenderer() != kGfxRendererOpenGLES20)
    {
        std::int32_t resolvedID = 0;
        bool whole = false;
        const DepthBufferFormat depthFormat = currentTarget != nullptr ? currentTarget->GetDepthFormat() : kDepthFormat24;
        // Comes after the leftovers were drawn, so that a resolved depth contains them as well. If
        // there is no resolved texture, the outputs and the ID keep their earlier values.
        if (RenderTexture* resolved = ResolveDeferredDepthTexture(loop, depthFormat, resolvedID, whole))
        {
            outputs.depthTexture = resolved;
            outputs.depthIsWholeTarget = whole;
            depthTextureID = resolvedID;
        }
    }

    // 9.
    RenderTexture* lightBuffer = nullptr;
    RenderLightBuffer(context, lightList, currentTarget, depthTextureID, normals, lightBuffer, fade, layers,
                      leftoverReceivesShadows);
    // Ends the scope opened before the normals pass. It spans the passes that write and test the
    // layer marks, and the final pass runs outside it.
    stencilOff.Release();

    // 10.
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    // 11.
    RenderDeferredLightingFinalPass(context, currentTarget, lightBuffer, camera.IsRenderingHDR());

    // 12.
    if ((depthMode & kDepthTextureModeDepthNormals) != 0)
    {
        outputs.depthNormalsTexture = CombineDepthNormals(loop);
        // CombineDepthNormals draws into another texture, so the camera's target is made active
        // again for whoever draws next.
        SetRenderTextureActive(currentTarget, 0, -1, 0);
    }

    // 13.
    device.SetViewMatrix(loop.worldToCamera);
    device.SetInvertFrontFace(false);
    // The list is needed until the lights have been drawn. There is no early return between
    // building it and this call, and one added there would have to release it too.
    ReleaseDeferredLightList(lightList);
}
