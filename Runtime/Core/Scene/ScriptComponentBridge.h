// What adding, destroying and cloning components needs of the scripting
// manager for script components (class MonoBehaviour and its descendants):
// finding script objects (MonoScript) by managed class or class name, their
// state codes, the single-instance and required-type queries of a script
// class, setting a component's script, the component's destroying flag and
// preparing a cloned script component. The managed-class queries the scene
// graph already has (a component's class, a script object's class,
// subclassing) stay on ISceneScriptingBridge.
//
// The script layer implements the bridge and installs it when the
// MonoBehaviour class initialises (Runtime/Mono/Behaviour). A process without
// the script layer has no bridge: script classes are refused or skipped by
// the callers exactly as when a script is missing. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

class Object;

namespace Orvix
{
class Component;
}

// State codes of a script object: 0 usable; anything else refuses the script.
enum ScriptStateCode : int
{
    kScriptStateUsable = 0,
    kScriptStateNotCompiled = -1,
    kScriptStateFileNameMismatch = -3,
    kScriptStateAbstractClass = -4,
    kScriptStateInterface = -5,
    kScriptStateGenericClass = -6,
};

class IScriptComponentBridge
{
public:
    virtual ~IScriptComponentBridge() = default;

    // The scripting manager's script-object table: the MonoScript of a managed
    // class or of a class name, or null.
    virtual Object* FindScriptObjectByClass(ScriptingClassPtr klass) = 0;
    virtual Object* FindScriptObjectByClassName(const char* className) = 0;
    // Creates and registers the script object of a class that has none; null
    // when it can't.
    virtual Object* CreateScriptObject(ScriptingClassPtr klass) = 0;
    // The script object's state code and its editor-script flag.
    virtual int GetScriptStateCode(Object& scriptObject) = 0;
    virtual bool IsEditorScript(Object& scriptObject) = 0;

    // The class in the ancestry of klass that may occur once per GameObject,
    // or null.
    virtual ScriptingClassPtr GetSingleInstanceClass(ScriptingClassPtr klass) = 0;
    // Appends the component types the script class requires, in declaration
    // order.
    virtual void GetRequiredComponentTypes(ScriptingClassPtr klass,
                                           dynamic_array<ScriptingClassPtr>& types) = 0;
    // Name and namespace of a managed class ("" when it has none).
    virtual const char* GetClassName(ScriptingClassPtr klass) = 0;
    virtual const char* GetClassNamespace(ScriptingClassPtr klass) = 0;
    // The managed class of an engine class, or null.
    virtual ScriptingClassPtr GetScriptingClassForClassID(int classID) = 0;
    // The managed class of a script's type object (null stays null).
    virtual ScriptingClassPtr GetClassFromTypeObject(ScriptingObjectPtr type) = 0;
    // Whether the class derives from the managed MonoBehaviour class.
    virtual bool IsScriptBehaviourClass(ScriptingClassPtr klass) = 0;

    // Gives a new script component its script: by the script object when one
    // is given, else by the managed class. May run script code that destroys
    // the component; callers look it up again.
    virtual void SetScript(Orvix::Component& component, Object* scriptObject,
                           ScriptingClassPtr klass) = 0;
    // Set while a script component is being destroyed.
    virtual bool IsBeingDestroyed(Orvix::Component& component) = 0;
    // Gives a cloned script component its source's script before the source's
    // state is copied into it.
    virtual void PrepareClone(Orvix::Component& source, Orvix::Component& clone) = 0;
};

// Null uninstalls. The bridge is not owned.
void SetScriptComponentBridge(IScriptComponentBridge* bridge);
IScriptComponentBridge* GetScriptComponentBridge();
