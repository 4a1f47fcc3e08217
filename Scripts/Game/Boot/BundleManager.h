// Owns every asset bundle the game loads at run time: starts downloads (or
// cached loads keyed by the manifest's hashes, kept in the preferences for
// offline starts), turns finished downloads into loaded bundles, drives the
// queued load operations once per frame and keeps finished asset operations
// for look-ups by bundle and asset name. Its state is process-wide; one
// behaviour in the scene runs its Update. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Boot/BundleLoadOperation.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct AssetBundle;
struct AssetBundleManifest;
struct WWW;
} // namespace OrvixEngine

namespace Kelvandor
{
struct LoadedBundle : System::Object
{
    OrvixEngine::AssetBundle* assetBundle;

    void Ctor(OrvixEngine::AssetBundle* bundle) { assetBundle = bundle; }
};

struct BundleManager : OrvixEngine::MonoBehaviour
{
    using OperationList = System::Collections::Generic::List<BundleLoadOperation*>;
    using BundleMap = System::Collections::Generic::Dictionary<System::String*, LoadedBundle*>;
    using DownloadMap =
        System::Collections::Generic::Dictionary<System::String*, OrvixEngine::WWW*>;
    using ErrorMap = System::Collections::Generic::Dictionary<System::String*, System::String*>;

    static inline ScriptStatic<System::String*, BundleManager> baseDownloadUrl;
    static inline ScriptStatic<OrvixEngine::AssetBundleManifest*, BundleManager> manifest;
    static inline ScriptStatic<BundleMap*, BundleManager> loadedBundles;
    static inline ScriptStatic<OperationList*, BundleManager> finishedOperations;
    static inline ScriptStatic<DownloadMap*, BundleManager> downloads;
    static inline ScriptStatic<ErrorMap*, BundleManager> downloadErrors;
    static inline ScriptStatic<OperationList*, BundleManager> pendingOperations;
    // The behaviour whose Update drives the loads; null while none is alive.
    static inline ScriptStatic<BundleManager*, BundleManager> instance;
    static inline ScriptStatic<bool, BundleManager> reportedNoBehaviour;
    // Names whose stored hash text was reported unreadable.
    static inline ScriptStatic<ErrorMap*, BundleManager> reportedHashes;

    static void StaticCtor();

    void Awake();
    void Update();
    void OnDestroy();

    // The frame's work: downloads into bundles or errors, pending operations.
    static void UpdateLoads();
    static void LoadBundle(System::String* name, bool isManifest, bool useLocalUrl);
    static BundleLoadOperation* LoadManifest(System::String* manifestName);
    static BundleLoadOperation* LoadBundleOperation(System::String* name, bool useLocalUrl);
    static BundleLoadOperation* LoadAssetAsync(System::String* bundle, System::String* asset,
                                               System::Type* type, bool useLocalUrl);
    static BundleLoadOperation* LoadAllAssetsAsync(System::String* bundle, bool useLocalUrl);
    static BundleLoadOperation* LoadLevelAsync(System::String* bundle, System::String* level,
                                               bool isAdditive);
    static LoadedBundle* GetLoadedBundle(System::String* name, System::String*& error);
    static void RemoveFinishedOperations(System::String* bundle);
    static void UnloadBundle(System::String* name);
    static void UnloadAll();
    // Stores the manifest and each listed bundle's hash text.
    static void StoreManifest(OrvixEngine::AssetBundleManifest* loaded);

    // The first kept operation of that bundle and asset name; null when none.
    static BundleLoadOperation* FindFinished(System::String* bundle, System::String* asset);
    template <class T> static T* GetAsset(System::String* bundle, System::String* asset)
    {
        auto* operation = ScriptAs<AssetLoadOperation>(FindFinished(bundle, asset));
        return operation != nullptr ? operation->GetAsset<T>() : nullptr;
    }
    // The object of that name among the bundle's all-assets load.
    static OrvixEngine::Object* FindInAllAssets(System::String* bundle, System::String* asset);
    template <class T> static T* GetAssetFromAll(System::String* bundle, System::String* asset)
    {
        return ScriptAs<T>(FindInAllAssets(bundle, asset));
    }

    // A name that stays one path segment and one key: no separators, parent
    // steps, query, fragment, escapes or control characters.
    static bool IsSafeBundleName(System::String* name);
};
} // namespace Kelvandor
