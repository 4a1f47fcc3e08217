/*
 * Turns numbered sound requests into a clip on one of a few shared sources, and runs the looping
 * sounds, the music and the mute switch beside them. Most requests end in Play, which swaps the
 * clip and starts the source, so sounds that share a source replace one another. Race music takes
 * two steps: SetSongClip picks the registered clip for the current song, while FadeToRaceMusic
 * only moves volumes. The timed loop is ended by a coroutine that each new start or stop cancels
 * first.
 */
#include "Scripts/Game/Race/GameAudio.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::AudioSource;
using System::String;

namespace
{
constexpr float kFadeSeconds = 0.4f;
constexpr float kMusicVolume = 0.8f;
constexpr float kSound8Delay = 0.2f;
// Keeps the seek of SkipToSongEnd just inside the clip instead of on its very end.
constexpr float kSkipMargin = 0.01f;
constexpr std::int32_t kKeep = -1;
constexpr std::int32_t kOff = 0;
constexpr std::int32_t kOn = 1;
} // namespace

String* GameAudio::VolumeTweenProperty()
{
    return ORVIX_STR("volume");
}

// The first step yields the wait; the next one, after it has passed, stops the source and ends the
// routine.
bool StopTimedLoopRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(seconds));
    {
        AudioSource* source = ScriptNullCheck(ScriptNullCheck(owner)->timedLoopSource);
        source->set_loop(false);
        source->Stop();
    }
    ORVIX_ITERATOR_END
}

void GameAudio::Ctor()
{
    songClips = ScriptNew<SongClipMap>();
}

void GameAudio::Awake()
{
    instance = this;
    allSources = GetComponentsInChildren<AudioSource>(false);
}

// The loop flag belongs to the source and outlives the clip. A request with kKeep therefore plays
// under whatever the previous user left, which is why the stop methods switch looping off as well
// as stopping.
void GameAudio::Play(Source* source, Clip* clip, std::int32_t loop, float delay)
{
    ScriptNullCheck(source)->set_clip(clip);
    if (loop != kKeep)
        source->set_loop(loop == kOn);
    if (delay > 0.0f)
        source->PlayDelayed(delay);
    else
        source->Play();
}

void GameAudio::PlaySoundIfPresent(std::int32_t id)
{
    if (OrvixEngine::Object::op_Implicit(instance))
        instance->PlaySound(id);
}

void GameAudio::PlaySound(std::int32_t id)
{
    switch (id)
    {
    case 0:
        Play(clickSource, sound0Clip, kKeep);
        break;
    case 1:
        Play(clickSource, sound1Clip, kKeep);
        break;
    case 2:
        Play(effectSource, sound2Clip, kOff);
        break;
    case 3:
        Play(effectSource, sound3Clip, kOff);
        break;
    case 5:
        Play(screenSource, sound5Clip, kKeep);
        break;
    case 6:
        Play(screenSource, sound6Clip, kKeep);
        break;
    case 7:
        Play(effectSource, sound7Clip, kKeep);
        break;
    case 8:
        // The one sound started with a delay: 0.2 is above zero, so Play takes its PlayDelayed
        // branch.
        Play(effectSource, sound8Clip, kKeep, kSound8Delay);
        break;
    case 10:
        Play(screenSource, sound10Clip, kKeep);
        break;
    case 11:
        Play(effectSource, sound11Clip, kOff);
        break;
    case 12:
        Play(effectSource, sound12Clip, kOff);
        break;
    case 24:
        Play(effectSource, sound24Clip, kOff);
        break;
    case 25:
        Play(effectSource, sound25Clip, kOff);
        break;
    case 27:
        Play(effectSource, sound27Clip, kOff);
        break;
    case 28:
        Play(effectSource, sound28Clip, kOff);
        break;
    default:
        break;
    }
}

void GameAudio::PlayRacerSound(std::int32_t id)
{
    switch (id)
    {
    case 13:
        Play(effectSource, sound13Clip, kKeep);
        break;
    case 14:
        Play(moveSource, sound14Clip, kKeep);
        break;
    case 15:
        Play(moveSource, sound15Clip, kKeep);
        break;
    case 16:
        Play(effectSource, sound16Clip, kKeep);
        break;
    case 17:
        Play(effectSource, sound17Clip, kKeep);
        break;
    case 18:
        Play(effectSource, sound18Clip, kKeep);
        break;
    case 26:
        Play(moveSource, sound26Clip, kOff);
        break;
    default:
        break;
    }
}

