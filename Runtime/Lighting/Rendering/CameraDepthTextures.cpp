// The camera's depth and depth-normals textures, drawn before the render
// loop, and the skybox steps.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/RenderLoop/UnlitPasses.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

namespace
{
constexpr int kPointFilter = 0;
constexpr const char* kDepthNormalsShaderName = "Hidden/Camera-DepthNormalTexture";
constexpr const char* kDepthNormalsShaderResource = "Camera-DepthNormalTexture.shader";

// The keyword is looked up on the first call and its index kept for later ones.
int SoftParticlesKeyword()
{
    static const int s_Keyword = ShaderKeywordMap::GetOrCreate("SOFTPARTICLES_ON");
    return s_Keyword;
}

// Publishes a texture to shaders under a global name; without a property sheet nothing is set.
void SetSheetTexture(GlobalShaderState& state, const char* name, RenderTexture* texture)
{
    if (Glintform::PropertySheet* sheet = state.GetProperties())
        sheet->SetTexture(Glintform::FastPropertyName{GetPropertyNameID(name)}, texture);
}

// A point-filtered temporary texture of the camera's size, made the active
// target; null when the pool gives none.
RenderTexture* AcquireCameraTexture(DepthBufferFormat depth, RenderTextureFormat format, const char* name)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->Acquire(-1, -1, depth, format, 0, kRTReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kPointFilter);
    // The texture is bound here because the callers clear straight away, and their later
    // SetupRender call gets no flag that would bind a target.
    SetRenderTextureActive(texture, 0, -1, 0);
    return texture;
}

// Takes the pointer by reference and clears it even when the pool is gone, so a second call does
// nothing.
void ReleaseTemporary(RenderTexture*& texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Release(texture);
    texture = nullptr;
}
} // namespace

// The shader registered by name wins over the built-in one. A shader the device does not support
// counts as none, and the caller then draws no depth-normals texture.
Shader* GetDepthNormalsShader()
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kDepthNormalsShaderName) : nullptr;
    // Data without the shader of its own gets the built-in one.
    if (shader == nullptr)
        shader = dynamic_cast<Shader*>(
            GetBuiltinResources().GetResource(Shader::kClassID, kDepthNormalsShaderResource));
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

// Works out which textures are needed from the camera's own mode, the rendering path and the
// shadows, then draws them. It runs before the main SetupRender, because drawing the textures
// changes the target, the matrices and the camera's shader values.
void Camera::RenderDepthTextures(CullingOutput& output, GlobalShaderState& state)
{
    const int softKeyword = SoftParticlesKeyword();
    // The keyword state is shared between cameras, so it is switched off first and on again only
    // where this camera qualifies.
    state.m_Keywords.Disable(softKeyword);
    const QualitySettings* quality = GetQualitySettingsIfExists();
    const bool softParticles = !m_Orthographic && quality != nullptr && quality->GetCurrentLevel().softParticles;
    const bool deferred = IsDeferredPath(GetRenderingPath());
    // In the deferred paths depth is either provided by the path or requested below, so soft
    // particles need not wait for a request.
    if (softParticles && deferred)
        state.m_Keywords.Enable(softKeyword);

    const DeviceCaps& caps = GetDeviceCaps();
    // A local copy: the bits added or dropped below hold for this render only and leave the
    // camera's own setting alone.
    std::uint32_t requested = m_DepthTextureMode;
    if (deferred && !caps.deferredProvidesDepth)
        requested |= kDepthTextureModeDepth;
    // Screen-space shadows need the depth texture. No shader flag lets a
    // replacement shader take part, so replacement renders never ask.
    if (!deferred && output.replacementShader == nullptr && caps.hasScreenSpaceShadows)
    {
        const Matrix4x4f& projection = GetProjectionMatrix();
        // Non-zero x or y terms in the projection's depth row mean a tilted near plane; such a
        // camera asks for no depth texture for the sake of shadows.
        const bool oblique = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
        const bool shadowsOn = quality != nullptr && quality->GetCurrentLevel().shadows != 0 &&
                               quality->GetShadowDistance() > 0.0f;
        if (output.visibleLights != nullptr && output.visibleLights->directionalShadows && shadowsOn && !oblique)
            requested |= kDepthTextureModeDepth;
    }
    // The deferred paths draw no depth-normals texture here, and no depth texture when the path
    // provides it. With deferredProvidesDepth set and both modes asked for, requested drops to 0
    // and the method returns below.
    if (deferred)
    {
        requested &= ~kDepthTextureModeDepthNormals;
        if (caps.deferredProvidesDepth)
            requested &= ~kDepthTextureModeDepth;
    }
    if (requested == 0 || !caps.renderTextureFormatSupported[kRTFormatDepth] || !IsValidToRender())
        return;
    if (!caps.supportsRenderTextures)
        return;

    // Outside the deferred paths soft particles are switched on only here, past the early returns,
    // when a depth texture has been asked for.
    if ((requested & kDepthTextureModeDepth) != 0 && softParticles)
        state.m_Keywords.Enable(softKeyword);
    bool drawn = false;
    if ((requested & kDepthTextureModeDepth) != 0)
    {
        RenderDepthTexture(output, state);
        drawn = drawn || m_DepthTexture != nullptr;
    }
    if ((requested & kDepthTextureModeDepthNormals) != 0)
    {
        RenderDepthNormalsTexture(output, state);
        drawn = drawn || m_DepthNormalsTexture != nullptr;
    }
    // On the OpenGL renderers the camera's target is bound again once one of the textures has been
    // drawn, since each of them made itself the active target.
    const int renderer = GetGfxDevice().GetRenderer();
    if (drawn && (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                  renderer == kGfxRendererOpenGLCore))
        SetRenderTextureActive(m_CurrentTargetTexture, 0, -1, 0);
}

