// A script component's sound filter: a kit unit whose read callback hands
// each block to the script's "OnAudioFilterRead" as a managed float array
// with the channel count, and copies the array back as the block's output.
// The unit sits in the wet group of a source on the same game object, in the
// listener's "FX_IgnoreVol" group, or plays as the sound of a source without
// a clip. The script component owns the filter (through the audio module);
// the read callback runs on the kit's mixer thread.
#pragma once

#include "Platform/AudioKit/AudioKit.h"

class AudioListener;
class AudioSource;
class MonoBehaviour;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    // Releases the unit (Cleanup).
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the unit, bypassed, unless audio is disabled or it exists.
    void Init();
    AudioKit::DSP GetOrCreateDSP();
    AudioKit::DSP GetDSP() const { return m_DSP; }
    // Releases the unit; a source that plays it as its sound stops first.
    void Cleanup();

    MonoBehaviour* GetScriptComponent() const { return m_ScriptComponent; }

    static AudioKit::Result ReadCallback(AudioKit::DSPState* state, float* in, float* out, unsigned length,
                                         int inChannels, int outChannels);

    AudioKit::DSP m_DSP;
    MonoBehaviour* m_ScriptComponent;
    bool m_SavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};

// A filter goes to a source (as its sound) or to a listener, not both: the
// warning of the one that finds it taken by the other.
inline constexpr const char kFilterTakenWarning[] =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource "
    "or AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected "
    "to this.";

// The filter whose unit this is (the unit's user data), or null after the
// report of a failed read.
AudioCustomFilter* FilterOfDSP(AudioKit::DSP dsp, const char* file, int line, const char* callText);
