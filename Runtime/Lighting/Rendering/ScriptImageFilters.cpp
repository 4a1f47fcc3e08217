// Script components' OnRenderImage: the script layer asks for an image filter
// on the camera of a script's GameObject when the script joins its managers
// and takes it away when it leaves; the filter runs the script's
// OnRenderImage with the stage's source and destination. The filters live in
// the camera's render loop. Main thread.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptBehaviourModuleHooks.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

namespace
{
void RunScriptImageFilter(Orvix::Component* component, RenderTexture* source,
                          RenderTexture* destination)
{
    static_cast<MonoBehaviour*>(component)->CallOnRenderImage(source, destination);
}

ImageFilters* FiltersOfCamera(Object& camera)
{
    auto* cameraComponent = dynamic_cast<Camera*>(&camera);
    RenderLoop* loop = cameraComponent != nullptr ? cameraComponent->GetRenderLoop() : nullptr;
    return loop != nullptr ? &loop->imageFilters : nullptr;
}

void AddScriptImageFilter(Object& camera, MonoBehaviour& behaviour, bool afterOpaque,
                          bool transformsToLDR)
{
    if (ImageFilters* filters = FiltersOfCamera(camera))
        ImageFilters::Add(*filters, ImageFilter{&behaviour, &RunScriptImageFilter,
                                                static_cast<std::uint8_t>(transformsToLDR ? 1 : 0),
                                                static_cast<std::uint8_t>(afterOpaque ? 1 : 0)});
}

void RemoveScriptImageFilter(Object& camera, MonoBehaviour& behaviour)
{
    if (ImageFilters* filters = FiltersOfCamera(camera))
        ImageFilters::Remove(*filters, ImageFilter{&behaviour, &RunScriptImageFilter, 0, 0});
}

void InstallScriptImageFilters(void*)
{
    ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    hooks.addImageFilter = &AddScriptImageFilter;
    hooks.removeImageFilter = &RemoveScriptImageFilter;
}

void UninstallScriptImageFilters(void*)
{
    ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    hooks.addImageFilter = nullptr;
    hooks.removeImageFilter = nullptr;
}

const StartupShutdownRegistrar s_ScriptImageFilterHooks(&InstallScriptImageFilters,
                                                        &UninstallScriptImageFilters);
} // namespace
