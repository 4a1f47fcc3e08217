/*
 * Brings the game from a connection status to the start of play. OnConnectionStatus or a timer
 * starts RunBoot, which fetches the catalog, loads its bundles, reads the data tables, loads the
 * assets they list and hands over to GameFlow. The steps are nested coroutines, BootRoutineState
 * objects whose kind picks the body and a CatalogFetchRoutine, and they pass results on through
 * the BootLoader's fields. A coroutine returns no value, so a failed step calls
 * ReportMissingContent, which sets bootFailed, and the waiting routine has to test that flag after
 * its yield.
 */
#include "Scripts/Game/Boot/BootLoader.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enum.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/ContentNames.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/Game/Screens/LoadingScreen.h"
#include "Scripts/Game/Screens/Social/SocialServices.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Hash128.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/TextAsset.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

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

// The boot's lines.
constexpr const char* kBootWaitLog = "Boot: waiting for the connection check";
constexpr const char* kBootDelayedStartLog = "Boot: no answer from the connection check, starting";
constexpr const char* kBootOnlineLog = "Boot: starting, online ";
constexpr const char* kBootTimeLog = "Boot: content loaded at ";
constexpr const char* kReadTableLog = "Boot: read data table ";
constexpr const char* kMissingContentLog = "Boot: missing content, the boot waits for the next "
                                           "online status: ";
// After the hand-over the game flow loads songs itself: what it misses is
// said, and the finished boot is not started again.
constexpr const char* kMissingAfterHandOverLog = "Boot: missing content: ";
// The start, the announcement and the hand-over, as the player's log shows
// them.
constexpr const char* kStartAtStatusLog = "Boot: connection status ";
constexpr const char* kStartAtStatusTail = ", the boot starts";
constexpr const char* kBootFinishedLog = "Boot: BootFinished";
constexpr const char* kHandOverLog = "Boot: hand-over to the game flow, first run ";
constexpr const char* kMissingAssetLog = "Boot: no asset ";
constexpr const char* kInBundleLog = " in bundle ";
constexpr const char* kBadTableSeparator = ": ";
constexpr const char* kNoBarScalerLog =
    "Boot: no canvas scaler above the loading bar; the bar spans its parent's width";
constexpr float kDelayedBootSeconds = 4.0f;
constexpr float kStepPause = 0.1f;
// Frames of the last step per second of the next bar cycle.
constexpr float kProgressFramesPerSecond = 45.0f;
// Passed as the y of offsetMax on every fill, so a changed fill moves the bar's right edge and
// nothing else.
constexpr float kBarTop = 2.0f;
const OrvixEngine::Color kBarColor{1.0f, 1.0f, 1.0f, 0.6f};
const OrvixEngine::Color kBarFailedColor{1.0f, 0.0f, 0.0f, 1.0f};

// The null test has to come first so that op_Implicit is not handed a null pointer; its answer
// then decides for an object that is there.
bool IsAlive(OrvixEngine::Object* object)
{
    return object != nullptr && OrvixEngine::Object::op_Implicit(object);
}

// A request without a failure may give null or a text of length 0; both count as no error.
bool HasError(OrvixEngine::WWW* request)
{
    String* error = request->get_error();
    return error != nullptr && error->get_Length() > 0;
}

// The exception type matters: FindOrReport catches KeyNotFoundException alone and passes its
// message on as the missing content. Since this never returns, FindIn can end on a call to it
// without a return value.
[[noreturn]] void RaiseMissingEntry(const char* prefix, String* groupName, String* entryKey)
{
    String* message = String::Concat(prefix, entryKey, kInGroupMessage, groupName);
    ScriptRaise<System::Collections::Generic::KeyNotFoundException>(
        ScriptStringToUTF8(message).c_str());
}