void GameAudio::PlayGateSound(std::int32_t id)
{
    if (id == 19)
        Play(gateSource, sound19Clip, kKeep);
    else if (id == 20)
        Play(gateSource, sound20Clip, kKeep);
}

void GameAudio::PlayLoopSound(std::int32_t id)
{
    switch (id)
    {
    case 21:
        Play(loopSource, sound21Clip, kOff);
        break;
    case 22:
        // A request made during a pause is dropped, not queued; the caller has to ask again after
        // the pause.
        if (!RaceContext::paused)
            Play(loopSource, sound22Clip, kOn);
        break;
    case 23:
        Play(loopSource, sound23Clip, kOff);
        break;
    default:
        break;
    }
}

void GameAudio::StopLoopSound()
{
    ScriptNullCheck(loopSource)->set_loop(false);
    loopSource->Stop();
}

void GameAudio::PauseLoopSource()
{
    ScriptNullCheck(loopSource)->Pause();
}
void GameAudio::ResumeLoopSource()
{
    ScriptNullCheck(loopSource)->UnPause();
}

void GameAudio::StartEffectLoop()
{
    // A source busy with any clip is left alone, so repeated calls do not restart the loop from
    // its beginning.
    if (ScriptNullCheck(effectSource)->get_isPlaying())
        return;
    effectSource->set_clip(effectLoopClip);
    effectSource->set_pitch(1.0f);
    effectSource->set_loop(true);
    effectSource->Play();
}

void GameAudio::StopEffectLoop()
{
    ScriptNullCheck(effectSource)->set_loop(false);
    effectSource->Stop();
}

void GameAudio::PlayStartCue()
{
    ScriptNullCheck(effectSource)->set_clip(startCueClip);
    // Play never touches the pitch, so the cue sets it to normal itself.
    effectSource->set_pitch(1.0f);
    effectSource->set_loop(false);
    effectSource->Play();
}

void GameAudio::PlayTimedLoop(float seconds)
{
    Play(timedLoopSource, timedLoopClip, kOn);
    // An earlier timer must go before the new one starts. If a 5 second loop is asked for again
    // after 3 seconds, the old timer would otherwise end the new loop after 2. This stops every
    // coroutine on this component, so another routine started here would be cancelled too.
    StopAllCoroutines();
    StartCoroutine(StopTimedLoopAfter(seconds));
}

