// Camera::Render and the steps of one camera render: the render-target and
// HDR decisions, the camera's built-in shader values, the render loop call,
// the image-effect stages, scripted renders and the clean-up.
#include "Runtime/Lighting/Rendering/CameraRender.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraCulling.h"
#include "Runtime/Camera/Camera/CameraKeywords.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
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
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Lighting/Rendering/SavedCameraRenderState.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Shared by all cameras and replaced as a whole by SetCameraRenderHooks. A hook may be null, so
// test it before each call.
CameraRenderHooks s_Hooks;

// Returns 0 without quality settings, which the callers' tests for at least two samples treat as
// no antialiasing.
int QualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsIfExists();
    return quality != nullptr ? quality->GetCurrentLevel().antiAliasing : 0;
}

// Multisampled textures without the device resolving them on its own.
bool MultisamplesTextures()
{
    const DeviceCaps& caps = GetDeviceCaps();
    return caps.hasMultisampling && !caps.hasAutoMultisampleResolve;
}

// A surface counts as the back buffer when it is the device's own one or is marked as default;
// null does not.
bool IsBackBuffer(GfxDevice& device, const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface == device.GetBackBufferColorSurface() || surface->isDefault != 0);
}

// Indices of the built-in values the camera writes, looked up once.
struct CameraBuiltins
{
    // An index stays at -1 until its name is found, and the setters below skip negative indices.
    int cameraPosition = -1;
    int projectionParams = -1;
    int screenParams = -1;
    int zBufferParams = -1;
    int orthoParams = -1;
    int worldToCamera = -1;
    int cameraToWorld = -1;
    int cameraProjection = -1;
    int cameraInvProjection = -1;
    bool resolved = false;
};

const CameraBuiltins& GetCameraBuiltins()
{
    static CameraBuiltins s_Builtins;
    // While a name is still missing, the whole lookup runs again on the next call; once all nine
    // are found it stops.
    if (!s_Builtins.resolved)
    {
        // Every name is looked up, even after one is missing.
        bool resolved = true;
        resolved = IsBuiltinVector("_WorldSpaceCameraPos", &s_Builtins.cameraPosition) && resolved;
        resolved = IsBuiltinVector("_ProjectionParams", &s_Builtins.projectionParams) && resolved;
        resolved = IsBuiltinVector("_ScreenParams", &s_Builtins.screenParams) && resolved;
        resolved = IsBuiltinVector("_ZBufferParams", &s_Builtins.zBufferParams) && resolved;
        resolved = IsBuiltinVector("orvix_OrthoParams", &s_Builtins.orthoParams) && resolved;
        resolved = IsBuiltinMatrix("_WorldToCamera", &s_Builtins.worldToCamera) && resolved;
        resolved = IsBuiltinMatrix("_CameraToWorld", &s_Builtins.cameraToWorld) && resolved;
        resolved = IsBuiltinMatrix("orvix_CameraProjection", &s_Builtins.cameraProjection) && resolved;
        resolved = IsBuiltinMatrix("orvix_CameraInvProjection", &s_Builtins.cameraInvProjection) && resolved;
        s_Builtins.resolved = resolved;
    }
    return s_Builtins;
}

void SetBuiltinVector(BuiltinShaderParamValues& values, int index, const Vector4f& value)
{
    if (index >= 0)
        values.SetVectorParam(index, value);
}

void SetBuiltinMatrix(BuiltinShaderParamValues& values, int index, const Matrix4x4f& value)
{
    if (index >= 0)
        values.SetMatrixParam(index, value);
}

std::int32_t ReflectionPropertyID()
{
    static std::int32_t s_ID = -1;
    // -1 stands for not looked up yet.
    if (s_ID == -1)
        s_ID = GetPropertyNameID("_Reflection");
    return s_ID;
}

void ClearIntermediateRenderersOf(Camera& camera)
{
    camera.GetIntermediateRenderers().Clear();
}
} // namespace

void SetCameraRenderHooks(const CameraRenderHooks& hooks)
{
    s_Hooks = hooks;
}

const CameraRenderHooks& GetCameraRenderHooks()
{
    return s_Hooks;
}

