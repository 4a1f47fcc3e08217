/*
 * Carries a bundle from request to use through tables keyed by bundle name. LoadBundle checks the
 * name, picks the address and puts a request into downloads. UpdateLoads, run once a frame, moves
 * each ended request into loadedBundles or downloadErrors and then steps the pending operations,
 * keeping ended ones in finishedOperations. StoreManifest writes the manifest's hashes to the
 * preferences, and StoredHash reads them back when a load has no connection or no manifest.
 * Unloading one bundle leaves its finished operations in place; RemoveFinishedOperations drops
 * those.
 */
#include "Scripts/Game/Boot/BundleManager.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Hash128.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/WWW.h"

namespace Kelvandor
{
using OrvixEngine::AssetBundleManifest;
using OrvixEngine::Debug;
using OrvixEngine::Hash128;
using OrvixEngine::PlayerPrefs;
using OrvixEngine::WWW;
using System::String;
using NameList = System::Collections::Generic::List<String*>;

namespace
{
constexpr const char* kManifestAssetName = "AssetBundleManifest";
// Stands between the count and the name, as in "3 bundles loaded before unloading menu".
constexpr const char* kUnloadBeforeLog = " bundles loaded before unloading ";
constexpr const char* kUnloadAfterLog = " bundles loaded after unloading ";
constexpr const char* kUnloadedLogPrefix = "Unloaded bundle ";
constexpr const char* kUnloadedLogSuffix = ".";
constexpr const char* kNoBehaviourMessage =
    "A bundle load was asked with no BundleManager in the scene: nothing will progress";
constexpr const char* kRefusedNameMessage = "Refused bundle name: ";
constexpr const char* kUnopenedBundleMessage = "The download is no asset bundle: ";
constexpr const char* kBadHashMessage = "Stored bundle hash is not 32 hexadecimal digits: ";

// True for exactly 32 hexadecimal digits of either case: 128 bits at four bits a digit. StoredHash
// asks this before it parses the text.
bool IsHashText(String* text)
{
    if (text == nullptr || text->get_Length() != 32)
        return false;
    for (std::int32_t i = 0; i < 32; ++i)
    {
        const char16_t c = text->GetChars()[i];
        const bool digit =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit)
            return false;
    }
    return true;
}

// The one place the preference key is built, so StoreManifest writes and StoredHash reads the same
// entry.
String* HashKey(String* name)
{
    return String::Concat(BundleHashKeyPrefix, name);
}

// The hash stored at the last manifest load; the zero hash (no cached copy
// matches, the cache downloads again) when it is absent or unreadable.
Hash128 StoredHash(String* name)
{
    String* text = PlayerPrefs::GetString(HashKey(name), String::get_Empty());
    // Nothing stored is an ordinary case and gives the zero hash without a warning.
    if (text->get_Length() == 0)
        return Hash128{};
    if (!IsHashText(text))
    {
        // Limits the warning to one per name; later calls with unreadable text still get the zero
        // hash.
        BundleManager::ErrorMap* reported = BundleManager::reportedHashes;
        if (!reported->ContainsKey(name))
        {
            reported->set_Item(name, text);
            Debug::LogWarning(String::Concat(kBadHashMessage, name, " ", text));
        }
        return Hash128{};
    }
    return Hash128::Parse(text);
}

// A request that finished, successful or not, is given up in the frame it
// finished in.
void DisposeDownload(String* name)
{
    WWW* request = nullptr;
    if (BundleManager::downloads->TryGetValue(name, request))
    {
        // Once out of the table, the name can be requested again by LoadBundle.
        BundleManager::downloads->Remove(name);
        ScriptNullCheck(request)->Dispose();
    }
}
} // namespace

// Creates the tables before other methods run, since those use them without a null check.
void BundleManager::StaticCtor()
{
    baseDownloadUrl = String::get_Empty();
    loadedBundles = ScriptNew<BundleMap>();
    finishedOperations = ScriptNew<OperationList>();
    downloads = ScriptNew<DownloadMap>();
    downloadErrors = ScriptNew<ErrorMap>();
    pendingOperations = ScriptNew<OperationList>();
    reportedHashes = ScriptNew<ErrorMap>();
}

void BundleManager::Awake()
{
    instance = this;
}

