// The boot loader's song content: the songs table's look-up, one song's
// beat map, music clip and segment prefabs loaded and handed over, the
// segment bundles named by the song digit a segment name carries, the
// release of every song's assets but song 1's, and the song asset look-up.
// Called by the boot and the game flow. Main thread.
#include "Scripts/Game/Boot/SongContent.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatMapFormat.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/TextAsset.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
using OrvixEngine::Debug;
using System::String;

namespace
{
constexpr std::int32_t kSegmentDigitIndex = 5;
// UnloadOtherSongs skips this song, so its reference stays in loadedSongBundles and a later
// segment load finds it there instead of loading all its assets again.
constexpr std::int32_t kKeptSongId = 1;

constexpr const char* kBadSegmentNameA = "Song content: the segment name \"";
constexpr const char* kBadSegmentNameB =
    "\" carries no song digit as the sixth character of its part before the first hyphen";
constexpr const char* kMissingRecord = "song record ";
constexpr const char* kInSongsTable = " in the songs table";
constexpr const char* kMissingRaceController = "the race controller of the scene";
constexpr const char* kMissingSongPlayer = "the song player of the scene";
constexpr const char* kMissingGameAudio = "the game audio of the scene";
constexpr const char* kMissingTrackStreamer = "the track streamer of the scene";
constexpr const char* kBeatMapAsset = "beat map ";
constexpr const char* kMusicAsset = "music clip ";
constexpr const char* kSegmentAsset = "segment prefab ";
constexpr const char* kInBundle = " in bundle ";
constexpr const char* kNoSongRefLog = "Song content: no catalog entry to release: ";

bool IsLiveSongObject(OrvixEngine::Object* object)
{
    // Asks the engine object's own conversion to bool instead of comparing the pointer with null.
    // The scene singletons below are tested this way before each use.
    return OrvixEngine::Object::op_Implicit(object);
}

String* MissingSongAsset(const char* kind, String* asset, String* bundle)
{
    return String::Concat(String::Concat(kind, asset), kInBundle, bundle);
}

// A catalog look-up whose miss is reported by its message.
template <class Lookup> bool TryLookUpSongEntry(BootLoader* owner, CatalogRef& ref, Lookup lookup)
{
    try
    {
        ref = lookup();
        return true;
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Two kinds of exception count as missing content: the catalog's KeyNotFoundException and
        // the ArgumentException that SegmentSongIdOrRaise raises for a name without a song digit.
        // Anything else is rethrown, so an unrelated error is not reported as missing content. On
        // a miss, ref keeps its earlier value and the caller must not go on with it.
        auto* missing = ScriptCatch<System::Collections::Generic::KeyNotFoundException>(wrapper);
        auto* refused =
            missing == nullptr ? ScriptCatch<System::ArgumentException>(wrapper) : nullptr;
        if (missing == nullptr && refused == nullptr)
            throw;
        owner->ReportMissingContent(missing != nullptr ? missing->get_Message()
                                                       : refused->get_Message());
        return false;
    }
}

String* BadSegmentNameText(String* segmentName)
{
    return String::Concat(kBadSegmentNameA, segmentName, kBadSegmentNameB);
}

bool HoldsSongRef(System::Collections::Generic::List<CatalogRef>* refs, const CatalogRef& ref)
{
    // A linear search by CatalogRef's own Equals, which decides both whether a song's assets count
    // as loaded and which references are dropped on unload.
    for (const CatalogRef& held : *refs)
    {
        if (held.Equals(ref))
            return true;
    }
    return false;
}

// Ends the routine: its content is missing (already reported).
template <class Routine> bool EndFailedSongRoutine(Routine* routine)
{
    // A failed routine returns false just as a completed one does, so this flag is the only thing
    // that tells a waiting caller the two apart. SongContentRoutine reads it from its segments
    // routine.
    routine->failed = true;
    routine->m_State = -1;
    routine->ClearCurrent();
    return false;
}
} // namespace