// Returns whether the device is inside a frame afterwards. began tells the caller whether this
// call opened it: only then may the caller end it, since otherwise the frame belongs to code
// further out.
bool BeginFrameIfOutside(GfxDevice& device, bool& began)
{
    began = false;
    if (device.IsInsideFrame())
        return true;
    device.BeginFrame();
    began = true;
    // BeginFrame can leave the device outside a frame. The attempt is then closed with EndFrame,
    // and the caller must not draw or end anything.
    if (device.IsInsideFrame())
        return true;
    device.EndFrame();
    began = false;
    return false;
}

// The camera-target index is tested first, ahead of the range check for the loop's slots. Other
// indices outside 0 to kRenderLoopTemporaryTextureCount - 1 give null.
RenderTexture* Camera::GetTemporaryTargetTexture(int index) const
{
    if (index == kBuiltinRenderTextureCameraTarget)
        return m_CurrentTargetTexture;
    if (index < 0 || index >= kRenderLoopTemporaryTextureCount)
        return nullptr;
    if (m_RenderLoop != nullptr)
        return RenderLoop::GetTemporaryTexture(*m_RenderLoop, index);
    // Without a loop the active slot still means the device's active texture.
    return index == kRenderLoopActiveTextureSlot ? GetActiveRenderTexture() : nullptr;
}

void ExecuteCameraCommandBuffers(Camera& camera, CameraEvent event)
{
    if (s_Hooks.executeCommandBuffers != nullptr)
        s_Hooks.executeCommandBuffers(camera, event);
}