void BundleManager::Update()
{
    UpdateLoads();
}

void BundleManager::OnDestroy()
{
    // Only the current instance clears the field: if A woke and then B, destroying A leaves B in
    // place. UnloadAll runs in both cases.
    if (instance.Get() == this)
        instance = nullptr;
    UnloadAll();
}

// A name that passes can serve as table key, preference key suffix and end of an address.
// "menu.ab" passes, "ui/menu" stops at the slash, and "a..b" is refused for its two dots although
// it has no separator.
bool BundleManager::IsSafeBundleName(String* name)
{
    if (name == nullptr || name->get_Length() == 0)
        return false;
    if (name->Contains(ScriptStringNew("..")))
        return false;
    for (std::int32_t i = 0; i < name->get_Length(); ++i)
    {
        const char16_t c = name->GetChars()[i];
        if (c < 0x20 || c == 0x7f || c == u'/' || c == u'\\' || c == u':' || c == u'?' ||
            c == u'#' || c == u'%')
            return false;
    }
    return true;
}

// Starts at most one request per name at a time and returns nothing; the outcome appears later in
// loadedBundles or downloadErrors, through UpdateLoads.
void BundleManager::LoadBundle(String* name, bool isManifest, bool useLocalUrl)
{
    BundleManager* alive = instance;
    // Logged once, and the load goes on: a behaviour that wakes later will drive whatever is in
    // downloads.
    if ((alive == nullptr || !OrvixEngine::Object::op_Implicit(alive)) && !reportedNoBehaviour)
    {
        reportedNoBehaviour = true;
        Debug::LogError(ScriptStringNew(kNoBehaviourMessage));
    }
    if (!IsSafeBundleName(name))
    {
        // Recorded as the name's error, so the operations waiting on it end.
        String* error = String::Concat(kRefusedNameMessage, name);
        Debug::LogError(error);
        // A null name cannot be a table key, so its refusal is only logged.
        if (name != nullptr)
            downloadErrors->set_Item(name, error);
        return;
    }
    // A second caller shares the entry that is loaded or running. A failed name is in neither
    // table, so asking again starts a new request.
    if (loadedBundles->ContainsKey(name) || downloads->ContainsKey(name))
        return;
    // With no content server address (no ContentUrlSetup woke: a scene like
    // the samples data's), the shipped bundles' folder serves instead of a
    // relative address no transport can fetch.
    String* server = ContentUrls::bundleBaseUrl;
    const bool local = useLocalUrl || String::IsNullOrEmpty(server);
    String* url = String::Concat(local ? baseDownloadUrl.Get() : server, name);
    const bool online = RemoteConfig::IsConnectionVerified();
    WWW* request = nullptr;
    if (isManifest)
    {
        // The manifest is requested without a hash, since the other bundles' hashes come from it.
        // Offline, nothing is started and no error is recorded.
        if (!online)
            return;
        request = ScriptNew<WWW>(url);
    }
    else
    {
        AssetBundleManifest* known = manifest;
        // Without a manifest (its download failed) the stored hashes serve,
        // as they do offline.
        const Hash128 hash =
            online && known != nullptr ? known->GetAssetBundleHash(name) : StoredHash(name);
        request = WWW::LoadFromCacheOrDownload(url, hash, 0);
    }
    // An error of an earlier download must not end the operations waiting
    // on this one.
    downloadErrors->Remove(name);
    downloads->set_Item(name, request);
}

// Returns null without a verified connection, so callers must test the result before waiting on
// it.
BundleLoadOperation* BundleManager::LoadManifest(String* manifestName)
{
    if (!RemoteConfig::IsConnectionVerified())
        return nullptr;
    LoadBundle(manifestName, true, false);
    auto* operation =
        ScriptNew<ManifestLoadOperation>(manifestName, ScriptStringNew(kManifestAssetName),
                                         ScriptTypeObjectOf<AssetBundleManifest>());
    pendingOperations->Add(operation);
    return operation;
}

