// The sound manager: opening sounds, sharing them, starting the voices that
// waited for them, and destroying sounds nobody references. Main thread.
//
// [SECTION] Opening sounds
// [SECTION] Disposal and unloading
// [SECTION] The frame update
// [SECTION] Construction and destruction
#include "Runtime/Audio/sound/SoundManager.h"

#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

namespace
{
const char* const kSoundManagerFile = "Runtime/Audio/sound/SoundManager";
SoundManager* s_SoundManager = nullptr;

// Encoded clips of compression format 7 start with this many frames of
// encoder padding; their loop must skip it.
constexpr unsigned kEncoderPaddingFrames = 2112;
constexpr int kCompressionFormatPadded = 7;

void LogSoundMessage(int mode, InstanceID clip, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void LogSoundMessage(int mode, InstanceID clip, int line, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    ReportLogMessage(message, 0, kSoundManagerFile, line, mode, clip);
}
} // namespace

SoundManager* GetSoundManager()
{
    return s_SoundManager;
}

// ---------------------------------------------------------------------------
// [SECTION] Opening sounds

SoundHandle::Instance* SoundManager::NewInstance(int subSoundIndex, AudioKit::Mode mode,
                                                 std::uint32_t handleFlags, PPtr<SampleClip> clip)
{
    // The instance is linked into no list here; the caller must push m_ManagerNode into one, or
    // neither Update nor the manager's destructor would reach the sound.
    void* memory = MemoryAllocate(sizeof(SoundHandle::Instance), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    SoundHandle::Instance* instance =
        ::new (memory) SoundHandle::Instance(*this, subSoundIndex, mode, handleFlags, clip);
    // A clip that does not convert leaves m_CachedClip null, and ApplyLoopPoints then does
    // nothing.
    if (!clip.IsNull())
        instance->m_CachedClip =
            dynamic_cast<SoundManagerClip*>(DereferencePPtr(clip.GetInstanceID()));
    return instance;
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    // Undoes NewInstance: placement new needs an explicit destructor call, and the memory goes
    // back under the label it was taken from. The destructor unlinks the sound, so a caller
    // walking a list must have read the next node first.
    instance->~Instance();
    MemoryFree(instance, kMemAudio);
}

void SoundManager::ApplyLoopPoints(SoundHandle::Instance& instance)
{
    const SoundManagerClip* clip = instance.m_CachedClip;
    if (clip == nullptr || !instance.m_Sound ||
        clip->GetCompressionFormat() != kCompressionFormatPadded)
        return;
    // The end counts the padding too: 2 s at 44100 Hz are 88200 frames, so the loop runs from 2112
    // to 90312.
    const unsigned end = static_cast<unsigned>(
        clip->GetLength() * static_cast<float>(clip->GetFrequency()) + kEncoderPaddingFrames);
    instance.m_Sound.setLoopPoints(kEncoderPaddingFrames, AudioKit::kTimeUnitPCM, end,
                                   AudioKit::kTimeUnitPCM);
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex,
                                    AudioKit::Mode mode, std::uint32_t handleFlags,
                                    PPtr<SampleClip> clip, bool forceNew)
{
    AssertIsMainThread(
        "SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, "
        "PPtr<SampleClip>, bool)");
    if (!forceNew)
    {
        // Only m_LoadedSounds is searched, so a second non-blocking request made while the first
        // still loads opens a sound of its own. The walk cannot be broken off, so the null test
        // keeps the first match.
        SoundHandle::Instance* shared = nullptr;
        m_LoadedSounds.ForEach(
            [&](SoundHandle::Instance* instance)
            {
                if (shared == nullptr && instance->m_Resource == resource &&
                    instance->m_SubSoundIndex == subSoundIndex && instance->m_Mode == mode &&
                    (instance->m_HandleFlags & SoundHandle::Shareable) != 0)
                    shared = instance;
            });
        if (shared != nullptr)
            return SoundHandle(shared);
    }

    SoundHandle::Instance* instance = NewInstance(subSoundIndex, mode, handleFlags, clip);
    if (instance == nullptr)
        return SoundHandle();
    instance->m_Resource = resource;
    // A non-blocking open is polled by Update from m_LoadingSounds; a blocking one is listed as
    // loaded at once and polled further down.
    const bool nonBlocking = (mode & AudioKit::kModeNonBlocking) != 0;
    (nonBlocking ? m_LoadingSounds : m_LoadedSounds).PushBack(instance->m_ManagerNode);

    AudioKit::CreateSoundInfo info;
    info.size = sizeof(AudioKit::CreateSoundInfo);
    info.length = static_cast<unsigned>(resource.m_Size);
    info.fileOffset = static_cast<unsigned>(resource.m_Offset);
    info.userData = &instance->m_UserData;
    if (!nonBlocking)
        info.suggestedType = AudioKit::kSoundTypeBank;
    // Whatever the resource holds is opened into m_FSB first; UpdateLoadState finds out whether it
    // has subsounds or is itself the playable sound.
    AudioKit::Result result =
        m_System.createSound(resource.m_Source.c_str(), mode, &info, &instance->m_FSB);
    if (result == AudioKit::kResultFormat)
    {
        // Not a bank after all: let the kit find the type.
        info.suggestedType = AudioKit::kSoundTypeUnknown;
        result = m_System.createSound(resource.m_Source.c_str(), mode, &info, &instance->m_FSB);
    }
    if (result != AudioKit::kResultOK)
    {
        LogSoundMessage(kLogModeError, clip.GetInstanceID(), __LINE__,
                        "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                        resource.m_Source.c_str(), FMODErrorString(result));
        // No handle or voice exists yet, so the instance can be destroyed on the spot instead of
        // being queued.
        DestroyInstance(instance);
        return SoundHandle();
    }
    // A blocking load is ready now; polling it also applies the clip's loop
    // points to the playable sound.
    if (!nonBlocking && !AwaitLoading(instance))
    {
        DestroyInstance(instance);
        return SoundHandle();
    }
    return SoundHandle(instance);
}

AudioKit::Result SoundManager::createSound(const char* name, AudioKit::Mode mode,
                                           AudioKit::CreateSoundInfo* info, SoundHandle& handle,
                                           std::uint32_t handleFlags, PPtr<SampleClip> clip)
{
    AssertIsMainThread(
        "FMOD_RESULT SoundManager::createSound(const char *, FMOD_MODE, FMOD_CREATESOUNDEXINFO *, "
        "SoundHandle &, UInt32, PPtr<SampleClip>)");
    SoundHandle::Instance* instance = NewInstance(-1, mode, handleFlags, clip);
    if (instance == nullptr)
    {
        handle.Release();
        return AudioKit::kResultMemory;
    }
    // Marked loaded even for a non-blocking open. A voice asked for too early gets kResultNotReady
    // from StartVoice and waits, and the next Update can move the sound to m_LoadedSounds without
    // polling the kit.
    instance->m_LoadState = SoundHandle::Loaded;
    ((mode & AudioKit::kModeNonBlocking) != 0 ? m_LoadingSounds : m_LoadedSounds)
        .PushBack(instance->m_ManagerNode);
    if (info != nullptr)
        info->userData = &instance->m_UserData;
    const AudioKit::Result result = m_System.createSound(name, mode, info, &instance->m_Sound);
    if (result != AudioKit::kResultOK)
    {
        DestroyInstance(instance);
        handle.Release();
        return result;
    }
    ApplyLoopPoints(*instance);
    handle = SoundHandle(instance);
    return AudioKit::kResultOK;
}

SoundHandle SoundManager::GetHandleFromFMODSound(AudioKit::Sound sound, std::uint32_t handleFlags,
                                                 PPtr<SampleClip> clip)
{
    AssertIsMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(FMOD::Sound *, UInt32, "
                       "PPtr<SampleClip>)");
    if (!sound)
        return SoundHandle();
    // One kit sound must have one instance: the destructor releases m_Sound, so a second instance
    // would release it twice.
    SoundHandle::Instance* found = nullptr;
    m_LoadedSounds.ForEach(
        [&](SoundHandle::Instance* instance)
        {
            if (found == nullptr && instance->m_LoadState == SoundHandle::Loaded &&
                instance->m_Sound == sound)
                found = instance;
        });
    if (found != nullptr)
        return SoundHandle(found);
    SoundHandle::Instance* instance = NewInstance(-1, 0, handleFlags, clip);
    if (instance == nullptr)
        return SoundHandle();
    // From here the instance owns the kit sound and releases it in its destructor. The mode passed
    // above is a filler, replaced below by the sound's own.
    instance->m_Sound = sound;
    CheckFMODCall(sound.getMode(&instance->m_Mode), kSoundManagerFile, __LINE__,
                  "sound->getMode(&instance->m_Mode)");
    instance->m_LoadState = SoundHandle::Loaded;
    m_LoadedSounds.PushBack(instance->m_ManagerNode);
    return SoundHandle(instance);
}

bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    AssertIsMainThread("bool SoundManager::AwaitLoading(SoundHandle::Instance *)");
    if (instance == nullptr)
        return true;
    // Two rounds carry a bank through LoadingBank and LoadingSubSound.
    for (int round = 0; round < 2 && !instance->IsFinal(); ++round)
        instance->UpdateLoadState();
    return instance->m_LoadState != SoundHandle::Failed;
}

AudioKit::Result SoundManager::StartVoice(SoundHandle::Instance& instance,
                                          AudioKit::Channel* channel)
{
    // Started paused, so that SetFMODChannel can write the voice's values before anything is
    // heard.
    const AudioKit::Result result = m_System.playSound(-1, instance.m_Sound, true, channel);
    const InstanceID clip = instance.m_Clip.GetInstanceID();
    if (result == AudioKit::kResultChannelAlloc)
        LogSoundMessage(kLogModeWarning, clip, __LINE__,
                        "Ran out of virtual channels. Sound will not be played.");
    else if (result == AudioKit::kResultNotReady)
        LogSoundMessage(kLogModeWarning, clip, __LINE__,
                        "Streaming system overload -- deferring playback. FMOD Error: %s",
                        FMODErrorString(result));
    else if (result != AudioKit::kResultOK)
        LogSoundMessage(kLogModeError, clip, __LINE__, "Sound could not be played. FMOD Error: %s",
                        FMODErrorString(result));
    // What an error means is left to the callers: CreateChannel keeps the voice for
    // kResultNotReady and destroys it on other errors, while StartWaitingChannels keeps it waiting
    // after any failure.
    return result;
}

// ---------------------------------------------------------------------------
// [SECTION] Disposal and unloading

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    AssertIsMainThread("void SoundManager::DisposeSound(SoundHandle::Instance *)");
    // A sound may be queued from several sides, such as its last handle, Dispose or Update; the
    // flag lets only the first count.
    if (instance == nullptr || instance->m_Disposed)
        return;
    // PushBack moves the node, so the sound leaves the list it was in and GetHandle can no longer
    // share it.
    m_DisposedSounds.PushBack(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    AssertIsMainThread("void SoundManager::DynamicUnload(SoundHandle::Instance *)");
    if (instance == nullptr)
        return;
    // Each Dispose leaves the ring, so take the ring's members first.
    std::vector<SoundHandle::Instance*> ring;
    // A ring of one ends after one round. With A, B, C linked and B given, the vector holds B, C,
    // A; its pointers stay valid through the second loop because Dispose only queues.
    SoundHandle::Instance* member = instance;
    do
    {
        ring.push_back(member);
        member = member->GetRingNext();
    } while (member != instance);
    for (SoundHandle::Instance* each : ring)
        each->Dispose();
}

void SoundManager::UnloadDynamicClip(SoundManagerClip* clip)
{
    AssertIsMainThread("void SoundManager::UnloadDynamicClip(SampleClip *)");
    if (clip == nullptr)
        return;
    const SoundHandle handle = clip->GetSoundHandle();
    if (SoundHandle::Instance* instance = handle.GetInstance())
        DynamicUnload(instance);
    clip->m_ModifiedClipsNode.RemoveFromList();
}

void SoundManager::RegisterModifiedClip(SoundManagerClip* clip)
{
    AssertIsMainThread("void SoundManager::RegisterModifiedClip(SampleClip *)");
    // A clip registered twice is moved to the end, not listed twice.
    if (clip != nullptr)
        m_ModifiedClips.PushBack(clip->m_ModifiedClipsNode);
}

void SoundManager::OnExitPlayMode()
{
    AssertIsMainThread("void SoundManager::OnExitPlayMode()");
    const double start = GetTimeSinceStartup();
    m_ModifiedClips.ForEach(
        [&](SoundManagerClip* clip)
        {
            CheckStuckInLoop(start, kSoundManagerFile, __LINE__);
            // A clip that is preloaded, or whose data is not loaded, is read from disk again; one
            // loaded on request only gives its data back.
            if (clip->IsPreloaded() || !clip->IsAudioDataLoaded())
            {
                clip->m_ModifiedClipsNode.RemoveFromList();
                Object* object = dynamic_cast<Object*>(clip);
                if (object != nullptr && GetPersistentManagerPtr() != nullptr)
                    GetPersistentManager().ReloadFromDisk(*object);
                return;
            }
            clip->UnloadAudioData();
        });
}

// ---------------------------------------------------------------------------
// [SECTION] The frame update

void SoundManager::UpdateChannels()
{
    AssertIsMainThread("void SoundManager::UpdateChannels()");
    m_AllChannels.ForEach([](SoundChannelInstance* voice) { voice->Update(); });
}

bool SoundManager::StartWaitingChannels(SoundHandle::Instance& instance)
{
    // Tells that a voice still wanted to play, not that one started: with a single stopped voice
    // the answer is false, with a single voice refused by the kit it is true.
    bool tried = false;
    instance.m_WaitingChannels.ForEach(
        [&](SoundChannelInstance* voice)
        {
            if (voice->m_StopRequested)
            {
                // The voice stays in the sound's channel list, so the sound's destructor still
                // finds and destroys it.
                voice->m_WaitingNode.RemoveFromList();
                return;
            }
            tried = true;
            AudioKit::Channel channel;
            // The voice keeps its place in the waiting list and is tried again in a later Update.
            if (StartVoice(instance, &channel) != AudioKit::kResultOK)
                return;
            voice->SetFMODChannel(channel);
            voice->ApplyBufferedParameters();
            voice->UpdateVolume();
            voice->UpdatePauseState();
            voice->m_WaitingNode.RemoveFromList();
        });
    return tried;
}

// The order of the walks matters. Loaded sounds come first, so one that finishes loading below
// does not have its voices tried twice in a frame; disposed sounds come last, so one that fails or
// is given up in this update is also destroyed in it.
void SoundManager::Update()
{
    AssertIsMainThread("void SoundManager::Update()");
    UpdateChannels();

    const double start = GetTimeSinceStartup();
    // Voices of loaded sounds wait too, when the kit refused their start for
    // the moment; try them again each frame (sounds that load in this
    // update start their voices below). A stopped one can never start
    // and goes now (its sound stays for the clip that holds it).
    m_LoadedSounds.ForEach(
        [&](SoundHandle::Instance* instance)
        {
            if (instance->m_WaitingChannels.IsEmpty())
                return;
            CheckStuckInLoop(start, kSoundManagerFile, __LINE__);
            instance->m_WaitingChannels.ForEach(
                [](SoundChannelInstance* voice)
                {
                    // Destroying a voice drops its sound handle, which may queue the sound; it is
                    // only queued, so instance can still be used after this walk.
                    if (voice->m_StopRequested)
                        SoundChannelInstance::Destroy(voice);
                });
            StartWaitingChannels(*instance);
        });

    m_LoadingSounds.ForEach(
        [&](SoundHandle::Instance* instance)
        {
            CheckStuckInLoop(start, kSoundManagerFile, __LINE__);
            instance->UpdateLoadState();
            if (instance->m_LoadState == SoundHandle::Failed)
            {
                // Voices waiting for a failed sound are destroyed with it in the last walk of this
                // update.
                DisposeSound(instance);
                return;
            }
            if (instance->m_LoadState != SoundHandle::Loaded)
                return;
            // Only stopped voices waited: nobody will play this sound.
            if (!instance->m_WaitingChannels.IsEmpty() && !StartWaitingChannels(*instance))
            {
                DisposeSound(instance);
                return;
            }
            // A sound nobody waits for is kept as well, ready for a later voice. The move is
            // allowed in mid-walk because ForEach has already read the next node.
            m_LoadedSounds.PushBack(instance->m_ManagerNode);
        });

    // A disposed sound that is still opening stays listed (polled here, as
    // nothing else polls it) until it can be destroyed.
    m_DisposedSounds.ForEach(
        [&](SoundHandle::Instance* instance)
        {
            CheckStuckInLoop(start, kSoundManagerFile, __LINE__);
            if (!instance->IsFinal())
                instance->UpdateLoadState();
            // Asked again, so that a sound whose loading ends in this poll goes at once.
            if (instance->IsFinal())
                DestroyInstance(instance);
        });
}

void SoundManager::FlushDisposedSounds()
{
    AssertIsMainThread("void SoundManager::FlushDisposedSounds()");
    // One start time covers the whole flush, so all queued sounds together have 15 s.
    const double start = GetTimeSinceStartup();
    while (!m_DisposedSounds.IsEmpty())
    {
        CheckStuckInLoop(start, kSoundManagerFile, __LINE__);
        Update();
        // The kit must be updated too, as a disposed sound that is still opening cannot be
        // destroyed before its loading has ended.
        m_System.update();
        if (!m_DisposedSounds.IsEmpty())
            ThreadSleep(0.01);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Construction and destruction

// The engine has no exit-play-mode callback list (the player never leaves
// play mode), so OnExitPlayMode is not registered anywhere.
SoundManager::SoundManager(AudioKit::System system) : m_System(system)
{
    s_SoundManager = this;
}

SoundManager::~SoundManager()
{
    AssertIsMainThread("SoundManager::~SoundManager()");
    // Loading sounds are brought to an end first, since the dispose walk below covers
    // m_LoadedSounds only; Update moves or queues each one as it finishes.
    const double start = GetTimeSinceStartup();
    while (!m_LoadingSounds.IsEmpty())
    {
        CheckStuckInLoop(start, kSoundManagerFile, __LINE__);
        Update();
        m_System.update();
    }
    // Loaded sounds are queued even while handles still refer to them; their destructor clears the
    // weak cell, so those handles then read null.
    m_LoadedSounds.ForEach([&](SoundHandle::Instance* instance) { DisposeSound(instance); });
    FlushDisposedSounds();
    // The sounds are gone by now; this only unlinks the nodes that remain, leaving their voices
    // and clips alone.
    m_AllChannels.Clear();
    m_ModifiedClips.Clear();
    // A manager constructed later has taken over the pointer and keeps it.
    if (s_SoundManager == this)
        s_SoundManager = nullptr;
}
