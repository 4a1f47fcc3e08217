// The audio module's interface as the player loop, the player's stages and
// script components reach it through GetIAudio (null while no audio module is
// registered). The core never calls audio code directly. Main thread.
#pragma once

class AudioClip;
class AudioCustomFilter;
class MonoBehaviour;
namespace AudioKit
{
class DSP;
}

class IAudio
{
public:
    virtual ~IAudio() = default;

    // The pause sources may ignore; nothing in this engine sets it.
    virtual void SetPause(bool pause) = 0;
    // The player's own pause, which every source follows.
    virtual void SetPlayerPause(bool pause) = 0;
    // At the start of every fixed step, before the scripts' FixedUpdate.
    virtual void FixedUpdate() = 0;
    // Once per frame after LateUpdate, before rendering.
    virtual void Update() = 0;

    // Walks over registries of audio objects that nothing in this engine
    // fills: at player shut-down, after a frame's rendering, when a loaded
    // scene replaces the current one, and two that nothing calls.
    virtual void ProcessRegistryOnShutdown() = 0;
    virtual void ProcessRegistryAfterRender() = 0;
    virtual void ProcessRegistryOnSceneReplaced() = 0;
    virtual void ProcessRegistryUnusedA() = 0;
    virtual void ProcessRegistryUnusedB() = 0;

    // Clips from streams are not available here: null, logged once.
    virtual AudioClip* CreateAudioClipFromStream(void* stream, int format) = 0;
    // Not available here: false, logged once.
    virtual bool CanStreamAudioType(int type) = 0;

    // Script filters: the filter's unit, made when missing; a new filter for
    // a script component; its destruction; its unit without making one.
    virtual AudioKit::DSP GetOrCreateFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) = 0;
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual AudioKit::DSP GetFilterDSP(AudioCustomFilter* filter) = 0;
    // The kit unit's bypass flag (a script component enabled or disabled).
    virtual void SetFilterBypass(AudioKit::DSP dsp, bool bypass) = 0;
    // Applies the audio manager's settings with the load mode.
    virtual void ApplyAudioSettings(int mode) = 0;
};
