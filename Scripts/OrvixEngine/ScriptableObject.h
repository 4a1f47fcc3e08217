// OrvixEngine.ScriptableObject: the base of script classes whose instances are
// assets rather than components (script kind 1). The constructor binds a
// native object when script code used `new` (with a warning); the engine's
// own creation binds it first. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct ScriptableObject : Object
{
    void Ctor();

    // A new script object of the named script's class; null (logged) when no
    // script has that name or it is no ScriptableObject.
    static ScriptableObject* CreateInstance(System::String* className);
    // A new script object of the type's class; null when none could be made.
    static ScriptableObject* CreateInstance(System::Type* type);
    template <class T> static T* CreateInstance()
    {
        return ScriptCast<T>(CreateInstance(ScriptTypeObjectOf<T>()));
    }

    static void Internal_CreateScriptableObject(ScriptableObject* self);
};
} // namespace OrvixEngine
