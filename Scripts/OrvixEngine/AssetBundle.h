// OrvixEngine.AssetBundle: assets of a downloaded bundle by name. Only the
// typed load is here so far; the other members come with the asset-bundle
// API. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct AssetBundle : Object
{
    // The asset of that name and type, or null. A null name or type raises
    // ArgumentNullException, an empty name ArgumentException, before the
    // engine is asked.
    Object* LoadAsset(System::String* name, System::Type* type);
    template <class T> T* LoadAsset(System::String* name)
    {
        return ScriptCast<T>(LoadAsset(name, ScriptTypeObjectOf<T>()));
    }
};
} // namespace OrvixEngine