// Renders one already culled camera: script messages, depth textures, target and shader setup, the
// render loop, image effects, GUI, then clean-up. It opens a frame if there is none but does not
// end it; that is left to the caller.
void Camera::Render(CullingOutput& output, GlobalShaderState& state, const CameraRenderingParams* params,
                    std::uint32_t flags)
{
    if (!IsValidToRender() || !output.isCulled)
        return;
    // The callbacks and script messages sent below can ask this same camera to render again; the
    // flag turns such a nested call away with a warning.
    if (m_IsRendering)
    {
        ReportLogMessage("Attempting to render from a camera that is currently rendering. Create a copy of the "
                         "camera (Camera.CopyFrom) if you wish to do this.",
                         0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_IsRendering = true;

    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManager();
    // Distance moved since the last render times the inverse frame time: 0.5 units at 50 per
    // second give a velocity of 25. Without a time manager it is zero.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    m_LastPosition = position;

    CameraRegistry* registry = GetCameraRegistryPtr();
    if (registry != nullptr)
        registry->SetCurrentCamera(this);
    GetEngineCallbackLists().cameraRender.Invoke();

    // Replacement-shader renders send no pre-render message and draw no GUI layer; DoRender leaves
    // out the post-render message by the same flag.
    const bool scriptMessages = (flags & kRenderFlagReplacementShader) == 0;
    if (scriptMessages)
    {
        DeliverMessage(kMessageOnPreRender);
        InvokeManagedCameraEvent(*this, ManagedCameraEvent::kPreRender);
    }

    // Declared at function level because params may point to it until SetupRender has run. It is
    // filled after the pre-render messages, so changes made by scripts there still count.
    CameraRenderingParams computed;
    if (params == nullptr)
    {
        computed = GetCameraRenderingParams();
        params = &computed;
    }
    // The depth textures come first: they bind targets of their own and call SetupRender without
    // flags, so the camera's real setup has to follow them.
    RenderDepthTextures(output, state);
    SetupRender(state, *params, flags | kRenderFlagPrepareImageEffects);
    DoRender(output, nullptr, flags);

    // The messages above can disable the camera; the closing steps are then skipped, unless the
    // render was asked for explicitly.
    const bool runPostSteps = (flags & kRenderFlagExplicit) != 0 || GetEnabled();
    if (runPostSteps)
    {
        if (output.replacementShader == nullptr)
        {
            if (s_Hooks.renderFlareLayer != nullptr)
                s_Hooks.renderFlareLayer(*this);
            if (registry != nullptr)
                registry->InvokeOnRenderObject();
        }
        if (GetRenderLoop() != nullptr)
            RenderImageEffects(*GetRenderLoop(), m_TargetTexture, false);
    }

    // The last image effects have written to the final target, so from here on the GUI layer and
    // the closing command buffers find it as the current one.
    m_CurrentTargetTexture = m_TargetTexture;
    m_IsRendering = false;

    if (runPostSteps)
    {
        if (scriptMessages && s_Hooks.renderGUILayer != nullptr)
            s_Hooks.renderGUILayer(*this);
        ExecuteCameraCommandBuffers(*this, kCameraEventAfterEverything);
    }
    // Jobs started for this output have to finish before the intermediate renderers are cleared.
    output.WaitForJobs();
    if ((flags & kRenderFlagKeepIntermediateRenderers) == 0)
        ClearIntermediateRenderersOf(*this);
    CleanupAfterRender(&output);
}

// Runs the given loop function, or the standard render loop when it is null, and then the
// post-render messages. The camera is tested again because messages sent since Render's own test
// may have made it invalid.
void Camera::DoRender(CullingOutput& output, RenderLoopFunction render, std::uint32_t flags)
{
    if (!IsValidToRender())
        return;
    if (GetRenderLoop() != nullptr)
    {
        if (render != nullptr)
            render(*this, *GetRenderLoop(), output, flags);
        else
            RunRenderLoop(*GetRenderLoop(), output.sceneCullingInput.renderPath, output, &m_ShadowMapCache, false);
    }
    if ((flags & kRenderFlagReplacementShader) == 0)
    {
        DeliverMessage(kMessageOnPostRender);
        InvokeManagedCameraEvent(*this, ManagedCameraEvent::kPostRender);
    }
    // No real-time global illumination runs in this system: nothing per camera.
    GfxDevice& device = GetGfxDevice();
    // Drawing may have left the front face inverted; it is put back for whatever is drawn next.
    device.SetInvertFrontFace(false);
    Shader::ProcessQueuedFallbacks();
}

// Tells whether the scene must be drawn into a texture of its own before it reaches the target.
// The deferred paths need one regardless of the rest; otherwise multisampling rules it out, and
// after that only effects for the opaque stage ask for it.
bool Camera::NeedsIntermediateTarget() const
{
    if (IsDeferredPath(GetRenderingPath()))
        return true;
    if (MultisamplesTextures() && QualityAntiAliasing() > 1)
        return false;
    return GetRenderLoop() != nullptr && !GetRenderLoop()->imageFilters.opaqueFilters.empty();
}

// Tells whether the scene goes straight to the back buffer even though image effects may follow;
// RenderImageEffects then copies the pixels back. SetupRender and RenderImageEffects both rely on
// this answer, so it must not change between them within one render.
bool Camera::RendersDirectlyToBackBuffer(bool intermediateNeeded) const
{
    if (intermediateNeeded || m_TargetTexture != nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (!IsBackBuffer(device, m_TargetColorSurfaces[0]))
        return false;
    // With 4 samples on a device that multisamples textures, for example, the camera draws
    // directly.
    if (QualityAntiAliasing() >= 2 && MultisamplesTextures())
        return true;
    // A camera that clears only depth, or nothing, builds on what the back buffer already holds,
    // so it has to draw there.
    return m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor;
}

// Sets the keywords, chooses and optionally binds the target, then sets the matrices and shader
// values. The flags decide how much of this happens: with 0, as the depth textures use it, no
// effects are prepared and no target is bound.
void Camera::SetupRender(GlobalShaderState& state, const CameraRenderingParams& params, std::uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    const DeviceCaps& caps = GetDeviceCaps();

    // Decided once per setup and kept, since RenderImageEffects later passes the same value to the
    // filters. Both keywords are set or cleared explicitly because the state may come from another
    // camera.
    m_UsingHDR = GetUsingHDR();
    if (m_UsingHDR)
        state.m_Keywords.Enable(GetCameraHDRKeyword());
    else
        state.m_Keywords.Disable(GetCameraHDRKeyword());
    if (GetActiveColorSpace() == kLinearColorSpace)
        state.m_Keywords.Disable(GetCameraGammaKeyword());
    else
        state.m_Keywords.Enable(GetCameraGammaKeyword());

    const bool intermediateNeeded = NeedsIntermediateTarget();
    const bool deferred = IsDeferredPath(GetRenderingPath());
    // The sample count follows the target texture only outside the deferred paths and on devices
    // that can multisample; in all other cases it is 1.
    int antiAliasing = 1;
    if (m_TargetTexture != nullptr && caps.hasMultisampling && !deferred)
        antiAliasing = m_TargetTexture->GetAntiAliasing();

    ImageFilters* filters = GetRenderLoop() != nullptr ? &GetRenderLoop()->imageFilters : nullptr;
    if ((flags & kRenderFlagPrepareImageEffects) != 0 && filters != nullptr)
        ImageFilters::Prepare(*filters, intermediateNeeded, m_UsingHDR, antiAliasing);

    // Cleared first, so that a camera without image filters, or one that draws directly, falls
    // through to its own target below.
    m_CurrentTargetTexture = nullptr;
    if (filters != nullptr && !RendersDirectlyToBackBuffer(intermediateNeeded))
    {
        if ((flags & kRenderFlagOpaqueEffectTarget) != 0)
        {
            m_CurrentTargetTexture = ImageFilters::GetOutputTexture(*filters);
        }
        else
        {
            m_CurrentTargetTexture = ImageFilters::GetFirstTexture(*filters);
            // A camera that does not clear colour draws over what its target holds.
            if (m_CurrentTargetTexture != nullptr && m_TargetTexture != nullptr &&
                (m_ClearFlags == kClearDepthOnly || m_ClearFlags == kClearNothing))
                Blit(m_TargetTexture, m_CurrentTargetTexture);
        }
    }
    if (m_CurrentTargetTexture == nullptr)
        m_CurrentTargetTexture = m_TargetTexture;

    if ((flags & kRenderFlagSetupTarget) != 0)
    {
        // Only the main display is connected here, so "m_TargetDisplay" never
        // switches the active display.
        if (m_CurrentTargetTexture != nullptr &&
            (!caps.supportsRenderTextures || (!m_CurrentTargetTexture->IsCreated() && !m_CurrentTargetTexture->Create())))
            m_CurrentTargetTexture = nullptr;
        // A texture that could not be created was set to null above, and rendering then goes to
        // the camera's target surfaces instead.
        if (m_CurrentTargetTexture != nullptr)
        {
            SetRenderTextureActive(m_CurrentTargetTexture, 0, -1, 0);
        }
        else
        {
            RenderTargetSetup setup;
            // At least one colour surface is always set up: a count of 0 becomes 1, and that slot
            // may then be filled from the back buffer.
            setup.colorCount = std::clamp(m_TargetColorSurfaceCount, 1, int(kMaxCameraTargetBuffers));
            for (int i = 0; i < setup.colorCount; ++i)
                setup.color[i] = m_TargetColorSurfaces[i];
            setup.depth = m_TargetDepthSurface;
            // Colour and depth are replaced together, so the back buffer's colour is not paired
            // with another target's depth.
            if (setup.color[0] == nullptr)
            {
                setup.color[0] = device.GetBackBufferColorSurface();
                setup.depth = device.GetBackBufferDepthSurface();
            }
            RenderTexture::SetActive(setup, m_TargetBufferTextures, 0);
        }
        if (m_TargetDisplay == 0)
        {
            // The back buffer takes the camera's pixel rectangle; any other surface takes the
            // render rectangle, rounded to whole pixels.
            if (IsBackBuffer(device, device.GetActiveRenderColorSurface(0)))
                device.SetViewport(GetPixelRect());
            else
                device.SetViewport(RoundRectToPixels(GetRenderRect()));
        }
    }

    // Both matrices have to be on the device before SetCameraShaderProps, which updates the
    // device's frustum planes.
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    SetCameraShaderProps(state, params);
}

void Camera::SetupRenderDefault(GlobalShaderState& state, std::uint32_t flags)
{
    SetupRender(state, GetCameraRenderingParams(), flags);
}

// Writes the camera's built-in shader values from params and from the camera's own near, far and
// size. Values whose names were not found are skipped.
void Camera::SetCameraShaderProps(GlobalShaderState& state, const CameraRenderingParams& params)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const CameraBuiltins& builtins = GetCameraBuiltins();

    SetBuiltinVector(values, builtins.cameraPosition,
                     Vector4f(params.position.x, params.position.y, params.position.z, 0.0f));
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera;
    // The z row is negated, so a point at view z -5 gets 5 in the matrix shaders see. The device's
    // own view matrix keeps its sign.
    MulMatrix4x4(flipZ, params.worldToCamera, worldToCamera);
    Matrix4x4f cameraToWorld;
    InvertMatrix3x4(worldToCamera, cameraToWorld);
    SetBuiltinMatrix(values, builtins.worldToCamera, worldToCamera);
    SetBuiltinMatrix(values, builtins.cameraToWorld, cameraToWorld);

    if (Glintform::PropertySheet* sheet = state.GetProperties())
    {
        Matrix4x4f rotation = worldToCamera;
        // Clearing the translation leaves the rotation alone, so the reflection matrix does not
        // depend on where the camera stands.
        rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
        Matrix4x4f flipY;
        flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        Matrix4x4f reflection;
        MulMatrix4x4(rotation, flipY, reflection);
        sheet->SetMatrix(Glintform::FastPropertyName{ReflectionPropertyID()}, reflection);
    }
    UpdateDeviceFrustumPlanes(device);

    const float zNear = GetProjectionNear();
    const float zFar = GetProjectionFar();
    // x is -1 while the device inverts the projection, otherwise 1. For near 0.5 and far 100 the
    // rest is 0.5, 100 and 0.01; a far of 0 gives 1 in place of the division.
    SetBuiltinVector(values, builtins.projectionParams,
                     Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, zNear, zFar,
                              zFar == 0.0f ? 1.0f : 1.0f / zFar));
    const Rectf rect = GetScreenViewportRect();
    // z and w are one plus the size of a pixel: a width of 1920 gives about 1.00052.
    SetBuiltinVector(values, builtins.screenParams,
                     Vector4f(rect.width, rect.height, 1.0f + 1.0f / rect.width, 1.0f + 1.0f / rect.height));
    const float farOverNear = zFar * (zNear == 0.0f ? 1.0f : 1.0f / zNear);
    // For near 0.5 and far 100 this is (-199, 200, -1.99, 2). A depth d then gives linear depth as
    // 1 / (z * d + w), 0.5 at d = 0 and 100 at d = 1, and the same as a share of far as 1 / (x * d
    // + y).
    SetBuiltinVector(values, builtins.zBufferParams,
                     Vector4f(1.0f - farOverNear, farOverNear, (1.0f - farOverNear) / zFar, farOverNear / zFar));
    const Matrix4x4f& projection = params.projection;
    // Read from the matrix itself, not from the camera's setting, so a custom projection is
    // recognised too: a last row of 0, 0, 0, 1 means no perspective divide.
    const bool orthographicProjection = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f &&
                                        projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    SetBuiltinVector(values, builtins.orthoParams,
                     Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f,
                              orthographicProjection ? 1.0f : 0.0f));
    Matrix4x4f inverseProjection;
    // A perspective projection has a last row of its own, so it needs the full inverse and not the
    // 3x4 one used for the view matrix.
    InvertMatrix4x4Full(projection, inverseProjection);
    SetBuiltinMatrix(values, builtins.cameraProjection, projection);
    SetBuiltinMatrix(values, builtins.cameraInvProjection, inverseProjection);
}

