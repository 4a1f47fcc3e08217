// What the rendering library installs at start-up: the hooks through which
// every camera makes and frees its render loop.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"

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
} // namespace