System::Collections::IEnumerator* GameAudio::StopTimedLoopAfter(float seconds)
{
    auto* routine = ScriptNew<StopTimedLoopRoutine>();
    routine->owner = this;
    routine->seconds = seconds;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void GameAudio::StopTimedLoop()
{
    // Without this the pending timer would stay alive and could stop a loop started later.
    StopAllCoroutines();
    ScriptNullCheck(timedLoopSource)->set_loop(false);
    timedLoopSource->Stop();
}

void GameAudio::Fade(Source* source, float volume)
{
    // A fade still running on this source is ended first; otherwise two tweens would pull the same
    // volume towards different targets, for instance when menu and race are switched within 0.4
    // seconds.
    TweenKit::Tweens::KillTweensOf(ScriptNullCheck(source));
    TweenKit::Tweens::To(source, kFadeSeconds,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(VolumeTweenProperty(), volume)
                             ->Ease(TweenKit::EaseType::EaseOutCubic));
}

void GameAudio::FadeToMenuMusic()
{
    // A race source already at zero needs no fade out.
    if (ScriptNullCheck(raceMusicSource)->get_volume() > 0.0f)
        Fade(raceMusicSource, 0.0f);
    Fade(menuMusicSource, kMusicVolume);
    // Setting the clip and playing it again starts the menu music afresh on each return to the
    // menu, while its volume is still rising.
    menuMusicSource->set_clip(menuMusicClip);
    menuMusicSource->Play();
}

void GameAudio::FadeToRaceMusic()
{
    // Only the volume goes down: the menu source is not stopped, and the race source is neither
    // started nor given a clip here.
    Fade(menuMusicSource, 0.0f);
    Fade(raceMusicSource, kMusicVolume);
}

void GameAudio::RegisterSongClip(std::int32_t songId, Clip* clip)
{
    // Registering a song id a second time replaces its clip. A clip already placed on the race
    // source stays there until SetSongClip runs again.
    ScriptNullCheck(songClips)->set_Item(songId, clip);
    ApplySoundSwitch();
}

void GameAudio::SetSongClip()
{
    // Stored before the lookup, so GetCurrentSongId returns the requested song even when no clip
    // is registered for it.
    currentSongId = RaceContext::songId;
    Clip* clip = nullptr;
    if (!ScriptNullCheck(songClips)->TryGetValue(currentSongId, clip))
    {
        // The source keeps what it had; the caller's song has no music yet.
        OrvixEngine::Debug::LogWarning(
            String::Concat("No music registered for song ", currentSongId));
        return;
    }
    ScriptNullCheck(raceMusicSource)->set_clip(clip);
}

std::int32_t GameAudio::GetCurrentSongId()
{
    return currentSongId;
}

void GameAudio::MuteAll(bool muted)
{
    // The array is null until Awake has filled it, and a mute asked for earlier has no effect.
    if (allSources == nullptr)
        return;
    for (std::int32_t i = 0; i < allSources->Length(); ++i)
    {
        Source* source = allSources->AtUnchecked(i);
        // An entry can outlive its source, since the array is filled once; destroyed ones are
        // passed over.
        if (OrvixEngine::Object::op_Implicit(source))
            source->set_mute(muted);
    }
}

void GameAudio::ApplySoundSwitch()
{
    PlayerStore* store = PlayerStore::Instance;
    // A missing store or missing data counts as sound on, so only a stored false mutes.
    MuteAll(store != nullptr && store->data != nullptr && !store->data->soundOn);
}

void GameAudio::SetSoundEnabled(bool on)
{
    MuteAll(!on);
    // Unlike ApplySoundSwitch, this needs the store and its data to exist, because the choice has
    // to be written into them before Save.
    PlayerStore* store = ScriptNullCheck(static_cast<PlayerStore*>(PlayerStore::Instance));
    ScriptNullCheck(store->data)->soundOn = on;
    store->Save();
}

void GameAudio::SkipToSongEnd()
{
    // Seeking makes sense only in a running race; in the menu, during a pause or after the end the
    // call does nothing.
    if (RaceContext::inMenu || RaceContext::paused || RaceContext::raceOver)
        return;
    Clip* clip = ScriptNullCheck(raceMusicSource)->get_clip();
    // A clip of 180 seconds is moved to 179.99, so the song runs out through normal playback.
    raceMusicSource->set_time(ScriptNullCheck(clip)->get_length() - kSkipMargin);
}

namespace
{
ORVIX_SCRIPT_CLASS(StopTimedLoopRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, seconds);
    builder.Override<&StopTimedLoopRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(GameAudio, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(menuMusicSource, raceMusicSource, clickSource, screenSource, effectSource,
                 timedLoopSource, moveSource, gateSource, loopSource, menuMusicClip, sound0Clip,
                 sound1Clip, sound2Clip, sound3Clip, effectLoopClip, sound5Clip, sound6Clip,
                 sound7Clip, sound8Clip, timedLoopClip, sound10Clip, sound11Clip, sound12Clip,
                 sound24Clip, sound25Clip, sound27Clip, sound28Clip, startCueClip, sound21Clip,
                 sound22Clip, sound23Clip, sound13Clip, sound14Clip, sound15Clip, sound16Clip,
                 sound17Clip, sound18Clip, sound26Clip, sound19Clip, sound20Clip, allSources,
                 songClips, currentSongId);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, PlaySound, PlaySoundIfPresent, PlayRacerSound, PlayGateSound,
                  PlayLoopSound, StopLoopSound, PauseLoopSource, ResumeLoopSource, StartEffectLoop,
                  StopEffectLoop, PlayStartCue, PlayTimedLoop, StopTimedLoopAfter, StopTimedLoop,
                  FadeToMenuMusic, FadeToRaceMusic, RegisterSongClip, SetSongClip, GetCurrentSongId,
                  SetSoundEnabled, SkipToSongEnd);
}
} // namespace
} // namespace Kelvandor
