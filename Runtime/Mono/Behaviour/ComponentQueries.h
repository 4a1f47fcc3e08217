// Component queries of scripts (GetComponent, GetComponents, the InChildren
// and InParent forms, the list-filling form, the fast path and the lookup by
// name): engine classes match by class ID, script classes and interfaces by
// the class of each script component's instance. Main thread.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

namespace Orvix
{
class GameObject;
}

struct ComponentQuery
{
    Orvix::GameObject* gameObject = nullptr;
    // The System.Type to look for.
    ScriptingObjectPtr type = nullptr;
    // A managed List<T> to fill instead of answering an array; may be null.
    ScriptingObjectPtr resultList = nullptr;
    bool recursive = false;
    bool firstOnly = false;
    bool includeInactive = false;
    bool searchParents = false;
    // The answered array's element class is the searched type (else Component).
    bool useSearchTypeAsArrayReturnType = false;
};

// First only: the first match's wrapper or null. Otherwise the array of all
// matches' wrappers, or, with a result list, null after filling the list
// (its item array reused when long enough). A null type raises
// ArgumentException "Type cannot be null." into the calling script.
ScriptingObjectPtr GetComponentsImpl(const ComponentQuery& query);
// The first component of the type on the GameObject, inactive or not.
ScriptingObjectPtr GetComponentFastPathImpl(Orvix::GameObject& gameObject, ScriptingObjectPtr type);
// By engine class name (a Component class), else by script class name (the
// script asset's class, or the full class name of a script component here);
// the first component of that class or a class derived from it.
ScriptingObjectPtr GetComponentByNameImpl(Orvix::GameObject& gameObject, const char* name);
