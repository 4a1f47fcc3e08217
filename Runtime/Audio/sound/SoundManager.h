// The SoundManager owns every kit sound the engine opens (as
// SoundHandle::Instance) and every voice that plays one. It opens clip data
// blocking or in the background, shares sounds between handles, starts the
// voices that were asked for before their sound could play, destroys sounds
// nobody references and unloads clip data on request. Updated once per frame
// after the audio manager. Main thread.
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Audio/sound/SoundList.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Transfer/StreamedResource.h"

#include <cstdint>

class SampleClip;
class SoundManager;

// What the sound manager needs of the clip its sounds belong to; the audio
// clip implements it. The clip is found from its instance ID through the
// object registry.
class SoundManagerClip
{
public:
    SoundManagerClip() : m_ModifiedClipsNode(this) {}
    virtual ~SoundManagerClip() = default;

    // 7 marks encoded data with 2,112 frames of encoder padding in front.
    virtual int GetCompressionFormat() const = 0;
    virtual float GetLength() const = 0; // seconds
    virtual int GetFrequency() const = 0;
    virtual bool IsPreloaded() const = 0;
    virtual bool IsAudioDataLoaded() const = 0;
    // Unloads data loaded on request (through SoundManager::UnloadDynamicClip).
    virtual bool UnloadAudioData() = 0;
    virtual SoundHandle GetSoundHandle() const = 0;

    // Membership in the manager's list of clips loaded on request.
    SoundListNode<SoundManagerClip> m_ModifiedClipsNode;
};

template <> const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>();

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance(SoundManager& manager, int subSoundIndex, AudioKit::Mode mode,
             std::uint32_t handleFlags, PPtr<SampleClip> clip);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Queues a loaded or failed sound for disposal once no handle is left;
    // a sound still loading stays where it is.
    void ReleaseIfNotReferenced();
    // A voice on this sound; the caller's handle may be replaced under
    // SoundPerChannel.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    // Polls the kit's open state: bank, then sub-sound, then loaded (or failed).
    void UpdateLoadState();
    // Unloads on request: stops every voice, cuts every handle off, leaves
    // the ring and queues the sound for destruction.
    void Dispose();

    SoundManager& GetManager() const { return m_Manager; }
    WeakPtr<Instance>::SharedData* GetWeakCell() const { return m_WeakCell; }
    bool IsFinal() const { return m_LoadState == Loaded || m_LoadState == Failed; }
    Instance* GetRingNext() const { return m_RingNext; }
    // Links `other` (alone in its ring) into this ring, just before this.
    void JoinRing(Instance& other);
    void LeaveRing();

    SoundListNode<Instance> m_ManagerNode;
    SoundUserDataGeneric m_UserData;
    std::int32_t m_SubSoundIndex = -1;
    SoundList<SoundChannelInstance> m_Channels;
    AudioKit::Sound m_FSB;
    AudioKit::Sound m_Sound;
    std::int32_t m_LoadState = LoadingBank;
    AudioKit::Mode m_Mode = 0;
    PPtr<SampleClip> m_Clip;
    SoundManagerClip* m_CachedClip = nullptr;
    std::uint32_t m_HandleFlags = 0;
    StreamedResource m_Resource;
    SoundList<SoundChannelInstance> m_WaitingChannels;
    bool m_Disposed = false;

private:
    friend class SoundManager;
    void ClearWeakCell();

    SoundManager& m_Manager;
    Instance* m_RingNext = this;
    Instance* m_RingPrev = this;
    WeakPtr<Instance>::SharedData* m_WeakCell = nullptr;
};

class SoundManager
{
public:
    // The kit system the sounds are made on (the audio manager's).
    explicit SoundManager(AudioKit::System system);
    // Waits for loading sounds, then destroys every sound.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    AudioKit::System GetSystem() const { return m_System; }

    // A handle to the resource's sound: a shareable loaded one is reused
    // unless forceNew; else a new sound is opened (in the background with
    // kModeNonBlocking). Null when the kit refuses (reported).
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, AudioKit::Mode mode,
                          std::uint32_t handleFlags, PPtr<SampleClip> clip, bool forceNew);
    // A sound a clip opens itself, loaded from the start; fills `handle` (null
    // on failure) and answers the kit's result.
    AudioKit::Result createSound(const char* name, AudioKit::Mode mode,
                                 AudioKit::CreateSoundInfo* info, SoundHandle& handle,
                                 std::uint32_t handleFlags, PPtr<SampleClip> clip);
    // A handle for a kit sound made elsewhere (its user data is left alone).
    SoundHandle GetHandleFromFMODSound(AudioKit::Sound sound, std::uint32_t handleFlags,
                                       PPtr<SampleClip> clip);
    // At most two load-state polls; false when the sound failed.
    bool AwaitLoading(SoundHandle::Instance* instance);

    void DisposeSound(SoundHandle::Instance* instance);
    // Disposes every sound of the instance's ring.
    void DynamicUnload(SoundHandle::Instance* instance);
    void UnloadDynamicClip(SoundManagerClip* clip);
    void RegisterModifiedClip(SoundManagerClip* clip);
    // Reloads or unloads the clips loaded on request. The player never leaves
    // play mode, so nothing in it calls this.
    void OnExitPlayMode();

    // Per frame: voices, loading sounds and their waiting voices, waiting
    // voices of loaded sounds, then disposed sounds.
    void Update();
    void UpdateChannels();
    // Updates (and runs the kit's update) until every disposed sound is gone.
    void FlushDisposedSounds();

    // The lists, for the module's own checks and tests.
    SoundList<SoundChannelInstance>& GetAllChannels() { return m_AllChannels; }
    SoundList<SoundHandle::Instance>& GetLoadingSounds() { return m_LoadingSounds; }
    SoundList<SoundHandle::Instance>& GetLoadedSounds() { return m_LoadedSounds; }
    SoundList<SoundHandle::Instance>& GetDisposedSounds() { return m_DisposedSounds; }
    SoundList<SoundManagerClip>& GetModifiedClips() { return m_ModifiedClips; }

private:
    friend class SoundHandle::Instance;

    // Allocates an instance under the audio label (its cached clip resolved).
    SoundHandle::Instance* NewInstance(int subSoundIndex, AudioKit::Mode mode,
                                       std::uint32_t handleFlags, PPtr<SampleClip> clip);
    static void DestroyInstance(SoundHandle::Instance* instance);
    // Plays the sound paused on any free channel for a voice; the warnings
    // and errors of a refused start are logged with the clip's instance ID.
    AudioKit::Result StartVoice(SoundHandle::Instance& instance, AudioKit::Channel* channel);
    // Starts the waiting voices of a loaded sound; a voice the kit refuses
    // stays waiting. Answers whether any start was tried.
    bool StartWaitingChannels(SoundHandle::Instance& instance);
    // Clips of compression format 7 skip the encoder padding when they loop.
    static void ApplyLoopPoints(SoundHandle::Instance& instance);

    AudioKit::System m_System;
    SoundList<SoundChannelInstance> m_AllChannels;
    SoundList<SoundHandle::Instance> m_LoadingSounds;
    SoundList<SoundHandle::Instance> m_LoadedSounds;
    SoundList<SoundHandle::Instance> m_DisposedSounds;
    SoundList<SoundManagerClip> m_ModifiedClips;
};

// The audio manager's sound manager: the one alive, null when none is.
SoundManager* GetSoundManager();