// A null manifest changes nothing: the one already held stays in use.
void BundleManager::StoreManifest(AssetBundleManifest* loaded)
{
    if (loaded == nullptr)
        return;
    manifest = loaded;
    ScriptArray<String*>* names = loaded->GetAllAssetBundles();
    for (std::int32_t i = 0; i < ScriptNullCheck(names)->Length(); ++i)
    {
        String* name = names->At(i);
        // A refused name loses only its own hash; the loop goes on with the rest.
        if (!IsSafeBundleName(name))
        {
            Debug::LogError(String::Concat(kRefusedNameMessage, name));
            continue;
        }
        Hash128 hash = loaded->GetAssetBundleHash(name);
        PlayerPrefs::TrySetSetString(HashKey(name), hash.ToString_Impl());
    }
}

// This operation is not put into pendingOperations, so UpdateLoads does not step it and
// FindFinished cannot return it. The other loads queue theirs.
BundleLoadOperation* BundleManager::LoadBundleOperation(String* name, bool useLocalUrl)
{
    LoadBundle(name, false, useLocalUrl);
    return ScriptNew<BundleFetchOperation>(name);
}

// Queued whatever LoadBundle found, be the bundle loaded, running or refused. Once it has ended,
// GetAsset finds it by the same two names.
BundleLoadOperation* BundleManager::LoadAssetAsync(String* bundle, String* asset,
                                                   System::Type* type, bool useLocalUrl)
{
    LoadBundle(bundle, false, useLocalUrl);
    auto* operation = ScriptNew<AssetLoadOperation>(bundle, asset, type);
    pendingOperations->Add(operation);
    return operation;
}

BundleLoadOperation* BundleManager::LoadAllAssetsAsync(String* bundle, bool useLocalUrl)
{
    LoadBundle(bundle, false, useLocalUrl);
    auto* operation = ScriptNew<AllAssetsLoadOperation>(bundle);
    pendingOperations->Add(operation);
    return operation;
}

// Passes false for useLocalUrl, so a level's bundle comes from the content server unless that
// address is empty. The bundle is the first argument here, while BundleLoaderBase::LoadLevel takes
// the level first.
BundleLoadOperation* BundleManager::LoadLevelAsync(String* bundle, String* level, bool isAdditive)
{
    LoadBundle(bundle, false, false);
    auto* operation = ScriptNew<LevelLoadOperation>(bundle, level, isAdditive);
    pendingOperations->Add(operation);
    return operation;
}

// A recorded error wins: the result is null and error holds the text. Null without an error means
// the bundle is not loaded, so callers set error to null first, as UnloadBundle does.
LoadedBundle* BundleManager::GetLoadedBundle(String* name, String*& error)
{
    if (name != nullptr && downloadErrors->TryGetValue(name, error))
        return nullptr;
    LoadedBundle* loaded = nullptr;
    if (name != nullptr)
        loadedBundles->TryGetValue(name, loaded);
    return loaded;
}

// Downloads are handled before operations, so an operation can use a bundle in the frame it
// arrives.
void BundleManager::UpdateLoads()
{
    DownloadMap* running = downloads;
    NameList* done = nullptr;
    for (auto pair : *running)
    {
        WWW* request = pair.Value;
        String* error = request->get_error();
        // Tested before isDone, so a failed request is not opened as a bundle.
        if (error != nullptr && error->get_Length() > 0)
        {
            downloadErrors->set_Item(pair.Key, error);
        }
        else if (request->get_isDone())
        {
            OrvixEngine::AssetBundle* bundle = request->get_assetBundle();
            // A request can finish without an error and still give no bundle; that is recorded as
            // a failure too.
            if (bundle == nullptr)
            {
                downloadErrors->set_Item(pair.Key,
                                         String::Concat(kUnopenedBundleMessage, pair.Key));
            }
            else
            {
                loadedBundles->set_Item(pair.Key, ScriptNew<LoadedBundle>(bundle));
                // A bundle that failed before and has now arrived is no
                // longer failed: operations still waiting on it complete.
                downloadErrors->Remove(pair.Key);
            }
        }
        else
        {
            continue;
        }
        if (done == nullptr)
            done = ScriptNew<NameList>();
        // Removal waits for the end of the loop, as it would change the table being walked.
        done->Add(pair.Key);
    }
    if (done != nullptr)
    {
        for (String* name : *done)
            DisposeDownload(name);
    }

    OperationList* pending = pendingOperations;
    OperationList* finished = finishedOperations;
    // The index moves on only past an operation that is still running. With A, B, C pending and B
    // ended, RemoveAt(1) shifts C to index 1, where the next pass finds it.
    for (std::int32_t i = 0; i < pending->get_Count();)
    {
        BundleLoadOperation* operation = pending->get_Item(i);
        if (operation->Update())
        {
            ++i;
            continue;
        }
        // The first ended operation of a bundle and asset pair is kept; a later one with the same
        // pair just leaves the queue.
        if (FindFinished(operation->bundleName, operation->assetName) == nullptr)
            finished->Add(operation);
        pending->RemoveAt(i);
    }
}

