// The game flow's song sequence: the song end, the finish and loop gates,
// the track's notices, the restart of a song, the finale, and the routines
// that load a song's content before a race or between two songs.
#include "Scripts/Game/Race/GameFlow.h"

#include "Scripts/Game/Boot/AnalyticsEvents.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/FinaleScreen.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Debug;
using System::String;

// Both gate handlers return at once when this is false, so a gate event sent with another name
// changes nothing. Either of the two part names is enough.
bool IsGatePassedByRacer(String* name)
{
    return String::Equals(name, RacerParts::RacerPartA()) ||
           String::Equals(name, RacerParts::RacerPartB());
}

// The four coroutine factories below share this. Owner and kind are set here; each factory then
// fills the fields its kind reads, because kind alone picks the path through MoveNext_Impl.
SongRoutine* NewSongRoutine(GameFlow* owner, std::int32_t kind)
{
    auto* routine = ScriptNew<SongRoutine>();
    routine->owner = owner;
    routine->kind = kind;
    return routine;
}

// The current mode's record of that song; null when the store or the record
// is missing.
TrackResult* SequenceRecordOf(std::int32_t songId)
{
    SaveStore* store = Live(SaveStore::Instance);
    return store != nullptr ? store->GetRecord(RaceContext::mode, songId) : nullptr;
}
// The race routine reads the beat map only in play mode, with a song player.
bool RaceRoutineReadsBeatMap(GameFlow* flow)
{
    RaceController* controller = LiveController();
    // MoveNext_Impl relies on the last test: once this returns true it uses flow->songPlayer with
    // no check of its own.
    return controller != nullptr && controller->playMode && Live(flow->songPlayer) != nullptr;
}
} // namespace