// Returns the song id in a segment name, or -1 for null or a name that does not fit. With
// "Road_3-left" the hyphen is at index 6, the part before it is long enough, and index 5 holds
// '3', so the result is 3. With "Road-3" the hyphen is at index 4, so the result is -1 although a
// digit follows. A name without a hyphen is judged over its whole length. One character is read,
// so ids run from 0 to 9.
std::int32_t BootLoader::SegmentSongId(String* segmentName)
{
    if (segmentName == nullptr)
        return -1;
    std::int32_t partLength = segmentName->IndexOf(u'-');
    if (partLength < 0)
        partLength = segmentName->get_Length();
    if (partLength <= kSegmentDigitIndex)
        return -1;
    const char16_t digit = segmentName->get_Chars(kSegmentDigitIndex);
    return digit >= u'0' && digit <= u'9' ? static_cast<std::int32_t>(digit - u'0') : -1;
}

// Records are matched by name, the song group prefix followed by the id, and not by their position
// in the table. Null records are skipped, and the first match wins if a name occurs twice. A
// missing table and an unknown song both give null, so callers need one test.
SongRecord* BootLoader::FindSongRecord(std::int32_t songId)
{
    if (dataTable0 == nullptr || dataTable0->songs == nullptr)
        return nullptr;
    String* name = String::Concat(ContentKeys::SongGroupPrefix, songId);
    for (SongRecord* record : *dataTable0->songs)
    {
        if (record != nullptr && String::Equals(record->name, name))
            return record;
    }
    return nullptr;
}

namespace
{
// The song id the name carries; a name without one raises, no id is guessed.
std::int32_t SegmentSongIdOrRaise(String* segmentName)
{
    const std::int32_t songId = BootLoader::SegmentSongId(segmentName);
    // The song routines turn this exception into a missing-content report through
    // TryLookUpSongEntry; a caller that uses SegmentBundleRef or SegmentAllAssetsRef directly has
    // to expect it.
    if (songId < 0)
        ScriptRaise<System::ArgumentException>(
            ScriptStringToUTF8(BadSegmentNameText(segmentName)).c_str());
    return songId;
}
} // namespace

CatalogRef BootLoader::SegmentBundleRef(String* segmentName)
{
    // The entry a single segment prefab is loaded from. SegmentAllAssetsRef differs only in its
    // key and gives the entry that is loaded whole and remembered in loadedSongBundles.
    return FindSongEntry(SegmentSongIdOrRaise(segmentName), ContentKeys::SongTableName);
}

CatalogRef BootLoader::SegmentAllAssetsRef(String* segmentName)
{
    return FindSongEntry(SegmentSongIdOrRaise(segmentName), ContentKeys::SongAllAssetsKey);
}

OrvixEngine::Object* BootLoader::GetSongObject(std::int32_t songId, String* assetName)
{
    // The id -1 selects the loader's built-in objects, searched by name, with null when nothing
    // matches. Other ids go to the song's all-assets entry. That catalog look-up is not wrapped
    // here, so a song without the entry raises to the caller instead of giving null.
    if (songId == -1)
    {
        if (builtInObjects == nullptr)
            return nullptr;
        for (OrvixEngine::Object* object : *builtInObjects)
        {
            if (IsLiveSongObject(object) && String::Equals(object->get_name(), assetName))
                return object;
        }
        return nullptr;
    }
    return BundleManager::FindInAllAssets(
        FindSongEntry(songId, ContentKeys::SongAllAssetsKey).value, assetName);
}