// Runs the filters of one stage, either after the opaque objects or at the end, between that
// stage's two command buffer events. The events run even when there are no filters.
void Camera::RenderImageEffects(RenderLoop& loop, RenderTexture* finalDestination, bool opaqueStage)
{
    ExecuteCameraCommandBuffers(*this, opaqueStage ? kCameraEventBeforeImageEffectsOpaque
                                                   : kCameraEventBeforeImageEffects);
    ImageFilters& filters = loop.imageFilters;
    const bool intermediate = NeedsIntermediateTarget();
    const bool grab = RendersDirectlyToBackBuffer(intermediate);
    const bool anyFilters = !filters.opaqueFilters.empty() || !filters.finalFilters.empty();
    // The scene was drawn directly to the back buffer, so the filters have no texture to read; its
    // pixels are first copied into their source texture.
    if (anyFilters && grab)
    {
        RenderTexture* source = nullptr;
        if (opaqueStage)
            source = !filters.opaqueFilters.empty() ? filters.firstTexture : nullptr;
        else
            source = ImageFilters::GetSourceTexture(filters, intermediate, true);
        if (source != nullptr)
        {
            GetGfxDevice().ForgetActiveSurfaceContents();
            const GfxRectInt rect = GetPixelRect();
            // The copy is limited to the source texture's size: a 1920 by 1080 rectangle with a
            // 1024 by 1024 source copies 1024 by 1024.
            source->GrabPixels(rect.x, rect.y, std::min(rect.width, source->GetWidth()),
                               std::min(rect.height, source->GetHeight()));
            source->SetUVFlip(false);
        }
    }
    ImageFilters::Run(filters, finalDestination, intermediate, opaqueStage, grab, m_UsingHDR);
    // After the opaque stage the rest of the scene is still to be drawn, so the current target
    // moves to the texture that now holds the picture. When drawing directly, it stays as it was.
    if (opaqueStage && !grab)
        m_CurrentTargetTexture = ImageFilters::GetSourceTexture(filters, intermediate, false);
    ExecuteCameraCommandBuffers(*this, opaqueStage ? kCameraEventAfterImageEffectsOpaque
                                                   : kCameraEventAfterImageEffects);
}