// The type arguments of the messenger, the callback and the handler must agree for each event: one
// number for the song events, two texts for the gates, nothing for the loop restart.
void GameFlow::AddSequenceListeners()
{
    using TwoTexts = EventCallback<String*, String*>;
    EventMessenger<std::int32_t>::AddListener(
        EventNames::SongFinished(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &GameFlow::OnSongFinished>(this));
    EventMessenger<String*, String*>::AddListener(
        EventNames::FinishGateReached(),
        ScriptDelegateNew<TwoTexts, &GameFlow::OnFinishGateReached>(this));
    EventMessenger<String*, String*>::AddListener(
        EventNames::LoopGateReached(),
        ScriptDelegateNew<TwoTexts, &GameFlow::OnLoopGateReached>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::TrackSongReady(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &GameFlow::OnTrackSongReady>(this));
    EventMessenger<>::AddListener(
        EventNames::TrackLoopRestarted(),
        ScriptDelegateNew<EventCallback<>, &GameFlow::OnTrackLoopRestarted>(this));
}

// The song end is handled by mode: mode 1 queues a song gate, mode 0 loads the next song or queues
// the finish gate, and another mode only logs. The songId argument goes to the log alone; the
// choice of the next song rests on RaceContext::songId.
void GameFlow::OnSongFinished(std::int32_t songId)
{
    Debug::Log(String::Format(SongFinishedLogFormat(), songId));
    const std::int32_t mode = RaceContext::mode;
    if (mode == 1)
    {
        if (TrackStreamer* track = Live(trackBuilder))
            track->QueueSongGate();
        return;
    }
    if (mode != 0)
        return;
    SaveStore* store = Live(SaveStore::Instance);
    // Without a store the count is 0, so a current id of 0 or more fails the test below and the
    // run ends with the finish gate instead of a load.
    const std::int32_t trackCount = store != nullptr ? store->GetTrackCount() : 0;
    const std::int32_t current = RaceContext::songId;
    const bool allDone = RaceContext::allSongsDone;
    Debug::Log(String::Concat(String::Concat(SongListLogPart1(), current, SongListLogPart2()),
                              String::Concat(trackCount, SongListLogPart3(), allDone)));
    // The highest id loaded here is trackCount itself. With 5 tracks, the end of song 4 loads song
    // 5; the end of song 5 fails 5 < 5 and falls through to the finish gate. Once allSongsDone is
    // set, no further song is loaded from here.
    if (current < trackCount && !allDone)
    {
        StartCoroutine(LoadNextSongRoutine(current + 1));
        return;
    }
    Debug::Log(AllSongsDoneLogMessage());
    // Set before the gate is queued, because OnFinishGateReached plays the finale only when it
    // finds this flag.
    RaceContext::allSongsDone = true;
    if (TrackStreamer* track = Live(trackBuilder))
        track->QueueFinishGate();
}

// Mode 0 closes the run: finale, level unlock, end stamp, menu music and the analytics event. Mode
// 1 locks the boost and changes state after a delay. The camera step at the end runs in every mode
// once the name has matched.
void GameFlow::OnFinishGateReached(String* name, String* /*gateTag*/)
{
    if (!IsGatePassedByRacer(name))
        return;
    const std::int32_t mode = RaceContext::mode;
    if (mode == 0)
    {
        if (RaceContext::allSongsDone)
            PlayFinale();
        SaveStore* store = Live(SaveStore::Instance);
        if (store != nullptr)
            store->UnlockNextLevel();
        // This id, not RaceContext::songId, picks both the record that gets the end stamp and the
        // entry named in the analytics event.
        const std::int32_t songId = RaceContext::previousSongId;
        TrackResult* record = SequenceRecordOf(songId);
        // The stamp stays ahead of the analytics call, which reads lastDuration from the same
        // record.
        if (record != nullptr)
            record->StampEnd();
        if (GameAudio* audio = Live(musicSource))
            audio->FadeToMenuMusic();
        TrackEntry* entry = store != nullptr ? store->FindEntry(songId) : nullptr;
        ItemCarousel* items = Live(carousel);
        // Missing parts do not hold the event back: without an entry or a carousel the text is
        // null, and without a record the duration is 0.
        AnalyticsEvents::ProgressionCompleted(
            String::Concat(static_cast<TrackMode>(mode)), entry != nullptr ? entry->name : nullptr,
            items != nullptr ? items->GetCurrentKey(true) : nullptr,
            record != nullptr ? static_cast<std::int32_t>(record->lastDuration) : 0);
    }
    else if (mode == 1)
    {
        // The lock is set before the cancel, so it already holds while the controller ends a
        // boost.
        RaceContext::boostLocked = true;
        if (RaceController* controller = LiveController())
            controller->CancelBoost();
        // State 15 is GameStateId::FinishGate. The wait happens inside the routine, so the camera
        // step below does not wait for it.
        StartCoroutine(SwitchAfterDelayRoutine(15, kFinishSwitchDelay));
    }
    if (RaceCameraRig* rig = Live(RaceCameraRig::instance))
        rig->StopAndRefreshOverlay();
}

// The start stamp goes on the current song's record, in whichever mode is active. RestartSong
// comes before the fade because it sets the song clip on the same audio object that then fades to
// the race music.
void GameFlow::OnLoopGateReached(String* name, String* /*gateTag*/)
{
    if (!IsGatePassedByRacer(name))
        return;
    if (TrackResult* record = SequenceRecordOf(RaceContext::songId))
        record->StampStart();
    RestartSong();
    if (GameAudio* audio = Live(musicSource))
        audio->FadeToRaceMusic();
}

void GameFlow::OnTrackSongReady(std::int32_t /*songId*/)
{
}

void GameFlow::OnTrackLoopRestarted()
{
    Debug::Log(TrackLoopRestartedLogMessage());
}

// Starts the current song from its beginning without loading anything, so its content and beat map
// text must have been loaded before. Controller, audio and player are each skipped on their own
// when missing.
void GameFlow::RestartSong()
{
    if (RaceController* controller = LiveController())
    {
        controller->UpdateDifficulty(0.0f);
        controller->ComputeMeterMax();
    }
    if (GameAudio* audio = Live(musicSource))
        audio->SetSongClip();
    if (SongPlayer* player = Live(songPlayer))
    {
        player->StartProgress();
        // Parsed before Play, so the notes are in place when playback begins.
        player->ParseBeatMap();
        player->Play();
    }
}

// The speed change and the finale screen are independent: without a registry or a finale screen
// the controller is still told that all songs are done.
void GameFlow::PlayFinale()
{
    if (RaceController* controller = LiveController())
    {
        controller->MarkAllSongsDone();
        controller->TweenSpeedFactor(kFinaleSpeedFactor);
    }
    PlayerStore* players = Live(PlayerStore::Instance);
    // A missing store or missing player data counts as not being in the top tier.
    const bool topTier = players != nullptr && players->data != nullptr &&
                         players->data->tier == PlayerTier::Tier4;
    // The tier is tested first, so a Tier4 player gets 0.05 with or without a shield. For others
    // an active shield gives 2.0 and no shield 3.5.
    const float delay = topTier ? 0.05f : (RaceContext::shieldActive ? 2.0f : 3.5f);
    SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance);
    auto* finale = registry != nullptr
                       ? ScriptAs<FinaleScreen>(registry->Find(ScriptTypeObjectOf<FinaleScreen>()))
                       : nullptr;
    if (Live(finale) != nullptr)
        StartCoroutine(finale->CreateFinaleRoutine(delay));
    // The race main panel and the song and track progress bars are hidden
    // here once their screens exist.
}

// Used between two songs of one run: the routine swaps the content and ends without a change of
// game state.
System::Collections::IEnumerator* GameFlow::LoadNextSongRoutine(std::int32_t songId)
{
    SongRoutine* routine = NewSongRoutine(this, SongRoutine::kLoadNextSong);
    routine->songId = songId;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Ends in state 2, the race, after the content and, when the race reads it, the beat map have
// loaded.
System::Collections::IEnumerator* GameFlow::LoadSongThenRaceRoutine(std::int32_t songId)
{
    SongRoutine* routine = NewSongRoutine(this, SongRoutine::kLoadSongThenRace);
    routine->songId = songId;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Ends in state 9, the recording, and does not wait for a beat map.
System::Collections::IEnumerator* GameFlow::LoadSongThenRecordRoutine(std::int32_t songId)
{
    SongRoutine* routine = NewSongRoutine(this, SongRoutine::kLoadSongThenRecord);
    routine->songId = songId;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The one kind that loads nothing, so songId is left unset.
System::Collections::IEnumerator* GameFlow::SwitchAfterDelayRoutine(std::int32_t stateId,
                                                                   float seconds)
{
    SongRoutine* routine = NewSongRoutine(this, SongRoutine::kSwitchAfterDelay);
    routine->stateId = stateId;
    routine->seconds = seconds;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The caller yields the result to wait for the load. Null gives it nothing to wait for, so the
// calling routine carries on without new content.
OrvixEngine::Coroutine* GameFlow::StartSongContent(std::int32_t songId)
{
    BootLoader* loader = Live(BootLoader::instance);
    if (loader == nullptr)
    {
        Debug::LogWarning(String::Concat(NoBootLoaderWarning(), songId));
        return nullptr;
    }
    return StartCoroutine(loader->LoadSongContent(songId));
}

// Lets MoveNext_Impl end from the middle of its body with a single return: the state is marked as
// ended, the last yielded object is dropped, and false tells the caller to stop stepping.
bool SongRoutine::Finish()
{
    m_State = -1;
    ClearCurrent();
    return false;
}

bool SongRoutine::MoveNext_Impl()
{
    // Read ahead of the iterator's start so that it is set again on every resume. Values needed
    // after a wait, such as beatMapLoad and loadStart, are fields because locals end with each
    // call.
    GameFlow* flow = ScriptNullCheck(owner);
    ORVIX_ITERATOR_BEGIN
    if (kind == kSwitchAfterDelay)
    {
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(seconds));
        flow->SwitchToState(stateId);
        return Finish();
    }
    if (kind == kLoadSongThenRecord)
        Debug::Log(String::Format(GameFlow::LoadSongLogFormat(), songId));
    // All three load kinds pass through this wait, so nothing below touches the track or the
    // player before the content load has ended.
    ORVIX_YIELD(flow->StartSongContent(songId));
    // This path leaves RaceContext::songId alone; the assignment further down serves the other two
    // load kinds. The player is only stopped and reset here; setting the clip, parsing and playing
    // belong to RestartSong.
    if (kind == kLoadNextSong)
    {
        flow->RefreshStage();
        if (TrackStreamer* track = Live(flow->trackBuilder))
            track->SwitchToSong(songId);
        if (SongPlayer* player = Live(flow->songPlayer))
        {
            player->Stop();
            player->StopProgress();
            player->ResetComponent();
        }
        return Finish();
    }
    if (kind == kLoadSongThenRace && RaceRoutineReadsBeatMap(flow))
    {
        // Waited for, not timed: a slow read must not leave the race to parse
        // the text of an earlier load.
        {
            // The local is confined to a block without a yield, so nothing after the wait can
            // depend on it.
            SongPlayer* player = flow->songPlayer;
            // Ends an earlier read that might still be running. It must precede StartCoroutine, or
            // it would stop the new read as well.
            player->StopAllCoroutines();
            beatMapLoad = player->StartCoroutine(player->CreateLoadBeatMapRoutine(songId));
            loadStart = OrvixEngine::Time::get_time();
        }
        ORVIX_YIELD(beatMapLoad);
        beatMapLoad = nullptr;
        // The field changes meaning here, from the start time to the wait still owed. Were the
        // minimum 1 second, a read of 0.4 would leave 0.6 to wait, while a read of 1.3 would give
        // -0.3 and no wait.
        loadStart = GameFlow::kBeatMapMinimumWait - (OrvixEngine::Time::get_time() - loadStart);
        if (loadStart > 0.0f)
            ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(loadStart));
    }
    // Set only once the loads are over, and before the track is built and the state entered, so
    // both run with the new id.
    RaceContext::songId = songId;
    if (TrackStreamer* track = Live(flow->trackBuilder))
    {
        track->BuildSongSegments();
        track->SpawnNextSegment();
    }
    // The other two kinds have returned by now, so anything but kLoadSongThenRace is the
    // recording: 2 is Race, 9 is Recording.
    flow->SwitchToState(kind == kLoadSongThenRace ? 2 : 9);
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS(SongRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, kind, songId, stateId, seconds, beatMapLoad, loadStart);
    builder.Override<&SongRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
