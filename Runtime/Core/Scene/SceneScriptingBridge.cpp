/*
 * Holds one process-wide bridge pointer, null until set; callers such as
 * FindComponentByClassOrScript test it before use.
 */
#include "Runtime/Core/Scene/SceneScriptingBridge.h"

namespace
{
ISceneScriptingBridge* s_SceneScriptingBridge = nullptr;
} // namespace

void SetSceneScriptingBridge(ISceneScriptingBridge* bridge)
{
    s_SceneScriptingBridge = bridge;
}

ISceneScriptingBridge* GetSceneScriptingBridge()
{
    return s_SceneScriptingBridge;
}
