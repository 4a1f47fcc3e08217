// What the rendering library installs at start-up: the hooks through which
// every camera makes and frees its render loop, the registry's per-camera
// render, the way a render's temporary textures go back to the pool, and
// the flare and GUI layer steps.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraCulling.h"
#include "Runtime/Camera/Flare/FlareManager.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

namespace
{
RenderLoop* CreateCameraRenderLoop(Camera& camera)
{
    return RenderLoop::Create(camera);
}

void InstallRenderLoopHooks(void*)
{
    Camera::SetRenderLoopHooks(&CreateCameraRenderLoop, &RenderLoop::Destroy);
}

// Order -1: before any start-up callback can make a camera.
const StartupShutdownRegistrar s_RenderLoopHooks(&InstallRenderLoopHooks, nullptr, -1);

// A frame's camera: its target and viewport are activated.
void RenderCulledCamera(Camera& camera, CullingOutput& output)
{
    camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
}

void ReleaseTemporaryTexture(RenderTexture* texture)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Release(texture);
}

void InstallCameraRender(void*)
{
    SetCameraRenderFunction(&RenderCulledCamera);
    Camera::SetTemporaryTextureRelease(&ReleaseTemporaryTexture);
}

void UninstallCameraRender(void*)
{
    SetCameraRenderFunction(nullptr);
    Camera::SetTemporaryTextureRelease(nullptr);
}

const StartupShutdownRegistrar s_CameraRender(&InstallCameraRender, &UninstallCameraRender);

// The flare and GUI layers join every camera render; a destroyed camera's
// flare fades go with it.
void InstallCameraOverlays(void*)
{
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.renderFlareLayer = &RenderCameraFlareLayer;
    hooks.renderGUILayer = &RenderCameraGUILayer;
    SetCameraRenderHooks(hooks);
    Camera::SetDestroyedHook(&ForgetFlareCamera);
}

void UninstallCameraOverlays(void*)
{
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.renderFlareLayer = nullptr;
    hooks.renderGUILayer = nullptr;
    SetCameraRenderHooks(hooks);
    Camera::SetDestroyedHook(nullptr);
}

const StartupShutdownRegistrar s_CameraOverlays(&InstallCameraOverlays, &UninstallCameraOverlays);
} // namespace
