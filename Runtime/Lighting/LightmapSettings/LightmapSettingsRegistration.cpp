// What the lightmap settings install: the class with its factory, the scene
// load and unload hooks, and the scene light-probe source.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"

namespace
{
Object* CreateLightmapSettings(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<LightmapSettings>(label, mode);
}

// The base class is ensured first, because the registration below names it as the parent.
void RegisterLightmapSettingsClass()
{
    EnsureClassRegistered(LevelGameManager::kClassID);
    RegisterClassInfo(LightmapSettings::kClassID, LevelGameManager::kClassID, "LightmapSettings",
                      sizeof(LightmapSettings), &CreateLightmapSettings, false);
}

const EngineClassRegistration s_LightmapSettings(LightmapSettings::kClassID, &RegisterLightmapSettingsClass,
                                                 nullptr, nullptr, nullptr);

// Looks the manager up on each call instead of keeping a pointer, so a replaced or absent manager
// is handled; without one there are no probes.
LightProbes* SceneLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

// Gives 1.0, the default scale, when there is no manager.
float SceneRealtimeProbeScale()
{
    return GetCurrentGISettings().m_IndirectOutputScale;
}

// Hooks the static scene handlers, which find the current manager themselves, so no instance has
// to exist yet.
void InstallLightmapSettingsHooks(void*)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    RegisterGlobalCallback(lists.afterSceneObjectsIntegrated, &LightmapSettings::OnSceneLoadedLightmaps);
    RegisterGlobalCallback(lists.didUnloadScene, &LightmapSettings::OnSceneUnloadedLightmaps);
    SetSceneLightProbesSource({&SceneLightProbes, &SceneRealtimeProbeScale});
}

// Mirrors the install step: each callback must be removed from the same list with the same
// function pointer, and the probe source is reset to an empty one.
void RemoveLightmapSettingsHooks(void*)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    UnregisterGlobalCallback(lists.afterSceneObjectsIntegrated, &LightmapSettings::OnSceneLoadedLightmaps);
    UnregisterGlobalCallback(lists.didUnloadScene, &LightmapSettings::OnSceneUnloadedLightmaps);
    SetSceneLightProbesSource({});
}

// A static object, so linking this file in is what ties both functions to start-up and shutdown.
StartupShutdownRegistrar s_LightmapSettingsHooks(&InstallLightmapSettingsHooks, &RemoveLightmapSettingsHooks);
} // namespace