void BootLoader::UnloadOtherSongs()
{
    // The order matters: spawned segments and pooled objects are given up first, then the bundle
    // operations, and the sweep for unused assets runs last. An asset that something still refers
    // to when the sweep runs does not count as unused.
    if (IsLiveSongObject(TrackStreamer::instance))
        TrackStreamer::instance->DespawnSegmentsNamed(TrackStreamer::GateSegmentName(), true);
    if (IsLiveSongObject(PrefabPool::instance))
        PrefabPool::instance->ReleaseLevelPools(RaceContext::sceneSongId);
    if (loadedSongBundles == nullptr)
        return;
    auto* released = ScriptNew<System::Collections::Generic::List<CatalogRef>>();
    // A song can hold operations under three catalog entries. Each is looked up in its own try, so
    // one absent entry does not keep the other two from being released.
    String* keys[] = {ContentKeys::SongAllAssetsKey, ContentKeys::SongBundleKey,
                      ContentKeys::SongTableName};
    for (const CatalogRef& ref : *loadedSongBundles)
    {
        if (ref.songId == kKeptSongId)
            continue;
        for (String* key : keys)
        {
            try
            {
                BundleManager::RemoveFinishedOperations(FindSongEntry(ref.songId, key).value);
            }
            catch (const ZolvacExceptionWrapper& wrapper)
            {
                // A song group without that entry has nothing of it to give up.
                auto* missing =
                    ScriptCatch<System::Collections::Generic::KeyNotFoundException>(wrapper);
                if (missing == nullptr)
                    throw;
                Debug::LogWarning(String::Concat(kNoSongRefLog, missing->get_Message()));
            }
        }
        // Collected in a second list because loadedSongBundles is being walked here and must not
        // change under the loop. A song is added even if some of its entries were absent from the
        // catalog.
        released->Add(ref);
    }
    // Runs backwards so that RemoveAt shifts only entries already examined: removing index 1 of 3
    // moves the old index 2 down to 1, and the loop goes on to 0. Dropping the reference is also
    // what makes the next segment load fetch that song's assets again.
    for (std::int32_t i = loadedSongBundles->get_Count() - 1; i >= 0; --i)
    {
        if (HoldsSongRef(released, loadedSongBundles->get_Item(i)))
            loadedSongBundles->RemoveAt(i);
    }
    OrvixEngine::Resources::UnloadUnusedAssets();
}