// Searches in two steps, first the group by name and then the key inside it, and raises when
// either is absent, so a returned reference always comes from a real entry. Null groups and
// entries are passed over.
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
                // The first group of that name is the one searched. A second group with the same
                // name is not looked at, even when the key is missing from the first.
                group = candidate;
                break;
            }
        }
    }
    if (group != nullptr && group->entries != nullptr)
    {
        for (CatalogEntry* entry : *group->entries)
        {
            // The first entry with the key wins. The song id is copied through unchanged, and the
            // entry counts as local when its text equals LocalMarker.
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
    Setup();
}

void BootLoader::Setup()
{
    instance = this;
    loadingBarRect =
        IsAlive(loadingBar) ? loadingBar->GetComponent<OrvixEngine::RectTransform>() : nullptr;
    EventMessenger<ConnectionStatus>::AddListener(
        EventNames::ConnectionStatusChanged(),
        ScriptDelegateNew<EventCallback<ConnectionStatus>, &BootLoader::OnConnectionStatus>(this));
}

// Decides whether a status starts the boot. Checking merely sets a timer, any other status starts
// at once, and nothing happens while bootStarted is set. ReportMissingContent clears that flag,
// which is how a stopped boot gets its next chance here.
void BootLoader::OnConnectionStatus(ConnectionStatus status)
{
    if (bootStarted)
        return;
    // After a stop for missing content only a verified connection, which
    // can bring the content, starts the boot again.
    if (bootFailed && status != ConnectionStatus::Online)
        return;
    if (status == ConnectionStatus::Checking)
    {
        Debug::Log(ScriptStringNew(kBootWaitLog));
        // Each Checking status before the start adds one more timer. The first to run out starts
        // the boot, and the later ones find bootStarted set and end.
        StartCoroutine(DelayedBoot());
        return;
    }
    Debug::Log(String::Concat(kStartAtStatusLog, ScriptToString(status), kStartAtStatusTail));
    // Ends waiting timers and whatever a stopped boot left running, such as a bar animation. It
    // has to come before StartCoroutine, or it would end the new boot as well.
    StopAllCoroutines();
    // RunBoot tests this flag after the content load, so a value left from the earlier stop would
    // end the new boot there.
    bootFailed = false;
    StartCoroutine(BootRoutine());
    bootStarted = true;
}

// Records the failure but stops no coroutine: a routine that calls this must end itself, and the
// routines waiting on it must test bootFailed. The two flags together let OnConnectionStatus
// accept Online again, while a pending DelayedBoot sees bootFailed and does nothing.
void BootLoader::ReportMissingContent(String* what)
{
    if (handedOver)
    {
        Debug::LogError(String::Concat(kMissingAfterHandOverLog, what));
        return;
    }
    Debug::LogError(String::Concat(kMissingContentLog, what));
    if (IsAlive(loadingBar))
    {
        if (auto* bar = loadingBar->GetComponent<OrvixEngine::UI::Graphic>())
            bar->set_color(kBarFailedColor);
    }
    bootFailed = true;
    bootStarted = false;
}

namespace
{
// Makes the state object without running any of it; the body starts when the enumerator is given
// to StartCoroutine. The kind must be set here, because MoveNext_Impl reads it on each step.
BootRoutineState* NewRoutine(BootLoader* owner, std::int32_t kind)
{
    auto* routine = ScriptNew<BootRoutineState>();
    routine->owner = owner;
    routine->kind = kind;
    return routine;
}

System::Collections::IEnumerator* AsEnumerator(BootRoutineState* routine)
{
    return ScriptAs<System::Collections::IEnumerator>(routine);
}
} // namespace

System::Collections::IEnumerator* BootLoader::DelayedBoot()
{
    return AsEnumerator(NewRoutine(this, BootRoutineState::kDelayedBoot));
}

System::Collections::IEnumerator* BootLoader::BootRoutine()
{
    return AsEnumerator(NewRoutine(this, BootRoutineState::kBoot));
}

System::Collections::IEnumerator* BootLoader::LoadContent()
{
    return AsEnumerator(NewRoutine(this, BootRoutineState::kLoadContent));
}

// A null list is allowed and loads nothing, since CountOf takes it as empty.
System::Collections::IEnumerator*
BootLoader::LoadGroupListBundles(RecordList<CatalogGroup*>* groups)
{
    BootRoutineState* routine = NewRoutine(this, BootRoutineState::kGroupList);
    routine->groups = groups;
    return AsEnumerator(routine);
}

System::Collections::IEnumerator* BootLoader::LoadGroupBundles(CatalogGroup* group)
{
    BootRoutineState* routine = NewRoutine(this, BootRoutineState::kGroup);
    routine->group = group;
    return AsEnumerator(routine);
}

System::Collections::IEnumerator* BootLoader::LoadListedTextures()
{
    return AsEnumerator(NewRoutine(this, BootRoutineState::kListedTextures));
}

System::Collections::IEnumerator* BootLoader::LoadItemAssets()
{
    return AsEnumerator(NewRoutine(this, BootRoutineState::kItemAssets));
}

System::Collections::IEnumerator* BootLoader::LoadSongTextures()
{
    return AsEnumerator(NewRoutine(this, BootRoutineState::kSongTextures));
}

System::Collections::IEnumerator* BootLoader::LoadItemVariantAssets()
{
    return AsEnumerator(NewRoutine(this, BootRoutineState::kItemVariants));
}

System::Collections::IEnumerator* BootLoader::AnimateProgress()
{
    return AsEnumerator(NewRoutine(this, BootRoutineState::kProgress));
}

void BootLoader::StartProgressAnimation()
{
    StopCoroutine(AnimateProgress());
    StartCoroutine(AnimateProgress());
}

// Puts the picture prefix in place of the first three characters: abcdef gives the prefix and def.
// The length test keeps Substring in range, so a name of two characters gives the prefix alone.
// The name must not be null; RunContentStep skips such items before it calls this.
String* BootLoader::ItemPictureName(String* itemName)
{
    return String::Concat(
        ScriptStringNew(ItemPicturePrefix),
        itemName->Substring(itemName->get_Length() < 3 ? itemName->get_Length() : 3));
}

// Raises KeyNotFoundException when there is no catalog, group or entry. Boot steps go through
// FindOrReport, which turns that into a report. The 0 stands where a song entry carries its song
// id.
CatalogRef BootLoader::FindEntry(String* groupName, String* entryKey)
{
    return FindIn(catalog, catalog != nullptr ? catalog->namedGroups : nullptr, 0, groupName,
                  entryKey);
}

// A song's group is found by name, the prefix followed by the id, so song 3 is looked up under the
// prefix and 3. It raises in the same cases as FindEntry.
CatalogRef BootLoader::FindSongEntry(std::int32_t songId, String* entryKey)
{
    String* groupName = String::Concat(ContentKeys::SongGroupPrefix, songId);
    return FindIn(catalog, catalog != nullptr ? catalog->songGroups : nullptr, songId, groupName,
                  entryKey);
}

// Gives null, after a logged error, for a null or empty text and for one the JSON reader rejects.
// Callers store that null as the catalog, and RunLoadContent takes it as the sign to stop.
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
        // Just a reader error means a bad catalog text; any other exception goes on to the caller
        // unchanged.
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

// Picks one source for the catalog: the built-in asset when downloads are off, the stored text
// without a verified connection, otherwise the catalog bundle. The result goes to owner->catalog.
// Paths that end early leave that field alone, so the caller has to clear it beforehand to tell a
// failure from an older catalog.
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
            // A missing asset becomes a null text, so ReadCatalog logs the error and gives null
            // here too.
            owner->catalog =
                BootLoader::ReadCatalog(builtIn != nullptr ? builtIn->get_text() : nullptr);
            break;
        }
        if (!RemoteConfig::IsConnectionVerified())
        {
            // This is the text a good download stored further down. If it cannot be read as a
            // catalog, the catalog becomes null and the boot stops until a verified connection.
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
        // The engine refuses to open a bundle that is open already: an
        // earlier fetch's bundle goes first (its catalog has been read).
        if (BootLoader::catalogBundle != nullptr)
        {
            BootLoader::catalogBundle->Unload(false);
            BootLoader::catalogBundle = nullptr;
        }
        request = OrvixEngine::WWW::LoadFromCacheOrDownload(
            String::Concat(ContentUrls::bundleBaseUrl, ContentKeys::CatalogBundleName), hash, 0);
    }
    // Polled, not yielded: a cached download that failed reports its error
    // before it is done.
    while (!request->get_isDone() && !HasError(request))
        ORVIX_YIELD(nullptr);
    {
        // Tested before the bundle is touched, because the wait above also ends on an error while
        // the request is not yet done.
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
        // Kept even when the asset inside turns out to be missing, so the next fetch can unload it
        // before it opens the bundle again.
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
        // May be null for a bad download. The stored copy is not used in its place during this
        // fetch; the boot reports the catalog as missing instead.
        owner->catalog = read;
    }
    ORVIX_ITERATOR_END
}