BundleLoadOperation* BundleManager::FindFinished(String* bundle, String* asset)
{
    for (BundleLoadOperation* operation : *finishedOperations.Get())
    {
        if (String::Equals(operation->bundleName, bundle) &&
            String::Equals(operation->assetName, asset))
            return operation;
    }
    return nullptr;
}

// Looks for the bundle's operation kept under the empty asset name, then compares its objects'
// names in order; the first match wins. Null when there is no such operation, it has no assets or
// no name matches.
OrvixEngine::Object* BundleManager::FindInAllAssets(String* bundle, String* asset)
{
    auto* operation = ScriptAs<AssetLoadOperation>(FindFinished(bundle, String::get_Empty()));
    if (operation == nullptr)
        return nullptr;
    ScriptArray<OrvixEngine::Object*>* assets = operation->GetAllAssets();
    if (assets == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < assets->Length(); ++i)
    {
        OrvixEngine::Object* candidate = assets->At(i);
        if (candidate != nullptr && String::Equals(candidate->get_name(), asset))
            return candidate;
    }
    return nullptr;
}

void BundleManager::RemoveFinishedOperations(String* bundle)
{
    OperationList* finished = finishedOperations;
    // Walks backwards, so a removal shifts only entries already checked.
    for (std::int32_t i = finished->get_Count() - 1; i >= 0; --i)
    {
        if (String::Equals(finished->get_Item(i)->bundleName, bundle))
            finished->RemoveAt(i);
    }
}

// With three bundles loaded, the two counts logged are 3 and 2 for a loaded name, and 3 and 3 for
// one that is not.
void BundleManager::UnloadBundle(String* name)
{
    Debug::Log(String::Concat(loadedBundles->get_Count(), kUnloadBeforeLog, name));
    String* error = nullptr;
    if (LoadedBundle* loaded = GetLoadedBundle(name, error))
    {
        if (loaded->assetBundle != nullptr)
            loaded->assetBundle->Unload(false);
        loadedBundles->Remove(name);
        Debug::Log(String::Concat(kUnloadedLogPrefix, name, kUnloadedLogSuffix));
    }
    Debug::Log(String::Concat(loadedBundles->get_Count(), kUnloadAfterLog, name));
}

void BundleManager::UnloadAll()
{
    finishedOperations->Clear();
    // The names are copied first because UnloadBundle removes entries from loadedBundles.
    auto* names = ScriptNew<NameList>();
    for (auto pair : *loadedBundles.Get())
        names->Add(pair.Key);
    for (String* name : *names)
        UnloadBundle(name);
    OrvixEngine::Resources::UnloadUnusedAssets();
}

namespace
{
ORVIX_SCRIPT_CLASS(LoadedBundle, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(assetBundle);
    ORVIX_CONSTRUCTOR(OrvixEngine::AssetBundle*);
}

// Fields and methods are registered by their C++ names, so a renamed member must be renamed in
// these lists as well.
ORVIX_SCRIPT_CLASS(BundleManager, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(baseDownloadUrl, manifest, loadedBundles, finishedOperations, downloads,
                        downloadErrors, pendingOperations, instance, reportedNoBehaviour,
                        reportedHashes);
    ORVIX_METHODS(Awake, Update, OnDestroy, UpdateLoads, LoadBundle, LoadManifest,
                  LoadBundleOperation, LoadAssetAsync, LoadAllAssetsAsync, LoadLevelAsync,
                  RemoveFinishedOperations, UnloadBundle, UnloadAll, StoreManifest, FindFinished,
                  FindInAllAssets, IsSafeBundleName);
}
} // namespace
} // namespace Kelvandor
