// How the reflection probes' hidden camera draws: the cube faces through
// Camera::RenderToCubemap and a card through a scripted render into the
// camera's target. Installed at start-up for the probe manager, which sits
// below this library.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

namespace
{
bool RenderProbeCubemap(Camera& camera, Texture* target, int faceMask)
{
    return camera.RenderToCubemap(target, faceMask);
}

void RenderProbeToTarget(Camera& camera)
{
    camera.StandaloneRender(0, nullptr, nullptr);
}

void InstallProbeCameraRender(void*)
{
    ReflectionProbeCameraRender render;
    render.renderToCubemap = &RenderProbeCubemap;
    render.renderToTarget = &RenderProbeToTarget;
    SetReflectionProbeCameraRender(render);
}

void UninstallProbeCameraRender(void*)
{
    SetReflectionProbeCameraRender(ReflectionProbeCameraRender());
}

const StartupShutdownRegistrar s_ProbeCameraRender(&InstallProbeCameraRender, &UninstallProbeCameraRender);
} // namespace