namespace
{
using OrvixEngine::Time;
using OrvixEngine::WaitForSeconds;

// A failed load of that asset kept by the manager would answer the next
// look-up: a boot started again must load it anew.
void ForgetFailedLoad(String* bundle, String* asset)
{
    // Goes through the manager's finished operations and drops those for this bundle and asset
    // that hold no asset. Successful loads stay, so a restarted boot does not lose them.
    BundleManager::OperationList* finished = BundleManager::finishedOperations;
    // Runs from the end because RemoveAt moves the later items down: removing index 3 of 5 puts
    // item 4 at index 3, which a forward loop would then step over.
    for (std::int32_t i = finished->get_Count() - 1; i >= 0; --i)
    {
        // Operations of other types give null here and are left in the list.
        auto* operation = ScriptAs<AssetLoadOperation>(finished->get_Item(i));
        if (operation != nullptr && String::Equals(operation->bundleName, bundle) &&
            String::Equals(operation->assetName, asset) &&
            operation->GetAsset<OrvixEngine::Object>() == nullptr)
            finished->RemoveAt(i);
    }
}

// The catalog's entry; a missing one is reported and gives false.
bool FindOrReport(BootLoader* owner, String* groupName, String* entryKey, bool song,
                  std::int32_t songId, CatalogRef& found)
{
    // Lets a coroutine step test a bool where the look-up raises. On false the report has already
    // been made and the caller just has to end; found is then left as it was.
    try
    {
        // With song set, the group name is not used, because FindSongEntry builds it from the id;
        // callers may pass null for it.
        found =
            song ? owner->FindSongEntry(songId, entryKey) : owner->FindEntry(groupName, entryKey);
        return true;
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* missing = ScriptCatch<System::Collections::Generic::KeyNotFoundException>(wrapper);
        if (missing == nullptr)
            throw;
        owner->ReportMissingContent(missing->get_Message());
        return false;
    }
}

// A content step's asset that did not load: said, and the step goes on.
void CheckLoaded(String* bundle, String* asset)
{
    if (BundleManager::GetAsset<OrvixEngine::Object>(bundle, asset) == nullptr)
        Debug::LogError(String::Concat(kMissingAssetLog, asset, kInBundleLog, bundle));
}

// The race tuning table's text as the data bundle holds it, on the debug
// panel when the scene has one; a missing text is the table read's to report.
void ShowRawTuningText(String* bundle)
{
    DebugPanel* panel = DebugPanel::instance;
    if (!IsAlive(panel))
        return;
    auto* asset =
        BundleManager::GetAsset<OrvixEngine::TextAsset>(bundle, StartupAssetNames::Get(2));
    if (asset != nullptr)
        panel->ShowTuningText(asset->get_text());
}

// One data table's text read into its record type; a missing text or one
// that is not a table of that shape is reported and gives false.
template <class T> bool ReadTable(BootLoader* owner, String* bundle, int index, T*& table)
{
    // The index picks the asset name, and the caller pairs it with the matching table field. The
    // asset must have been loaded already, as this only asks the manager for it.
    String* name = StartupAssetNames::Get(index);
    auto* asset = BundleManager::GetAsset<OrvixEngine::TextAsset>(bundle, name);
    if (asset == nullptr)
    {
        owner->ReportMissingContent(String::Concat(bundle, LoadAssetErrorSeparator, name));
        return false;
    }
    Debug::Log(String::Concat(kReadTableLog, name));
    T* read = nullptr;
    try
    {
        read = GameJson::DeserializeObject<T>(asset->get_text());
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Wider than ReadCatalog's catch: any script exception raised while reading counts as a
        // bad table and stops the boot with a report.
        auto* error = ScriptCatch<System::Exception>(wrapper);
        if (error == nullptr)
            throw;
        owner->ReportMissingContent(
            String::Concat(String::Concat(bundle, LoadAssetErrorSeparator, name),
                           kBadTableSeparator, error->get_Message()));
        return false;
    }
    // Reading can end without an exception and still give no record. Later steps use the tables
    // without a null test, so this counts as missing too.
    if (read == nullptr)
    {
        owner->ReportMissingContent(String::Concat(bundle, LoadAssetErrorSeparator, name));
        return false;
    }
    // Written last, so a failed read leaves the owner's table as it was.
    table = read;
    return true;
}

// Takes a missing list as empty, so the loops built on it run zero times.
template <class T> std::int32_t CountOf(RecordList<T>* list)
{
    return list != nullptr ? list->get_Count() : 0;
}

// The width the bar fills: the reference width of the canvas scaler above
// it, else its parent's width (a scene without a scaled canvas).
float BarWidth(BootLoader* owner)
{
    OrvixEngine::RectTransform* rect = owner->loadingBarRect;
    if (!IsAlive(rect))
        return 0.0f;
    if (auto* scaler = rect->GetComponentInParent<OrvixEngine::UI::CanvasScaler>())
        return scaler->get_referenceResolution().x;
    static bool reported = false;
    // The flag is static, so the warning comes once and not at each start of the animation.
    if (!reported)
    {
        reported = true;
        Debug::LogWarning(ScriptStringNew(kNoBarScalerLog));
    }
    return rect->GetParentSize().x;
}

// Moves the right edge between -width for an empty bar and 0 for a full one. With a width of 800
// and t at 0.25 the offset is -800 + 200 = -600.
void SetBarFill(BootLoader* owner, float width, float t)
{
    OrvixEngine::RectTransform* rect = owner->loadingBarRect;
    if (!IsAlive(rect))
        return;
    // A frame can arrive after the animation's time has run out; the clamp keeps the edge from
    // passing the full position.
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    rect->set_offsetMax(OrvixEngine::Vector2{-width + width * clamped, kBarTop});
}

float FrameNow()
{
    return static_cast<float>(Time::get_frameCount());
}
} // namespace

