/*
 * Couples an audio source to a parsed list of timed beats through two coroutines.
 * LoadBeatMapRoutine fills beatMapTexts from disk, ParseBeatMap turns the text of RaceContext's
 * song into beatEvents, and ProgressRoutine calls ProgressStep each frame to publish the time,
 * detect the end and advance beatCursor. Both routines run on this component and are halted by the
 * same StopAllCoroutines, so a load has to be over before StartProgress. The flags
 * sourceWasPlaying and heldByPlayer let the step tell a finished clip from a paused or stopped
 * one.
 */
#include "Scripts/Game/Race/SongPlayer.h"

#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatMapFormat.h"
#include "Scripts/Game/Race/BeatMapParser.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/WWW.h"

#include <cmath>

namespace Kelvandor
{
namespace
{
using OrvixEngine::Debug;
using System::String;

// The engine's platform values that change the beat-map address.
constexpr std::int32_t kPlatformReadsPaths = 11;
constexpr std::int32_t kPlatformLogsAddress = 8;
// A beat goes out once the music is this far past it.
constexpr float kDispatchMargin = 0.01f;
// The clip's end: within this share of its length.
constexpr float kEndTolerance = 0.001f;
} // namespace

void SongPlayer::Ctor()
{
    beatEvents = ScriptNew<System::Collections::Generic::List<BeatEvent*>>();
    beatMapTexts = ScriptNew<BeatMapTexts>();
}

void SongPlayer::Awake()
{
    instance = this;
}

void SongPlayer::Begin()
{
    OrvixEngine::Time::set_timeScale(1.0f);
}

void SongPlayer::StoreBeatMapText(std::int32_t songId, String* text)
{
    // In test mode a text handed in is dropped, so one that LoadBeatMap read from the file stays
    // in place. Otherwise it replaces any text held for the song.
    if (ScriptNullCheck(RaceContext::raceController.Get())->testMode)
        return;
    ScriptNullCheck(beatMapTexts)->set_Item(songId, text);
}

void SongPlayer::LoadBeatMap(std::int32_t songId)
{
    // Drops a load still waiting, but also a running progress routine, since the call does not
    // tell them apart; StartProgress has to come after.
    StopAllCoroutines();
    StartCoroutine(CreateLoadBeatMapRoutine(songId));
}

System::Collections::IEnumerator* SongPlayer::CreateLoadBeatMapRoutine(std::int32_t songId)
{
    auto* routine = ScriptNew<LoadBeatMapRoutine>();
    routine->owner = this;
    routine->songId = songId;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The part before the yield builds the address and starts the request; the part after it stores
// the text. Fields such as songId, path and request carry over, while the locals of the first
// block are gone on resumption.
bool LoadBeatMapRoutine::MoveNext_Impl()
{
    using OrvixEngine::Application;
    SongPlayer* player = ScriptNullCheck(owner);
    ORVIX_ITERATOR_BEGIN
    {
        TrackResult* record =
            ScriptNullCheck(ScriptNullCheck(SaveStore::Instance)->GetRecordForCurrentMode(songId));
        String* fileName =
            String::Concat(BeatMapFilePrefix, songId, BeatMapLevelSeparator, record->beatMapNumber);
        Debug::Log(String::Concat(SongPlayer::LoadingBeatMapLog(), fileName));
        path = String::Concat(Application::get_streamingAssetsPath(), PathSeparator, fileName,
                              BeatMapFileExtension);
        String* address = path;
        const std::int32_t platform = Application::get_platform();
        if (platform == kPlatformReadsPaths)
        {
            Debug::Log(address);
        }
        else
        {
            address = String::Concat(LocalFileUrlPrefix, path);
            if (platform == kPlatformLogsAddress)
                Debug::Log(address);
        }
        request = ScriptNew<OrvixEngine::WWW>(address);
    }
    ORVIX_YIELD(request);
    {
        String* error = request->get_error();
        if (!String::IsNullOrEmpty(error))
        {
            // A missing file must not replace a text already delivered.
            Debug::LogError(String::Concat(SongPlayer::BeatMapReadError(), path, " (", error, ")"));
        }
        else
        {
            String* text = request->get_text();
            Debug::Log(String::Concat(SongPlayer::LoadedBeatMapLog(), path));
            ScriptNullCheck(player->beatMapTexts)->set_Item(songId, text);
        }
        // Released on both outcomes, and only after error and text have been read from it.
        request->Dispose();
        request = nullptr;
    }
    ORVIX_ITERATOR_END
}

void SongPlayer::ParseBeatMap_Impl()
{
    // Replacing the list before the lookup means a song without text ends up with no beats instead
    // of the previous song's. That path returns before the cursor and the controller's note counts
    // are touched.
    beatEvents = ScriptNew<System::Collections::Generic::List<BeatEvent*>>();
    String* text = nullptr;
    if (!ScriptNullCheck(beatMapTexts)->TryGetValue(RaceContext::songId, text))
    {
        Debug::LogError(String::Concat(MissingBeatMapError(), RaceContext::songId.Get()));
        return;
    }
    beatEvents = BeatMapParser::Parse(text, RaceContext::spawnDistance, RaceContext::speed);
    // A new list starts at its first beat. beatsDone is not cleared here but in ResetComponent,
    // and while it is set no beat goes out.
    beatCursor = 0;
    CountBeatKinds();
}

void SongPlayer::CountBeatKinds()
{
    const BeatKindCounts counts = BeatMapParser::CountKinds(beatEvents);
    ScriptNullCheck(RaceContext::raceController.Get())
        ->SetNoteCounts(counts.kind0, counts.kind1, counts.obstacles);
}

void SongPlayer::ResetComponent_Impl()
{
    RaceContext::musicTime = 0.0f;
    ScriptNullCheck(musicSource)->Stop();
    musicSource->set_time(0.0f);
    // Marking the silence as deliberate, with sourceWasPlaying false, keeps the next progress step
    // from reading this stop as the end of the clip.
    heldByPlayer = true;
    sourceWasPlaying = false;
    beatsDone = false;
    beatCursor = 0;
    songEnded = false;
}

void SongPlayer::StartProgress_Impl()
{
    // The source needs its clip by now: clipLength is the divisor for progress and for the end
    // test, and it is not refreshed if the clip changes later.
    OrvixEngine::AudioClip* clip = ScriptNullCheck(musicSource)->get_clip();
    clipLength = ScriptNullCheck(clip)->get_length();
    sourceWasPlaying = musicSource->get_isPlaying();
    StartCoroutine(CreateProgressRoutine());
}

void SongPlayer::StopProgress_Impl()
{
    StopAllCoroutines();
}

void SongPlayer::Play_Impl()
{
    ScriptNullCheck(musicSource)->Play();
    // Only a source that is not held can count as having stopped by itself. Play does not start
    // the progress routine; that takes StartProgress.
    heldByPlayer = false;
    EventMessenger<>::Broadcast(EventNames::MusicStarted(), BroadcastMode::ListenerOptional);
}

void SongPlayer::Stop_Impl()
{
    ScriptNullCheck(musicSource)->Stop();
    heldByPlayer = true;
    EventMessenger<>::Broadcast(EventNames::MusicStopped(), BroadcastMode::ListenerOptional);
}

void SongPlayer::Pause_Impl()
{
    ScriptNullCheck(musicSource)->Pause();
    // Set so that the silent source is not taken for a finished song; unlike Stop, this sends no
    // event.
    heldByPlayer = true;
}

void SongPlayer::Resume_Impl()
{
    ScriptNullCheck(musicSource)->UnPause();
    heldByPlayer = false;
}

System::Collections::IEnumerator* SongPlayer::CreateProgressRoutine()
{
    auto* routine = ScriptNew<ProgressRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool ProgressRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        // The loop has no exit of its own; it lasts until StopAllCoroutines, which ProgressStep
        // itself reaches through StopProgress at the song's end.
        ScriptNullCheck(owner)->ProgressStep();
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

BeatEvent* SongPlayer::CurrentBeat()
{
    if (beatEvents == nullptr || beatCursor >= beatEvents->get_Count())
        return nullptr;
    return beatEvents->get_Item(beatCursor);
}

void SongPlayer::ProgressStep()
{
    OrvixEngine::AudioSource* source = ScriptNullCheck(musicSource);
    const bool playing = source->get_isPlaying();
    if (playing)
    {
        // Published only while playing, so a pause leaves the last time and progress standing.
        const float time = source->get_time();
        RaceContext::musicTime = time;
        RaceContext::progress = time / clipLength;
        if (ScriptNullCheck(RaceContext::raceController.Get())->showDebugText)
            ScriptNullCheck(progressText)
                ->set_text(
                    String::Concat(ProgressTextPrefix(), ScriptToString(RaceContext::progress.Get(),
                                                                        ProgressNumberFormat)));
    }
    const float t = source->get_time();
    // A source whose play position returns to 0 when it stops by itself, or a
    // clip too short for a frame to land within the tolerance, still ends.
    const bool atEnd = std::fabs(t / clipLength - 1.0f) < kEndTolerance;
    // In a 200 s clip atEnd needs a time above 199.8 s: at 199.9 the ratio is 0.9995, 0.0005 from
    // 1. If the source instead drops out at 199.7 and reports 0, it was playing last step, is
    // silent now and is not held, so the song still ends.
    const bool stoppedByItself = sourceWasPlaying && !playing && !heldByPlayer;
    if ((atEnd || stoppedByItself) && !songEnded)
    {
        Debug::Log(String::Concat(SongEndLog(), t));
        Stop();
        StopProgress();
        ResetComponent();
        EventMessenger<std::int32_t>::Broadcast(
            EventNames::SongFinished(), ScriptNullCheck(GameAudio::instance)->GetCurrentSongId(),
            BroadcastMode::ListenerOptional);
        // Has to follow ResetComponent, which clears the flag.
        songEnded = true;
    }
    BeatEvent* beat = CurrentBeat();
    // The time is read again because the end branch may have rewound the source. A beat at 12 s
    // goes out at the first step past 12.01 s; a second beat at the same time waits for the next
    // step, as one step handles one beat.
    if (beat != nullptr && source->get_time() - beat->time > kDispatchMargin && !beatsDone)
    {
        // Beats whose lead-shifted time is negative are consumed silently.
        if (beat->time >= 0.0f)
            EventMessenger<BeatEvent*>::Broadcast(EventNames::BeatReached(), beat,
                                                  BroadcastMode::ListenerOptional);
        ++beatCursor;
        if (CurrentBeat() == nullptr)
            beatsDone = true;
    }
    // Sampled afresh instead of reusing playing, since the end branch or a beat listener may have
    // stopped the source during this step.
    sourceWasPlaying = source->get_isPlaying();
}

namespace
{
ORVIX_SCRIPT_CLASS(LoadBeatMapRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, songId, path, request);
    builder.Override<&LoadBeatMapRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(ProgressRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&ProgressRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(SongPlayer, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(musicSource, beatEvents, beatCursor, progressText, beatsDone, clipLength,
                 songEnded, beatMapTexts);
    ORVIX_PRIVATE_FIELDS(sourceWasPlaying, heldByPlayer);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(ParseBeatMap, ResetComponent, StartProgress, StopProgress, Play, Stop, Pause,
                   Resume);
    ORVIX_METHODS(Awake, Begin, StoreBeatMapText, LoadBeatMap, CreateLoadBeatMapRoutine,
                  CountBeatKinds, CreateProgressRoutine, ProgressStep);
}
} // namespace
} // namespace Kelvandor
