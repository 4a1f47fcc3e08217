// The component rule tables: which classes a component class requires on its
// GameObject, which it may not share a GameObject with, and of which classes
// one GameObject may hold several. A rule entered for a class holds for every
// registered class derived from it. The tables are filled from the class
// registry on the first query and live until shut-down. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

namespace Orvix
{
class Component;
class GameObject;
} // namespace Orvix

// The classes the class requires, ascending; empty for none.
const dynamic_array<int>& GetRequiredComponentClasses(int classID);
// The classes the class conflicts with, ascending; empty for none.
const dynamic_array<int>& GetConflictingComponentClasses(int classID);
// Exact class: derived classes are not included.
bool IsSeveralComponentsAllowed(int classID);

// The first existing component whose class derives from a class the given
// class conflicts with, or null.
Orvix::Component* FindConflictingComponent(const Orvix::GameObject& gameObject, int classID);
// False when the GameObject already holds a component derived from the class
// and the class is not one of which several are allowed.
bool CanAddAnotherComponent(const Orvix::GameObject& gameObject, int classID);