// Ends the routine from inside a loop or a nested block: the state is marked finished, the current
// value is dropped, and the false it gives is MoveNext's answer that nothing follows.
bool BootRoutineState::Stop()
{
    m_State = -1;
    ClearCurrent();
    return false;
}

// One object runs one kind for its whole life. That is needed because the resume point is kept in
// the object and has a meaning only within the body that set it.
bool BootRoutineState::MoveNext_Impl()
{
    switch (kind)
    {
    case kDelayedBoot:
        return RunDelayedBoot();
    case kBoot:
        return RunBoot();
    case kLoadContent:
        return RunLoadContent();
    case kGroupList:
    case kGroup:
        return RunGroups();
    case kProgress:
        return RunProgress();
    default:
        // The listed textures, item assets, song textures and item variants share one body, which
        // tells them apart by kind.
        return RunContentStep();
    }
}

bool BootRoutineState::RunDelayedBoot()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<WaitForSeconds>(kDelayedBootSeconds));
    // Another status, an earlier timer, or a stop for missing content (which
    // waits for Online) came first.
    if (owner->bootStarted || owner->bootFailed)
        break;
    Debug::Log(ScriptStringNew(kBootDelayedStartLog));
    owner->StartCoroutine(owner->BootRoutine());
    // This start does not go through OnConnectionStatus, so the flag has to be set here as well;
    // otherwise the next status would start a second boot.
    owner->bootStarted = true;
    ORVIX_ITERATOR_END
}

