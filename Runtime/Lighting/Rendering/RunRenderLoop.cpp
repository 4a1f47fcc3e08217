// RunRenderLoop: one culling result drawn in the steps every rendering path
// shares; the forward leftovers of the deferred paths and the forward
// objects' share of the depth textures.
#include "Runtime/Lighting/Rendering/RenderLoop.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/Lighting/RenderLoop/UnlitPasses.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/DeferredLighting.h"
#include "Runtime/Lighting/Rendering/DeferredShading.h"
#include "Runtime/Lighting/Rendering/ForwardPass.h"
#include "Runtime/Lighting/Rendering/VertexLitPass.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

namespace
{
// One value closes the opaque range and opens the transparent one, so the two meet without a gap:
// 0 to 2501 in step 3, then 2501 to 5000 in step 6.
enum : std::int32_t
{
    kOpaqueQueueFirst = 0,
    kOpaqueQueueEnd = 2501,
    kTransparentQueueEnd = 5000,
};

// What a deferred opaque pass hands back.
struct DeferredOpaqueResult
{
    // Starts empty with null textures. On the forward and vertex-lit paths nothing fills this
    // struct, and the null depthTexture makes the depth step at the end of the run return at once.
    dynamic_array<QueuedRenderObject> leftovers{kMemTempAlloc};
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthIsWholeTarget = false;
};

void ReportPathUnavailable(const char* message, const Camera& camera)
{
    ReportLogMessageOnce(message, kLogModeLog, camera.GetInstanceID());
}

// Without a culling output the pass gets a null light list. drawSingly is true for deferred
// leftovers and false for the normal lists; clearFirst is true just for the opaque list of the
// forward path.
void DrawForwardPass(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                     bool drawSingly, bool clearFirst)
{
    RenderForwardPass(loop, objects, opaque, drawSingly,
                      loop.cullingOutput != nullptr ? loop.cullingOutput->visibleLights : nullptr,
                      clearFirst);
}

void DrawVertexLitPass(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                       bool clearFirst)
{
    RenderVertexLitPass(loop, objects, opaque,
                        loop.cullingOutput != nullptr ? loop.cullingOutput->visibleLights : nullptr, clearFirst);
}

// Cameras fall back to forward without the device's deferred shading; a
// direct caller asking for it anyway is told once and draws forward.
void DrawDeferredShadingOpaquePass(RenderLoop& loop, DeferredOpaqueResult& result)
{
    if (!GetDeviceCaps().supportsRenderingPath3)
    {
        ReportPathUnavailable("The deferred shading path is not available; its opaque objects are drawn forward",
                              *loop.camera);
        // The whole list is copied into the leftovers, so the step that follows either deferred
        // pass draws these objects forward. The depth outputs keep their null defaults, and no
        // depth texture gets touched.
        result.leftovers.assign(loop.opaqueObjects.data(), loop.opaqueObjects.data() + loop.opaqueObjects.size());
        return;
    }
    DeferredShadingOutputs outputs;
    RenderOpaqueDeferredShading(loop, loop.opaqueObjects, result.leftovers, outputs,
                                loop.cullingOutput != nullptr ? loop.cullingOutput->visibleLights : nullptr);
    result.depthTexture = outputs.depthTexture;
    result.depthNormalsTexture = outputs.depthNormalsTexture;
    result.depthIsWholeTarget = outputs.depthIsWholeTarget;
}

void DrawDeferredLightingOpaquePass(RenderLoop& loop, DeferredOpaqueResult& result)
{
    DeferredLightingOutputs outputs;
    RenderOpaqueDeferredLighting(loop, loop.opaqueObjects, result.leftovers, outputs,
                                 loop.cullingOutput != nullptr ? loop.cullingOutput->visibleLights : nullptr);
    result.depthTexture = outputs.depthTexture;
    result.depthNormalsTexture = outputs.depthNormalsTexture;
    result.depthIsWholeTarget = outputs.depthIsWholeTarget;
}

// The end of a run on every way out: the loop lets go of the cull and the
// wireframe state comes back.
class RunScope
{
public:
    // The wireframe state is read when the scope is made, so it has to be made before any drawing
    // that might change it.
    explicit RunScope(RenderLoop& loop) : m_Loop(loop), m_Wireframe(GetGfxDevice().GetWireframe())
    {
    }
    ~RunScope()
    {
        // These pointers lead to the caller's cull and cache, which the loop does not own.
        // Clearing them keeps the loop from holding stale pointers once the run is over.
        m_Loop.cullingOutput = nullptr;
        m_Loop.shadowCullData = nullptr;
        m_Loop.shadowMapCache = nullptr;
        GetGfxDevice().SetWireframe(m_Wireframe);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    RenderLoop& m_Loop;
    bool m_Wireframe;
};

// The scene fog off while the deferred shading leftovers are drawn, back to
// its old value afterwards.
class FogOffScope
{
public:
    // A null pointer stands for both an inactive scope and absent render settings, so one test in
    // the constructor and one in the destructor cover the two cases.
    explicit FogOffScope(bool active) : m_Settings(active ? GetRenderSettings() : nullptr)
    {
        if (m_Settings == nullptr)
            return;
        // The old value must be read before fog is switched off; in the other order the destructor
        // would restore false and the scene would lose its fog.
        m_WasOn = m_Settings->GetUseFog();
        m_Settings->SetUseFog(false);
    }
    ~FogOffScope()
    {
        if (m_Settings != nullptr)
            m_Settings->SetUseFog(m_WasOn);
    }
    FogOffScope(const FogOffScope&) = delete;
    FogOffScope& operator=(const FogOffScope&) = delete;

private:
    RenderSettings* m_Settings;
    bool m_WasOn = false;
};

bool SupportsDepthRenderTextures()
{
    const DeviceCaps& caps = GetDeviceCaps();
    // Both answers are needed: render textures in general and the depth format in particular. If
    // either is missing, the depth part of AddForwardObjectsToDepthTextures is skipped, while its
    // depth-normals part can still run.
    return caps.supportsRenderTextures && caps.renderTextureFormatSupported[kRTFormatDepth];
}

// The depth surface the camera renders with: its current target texture's,
// else its target's.
RenderSurfaceBase* CurrentTargetDepthSurface(const Camera& camera)
{
    // The current target texture comes first because it can differ from the camera's final target;
    // depth has to come from the surface the camera is drawing with now.
    RenderTexture* current = camera.GetCurrentTargetTexture();
    if (current != nullptr)
        return current->GetDepthSurface();
    return camera.GetTargetDepthSurface();
}

// The texture whole, or its colour surface with the camera's depth surface.
void ActivateDepthTarget(const Camera& camera, RenderTexture& texture, bool whole)
{
    RenderTargetSetup setup;
    setup.color[0] = texture.GetColorSurface();
    // With whole set, the texture brings its own depth surface. Otherwise its colour surface is
    // paired with the camera's depth, so the objects are drawn against the depth the camera
    // already has.
    setup.depth = whole ? texture.GetDepthSurface() : CurrentTargetDepthSurface(camera);
    setup.colorCount = 1;
    RenderTexture* const textures[1] = {&texture};
    RenderTexture::SetActive(setup, textures, 0);
}
} // namespace

// Needs a loop with a non-null camera. The order of steps matters: opaque objects, their forward
// leftovers, sky, effects, then transparent objects, each drawing over what the earlier steps left
// in the target.
void RunRenderLoop(RenderLoop& loop, int renderingPath, CullingOutput& cullingOutput,
                   ShadowMapCache* shadowMapCache, bool skipRenderables)
{
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();
    Camera& camera = *loop.camera;

    // 1. The cull, the shadow data and the lists.
    loop.cullingOutput = &cullingOutput;
    loop.shadowCullData = cullingOutput.shadowCullData;
    loop.shadowMapCache = shadowMapCache;
    // Made after the loop has its pointers and before Prepare, so every return from here on, early
    // or not, clears them and restores the wireframe state.
    RunScope scope(loop);
    RenderLoop::Prepare(loop, skipRenderables, cullingOutput.replacementShader != nullptr);
    BuildRenderLoopLists(loop);

    // 2.
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    // 3. The opaque list with the path's pass.
    loop.queueRange[0] = kOpaqueQueueFirst;
    // The range is set before the pass runs and changed again before the transparent list, so the
    // loop holds the range of the list being drawn.
    loop.queueRange[1] = kOpaqueQueueEnd;
    DeferredOpaqueResult deferred;
    switch (renderingPath)
    {
    case kRenderPathDeferredShading:
    case kRenderPathDeferredLighting:
        if (renderingPath == kRenderPathDeferredShading)
            DrawDeferredShadingOpaquePass(loop, deferred);
        else
            DrawDeferredLightingOpaquePass(loop, deferred);
        // Runs straight after the deferred pass, while the target still lacks sky and transparent
        // objects. It shares the pass's depth outputs, so leftovers can be added to the same
        // textures.
        RenderForwardOpaqueLeftovers(renderingPath, loop, cullingOutput,
                                     deferred.depthIsWholeTarget, deferred.depthTexture,
                                     deferred.depthNormalsTexture, deferred.leftovers);
        break;
    case kRenderPathForward:
        // This is the first pass to draw on this path, so it clears the camera. The leftovers and
        // the transparent list pass false for the same argument, since a clear there would wipe
        // finished work.
        DrawForwardPass(loop, loop.opaqueObjects, true, false, true);
        break;
    default:
        DrawVertexLitPass(loop, loop.opaqueObjects, true, true);
        break;
    }

    // 4, 5.
    camera.RenderSkybox();
    // At this point the target holds the opaque objects and the sky but no transparent ones, so
    // effects run here cannot change what step 6 draws.
    camera.RenderImageEffects(loop, camera.GetTargetTexture(), true);

    // 6. The transparent list, never cleared.
    loop.queueRange[0] = kOpaqueQueueEnd;
    loop.queueRange[1] = kTransparentQueueEnd;
    // Deferred paths land in the forward branch too: their transparent objects are drawn forward,
    // just like those of the forward path.
    if (renderingPath == kRenderPathVertexLit)
        DrawVertexLitPass(loop, loop.transparentObjects, false, false);
    else
        DrawForwardPass(loop, loop.transparentObjects, false, false, false);

    // 7. Forward-drawn objects into the deferred path's depth textures.
    AddForwardObjectsToDepthTextures(camera, deferred.depthTexture, deferred.depthNormalsTexture,
                                     loop.transparentObjects, cullingOutput.replacementShader,
                                     cullingOutput.replacementTag, deferred.depthIsWholeTarget,
                                     false, false, global);
    // 8. RunScope.
}

void RenderForwardOpaqueLeftovers(int renderingPath, RenderLoop& loop, CullingOutput& cullingOutput,
                                  bool depthIsWholeTarget, RenderTexture* depthTexture,
                                  RenderTexture* depthNormalsTexture,
                                  dynamic_array<QueuedRenderObject>& leftovers)
{
    // An empty list returns before the fog is touched or a forward pass is started, so a frame
    // without leftovers costs nothing here.
    if (leftovers.empty())
        return;
    // Deferred shading has applied no fog to what it drew, so the leftovers
    // take none either.
    FogOffScope fogOff(renderingPath == kRenderPathDeferredShading);
    // Drawn opaque and singly, with no clear, because the target already holds the deferred
    // result.
    DrawForwardPass(loop, leftovers, true, true, false);
    // skipDepth is true here, so leftovers are added to the depth-normals texture alone, and the
    // camera's target comes back without the opaque effect flag. Step 7 of the run passes false
    // for both.
    AddForwardObjectsToDepthTextures(*loop.camera, depthTexture, depthNormalsTexture, leftovers,
                                     cullingOutput.replacementShader, cullingOutput.replacementTag,
                                     depthIsWholeTarget, true, true, GetGlobalShaderState());
}

void AddForwardObjectsToDepthTextures(Camera& camera, RenderTexture* depthTexture,
                                      RenderTexture* depthNormalsTexture,
                                      const dynamic_array<QueuedRenderObject>& objects,
                                      Shader* replacementShader, int replacementTag,
                                      bool depthIsWholeTarget, bool skipDepth,
                                      bool restoreWithoutEffects, GlobalShaderState& global)
{
    // The depth texture gates both parts: without it the depth-normals texture is left alone as
    // well, even if one was given.
    if (depthTexture == nullptr || objects.empty())
        return;
    const std::uint32_t restoreFlags = restoreWithoutEffects
                                           ? kRenderFlagSetupTarget
                                           : kRenderFlagSetupTarget | kRenderFlagOpaqueEffectTarget;
    // The two mode bits are tested separately. With just the depth-normals bit set, the first
    // block is skipped and the second still runs.
    const std::uint32_t mode = camera.GetDepthTextureMode();

    if (SupportsDepthRenderTextures() && !skipDepth && (mode & kDepthTextureModeDepth) != 0)
    {
        ActivateDepthTarget(camera, *depthTexture, depthIsWholeTarget);
        RenderDepthPasses(objects, replacementShader, replacementTag, false, global);
        // The depth target is still active after the passes, so the camera's own target and state
        // are set up again before anything else draws.
        camera.SetupRenderDefault(global, restoreFlags);
    }

    if (depthNormalsTexture != nullptr && (mode & kDepthTextureModeDepthNormals) != 0)
    {
        Shader* shader = GetDepthNormalsShader();
        // Leaving here is harmless to the target: the depth block has already put the camera's
        // setup back, or never changed it.
        if (shader == nullptr)
            return;
        ActivateDepthTarget(camera, *depthNormalsTexture, false);
        RenderWithShaderReplacement(objects, shader, "RenderType", global);
        camera.SetupRenderDefault(global, restoreFlags);
    }
}
