// The process-wide renderer scene: made at start-up with the post-cull
// callback and the player-loop steps it owns, destroyed at shut-down.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"

namespace
{
// Owned here. The callbacks below use it without a null test, so they may be installed only while
// it is set.
RendererScene* s_Scene = nullptr;

void MarkVisibleNodesCallback(const int* staticVisible, int staticVisibleCount, const int* dynamicVisible,
                              int dynamicVisibleCount)
{
    s_Scene->MarkVisibleNodes(staticVisible, staticVisibleCount, dynamicVisible, dynamicVisibleCount);
}

void NotifyInvisibleHook()
{
    s_Scene->NotifyInvisible();
}

// After every camera rendered: the records every camera drew are done.
void EndOfFrameHook()
{
    s_Scene->GetIntermediateRenderers().Clear(0);
}

// The scene is created before anything that can call into it is registered.
void CreateRendererScene(void*)
{
    s_Scene = new RendererScene();
    GetPostCullCallbacks().Register(&MarkVisibleNodesCallback);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.rendererSceneNotifyInvisible = &NotifyInvisibleHook;
    hooks.rendererSceneEndOfFrame = &EndOfFrameHook;
}

void DestroyRendererScene(void*)
{
    if (s_Scene == nullptr)
        return;
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Each hook is cleared only if it still holds this file's function, so a replacement installed
    // by other code survives.
    if (hooks.rendererSceneNotifyInvisible == &NotifyInvisibleHook)
        hooks.rendererSceneNotifyInvisible = nullptr;
    if (hooks.rendererSceneEndOfFrame == &EndOfFrameHook)
        hooks.rendererSceneEndOfFrame = nullptr;
    // The callback has to be gone before the delete, since it would otherwise reach a destroyed
    // scene.
    GetPostCullCallbacks().Unregister(&MarkVisibleNodesCallback);
    delete s_Scene;
    s_Scene = nullptr;
}

StartupShutdownRegistrar s_RendererSceneRegistrar(&CreateRendererScene, &DestroyRendererScene, 0);
} // namespace

// Valid only between start-up and shut-down; code that may run outside that span asks
// RendererSceneExists first.
RendererScene& GetSceneRendererRegistry()
{
    return *s_Scene;
}

bool RendererSceneExists()
{
    return s_Scene != nullptr;
}