// Runs the whole boot in order: content load, BootFinished, song bundles, the current song's
// content, then the hand-over. Each wait on a step that can report missing content is followed by
// a test of bootFailed.
bool BootRoutineState::RunBoot()
{
    ORVIX_ITERATOR_BEGIN
    Debug::Log(String::Concat(kBootOnlineLog, RemoteConfig::IsConnectionVerified()
                                                  ? ScriptStringNew("True")
                                                  : ScriptStringNew("False")));
    // After a stop the bar still has the failed colour, so a new boot sets the normal one again.
    if (IsAlive(owner->loadingBar))
    {
        if (auto* bar = owner->loadingBar->GetComponent<OrvixEngine::UI::Graphic>())
            bar->set_color(kBarColor);
    }
    ORVIX_YIELD(ScriptNew<WaitForSeconds>(kStepPause));
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadContent()));
    if (owner->bootFailed)
        break;
    // A boot started again after a stop past this point has told the
    // stores once already.
    if (!RaceContext::bootDone)
    {
        // Set before the broadcast, so a listener that reads it during the event already finds it
        // true.
        RaceContext::bootDone = true;
        Debug::Log(ScriptStringNew(kBootFinishedLog));
        EventMessenger<>::Broadcast(EventNames::BootFinished(), BroadcastMode::ListenerOptional);
    }
    owner->stepStartFrame = FrameNow();
    // The catalog cannot be null here: RunLoadContent reports a missing one, which sets
    // bootFailed, and the test above has then ended this routine.
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadGroupListBundles(owner->catalog->songGroups)));
    // Has to come before the new mark, since the animation's length is the number of frames since
    // the old one. With the two lines swapped it would measure zero frames and not fill the bar.
    owner->StartProgressAnimation();
    owner->stepStartFrame = FrameNow();
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadSongContent(RaceContext::songId)));
    if (owner->bootFailed)
        break;
    Debug::Log(String::Concat(kBootTimeLog, Time::get_realtimeSinceStartup()));
    ORVIX_YIELD(ScriptNew<WaitForSeconds>(kStepPause));
    if (IsAlive(LoadingScreen::instance))
        LoadingScreen::instance->FadeOut();
    if (IsAlive(RewardGranter::instance))
        RewardGranter::instance->Initialise();
    if (IsAlive(SocialServices::instance))
        SocialServices::instance->Init();
    if (IsAlive(GameFlow::instance))
    {
        RaceController* controller = RaceContext::raceController;
        bool firstRun = false;
        // A first run is assumed unless something speaks against it: a live controller with
        // skipFirstRun, or a live store whose data has flagB set. No store or no data therefore
        // gives true.
        if (!IsAlive(controller) || !controller->skipFirstRun)
        {
            PlayerStore* store = PlayerStore::Instance;
            firstRun = !(IsAlive(store) && store->data != nullptr && store->data->flagB);
        }
        // Set before StartGame, so content found missing from that call on is logged and does not
        // turn the bar red or reopen the boot.
        owner->handedOver = true;
        Debug::Log(String::Concat(kHandOverLog, ScriptToString(firstRun)));
        GameFlow::instance->StartGame(firstRun);
    }
    ORVIX_ITERATOR_END
}

