// What loading asks of layers above the object model that are not linked
// here: the script runtime (a script component's execution order and its
// script's class name) and the scene (whether a transform has a parent).
// Those layers install the hooks at start-up; a missing hook answers as if
// the object had no script (order 0, name unresolved, nothing assigned) or
// no parent.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <cstddef>

class Object;

struct LoadedObjectHooks
{
    // The execution order of a script component's script.
    int (*scriptExecutionOrder)(Object& component) = nullptr;
    // Writes "Namespace.Class" (or "Class") of a script component's script;
    // false when it cannot be resolved.
    bool (*scriptClassName)(Object& component, char* buffer, std::size_t size) = nullptr;
    // Whether a transform has a parent.
    bool (*transformHasParent)(Object& transform) = nullptr;
    // Hands a script component created for loading its script (instance ID,
    // and the script object when it is already loaded, else null) before its
    // data is read, so that its managed instance exists for the read.
    void (*assignLoadedScript)(Object& component, InstanceID scriptInstanceID,
                               Object* script) = nullptr;
};

// Replaces the installed hooks. Main thread, before loading starts.
void SetLoadedObjectHooks(const LoadedObjectHooks& hooks);
const LoadedObjectHooks& GetLoadedObjectHooks();
