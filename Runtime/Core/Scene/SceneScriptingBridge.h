// What the scene graph needs of the script layer for script components
// (class MonoBehaviour and its descendants) beyond the loader's hooks
// (execution order and script class name, LoadedObjectHooks.h): their managed
// classes, wrapping engine objects for scripts and calling a static script
// method with one object argument. The script layer implements the bridge and
// installs it when the MonoBehaviour class initialises; without it script
// components match no script class and no script method is called. Main
// thread.
#pragma once

#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

class Object;

class ISceneScriptingBridge
{
public:
    virtual ~ISceneScriptingBridge() = default;

    // The managed class of the component's managed instance, or null.
    virtual ScriptingClassPtr GetScriptComponentClass(Object& scriptComponent) = 0;
    // The managed class a script object (MonoScript) stands for, or null.
    virtual ScriptingClassPtr GetScriptObjectClass(Object& scriptObject) = 0;
    // True when klass is base or derives from (or implements) it.
    virtual bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) = 0;
    // The managed wrapper of the object, created when missing; null on failure.
    virtual ScriptingObjectPtr GetOrCreateManagedWrapper(Object& object) = 0;
    // Calls a static method with one object argument; a managed exception is
    // logged by the runtime and does not propagate.
    virtual void InvokeStaticMethodWithObject(ScriptingMethodPtr method,
                                              ScriptingObjectPtr argument) = 0;
};

// Null uninstalls. The bridge is not owned.
void SetSceneScriptingBridge(ISceneScriptingBridge* bridge);
ISceneScriptingBridge* GetSceneScriptingBridge();