// Loads in the order of dependence: catalog, bundles, data tables, then the assets that the tables
// name. The pools, remote settings and theme come last and are reached only when no step has
// reported missing content.
bool BootRoutineState::RunLoadContent()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(owner->StartCoroutine(owner->Initialize()));
    // The scene's serialized catalog is an empty one: only a fetched catalog
    // may stand.
    owner->catalog = nullptr;
    ORVIX_YIELD(owner->StartCoroutine(owner->FetchCatalog()));
    // FetchCatalog logs its own errors but does not set bootFailed, so the report that stops the
    // boot is made here.
    if (owner->catalog == nullptr)
    {
        owner->ReportMissingContent(ContentKeys::CatalogBundleName);
        break;
    }
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadGroupListBundles(owner->catalog->namedGroups)));
    {
        CatalogRef data{};
        if (!FindOrReport(owner, ContentKeys::DataGroupName, ContentKeys::DataGroupName, false, 0,
                          data))
            break;
        // Copied into fields because locals are lost at a yield, and the loop below needs both
        // values after each one.
        bundle = data.value;
        isLocal = data.isLocal;
    }
    owner->stepStartFrame = FrameNow();
    for (index = 0; index < StartupAssetNames::kCount; ++index)
    {
        asset = StartupAssetNames::Get(index);
        // On a restarted boot the failed operation of the earlier try may still be listed, and
        // ReadTable would then find no asset again.
        ForgetFailedLoad(bundle, asset);
        ORVIX_YIELD(owner->StartCoroutine(owner->LoadAsset(
            bundle, asset, ScriptTypeObjectOf<OrvixEngine::TextAsset>(), isLocal)));
    }
    if (IsAlive(owner->loadingBar))
        owner->loadingBar->SetActive(true);
    owner->StartProgressAnimation();
    // The first failed read ends the chain, so one report is made for one stop. Table 3 has to be
    // in place before the content steps, which take their lists from it.
    if (!ReadTable(owner, bundle, 0, owner->dataTable0) ||
        !ReadTable(owner, bundle, 1, owner->dataTable1) ||
        !ReadTable(owner, bundle, 4, owner->dataTable4) ||
        !ReadTable(owner, bundle, 5, owner->dataTable5))
        break;
    // Shown before table 2 is read, so the panel has the raw text even when that read fails and
    // the boot stops.
    ShowRawTuningText(bundle);
    if (!ReadTable(owner, bundle, 2, owner->dataTable2) ||
        !ReadTable(owner, bundle, 3, owner->dataTable3))
        break;
    owner->stepStartFrame = FrameNow();
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadListedTextures()));
    if (owner->bootFailed)
        break;
    owner->StartProgressAnimation();
    owner->stepStartFrame = FrameNow();
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadItemAssets()));
    if (owner->bootFailed)
        break;
    owner->StartProgressAnimation();
    owner->stepStartFrame = FrameNow();
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadSongTextures()));
    if (owner->bootFailed)
        break;
    owner->StartProgressAnimation();
    owner->stepStartFrame = FrameNow();
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadItemVariantAssets()));
    if (owner->bootFailed)
        break;
    owner->StartProgressAnimation();
    if (IsAlive(PrefabPool::instance))
        PrefabPool::instance->BuildContentPools();
    if (IsAlive(RaceContext::raceController))
        RaceContext::raceController->ApplyRemoteSettings();
    if (IsAlive(ThemeManager::instance))
        ThemeManager::instance->Begin();
    ORVIX_ITERATOR_END
}