// Releases what the render borrowed: temporaries of the shadowed lights' and the camera's command
// buffers, the loop's textures, then the camera's own. output may be null; the lights are then
// left out.
void Camera::CleanupAfterRender(CullingOutput* output)
{
    if (output != nullptr && output->visibleLights != nullptr)
    {
        const dynamic_array<VisibleLight>& lights = output->visibleLights->lights;
        for (const ShadowedLight* shadowed : output->shadowedLights)
        {
            // The index is tested against the visible lights and the light against null, so an
            // entry without a usable light is passed over.
            if (shadowed->lightIndex >= 0 && static_cast<std::size_t>(shadowed->lightIndex) < lights.size() &&
                lights[shadowed->lightIndex].light != nullptr)
                ReleaseCommandBufferTemporaries(lights[shadowed->lightIndex].light->GetRenderEvents());
        }
    }
    ReleaseCommandBufferTemporaries(*m_RenderEvents);
    if (GetRenderLoop() != nullptr)
        RenderLoop::ReleaseTemporaryTextures(*GetRenderLoop());
    ReleaseRenderTextures();
}

// Renders this camera on its own, outside the normal order of cameras, optionally with a
// replacement shader: it culls, opens a frame if needed, renders and puts the earlier state back
// unless the flags say not to.
void Camera::StandaloneRender(std::uint32_t flags, Shader* shader, const char* tagName)
{
    RefreshDirtyRenderers();
    CallPlayerLoopHook(kCanvasWillRenderHook);

    const bool restoreState = (flags & kRenderFlagDontRestoreState) == 0;
    SavedCameraRenderState saved;
    // Saved before the current camera is changed, so that the restore brings back the earlier
    // state.
    if (restoreState)
        saved.Save();
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->SetCurrentCamera(this);
    if (IsAspectImplicit())
        ResetAspect();

    CullingOutput output;
    output.Init();
    CullWithReplacement(shader, tagName, output);

    GfxDevice& device = GetGfxDevice();
    bool beganFrame = false;
    // Without a frame nothing can be drawn, but culling has already run: its jobs must end before
    // the output is released.
    if (!BeginFrameIfOutside(device, beganFrame))
    {
        output.WaitForJobs();
        output.Release();
        return;
    }
    // Marked as explicit, so image effects and the other closing steps run even when the camera is
    // disabled.
    std::uint32_t renderFlags = flags | kRenderFlagExplicit;
    if (shader != nullptr)
        renderFlags |= kRenderFlagReplacementShader;
    Render(output, GetGlobalShaderState(), nullptr, renderFlags);
    // The state is put back while the frame is still open.
    if (restoreState)
        saved.Restore(GetGlobalShaderState());
    // Render can return early, before its own wait, so the jobs are waited for here as well before
    // the output is released.
    output.WaitForJobs();
    // Only a frame opened by this call is ended; one that was already running belongs to the
    // caller.
    if (beganFrame)
        device.EndFrame();
    output.Release();
}
