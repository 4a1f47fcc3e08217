// Audio clips: a piece of encoded audio inside a resource file, opened as a
// kit sound through the SoundManager when the clip loads (preloaded clips)
// or when a source first plays it. SampleClip (class 271) holds everything;
// AudioClip (class 83) is the asset class. Main thread.
#pragma once

#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Transfer/StreamedResource.h"

#include <cstdint>

class SampleClip : public NamedObject, public SoundManagerClip
{
public:
    static constexpr int kClassID = 271;

    enum LoadType : std::int32_t
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemoryLabel label, ObjectCreationMode mode);
    ~SampleClip() override;
    int GetClassID() const override { return kClassID; }
    // Leaves the sound manager's list of clips loaded on request.
    void PrepareForDelete() override;
    // 0 when audio is disabled; else the sound's load state (0 without one).
    virtual int GetLoadState() const;

    int GetCompressionFormat() const override { return m_CompressionFormat; }
    float GetLength() const override { return m_Length; }
    int GetFrequency() const override { return m_Frequency; }
    bool IsPreloaded() const override { return m_PreloadAudioData; }
    bool IsAudioDataLoaded() const override { return m_LoadedOnDemand; }
    SoundHandle GetSoundHandle() const override { return m_Sound; }

    // Only an AudioClip loads data on request: a plain sample clip has
    // nothing to unload.
    bool UnloadAudioData() override { return false; }

    // Drops the clip's sound (the sound manager disposes of it).
    void ReleaseSound() { m_Sound.Release(); }

    std::int32_t m_Frequency = 0;
    std::int32_t m_Channels = 0;
    std::int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    std::int32_t m_LoadType = kDecompressOnLoad;
    SoundHandle m_Sound;
    std::int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    std::int32_t m_CompressionFormat = 0;

protected:
    bool m_LoadedOnDemand = false;
};

class AudioClip : public SampleClip
{
public:
    static constexpr int kClassID = 83;

    AudioClip(MemoryLabel label, ObjectCreationMode mode) : SampleClip(label, mode) {}
    int GetClassID() const override { return kClassID; }

    // Releases the sound, leaves the modified-clip list.
    void PrepareForDelete() override;
    // Unless bit 0x20 of the mode is set: opens the sound again.
    void OnAfterLoad(int mode) override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Opens the sound through the sound manager (see the load rules in the
    // .cpp); nothing without a running audio manager, for a clip neither
    // preloaded nor loaded on request, or with an empty resource path.
    void LoadSound();
    // On-request load: true with audio disabled; false for a preloaded or
    // already loaded clip; else loads, registers with the sound manager, true.
    bool LoadAudioData();
    // On-request unload; see the rules in the .cpp.
    bool UnloadAudioData() override;
    // A voice for the clip, paused as asked; a non-zero start tick delays its
    // start to that DSP clock tick.
    SoundChannel CreateChannel(bool paused, std::uint64_t startTick);
    // Leaves the modified-clip list and reads the clip again from its file.
    void ReloadFromDisk();

    // The kit mode and handle flags LoadSound asks the sound manager for; for
    // the clip's settings as they are. False when no sound would be opened.
    bool GetLoadRequest(AudioKit::Mode& mode, std::uint32_t& handleFlags) const;
};
