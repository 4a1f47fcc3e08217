// The audio module: publishes AudioModule as the engine's IAudio while the
// engine runs (created by module list 0, destroyed by list 2), so the player
// loop drives the audio manager and the sound manager each frame. Main thread.
#pragma once

#include "Runtime/Core/Callbacks/IAudio.h"

class AudioModule : public IAudio
{
public:
    void SetPause(bool pause) override;
    void SetPlayerPause(bool pause) override;
    void FixedUpdate() override;
    // The audio manager's frame update, then the sound manager's.
    void Update() override;
    void ProcessRegistryOnShutdown() override {}
    void ProcessRegistryAfterRender() override {}
    void ProcessRegistryOnSceneReplaced() override {}
    void ProcessRegistryUnusedA() override {}
    void ProcessRegistryUnusedB() override {}
    AudioClip* CreateAudioClipFromStream(void* stream, int format) override;
    bool CanStreamAudioType(int type) override;
    // Script filters do not exist yet: no unit, no filter, nothing to destroy.
    AudioKit::DSP GetOrCreateFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override;
    AudioKit::DSP GetFilterDSP(AudioCustomFilter* filter) override;
    void SetFilterBypass(AudioKit::DSP dsp, bool bypass) override;
    void ApplyAudioSettings(int mode) override;

    static void Create();
    static void Destroy();
};

// Adds the module's three callbacks to the module callback lists.
void RegisterAudioModule();