bool BootRoutineState::RunGroups()
{
    ORVIX_ITERATOR_BEGIN
    if (kind == kGroupList)
    {
        // Each group gets a routine of its own, and the yield waits for it, so groups load one
        // after another. An empty list ends at once.
        for (index = 0; index < CountOf(groups); ++index)
            ORVIX_YIELD(owner->StartCoroutine(owner->LoadGroupBundles(groups->get_Item(index))));
        break;
    }
    for (index = 0; group != nullptr && index < CountOf(group->entries); ++index)
    {
        {
            CatalogEntry* entry = group->entries->get_Item(index);
            // The for statement still advances the index here, so a null entry is passed over and
            // the loop goes on.
            if (entry == nullptr)
                continue;
            bundle = entry->value;
            isLocal = String::Equals(entry->text, ContentKeys::LocalMarker);
        }
        // Also waited for one at a time. The bundle and its local flag come from the fields filled
        // in the block above.
        ORVIX_YIELD(owner->StartCoroutine(owner->LoadBundle(bundle, isLocal)));
    }
    ORVIX_ITERATOR_END
}

// Loads one asset per pass for four kinds of step. Textures and variants use a single bundle found
// before the loop, songs look theirs up on every pass, and item assets do so on every second pass.
// An absent catalog entry stops the boot, while an asset that fails to load is logged and the loop
// goes on.
bool BootRoutineState::RunContentStep()
{
    ORVIX_ITERATOR_BEGIN
    {
        ShopCatalogue* lists = owner->dataTable3;
        CatalogRef ref{};
        if (kind == kListedTextures && !FindOrReport(owner, ContentKeys::ItemGroupName,
                                                     ContentKeys::TextureBundleKey, false, 0, ref))
            break;
        if (kind == kItemVariants &&
            !FindOrReport(owner, ContentKeys::ItemGroupName, ContentKeys::ItemVariantBundleKey,
                          false, 0, ref))
            break;
        bundle = ref.value;
        isLocal = ref.isLocal;
        // Two loads per item (prefab and picture, or the two variants).
        const std::int32_t perEntry = kind == kItemAssets || kind == kItemVariants ? 2 : 1;
        count = (perEntry * (kind == kListedTextures ? CountOf(lists->textures)
                             : kind == kSongTextures ? CountOf(lists->tracks)
                                                     : CountOf(lists->racers)));
    }
    // For items the count is twice the list: 5 racers give 10 passes, and passes 6 and 7 both
    // belong to item 3.
    for (index = 0; index < count; ++index)
    {
        {
            ShopCatalogue* lists = owner->dataTable3;
            System::Type* type = ScriptTypeObjectOf<OrvixEngine::Texture2D>();
            if (kind == kListedTextures)
            {
                TextureEntry* entry = lists->textures->get_Item(index);
                // A null entry or name ends up as a null asset, which the test further down skips.
                asset = entry != nullptr ? entry->name : nullptr;
            }
            else if (kind == kSongTextures)
            {
                CatalogRef ref{};
                // Song ids start at 1, so index 0 asks for song 1. With 4 tracks, songs 1 to 4
                // must all have a bundle entry and a record with a texture name, or the boot
                // stops.
                if (!FindOrReport(owner, nullptr, ContentKeys::SongBundleKey, true, index + 1, ref))
                    return Stop();
                bundle = ref.value;
                isLocal = ref.isLocal;
                SongRecord* record = owner->FindSongRecord(index + 1);
                asset = record != nullptr && record->assets != nullptr ? record->assets->textureName
                                                                       : nullptr;
                if (asset == nullptr)
                {
                    // The record lookup does not raise, so the report is made here, naming the
                    // song by its group: the prefix and the id.
                    owner->ReportMissingContent(
                        String::Concat(ContentKeys::SongGroupPrefix, index + 1));
                    return Stop();
                }
            }
            else
            {
                // Whole-number division pairs the passes: 6 / 2 and 7 / 2 both give 3, and the
                // remainder picks which of the item's two assets is loaded.
                RacerItem* item = lists->racers->get_Item(index / 2);
                // An item's name keys its prefab, picture and bundle (the
                // carousel finds it so); its id, the theme's hit effects (the
                // beat objects find them by the carousel's key, the id).
                String* name = item == nullptr ? nullptr : kind == kItemAssets ? item->name : item->id;
                if (name == nullptr)
                    continue;
                if (kind == kItemAssets)
                {
                    // The even pass finds the bundle, and the odd pass relies on the fields it
                    // left. The prefab therefore has to come first, and the picture has to lie in
                    // the same bundle.
                    if (index % 2 == 0)
                    {
                        CatalogRef ref{};
                        if (!FindOrReport(owner, ContentKeys::ItemGroupName, name, false, 0, ref))
                            return Stop();
                        bundle = ref.value;
                        isLocal = ref.isLocal;
                        asset = name;
                        type = ScriptTypeObjectOf<OrvixEngine::GameObject>();
                    }
                    else
                    {
                        // The type stays Texture2D from the top of the block, while the prefab
                        // pass replaces it with GameObject.
                        asset = BootLoader::ItemPictureName(name);
                    }
                }
                else
                {
                    // Pass 0 takes prefix A and pass 1 prefix B for the same id, both from the
                    // bundle found before the loop.
                    asset = String::Concat(
                        ScriptStringNew(index % 2 == 0 ? ItemVariantPrefixA : ItemVariantPrefixB),
                        name);
                    type = ScriptTypeObjectOf<OrvixEngine::GameObject>();
                }
            }
            if (asset == nullptr)
                continue;
            // Inside this block a local hides the field of the same name. The load below stands
            // outside the block and reads the field, so the choice has to be copied over.
            this->type = type;
        }
        ORVIX_YIELD(owner->StartCoroutine(owner->LoadAsset(bundle, asset, type, isLocal)));
        CheckLoaded(bundle, asset);
    }
    ORVIX_ITERATOR_END
}