// Gives the last texture back to the pool before asking for a new one, then draws the scene's
// depth passes into it. When the pool gives none, m_DepthTexture stays null and no command buffers
// run.
void Camera::RenderDepthTexture(CullingOutput& output, GlobalShaderState& state)
{
    ReleaseTemporary(m_DepthTexture);
    m_DepthTexture = AcquireCameraTexture(kDepthFormat24, kRTFormatDepth, "Camera DepthTexture");
    if (m_DepthTexture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    // Flags 0 leave the bound depth texture as target and skip the image-effect preparation; the
    // matrices and the camera's shader values are still set.
    SetupRender(state, GetCameraRenderingParams(), 0);
    ExecuteCameraCommandBuffers(*this, kCameraEventBeforeDepthTexture);
    RenderSceneDepthPasses(output.visibleRenderers, output.replacementShader, output.replacementTag, false, state);
    device.SetInvertFrontFace(false);
    // Published after the drawing but before the closing event, so command buffers of that event
    // can already read the texture by its name.
    SetSheetTexture(state, "_CameraDepthTexture", m_DepthTexture);
    ExecuteCameraCommandBuffers(*this, kCameraEventAfterDepthTexture);
}

// Like the depth texture, but drawn with one replacement shader for the whole scene. The shader is
// looked up first, so without one nothing is acquired or cleared.
void Camera::RenderDepthNormalsTexture(CullingOutput& output, GlobalShaderState& state)
{
    Shader* shader = GetDepthNormalsShader();
    if (shader == nullptr)
        return;
    ReleaseTemporary(m_DepthNormalsTexture);
    m_DepthNormalsTexture = AcquireCameraTexture(kDepthFormat16, kRTFormatARGB32, "Camera DepthNormalsTexture");
    if (m_DepthNormalsTexture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    SetupRender(state, GetCameraRenderingParams(), 0);
    ExecuteCameraCommandBuffers(*this, kCameraEventBeforeDepthNormalsTexture);
    RenderSceneWithShaderReplacement(output.visibleRenderers, shader, "RenderType", state);
    device.SetInvertFrontFace(false);
    SetSheetTexture(state, "_CameraDepthNormalsTexture", m_DepthNormalsTexture);
    ExecuteCameraCommandBuffers(*this, kCameraEventAfterDepthNormalsTexture);
}

Orvix::Material* Camera::GetSkyboxMaterial() const
{
    // No Skybox component class exists here, so the render settings decide.
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_SkyboxMaterial.Get() : nullptr;
}

// Drawing goes through a hook; without one a warning takes the place of the sky and rendering goes
// on.
void DrawSkybox(Orvix::Material& material, Camera& camera)
{
    const CameraRenderHooks& hooks = GetCameraRenderHooks();
    if (hooks.drawSkybox != nullptr)
    {
        hooks.drawSkybox(material, camera);
        return;
    }
    ReportLogMessageOnce("Skybox drawing is not available: the camera clears without a sky", kLogModeWarning,
                         camera.GetInstanceID());
}

// Does nothing unless the camera clears with a skybox and a material is set; in both other cases
// the two skybox events are skipped as well.
void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    Orvix::Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    ExecuteCameraCommandBuffers(*this, kCameraEventBeforeSkybox);
    DrawSkybox(*material, *this);
    ExecuteCameraCommandBuffers(*this, kCameraEventAfterSkybox);
}

// Draws the sky of the given camera outside the normal render loop. Without a camera or a skybox
// material it returns early, and then depth is not cleared either, even if asked for.
void Camera::ClearWithSkybox(bool clearDepth, Camera* camera)
{
    if (camera == nullptr)
        return;
    Orvix::Material* material = camera->GetSkyboxMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    camera->CalculateProjectionForNearPlane(projection, camera->GetNear());
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    // The planes follow from the device's matrices, so both have to be set before. The matrices
    // are not put back afterwards: code that draws next has to set its own.
    UpdateDeviceFrustumPlanes(device);
    // Only depth and stencil are cleared, as the colour comes from the sky drawn next.
    if (clearDepth)
        device.Clear(kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    DrawSkybox(*material, *camera);
}
