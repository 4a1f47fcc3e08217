// The game's music and sounds outside the beat-map timing: nine sources and
// one clip per sound, every sound asked for by number, menu and race music
// changed with short volume fades, and the sound switch over every source.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct AudioClip;
struct AudioSource;
} // namespace OrvixEngine

namespace Kelvandor
{
struct GameAudio;

// Waits `seconds` of scaled time, then ends the timed loop.
struct StopTimedLoopRoutine : ScriptIterator
{
    GameAudio* owner;
    float seconds;

    bool MoveNext_Impl();
};

struct GameAudio : OrvixEngine::MonoBehaviour
{
    using Source = OrvixEngine::AudioSource;
    using Clip = OrvixEngine::AudioClip;
    using SongClipMap = System::Collections::Generic::Dictionary<std::int32_t, Clip*>;

    static inline GameAudio* instance;

    Source* menuMusicSource;
    Source* raceMusicSource;
    Source* clickSource;
    Source* screenSource;
    Source* effectSource;
    Source* timedLoopSource;
    Source* moveSource;
    Source* gateSource;
    Source* loopSource;
    Clip* menuMusicClip;
    Clip* sound0Clip;
    Clip* sound1Clip;
    Clip* sound2Clip;
    Clip* sound3Clip;
    Clip* effectLoopClip;
    Clip* sound5Clip;
    Clip* sound6Clip;
    Clip* sound7Clip;
    Clip* sound8Clip;
    Clip* timedLoopClip;
    Clip* sound10Clip;
    Clip* sound11Clip;
    Clip* sound12Clip;
    Clip* sound24Clip;
    Clip* sound25Clip;
    Clip* sound27Clip;
    Clip* sound28Clip;
    Clip* startCueClip;
    Clip* sound21Clip;
    Clip* sound22Clip;
    Clip* sound23Clip;
    Clip* sound13Clip;
    Clip* sound14Clip;
    Clip* sound15Clip;
    Clip* sound16Clip;
    Clip* sound17Clip;
    Clip* sound18Clip;
    Clip* sound26Clip;
    Clip* sound19Clip;
    Clip* sound20Clip;
    // The sources on this object and its active children, taken on wake.
    ScriptArray<Source*>* allSources;
    SongClipMap* songClips;
    // The song whose clip was last put on the race music source.
    std::int32_t currentSongId;

    void Ctor();
    void Awake();

    // Ids outside each one's table do nothing.
    void PlaySound(std::int32_t id);
    // PlaySound on the instance; a scene without the game audio plays none.
    static void PlaySoundIfPresent(std::int32_t id);
    void PlayRacerSound(std::int32_t id);
    void PlayGateSound(std::int32_t id);
    void PlayLoopSound(std::int32_t id);
    void StopLoopSound();
    void PauseLoopSource();
    void ResumeLoopSource();
    void StartEffectLoop();
    void StopEffectLoop();
    void PlayStartCue();
    void PlayTimedLoop(float seconds);
    System::Collections::IEnumerator* StopTimedLoopAfter(float seconds);
    void StopTimedLoop();
    void FadeToMenuMusic();
    void FadeToRaceMusic();
    void RegisterSongClip(std::int32_t songId, Clip* clip);
    void SetSongClip();
    std::int32_t GetCurrentSongId();
    void SetSoundEnabled(bool on);
    void SkipToSongEnd();

    // The tween kit's name of the source volume.
    static System::String* VolumeTweenProperty();

private:
    // loop: -1 leaves the flag, 0 sets it off, 1 on.
    static void Play(Source* source, Clip* clip, std::int32_t loop, float delay = 0.0f);
    static void Fade(Source* source, float volume);
    void MuteAll(bool muted);
    // Muted exactly when the player store's switch is off.
    void ApplySoundSwitch();
};
} // namespace Kelvandor
