// Adding components under the rule tables and creating GameObjects. A check
// decides whether a class may join a GameObject and plans the classes it
// brings along (requirements first); the plan is then created in order
// through AttachNewComponent. Every refusal has a fixed message, handed back
// in the caller's error text. Engine classes are given by class ID, script
// components (class 114) by their managed class. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

#include <initializer_list>
#include <string>

namespace Orvix
{
class Component;
class GameObject;
} // namespace Orvix

// One class to create: an engine class, or class 114 with a script class.
struct ComponentPlanEntry
{
    int classID;
    ScriptingClassPtr scriptClass;
};
typedef dynamic_array<ComponentPlanEntry> ComponentPlan;

// Checks that the class may be added and appends it, after the classes it
// requires that are still missing, to plan. accepted collects every class
// accepted in this check. On failure errorText (when given) holds the
// message and false is returned; plan may hold entries of the classes
// checked before the failure.
bool CheckAndPlanComponentAddition(Orvix::GameObject& gameObject, int classID,
                                   ScriptingClassPtr scriptClass, ComponentPlan& plan,
                                   ComponentPlan& accepted, std::string* errorText);
// Checks, then creates the plan in order; returns the requested component
// (created last), or null. A failed creation does not undo the earlier ones;
// each creation's message is appended to errorText.
Orvix::Component* AddComponentChecked(Orvix::GameObject& gameObject, int classID,
                                      ScriptingClassPtr scriptClass, std::string* errorText);
// By engine class name (a leading "OrvixEngine." is ignored), else by the
// class name of a script the scripting manager knows.
Orvix::Component* AddComponentByName(Orvix::GameObject& gameObject, const char* name,
                                     std::string* errorText);
// The script API's AddComponent with a type object: a script behaviour class
// (its script object made when missing) or an engine class by name. Returns
// the new component's managed wrapper, or null with the reasons logged.
ScriptingObjectPtr AddComponentWithTypeForScript(Orvix::GameObject& gameObject,
                                                 ScriptingObjectPtr type);
// AddComponentByName for each name up to the first null one; each failure is
// reported as an error.
void AddComponentsByName(Orvix::GameObject& gameObject, std::initializer_list<const char*> names);

// A new registered GameObject (common object label) named, set up with
// InitializeNewGameObject and given the named components.
Orvix::GameObject* CreateGameObjectWithComponents(const char* name,
                                                  std::initializer_list<const char*> names);
// The same with hide flags set first; activated only when activate is set.
Orvix::GameObject* CreateFlaggedGameObject(const char* name, bool activate, int hideFlags,
                                           std::initializer_list<const char*> names);
// Reset, named, told it was created at run time, activated.
void InitializeNewGameObject(Orvix::GameObject& gameObject, const char* name);
// The same without the activation.
void InitializeNewGameObjectInactive(Orvix::GameObject& gameObject, const char* name);
// A GameObject with a Transform; null name gives "New Game Object".
Orvix::GameObject* CreateGameObjectForScript(const char* name);
