// The engine's event callback lists: 36 GlobalCallbackLists, one per engine
// event, zeroed at static initialisation. The code that owns an event runs
// its list (start-up stages, scene loading, cameras); modules and managers
// register into it. Main thread, except the preload-thread list, which the
// preload thread runs while the main thread may register into other lists.
#pragma once

#include "Runtime/Core/Callbacks/GlobalCallbackList.h"

class BaseRenderer;
class Camera;
struct SceneLoadContext;
struct ShadowCullData;
struct SceneCullingInput;

typedef void (*EngineCallbackFunction)();
// A scene released: its 32-bit handle.
typedef void (*SceneUnloadCallbackFunction)(int sceneHandle);
// A scene load operation: the scene's handle, the load context and the load
// mode (0 single, 1 additive, 2 the first scene).
typedef void (*SceneLoadCallbackFunction)(int sceneHandle, SceneLoadContext* context,
                                          int loadMode);
// After a light's shadow casters were culled: its culling data and the scene's.
typedef void (*ShadowCullingCallbackFunction)(ShadowCullData& casterCulling,
                                              SceneCullingInput& sceneCulling);
// After a camera's culling, per renderer type: the visible renderers of that
// type, their count and the camera.
typedef void (*RendererCullingCallbackFunction)(BaseRenderer* const* renderers, int count,
                                                Camera& camera);

constexpr int kRendererTypeCallbackListCount = 11;

// The lists in engine order (index in brackets); the comment says when the
// list runs.
struct EngineCallbackLists
{
    // [0] A scene load finished, after "OnLevelWasLoaded" was sent.
    GlobalCallbackList<EngineCallbackFunction> didLoadScene;
    // [1] Loaded script classes are going away: drop what depends on them.
    GlobalCallbackList<EngineCallbackFunction> willUnloadScriptClasses;
    // [2] A loaded scene is released.
    GlobalCallbackList<SceneUnloadCallbackFunction> didUnloadScene;
    // [3] The unused-asset sweep, after unloading.
    GlobalCallbackList<EngineCallbackFunction> didUnloadUnusedAssets;
    // [4] On the preload thread, at every turn of its loop before it takes work.
    GlobalCallbackList<EngineCallbackFunction> preloadThreadTurn;
    // [5] A scene load, before the persistent manager finishes its objects.
    GlobalCallbackList<SceneLoadCallbackFunction> beforeSceneObjectsIntegrated;
    // [6] The same load, after the persistent manager finished its objects.
    GlobalCallbackList<SceneLoadCallbackFunction> afterSceneObjectsIntegrated;
    // [7] ResetEngineStateOnSceneLoad.
    GlobalCallbackList<EngineCallbackFunction> resetEngineStateOnSceneLoad;
    // [8] Exists and stays empty.
    GlobalCallbackList<EngineCallbackFunction> unused8;
    // [9] End of the start-up stage without graphics.
    GlobalCallbackList<EngineCallbackFunction> initializedEngineNoGraphics;
    // [10] Just before the graphics device is created.
    GlobalCallbackList<EngineCallbackFunction> beforeGfxDeviceCreated;
    // [11] End of the graphics start-up stage.
    GlobalCallbackList<EngineCallbackFunction> initializedEngineGraphics;
    // [12] Start of the engine clean-up.
    GlobalCallbackList<EngineCallbackFunction> cleanupEngine;
    // [13] .. [16] Exist and stay empty.
    GlobalCallbackList<EngineCallbackFunction> unused13;
    GlobalCallbackList<EngineCallbackFunction> unused14;
    GlobalCallbackList<EngineCallbackFunction> unused15;
    GlobalCallbackList<EngineCallbackFunction> unused16;
    // [17] Player clean-up, after the quit was confirmed.
    GlobalCallbackList<EngineCallbackFunction> playerQuit;
    // [18], [19] Exist and stay empty.
    GlobalCallbackList<EngineCallbackFunction> unused18;
    GlobalCallbackList<EngineCallbackFunction> unused19;
    // [20] End of a rendered frame (renderer scene refresh and its followers).
    GlobalCallbackList<EngineCallbackFunction> endOfFrame;
    // [21] Each camera render.
    GlobalCallbackList<EngineCallbackFunction> cameraRender;
    // [22] Before the cameras of a frame are rendered.
    GlobalCallbackList<EngineCallbackFunction> beforeCamerasRender;
    // [23] After a light's shadow casters were culled.
    GlobalCallbackList<ShadowCullingCallbackFunction> afterShadowCasterCulling;
    // [24] .. [34] After a camera's culling, one list per renderer type.
    GlobalCallbackList<RendererCullingCallbackFunction>
        afterRendererCulling[kRendererTypeCallbackListCount];
    // [35] The graphics device support code.
    GlobalCallbackList<EngineCallbackFunction> gfxDeviceSupport;
};

// The process-wide lists (constant-initialised to empty).
EngineCallbackLists& GetEngineCallbackLists();

// After each camera's scene cull: the visible static node indices and the
// visible dynamic ones (counted from the first dynamic node).
typedef void (*PostCullCallbackFunction)(const int* staticVisible, int staticVisibleCount,
                                         const int* dynamicVisible, int dynamicVisibleCount);
// Outside the indexed lists: run by the camera's cull.
GlobalCallbackList<PostCullCallbackFunction>& GetPostCullCallbacks();

// Before a camera renders on request (a scripted render or a probe), after
// the canvas placement and will-render hooks: the camera. The per-render list
// [21] has no camera and runs at every render, so on-request work goes here.
typedef void (*BeforeStandaloneRenderCallbackFunction)(Camera& camera);
// Outside the indexed lists: run by Camera::StandaloneRender.
GlobalCallbackList<BeforeStandaloneRenderCallbackFunction>& GetBeforeStandaloneRenderCallbacks();

// Outside the indexed lists: run by a single-scene load once the previous
// scene's game objects and scene managers are destroyed.
GlobalCallbackList<EngineCallbackFunction>& GetAfterSceneDestructionCallbacks();