// Plays one cycle of the bar: fill, hold for the same time, empty. The length is a guess from the
// last step, not real progress: a step of 90 frames gives 90 / 45 = 2 seconds of filling and 2 of
// holding.
bool BootRoutineState::RunProgress()
{
    ORVIX_ITERATOR_BEGIN
    duration = (FrameNow() - owner->stepStartFrame) / kProgressFramesPerSecond;
    width = BarWidth(owner);
    start = Time::get_time();
    // With a duration of 0 the loop is not entered, so the division inside never has 0 below the
    // line.
    while (Time::get_time() - start < duration)
    {
        SetBarFill(owner, width, (Time::get_time() - start) / duration);
        ORVIX_YIELD(nullptr);
    }
    // Moves the shared mark to the end of the fill, so an animation started before any newer mark
    // counts from here and leaves the fill's own frames out.
    owner->stepStartFrame = FrameNow();
    // A step that ended in its own frame empties the bar at once.
    if (duration > 0.0f)
        ORVIX_YIELD(ScriptNew<WaitForSeconds>(duration));
    SetBarFill(owner, width, 0.0f);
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

ORVIX_SCRIPT_CLASS(BootRoutineState, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, kind, groups, group, index, bundle, isLocal, asset, type, count, width,
                 start, duration);
    // Sends the iterator's MoveNext to MoveNext_Impl, where the kind picks the body to resume.
    builder.Override<&BootRoutineState::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(BootLoader, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoaderBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance, catalogBundle);
    ORVIX_FIELDS(builtInCatalog, loadingBar, builtInObjects, catalog, dataTable0, dataTable1,
                 dataTable2, dataTable3, dataTable4, dataTable5, loadedSongBundles, bootStarted,
                 stepStartFrame, loadingBarRect, bootFailed, handedOver);
    ORVIX_METHODS(Awake, OnConnectionStatus, FetchCatalog, DelayedBoot, BootRoutine, LoadContent,
                  LoadGroupListBundles, LoadGroupBundles, LoadListedTextures, LoadItemAssets,
                  LoadSongTextures, LoadItemVariantAssets, AnimateProgress);
}
} // namespace
} // namespace Kelvandor