// Only builds the routine; no loading happens until the result is started as a coroutine. A caller
// that needs to know the outcome must keep the routine and read its failed flag.
System::Collections::IEnumerator* BootLoader::LoadSongContent(std::int32_t songId)
{
    auto* routine = ScriptNew<SongContentRoutine>();
    routine->owner = this;
    routine->songId = songId;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

System::Collections::IEnumerator* BootLoader::LoadSongSegments(std::int32_t songId)
{
    auto* routine = ScriptNew<SongSegmentsRoutine>();
    routine->owner = this;
    routine->songId = songId;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Loads in a fixed order: beat map, music clip, segments, then the pools. Each call runs up to the
// next yield, so locals are lost there and whatever a later step needs, such as record, songRef or
// segments, is kept in a field. Each failing step reports its cause once and ends the routine, and
// what earlier steps handed over stays in place.
bool SongContentRoutine::MoveNext_Impl()
{
    using OrvixEngine::Time;
    ORVIX_ITERATOR_BEGIN
    {
        record = owner->FindSongRecord(songId);
        if (record == nullptr || record->assets == nullptr)
        {
            owner->ReportMissingContent(
                String::Concat(String::Concat(kMissingRecord, ContentKeys::SongGroupPrefix), songId,
                               kInSongsTable));
            return EndFailedSongRoutine(this);
        }
        if (!TryLookUpSongEntry(owner, dataRef,
                                [this] {
                                    return owner->FindEntry(ContentKeys::DataGroupName,
                                                            ContentKeys::DataGroupName);
                                }) ||
            !TryLookUpSongEntry(
                owner, songRef,
                [this] { return owner->FindSongEntry(songId, ContentKeys::SongBundleKey); }))
            return EndFailedSongRoutine(this);
        RaceController* controller = RaceContext::raceController;
        if (!IsLiveSongObject(controller))
        {
            // Tested before the first load because the controller supplies the level that goes
            // into the beat map's name.
            owner->ReportMissingContent(ScriptStringNew(kMissingRaceController));
            return EndFailedSongRoutine(this);
        }
        const std::int32_t level = controller->LoadLevelForSong(songId);
        controller->LoadEnergyDuration(songId);
        beatMapName =
            String::Concat(String::Concat(BeatMapFilePrefix, songId), BeatMapLevelSeparator, level);
    }
    // The name joins the file prefix, song id, level separator and level, so song 2 at level 3
    // ends in 2, the separator and 3. It is kept in a field because the same name is needed to
    // fetch the asset after the wait.
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadAsset(dataRef.value, beatMapName,
                                                       ScriptTypeObjectOf<OrvixEngine::TextAsset>(),
                                                       dataRef.isLocal)));
    {
        // The coroutine hands back no asset, so the result is fetched from the bundle manager
        // under the same bundle and asset name. Null here is how a load that brought nothing shows
        // itself.
        auto* beatMap = BundleManager::GetAsset<OrvixEngine::TextAsset>(dataRef.value, beatMapName);
        if (beatMap == nullptr)
        {
            owner->ReportMissingContent(
                MissingSongAsset(kBeatMapAsset, beatMapName, dataRef.value));
            return EndFailedSongRoutine(this);
        }
        // Frames may pass during a load, so the scene object is tested here, right where it is
        // used, and not once at the start.
        if (!IsLiveSongObject(SongPlayer::instance))
        {
            owner->ReportMissingContent(ScriptStringNew(kMissingSongPlayer));
            return EndFailedSongRoutine(this);
        }
        // An empty beat map is the song player's parser's to judge.
        String* text = beatMap->get_text();
        // Null text is replaced with the empty string, so the song player is never handed null
        // from here.
        SongPlayer::instance->StoreBeatMapText(songId,
                                               text != nullptr ? text : String::get_Empty());
        // Marks the frame at which the next step begins, here the music load; the segment loop
        // does the same before each prefab.
        owner->stepStartFrame = static_cast<float>(Time::get_frameCount());
    }
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadAsset(songRef.value, record->assets->musicName,
                                                       ScriptTypeObjectOf<OrvixEngine::AudioClip>(),
                                                       songRef.isLocal)));
    {
        owner->StartProgressAnimation();
        auto* clip = BundleManager::GetAsset<OrvixEngine::AudioClip>(songRef.value,
                                                                     record->assets->musicName);
        if (clip == nullptr)
        {
            owner->ReportMissingContent(
                MissingSongAsset(kMusicAsset, record->assets->musicName, songRef.value));
            return EndFailedSongRoutine(this);
        }
        if (!IsLiveSongObject(GameAudio::instance))
        {
            owner->ReportMissingContent(ScriptStringNew(kMissingGameAudio));
            return EndFailedSongRoutine(this);
        }
        // From here on the beat map and the clip are both registered, and a failure in the
        // segments does not take them back.
        GameAudio::instance->RegisterSongClip(songId, clip);
        // Cast back to the concrete routine and kept in a field, since the plain enumerator
        // interface gives no access to failed after the wait.
        segments = ScriptCast<SongSegmentsRoutine>(owner->LoadSongSegments(songId));
    }
    ORVIX_YIELD(owner->StartCoroutine(ScriptAs<System::Collections::IEnumerator>(segments)));
    // The segments routine has already reported the cause, so this only passes the failure on.
    if (segments->failed)
        return EndFailedSongRoutine(this);
    // Comes after the segments are registered. Unlike the other scene objects, an absent pool is
    // no failure: the step is skipped and the routine still succeeds.
    if (IsLiveSongObject(PrefabPool::instance))
        PrefabPool::instance->PrepareLevelPools(songId);
    ORVIX_ITERATOR_END
}

