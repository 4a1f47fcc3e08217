// The handles of requests to the bundle manager: fetch a bundle, load one
// asset or all assets of a bundle, load the manifest, or load a level from
// a bundle. The manager drives the queued ones once per frame through
// `Update` (true while the operation needs further updates); a coroutine
// that yields one waits frame by frame until `IsDone`. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/AssetBundle.h"

namespace System
{
struct Type;
}

namespace OrvixEngine
{
struct AsyncOperation;
}

namespace Kelvandor
{
struct BundleLoadOperation : System::Object
{
    System::String* bundleName;
    // Empty for bundle, all-assets and level operations.
    System::String* assetName;
    // Set from the bundle manager when the bundle's download failed.
    System::String* downloadError;
    System::Type* assetType;

    void Ctor(System::String* bundle);

    // The enumerator protocol: a yielded operation waits until it is done.
    bool MoveNext();
    System::Object* get_Current() { return nullptr; }
    void Reset() {}

    ORVIX_ABSTRACT(Update, bool())
    ORVIX_ABSTRACT(IsDone, bool())
};

// Only causes the bundle to be loaded; done at once.
struct BundleFetchOperation : BundleLoadOperation
{
    void Ctor(System::String* bundle) { BundleLoadOperation::Ctor(bundle); }
    bool Update_Impl();
    bool IsDone_Impl();
};

struct AssetLoadOperation : BundleLoadOperation
{
    OrvixEngine::AssetBundleRequest* request;

    void Ctor(System::String* bundle, System::String* asset, System::Type* type);
    bool Update_Impl();
    bool IsDone_Impl();
    // The engine request this kind starts on the loaded bundle.
    ORVIX_VIRTUAL(StartRequest)
    OrvixEngine::AssetBundleRequest* StartRequest_Impl(OrvixEngine::AssetBundle* bundle);

    // The loaded asset as T once the request is done; null before, or when
    // it is no T.
    template <class T> T* GetAsset()
    {
        if (request == nullptr || !request->get_isDone())
            return nullptr;
        return ScriptAs<T>(request->get_asset());
    }
    // Every object the request loaded once it is done, else null.
    ScriptArray<OrvixEngine::Object*>* GetAllAssets();
};

struct AllAssetsLoadOperation : AssetLoadOperation
{
    void Ctor(System::String* bundle) { AssetLoadOperation::Ctor(bundle, nullptr, nullptr); }
    OrvixEngine::AssetBundleRequest* StartRequest_Impl(OrvixEngine::AssetBundle* bundle);
};

// Stores the manifest and every listed bundle's hash when its request is done.
struct ManifestLoadOperation : AssetLoadOperation
{
    void Ctor(System::String* bundle, System::String* asset, System::Type* type)
    {
        AssetLoadOperation::Ctor(bundle, asset, type);
    }
    bool Update_Impl();
};

struct LevelLoadOperation : BundleLoadOperation
{
    System::String* levelName;
    bool isAdditive;
    OrvixEngine::AsyncOperation* request;

    void Ctor(System::String* bundle, System::String* level, bool additive);
    bool Update_Impl();
    bool IsDone_Impl();
};
} // namespace Kelvandor
