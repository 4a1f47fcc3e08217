// OrvixEngine.Resources: assets of the player's resource container by path.
// Only the typed load is here so far; the other members come with the
// resources API. Also holds the array conversion the generic searches share.
// Main thread.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct Resources : System::Object
{
    // The first asset at the path (folded to lower case) whose class is the
    // type or derives from it, or a GameObject's component of that type;
    // null when there is none.
    static OrvixEngine::Object* Load(System::String* path, System::Type* type);
    template <class T> static T* Load(System::String* path)
    {
        return ScriptCast<T>(Load(path, ScriptTypeObjectOf<T>()));
    }

    // A new array of T with each element cast to T (InvalidCastException for
    // one that is not a T); null stays null.
    template <class T> static ScriptArray<T*>* ConvertObjects(ScriptArray<OrvixEngine::Object*>* objects)
    {
        if (objects == nullptr)
            return nullptr;
        ScriptArray<T*>* converted = ScriptArrayNew<T*>(objects->Length());
        for (std::int32_t i = 0; i < objects->Length(); ++i)
            converted->AtUnchecked(i) = ScriptCast<T>(objects->AtUnchecked(i));
        return converted;
    }
};

template <class T> ScriptArray<T*>* Object::FindObjectsOfType()
{
    return Resources::ConvertObjects<T>(FindObjectsOfType(ScriptTypeObjectOf<T>()));
}
} // namespace OrvixEngine
