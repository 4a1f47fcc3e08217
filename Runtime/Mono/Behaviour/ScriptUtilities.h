// What scripts ask of the object model as a whole: destroying objects now,
// later or as unloaded assets, creating script objects (ScriptableObject)
// by type, by name or from `new`, and searching live objects by type. The
// binding bodies unwrap their arguments and call these. Main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <string>

class Object;

// DestroyObjectChecked; null does nothing.
void DestroyImmediateChecked(Object* object);
// Deletes the object under the registry lock; a persistent one can be
// loaded again from its file later. Null does nothing.
void UnloadAssetObject(Object* object);
// Queues the destruction `seconds` from now. With 0 or less a behaviour is
// disabled at once, and a GameObject's behaviours and those of its direct
// children (one level) too. An ID that resolves to nothing is ignored.
void DestroyWithDelay(InstanceID instanceID, float seconds);

// A new script object of the System.Type's class; its managed instance, or
// null (a null or non-class type, or no instance could be made).
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type);
// A new script object of the script asset with that class name; null with
// an error when there is none, it does not compile or is no ScriptableObject.
ScriptingObjectPtr CreateScriptableObjectByName(const char* className);
// Run by the constructor of every managed script object: the object's
// instance ID when the engine made it; otherwise (script code used `new`)
// warns, binds a new script object to it and answers that object's ID.
InstanceID CreateScriptableObjectForNew(ScriptingObjectPtr managedObject);

enum FindObjectsMode : int
{
    // Live scene objects only: no persistent ones, none hidden with flag 4,
    // no inactive GameObjects nor components of them.
    kFindObjectsInScene = 1,
    kFindObjectsAll = 2,
};
// A managed array of the type's class with the wrappers of the live objects
// of that type, in instance-ID order; null (with an error) for a null type or
// one outside OrvixEngine.Object's hierarchy.
ScriptingArrayPtr FindObjectsOfTypeImpl(ScriptingObjectPtr type, int mode);

// "null" for null; else "<name> (<type>)" with the script class name for a
// script component and "OrvixEngine.<engine class>" for every other object.
std::string ObjectToString(const Object* object);
// The tag ID of a tag name. Null raises NullReferenceException "Tag: tag name
// is null.", a name the tag manager does not know OrvixException "Tag: <name>
// is not defined." into the calling script.
int ScriptingStringToTag(ScriptingStringPtr name);
