// What script components need of modules above the scripting layer: the
// render manager's OnRenderObject list, a camera's image filters and the
// immediate-mode GUI (the audio filter goes through the audio module's
// interface, GetIAudio). Each module fills its hooks when it registers; a
// hook left null means the module is absent and the operation does nothing
// (answers null). Main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

class BehaviourListNode;
class MonoBehaviour;
class Object;

struct ScriptBehaviourModuleHooks
{
    // Moves the node to the end of the render manager's OnRenderObject list.
    void (*addRenderObject)(BehaviourListNode& node) = nullptr;

    // The image filter of a behaviour on the camera of its GameObject.
    void (*addImageFilter)(Object& camera, MonoBehaviour& behaviour, bool afterOpaque,
                           bool transformsToLDR) = nullptr;
    void (*removeImageFilter)(Object& camera, MonoBehaviour& behaviour) = nullptr;

    // The immediate-mode GUI's list of OnGUI behaviours, its per-behaviour
    // state and the call of one behaviour's OnGUI, which answers whether the
    // event ended as used.
    void (*addGUIBehaviour)(BehaviourListNode& node) = nullptr;
    void* (*createGUIState)() = nullptr;
    void (*destroyGUIState)(void* state) = nullptr;
    bool (*runBehaviourGUI)(void* state, int layoutType, int skinMode, ScriptingMethodHandle method,
                            InstanceID behaviour) = nullptr;
};

ScriptBehaviourModuleHooks& GetScriptBehaviourModuleHooks();
