// Queries and texts over GameObjects used by the engine's messages and by the
// script layer: counting and collecting components, matching script
// components against a script, describing objects and their place in the
// hierarchy, resetting objects and checking tag names. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <string>

class Object;

namespace Orvix
{
class Component;
class GameObject;
} // namespace Orvix

// How many components of the GameObject derive from the class.
int CountComponentsDerivedFrom(const Orvix::GameObject& gameObject, int classID);
// For classes other than MonoBehaviour (114): the first component derived
// from the class. For 114: the first script component whose managed class
// derives from the class of the given script object; null when no script
// object is given or it has no class.
Orvix::Component* FindComponentByClassOrScript(const Orvix::GameObject& gameObject, int classID,
                                               Object* scriptObject);
// Appends every component derived from the class, of the GameObject when it
// is active in the hierarchy or includeInactive is set, then of each child in
// child order (children are visited even when their parent was skipped).
void CollectComponentsInHierarchy(const Orvix::GameObject& gameObject, bool includeInactive,
                                  int classID, dynamic_array<Orvix::Component*>& output);

// The script class name of a script component, through the script layer's
// loader hook; empty when there is none.
std::string GetScriptComponentClassName(Object& component);
// "null" for no object; else "<name> (OrvixEngine.<class name>)", or for a
// script component "<name> (<script class name>)".
std::string DescribeObject(Object* object);
// The names from the root down to the GameObject (or the component's
// GameObject) joined by "/"; empty for other objects, unattached components
// and GameObjects without a Transform.
std::string BuildHierarchyPath(Object* object);
// Scene hierarchy path "<path>" when there is a path, else empty.
std::string BuildHierarchyPathForMessage(Object* object);

// Object::Reset, Object::ResetAndNotify, then Object::OnAfterLoad (0).
void ResetObjectToDefaults(Object& object);

// The tag number of a script's tag name. The binding raises a null-reference
// exception for kTagNameNull and the engine's script exception for
// kTagNameUndefined, with the message given back.
enum TagNameCheck
{
    kTagNameDefined = 0,
    kTagNameNull = 1,
    kTagNameUndefined = 2,
};
TagNameCheck TagNameToTagChecked(const char* name, int& tag, std::string& exceptionMessage);
