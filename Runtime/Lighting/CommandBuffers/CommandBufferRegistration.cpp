// Camera events run the camera's command buffers once this library is in
// the program.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Lighting/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"

namespace
{
// Bridges the hook's signature to ExecuteCameraCommandBuffers: the buffers come from the camera's
// own event lists, and the properties they set land in the one global shader state.
void RunCameraEventBuffers(Camera& camera, CameraEvent event)
{
    ExecuteCameraCommandBuffers(camera.GetRenderEvents(), event, GetGlobalShaderState());
}

// Reads the current hooks, changes one and writes the set back, so hooks installed by others
// survive.
void InstallCommandBuffers(void*)
{
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.executeCommandBuffers = &RunCameraEventBuffers;
    SetCameraRenderHooks(hooks);
}

void UninstallCommandBuffers(void*)
{
    // Same read-and-write-back as the install: only this hook becomes null.
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.executeCommandBuffers = nullptr;
    SetCameraRenderHooks(hooks);
}

const StartupShutdownRegistrar s_CommandBuffers(&InstallCommandBuffers, &UninstallCommandBuffers);
} // namespace
