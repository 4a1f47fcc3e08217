// What the scene settings install: the class with its factory, and the
// renderer scene's occlusion source made from the scene's settings.
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Occlusion/SceneSettings.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Callbacks/IUmbra.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"

namespace
{
Object* CreateSceneSettings(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<SceneSettings>(label, mode);
}

// LevelGameManager is registered first because the class info names it as the parent.
void RegisterSceneSettingsClass()
{
    EnsureClassRegistered(LevelGameManager::kClassID);
    RegisterClassInfo(SceneSettings::kClassID, LevelGameManager::kClassID, "SceneSettings", sizeof(SceneSettings),
                      &CreateSceneSettings, false);
}

const EngineClassRegistration s_SceneSettingsClass(SceneSettings::kClassID, &RegisterSceneSettingsClass, nullptr,
                                                   nullptr, nullptr);

// The renderer scene lines its static nodes up with the scene's tome.
class SceneSettingsOcclusionSource final : public RendererSceneOcclusionSource
{
public:
    // Returns null without settings, module or tome. The methods below that call the module do not
    // test it for null, so they may be called only while it is present, as it is when this returns
    // data.
    const void* GetOcclusionData() override
    {
        const SceneSettings* settings = GetSceneSettings();
        return settings != nullptr && GetIUmbra() != nullptr ? settings->GetTome() : nullptr;
    }

    int GetStaticObjectCount(const void* data) override
    {
        return GetIUmbra()->GetObjectCount(static_cast<const UmbraTome*>(data));
    }

    // Maps a tome object to a scene handle in three steps: object index to user ID, user ID to
    // list entry, and entry to a live renderer. A failure along the way yields
    // kInvalidSceneHandle, so one missing renderer does not stop the others from being matched.
    SceneHandle GetObjectRendererHandle(const void* data, int objectIndex) override
    {
        const SceneSettings* settings = GetSceneSettings();
        if (settings == nullptr)
            return kInvalidSceneHandle;
        const std::int32_t user = GetIUmbra()->GetObjectUserID(static_cast<const UmbraTome*>(data), objectIndex);
        const dynamic_array<PPtr<Renderer>>& renderers = settings->GetPVSObjectsArray();
        // With 10 renderers, user IDs 0 to 9 pass; -1 and 10 are refused. The negative test comes
        // before the cast to an unsigned type.
        if (user < 0 || static_cast<std::size_t>(user) >= renderers.size())
            return kInvalidSceneHandle;
        // Only loaded objects: the rebuild never loads.
        Object* object = FindObjectInInstanceIDMap(renderers[static_cast<std::size_t>(user)].GetInstanceID());
        // The cast yields null both for an object that was not found and for one that is not a
        // Renderer, so one test covers the two cases.
        const Renderer* renderer = dynamic_cast<const Renderer*>(object);
        return renderer != nullptr ? renderer->GetSceneHandle() : kInvalidSceneHandle;
    }

    // The states come from the module but are freed through MemoryFree with the kMemCulling label,
    // so the two sides must agree on the allocator.
    void* CreateGateStateBuffer(const void*) override { return GetIUmbra()->CreatePortalStates(); }

    void DestroyGateStateBuffer(void* buffer) override { MemoryFree(buffer, kMemCulling); }
};

// Has no fields and looks the settings up on every call, so one static instance serves whichever
// scene settings are current.
SceneSettingsOcclusionSource s_OcclusionSource;

void InstallSceneOcclusionSource(void*)
{
    if (RendererSceneExists())
        GetSceneRendererRegistry().SetOcclusionSource(&s_OcclusionSource);
}

// The registry holds a bare pointer to the static source, so it is cleared while the renderer
// scene still exists.
void RemoveSceneOcclusionSource(void*)
{
    if (RendererSceneExists())
        GetSceneRendererRegistry().SetOcclusionSource(nullptr);
}

// After the renderer scene (order 0) exists.
StartupShutdownRegistrar s_SceneOcclusionSource(&InstallSceneOcclusionSource, &RemoveSceneOcclusionSource, 1);
} // namespace
