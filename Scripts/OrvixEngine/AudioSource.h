// OrvixEngine.AudioSource: the component that plays music and sound
// effects. Every member is one binding call; time is read from the engine
// each time, never cached. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Component.h"

#include <cstdint>

namespace OrvixEngine
{
struct AudioClip;

struct AudioSource : Behaviour
{
    float get_volume();
    void set_volume(float value);
    void set_pitch(float value);
    // Seconds into the clip.
    float get_time();
    void set_time(float value);
    AudioClip* get_clip();
    void set_clip(AudioClip* value);
    // No delay, so the deprecated delayed form never warns.
    void Play();
    // The delay counts samples of a 44,100 Hz clock; non-zero is deprecated.
    void Play(std::uint64_t delay);
    void PlayDelayed(float delay);
    void Stop();
    void Pause();
    void UnPause();
    bool get_isPlaying();
    void PlayOneShot(AudioClip* clip, float volumeScale);
    bool get_loop();
    void set_loop(bool value);
    void set_mute(bool value);
    void set_minDistance(float value);
    // Fills the array in place: as many samples as it is long.
    void GetOutputData(ScriptArray<float>* samples, std::int32_t channel);

    // The plain forms behind Pause, UnPause and GetOutputData (private in the
    // script API).
    static void INTERNAL_CALL_Pause(AudioSource* self);
    static void INTERNAL_CALL_UnPause(AudioSource* self);
    void GetOutputDataHelper(ScriptArray<float>* samples, std::int32_t channel);
};
} // namespace OrvixEngine
