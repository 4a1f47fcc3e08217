/*
 * Carries out bundle requests as small state machines polled from two sides. Update moves the work
 * on: it asks BundleManager for the loaded bundle and, for assets and levels, then starts the
 * engine request and keeps it in request. IsDone reads that request, or downloadError when no
 * request could start, and MoveNext turns the answer into a coroutine's wait. The kinds differ in
 * the request they start and in when they count as finished.
 */
#include "Scripts/Game/Boot/BundleLoadOperation.h"

#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/Debug.h"

namespace Kelvandor
{
using OrvixEngine::AssetBundle;
using OrvixEngine::AssetBundleRequest;
using OrvixEngine::Debug;
using System::String;

void BundleLoadOperation::Ctor(String* bundle)
{
    bundleName = bundle;
    assetName = String::get_Empty();
}

bool BundleLoadOperation::MoveNext()
{
    return !IsDone();
}

bool BundleFetchOperation::Update_Impl()
{
    // True while the bundle is not there, so the updates go on even though IsDone never makes a
    // coroutine wait for them.
    return BundleManager::GetLoadedBundle(bundleName, downloadError) == nullptr;
}

bool BundleFetchOperation::IsDone_Impl()
{
    if (downloadError != nullptr)
        Debug::LogError(downloadError);
    return true;
}

void AssetLoadOperation::Ctor(String* bundle, String* asset, System::Type* type)
{
    BundleLoadOperation::Ctor(bundle);
    // A null name keeps the empty string the base Ctor has just set, so the base must run first;
    // AllAssetsLoadOperation passes null here.
    if (asset != nullptr)
        assetName = asset;
    assetType = type;
}

bool AssetLoadOperation::Update_Impl()
{
    // A request is started once: another call must neither load the asset again nor replace the
    // handle that IsDone polls.
    if (request != nullptr)
        return false;
    LoadedBundle* loaded = BundleManager::GetLoadedBundle(bundleName, downloadError);
    if (loaded == nullptr)
        return true;
    request = StartRequest(ScriptNullCheck(loaded->assetBundle));
    return false;
}

bool AssetLoadOperation::IsDone_Impl()
{
    if (request != nullptr)
        return request->get_isDone();
    // With a failed download request stays null, so without this branch the waiting coroutine
    // would never resume. GetAsset and GetAllAssets then return null, which callers must expect.
    if (downloadError != nullptr)
    {
        Debug::Log(downloadError);
        return true;
    }
    return false;
}

AssetBundleRequest* AssetLoadOperation::StartRequest_Impl(AssetBundle* bundle)
{
    return bundle->LoadAssetAsync(assetName, assetType);
}

ScriptArray<OrvixEngine::Object*>* AssetLoadOperation::GetAllAssets()
{
    if (request == nullptr || !request->get_isDone())
        return nullptr;
    return request->get_allAssets();
}

AssetBundleRequest* AllAssetsLoadOperation::StartRequest_Impl(AssetBundle* bundle)
{
    return bundle->LoadAllAssetsAsync();
}

bool ManifestLoadOperation::Update_Impl()
{
    AssetLoadOperation::Update_Impl();
    // The base result is dropped because it turns false as soon as the request exists, which would
    // end the updates before the manifest has arrived. False is returned only after the manifest
    // was stored.
    if (request == nullptr || !request->get_isDone())
        return true;
    BundleManager::StoreManifest(GetAsset<OrvixEngine::AssetBundleManifest>());
    return false;
}

void LevelLoadOperation::Ctor(String* bundle, String* level, bool additive)
{
    BundleLoadOperation::Ctor(bundle);
    levelName = level;
    isAdditive = additive;
}

bool LevelLoadOperation::Update_Impl()
{
    if (request != nullptr)
        return false;
    if (BundleManager::GetLoadedBundle(bundleName, downloadError) == nullptr)
        return true;
    // Waits for the bundle because the engine can find a bundled level by name only while its
    // bundle is loaded.
    request = isAdditive ? OrvixEngine::Application::LoadLevelAdditiveAsync(levelName)
                         : OrvixEngine::Application::LoadLevelAsync(levelName);
    return false;
}

bool LevelLoadOperation::IsDone_Impl()
{
    if (request != nullptr)
        return request->get_isDone();
    if (downloadError != nullptr)
    {
        Debug::LogError(downloadError);
        return true;
    }
    return false;
}

namespace
{
ORVIX_SCRIPT_CLASS(BundleLoadOperation, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Interface<System::Collections::IEnumerator>();
    ORVIX_FIELDS(bundleName, assetName, downloadError, assetType);
    ORVIX_METHODS(MoveNext, get_Current, Reset);
    ORVIX_ABSTRACTS(Update, IsDone);
}

ORVIX_SCRIPT_CLASS(BundleFetchOperation, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoadOperation>();
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_OVERRIDES(Update, IsDone);
}

ORVIX_SCRIPT_CLASS(AssetLoadOperation, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoadOperation>();
    ORVIX_FIELDS(request);
    ORVIX_CONSTRUCTOR(String*, String*, System::Type*);
    ORVIX_OVERRIDES(Update, IsDone);
    // Virtual so that AllAssetsLoadOperation can replace just the request and share Update and
    // IsDone.
    ORVIX_VIRTUALS(StartRequest);
    ORVIX_METHODS(GetAllAssets);
}

ORVIX_SCRIPT_CLASS(AllAssetsLoadOperation, kGameImage, kGameNamespace)
{
    builder.Parent<AssetLoadOperation>();
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_OVERRIDES(StartRequest);
}

ORVIX_SCRIPT_CLASS(ManifestLoadOperation, kGameImage, kGameNamespace)
{
    builder.Parent<AssetLoadOperation>();
    ORVIX_CONSTRUCTOR(String*, String*, System::Type*);
    ORVIX_OVERRIDES(Update);
}

ORVIX_SCRIPT_CLASS(LevelLoadOperation, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoadOperation>();
    ORVIX_FIELDS(levelName, isAdditive, request);
    ORVIX_CONSTRUCTOR(String*, String*, bool);
    ORVIX_OVERRIDES(Update, IsDone);
}
} // namespace
} // namespace Kelvandor
