// OrvixEngine.ScriptableObject: the base of script classes whose instances are
// assets rather than components (script kind 1). Only creation by type is
// here so far; the other members come with the scriptable-object API.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct ScriptableObject : Object
{
    // A new script object of the type's class; null when none could be made.
    static ScriptableObject* CreateInstance(System::Type* type);
    template <class T> static T* CreateInstance()
    {
        return ScriptCast<T>(CreateInstance(ScriptTypeObjectOf<T>()));
    }
};
} // namespace OrvixEngine
