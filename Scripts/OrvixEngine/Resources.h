// OrvixEngine.Resources: assets of the player's resource container by path,
// the built-in resources, every live object of a type, and unloading; and
// ResourceLoadRequest. Also holds the array conversion the generic searches
// share. Main thread.
#pragma once

#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct Resources : System::Object
{
    // The first asset at the path (folded to lower case) whose class is the
    // type or derives from it, or a GameObject's component of that type;
    // null when there is none.
    static OrvixEngine::Object* Load(System::String* path, System::Type* type);
    // Any asset at the path.
    static OrvixEngine::Object* Load(System::String* path);
    template <class T> static T* Load(System::String* path)
    {
        return ScriptCast<T>(Load(path, ScriptTypeObjectOf<T>()));
    }

    // Every live object of the type: assets, hidden and inactive objects
    // included. Null (and an error log) for a type that is no engine object.
    static ScriptArray<OrvixEngine::Object*>* FindObjectsOfTypeAll(System::Type* type);
    // One of the engine's built-in assets; an empty path raises
    // ArgumentException "Invalid path", an unknown one is null.
    static OrvixEngine::Object* GetBuiltinResource(System::Type* type, System::String* path);
    // Unloads the asset from memory; null or destroyed does nothing.
    static void UnloadAsset(OrvixEngine::Object* assetToUnload);
    // Queues a sweep of the assets nothing references.
    static AsyncOperation* UnloadUnusedAssets();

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

// A resource load as an asynchronous operation; its asset loads at once on
// every read. Nothing in the engine makes one.
struct ResourceLoadRequest : AsyncOperation
{
    System::String* m_Path;
    System::Type* m_Type;

    void Ctor() { AsyncOperation::Ctor(); }
    OrvixEngine::Object* get_asset() { return Resources::Load(m_Path, m_Type); }
};

template <class T> ScriptArray<T*>* Object::FindObjectsOfType()
{
    return Resources::ConvertObjects<T>(FindObjectsOfType(ScriptTypeObjectOf<T>()));
}
} // namespace OrvixEngine
