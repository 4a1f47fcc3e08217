#include "Scripts/Game/Boot/BootLoader.h"

#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Hash128.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/TextAsset.h"
#include "Scripts/OrvixEngine/WWW.h"

namespace Kelvandor
{
using OrvixEngine::Debug;
using System::String;

namespace
{
constexpr const char* kNoCatalogMessage = "Content catalog: none is loaded, looking for entry ";
constexpr const char* kMissingEntryMessage = "Content catalog: no entry ";
constexpr const char* kInGroupMessage = " in group ";
constexpr const char* kEmptyCatalogMessage = "Content catalog: no catalog text";
constexpr const char* kBadCatalogMessage = "Content catalog: the text is no catalog: ";
constexpr const char* kNoRaceControllerMessage =
    "Content catalog: no race controller tells whether downloaded content is used";
constexpr const char* kNoManifestMessage =
    "Content catalog: no bundle manifest, so the catalog bundle's hash is unknown";
constexpr const char* kNoCatalogAssetMessage = "Content catalog: the catalog bundle holds no ";

bool HasError(OrvixEngine::WWW* request)
{
    String* error = request->get_error();
    return error != nullptr && error->get_Length() > 0;
}

[[noreturn]] void RaiseMissingEntry(const char* prefix, String* groupName, String* entryKey)
{
    String* message = String::Concat(prefix, entryKey, kInGroupMessage, groupName);
    ScriptRaise<System::Collections::Generic::KeyNotFoundException>(
        ScriptStringToUTF8(message).c_str());
}

CatalogRef FindIn(ContentCatalog* catalog, RecordList<CatalogGroup*>* groups, std::int32_t songId,
                  String* groupName, String* entryKey)
{
    if (catalog == nullptr)
        RaiseMissingEntry(kNoCatalogMessage, groupName, entryKey);
    CatalogGroup* group = nullptr;
    if (groups != nullptr)
    {
        for (CatalogGroup* candidate : *groups)
        {
            if (candidate != nullptr && String::Equals(candidate->name, groupName))
            {
                group = candidate;
                break;
            }
        }
    }
    if (group != nullptr && group->entries != nullptr)
    {
        for (CatalogEntry* entry : *group->entries)
        {
            if (entry != nullptr && String::Equals(entry->key, entryKey))
                return CatalogRef{songId, entry->value,
                                  String::Equals(entry->text, ContentKeys::LocalMarker)};
        }
    }
    RaiseMissingEntry(kMissingEntryMessage, groupName, entryKey);
}
} // namespace

void BootLoader::Awake()
{
    instance = this;
}

CatalogRef BootLoader::FindEntry(String* groupName, String* entryKey)
{
    return FindIn(catalog, catalog != nullptr ? catalog->namedGroups : nullptr, 0, groupName,
                  entryKey);
}

CatalogRef BootLoader::FindSongEntry(std::int32_t songId, String* entryKey)
{
    String* groupName = String::Concat(ContentKeys::SongGroupPrefix, songId);
    return FindIn(catalog, catalog != nullptr ? catalog->songGroups : nullptr, songId, groupName,
                  entryKey);
}

ContentCatalog* BootLoader::ReadCatalog(String* text)
{
    if (text == nullptr || text->get_Length() == 0)
    {
        Debug::LogError(ScriptStringNew(kEmptyCatalogMessage));
        return nullptr;
    }
    try
    {
        return GameJson::DeserializeObject<ContentCatalog>(text);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* error = ScriptCatch<JsonReaderException>(wrapper);
        if (error == nullptr)
            throw;
        Debug::LogError(String::Concat(kBadCatalogMessage, error->get_Message()));
        return nullptr;
    }
}

System::Collections::IEnumerator* BootLoader::FetchCatalog()
{
    auto* routine = ScriptNew<CatalogFetchRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool CatalogFetchRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    {
        RaceController* controller = RaceContext::raceController;
        if (controller == nullptr)
        {
            Debug::LogError(ScriptStringNew(kNoRaceControllerMessage));
            break;
        }
        if (!controller->useDownloadedContent)
        {
            OrvixEngine::TextAsset* builtIn = owner->builtInCatalog;
            owner->catalog =
                BootLoader::ReadCatalog(builtIn != nullptr ? builtIn->get_text() : nullptr);
            break;
        }
        if (!RemoteConfig::IsConnectionVerified())
        {
            String* stored = OrvixEngine::PlayerPrefs::GetString(ContentKeys::CatalogCacheKey,
                                                                 String::get_Empty());
            owner->catalog = BootLoader::ReadCatalog(stored);
            break;
        }
        OrvixEngine::AssetBundleManifest* manifest = BundleManager::manifest;
        if (manifest == nullptr)
        {
            Debug::LogError(ScriptStringNew(kNoManifestMessage));
            break;
        }
        const OrvixEngine::Hash128 hash =
            manifest->GetAssetBundleHash(ContentKeys::CatalogBundleName);
        request = OrvixEngine::WWW::LoadFromCacheOrDownload(
            String::Concat(ContentUrls::bundleBaseUrl, ContentKeys::CatalogBundleName), hash, 0);
    }
    // Polled, not yielded: a cached download that failed reports its error
    // before it is done.
    while (!request->get_isDone() && !HasError(request))
        ORVIX_YIELD(nullptr);
    {
        if (HasError(request))
        {
            Debug::LogError(String::Concat(request->get_error(), ContentKeys::CatalogErrorSeparator,
                                           request->get_url()));
            // A cached download keeps its body from scripts (its text
            // property refuses): the second line is what the server
            // answered with, its response headers.
            Debug::LogError(request->get_responseHeadersString());
            break;
        }
        OrvixEngine::AssetBundle* bundle = request->get_assetBundle();
        OrvixEngine::TextAsset* asset =
            bundle != nullptr
                ? bundle->LoadAsset<OrvixEngine::TextAsset>(ContentKeys::CatalogAssetName)
                : nullptr;
        if (bundle != nullptr)
            BootLoader::catalogBundle = bundle;
        if (asset == nullptr)
        {
            Debug::LogError(String::Concat(kNoCatalogAssetMessage, ContentKeys::CatalogAssetName));
            break;
        }
        String* text = asset->get_text();
        ContentCatalog* read = BootLoader::ReadCatalog(text);
        // A download that is no catalog keeps the stored copy.
        if (read != nullptr)
            OrvixEngine::PlayerPrefs::TrySetSetString(ContentKeys::CatalogCacheKey, text);
        owner->catalog = read;
    }
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS(CatalogFetchRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, request);
    builder.Override<&CatalogFetchRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(BootLoader, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoaderBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance, catalogBundle);
    ORVIX_FIELDS(builtInCatalog, catalog, dataTable0, dataTable1, dataTable2, dataTable3,
                 dataTable4, dataTable5);
    ORVIX_METHODS(Awake, FetchCatalog);
}
} // namespace
} // namespace Kelvandor