// Works in three stages: the table's entries are copied and their names checked, each distinct
// prefab is loaded along with the full assets of its bundle, and the specs are registered at the
// end. Registering last means the track streamer never receives a song of which only some prefabs
// were found.
bool SongSegmentsRoutine::MoveNext_Impl()
{
    using OrvixEngine::Time;
    ORVIX_ITERATOR_BEGIN
    {
        SongRecord* record = owner->FindSongRecord(songId);
        if (record == nullptr)
        {
            owner->ReportMissingContent(
                String::Concat(String::Concat(kMissingRecord, ContentKeys::SongGroupPrefix), songId,
                               kInSongsTable));
            return EndFailedSongRoutine(this);
        }
        const std::int32_t count = record->segments != nullptr ? record->segments->get_Count() : 0;
        specs = ScriptArrayNew<SegmentSpec*>(count);
        names = ScriptNew<System::Collections::Generic::List<String*>>();
        for (std::int32_t i = 0; i < count; ++i)
        {
            // Each table entry gets its own spec, in table order, while names keeps one copy of
            // each name. Entries A, B, A give three specs but two names, so two prefab loads. A
            // null entry raises here. A record without a segment list gives an empty array, which
            // is still registered.
            SongSegment* entry = ScriptNullCheck(record->segments->get_Item(i));
            auto* spec = ScriptNew<SegmentSpec>();
            spec->prefabName = entry->name;
            spec->count = entry->count;
            specs->AtUnchecked(i) = spec;
            if (!names->Contains(entry->name))
                names->Add(entry->name);
        }
        // Every name is checked before anything loads: no bundle is
        // guessed for a name the naming scheme does not cover.
        for (String* name : *names)
        {
            if (BootLoader::SegmentSongId(name) < 0)
            {
                owner->ReportMissingContent(BadSegmentNameText(name));
                return EndFailedSongRoutine(this);
            }
        }
        if (owner->loadedSongBundles == nullptr)
            owner->loadedSongBundles = ScriptNew<System::Collections::Generic::List<CatalogRef>>();
        nameIndex = 0;
    }
    // The index is a field because the loop is left and re-entered at each yield; a local counter
    // would not survive.
    while (nameIndex < names->get_Count())
    {
        {
            String* name = names->get_Item(nameIndex);
            // The bundle follows from the digit in the segment's name, not from this routine's
            // songId, so a song may use segments that belong to another song. Both references are
            // resolved before either load starts.
            if (!TryLookUpSongEntry(owner, segmentRef,
                                    [this, name] { return owner->SegmentBundleRef(name); }) ||
                !TryLookUpSongEntry(owner, allAssetsRef,
                                    [this, name] { return owner->SegmentAllAssetsRef(name); }))
                return EndFailedSongRoutine(this);
            owner->stepStartFrame = static_cast<float>(Time::get_frameCount());
        }
        ORVIX_YIELD(owner->StartCoroutine(
            owner->LoadAsset(segmentRef.value, names->get_Item(nameIndex),
                             ScriptTypeObjectOf<OrvixEngine::GameObject>(), segmentRef.isLocal)));
        {
            // The local name from before the yield is gone, so it is read again; nameIndex has not
            // moved yet.
            String* name = names->get_Item(nameIndex);
            if (BundleManager::GetAsset<OrvixEngine::GameObject>(segmentRef.value, name) == nullptr)
            {
                owner->ReportMissingContent(
                    MissingSongAsset(kSegmentAsset, name, segmentRef.value));
                return EndFailedSongRoutine(this);
            }
        }
        // Segments of the same song share one all-assets reference, so five names carrying the
        // digit 3 lead to a single full load. A reference left from an earlier run is also
        // skipped.
        if (!HoldsSongRef(owner->loadedSongBundles, allAssetsRef))
        {
            ORVIX_YIELD(owner->StartCoroutine(
                owner->LoadAllAssets(allAssetsRef.value, allAssetsRef.isLocal)));
            // Recorded only after the wait, so a routine stopped during the load leaves no entry
            // claiming the assets are there. Entries are not removed if a later segment fails, and
            // UnloadOtherSongs uses this list to decide which songs to release.
            owner->loadedSongBundles->Add(allAssetsRef);
        }
        owner->StartProgressAnimation();
        ++nameIndex;
    }
    if (!IsLiveSongObject(TrackStreamer::instance))
    {
        owner->ReportMissingContent(ScriptStringNew(kMissingTrackStreamer));
        return EndFailedSongRoutine(this);
    }
    // Passes the complete specs array, repeats included, and not the shortened list of names.
    TrackStreamer::instance->RegisterSongSegments(songId, specs);
    ORVIX_ITERATOR_END
}

namespace
{
// The field list matches the routine's declaration in the header, so a field added there belongs
// here too. The override under the name MoveNext leads the iterator's step call to MoveNext_Impl.
ORVIX_SCRIPT_CLASS(SongSegmentsRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, songId, specs, names, nameIndex, segmentRef, allAssetsRef, failed);
    builder.Override<&SongSegmentsRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(SongContentRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, songId, record, dataRef, songRef, beatMapName, segments, failed);
    builder.Override<&SongContentRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
