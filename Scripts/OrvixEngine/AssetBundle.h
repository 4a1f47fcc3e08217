// OrvixEngine.AssetBundle and its family: assets of a downloaded bundle by
// name, at once or on the loading thread (AssetBundleRequest), the request
// that creates a bundle (AssetBundleCreateRequest) and the manifest of a
// build of bundles (AssetBundleManifest). Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/Hash128.h"
#include "Scripts/OrvixEngine/Object.h"

namespace OrvixEngine
{
struct AssetBundleRequest;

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
    // The same checks; the load runs on the loading thread.
    AssetBundleRequest* LoadAssetAsync(System::String* name, System::Type* type);
    // Every asset of the bundle (of the type), on the loading thread; a null
    // type raises ArgumentNullException.
    AssetBundleRequest* LoadAllAssetsAsync();
    AssetBundleRequest* LoadAllAssetsAsync(System::Type* type);
    // Closes the bundle; with true the objects loaded from it go too.
    void Unload(bool unloadAllLoadedObjects);
};

// Made by the engine without a constructor: the operation, then the bundle,
// the name and the type it was asked for.
struct AssetBundleRequest : AsyncOperation
{
    AssetBundle* m_AssetBundle;
    System::String* m_Path;
    System::Type* m_Type;

    void Ctor() { AsyncOperation::Ctor(); }
    // Loads through the bundle at once on every read, with LoadAsset's
    // checks; a request without a bundle raises NullReferenceException.
    OrvixEngine::Object* get_asset();
    // Every asset under the name, without the checks.
    ScriptArray<OrvixEngine::Object*>* get_allAssets();
};

struct AssetBundleCreateRequest : AsyncOperation
{
    void Ctor() { AsyncOperation::Ctor(); }
    // Null until a bundle was made.
    AssetBundle* get_assetBundle();
    // A request without an operation (made with `new`) raises
    // NullReferenceException "GetRef".
    void DisableCompatibilityChecks();
};

struct AssetBundleManifest : Object
{
    // Sorted names.
    ScriptArray<System::String*>* GetAllAssetBundles();
    ScriptArray<System::String*>* GetAllAssetBundlesWithVariant();
    // The zero hash, after a warning, for a name the manifest lacks.
    Hash128 GetAssetBundleHash(System::String* assetBundleName);
    // Every bundle the named one needs, directly or not; empty for a name
    // the manifest lacks.
    ScriptArray<System::String*>* GetAllDependencies(System::String* assetBundleName);
};

// The download cache's index record as scripts know it; it has no members.
struct CacheIndex : System::Object
{
};
} // namespace OrvixEngine
