// LoadSceneOperation: loads one scene on the loading thread (the shared-assets
// preload list, the whole shared-assets file and a selection of the scene
// file's objects) and brings it to life on the main thread in one step:
// replacing the running scene (single), extending it (additive) or starting
// the first scene.
#pragma once

#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "Runtime/Services/Preload/LoadOperation.h"

#include <string>
#include <vector>

struct SceneRecord;

enum SceneLoadMode : int
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirst = 2,
};

// Seams to what this player does not have yet (bundles, keyboard, audio),
// installed by the layers that own them; all optional.
struct SceneManagerHooks
{
    // Adds the preload lists of the named dependency bundles. Loading thread.
    void (*completePreloadList)(const std::vector<std::string>& dependencies,
                                dynamic_array<InstanceID>& preloadList) = nullptr;
    // The path of a scene inside a loaded streamed-scene bundle.
    bool (*getScenePathInBundle)(const std::string& name, std::string& path) = nullptr;
    void (*hideKeyboard)() = nullptr;
    // The audio module's level-change notification.
    void (*notifyLevelChange)() = nullptr;
    // Steps of ResetEngineStateOnSceneLoad that higher layers own: every
    // temporary render texture back to its pool, the device's cached render
    // state forgotten, a script-runtime collection.
    void (*releaseTemporaryRenderTextures)() = nullptr;
    void (*forgetDeviceRenderState)() = nullptr;
    void (*collectScriptGarbage)() = nullptr;
};
SceneManagerHooks& GetSceneManagerHooks();

// The engine's after-scene-load step, run once the loaded scene is awake
// (single-scene and first-scene loads): engine callback list 7, the hooks
// above, the once-reported messages forgotten, the renderer refresh, the
// physics manager's after-load step, the scene-load delayed calls and the
// current quality level applied again.
void ResetEngineStateOnSceneLoad();

class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(SceneRecord& record, const std::string& scenePath, SceneLoadMode mode,
                       bool mustCompleteNextFrame);

    void Perform() override;
    bool IntegrateTimeSliced(int milliseconds) override;
    void IntegrateMainThread() override;
    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow); }
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }

    SceneRecord& GetSceneRecord() const { return *m_SceneRecord; }
    // Whether the scene's class selection loads a stored object of the class.
    static bool IsClassLoaded(int classID, SceneLoadMode mode);

private:
    void IntegrateSingleScene();
    void AwakeScene();

    SceneRecord* m_SceneRecord;
    std::string m_ScenePath;
    dynamic_array<InstanceID> m_ScenePreloadInstanceIDs{kMemDynamicArray};
    AwakeQueue m_AwakeQueue{kMemSceneManager};
    SceneLoadMode m_Mode;
    std::atomic<bool> m_AllowSceneActivation{true};
    bool m_WaitedOneFrame = false;
    bool m_MustCompleteNextFrame;
    // The scene file could not be opened (written on the loading thread,
    // read after the state is published).
    bool m_SceneFileFailed = false;
};
