// The sky joins every camera render that clears with the skybox; its vertex
// buffers go with the engine.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Skybox/Skybox.h"

namespace
{
void DrawCameraSkybox(Orvix::Material& material, Camera& camera)
{
    DrawSkyboxGeometry(&material, camera);
}

void InstallSkybox(void*)
{
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.drawSkybox = &DrawCameraSkybox;
    SetCameraRenderHooks(hooks);
    GetEngineCallbackLists().cleanupEngine.Register(&ReleaseSkyboxBuffers);
}

void UninstallSkybox(void*)
{
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.drawSkybox = nullptr;
    SetCameraRenderHooks(hooks);
    GetEngineCallbackLists().cleanupEngine.Unregister(&ReleaseSkyboxBuffers);
}

const StartupShutdownRegistrar s_Skybox(&InstallSkybox, &UninstallSkybox);
} // namespace
