// Sound handles and sound instances: the counted weak references, the queries
// they answer, voices made on a sound, the load-state poll, unloading on
// request and destruction. Main thread.
#include "Runtime/Audio/sound/SoundHandle.h"

#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Clock.h"

namespace
{
const char* const kSoundHandleFile = "Runtime/Audio/sound/SoundManager";
}

#define HANDLE_CHECK(call, text) CheckFMODCall((call), kSoundHandleFile, __LINE__, text)

template <> const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = "
           "SoundHandle::Instance]";
}

// ---------------------------------------------------------------------------
// SoundHandle

SoundHandle::SoundHandle(Instance* instance)
    : m_Cell(instance != nullptr ? instance->GetWeakCell() : nullptr)
{
    // The instance holds one reference to its own cell, so the first handle takes the count from 1
    // to 2.
    if (m_Cell != nullptr)
        m_Cell->AddRef();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Cell(other.m_Cell)
{
    if (m_Cell != nullptr)
        m_Cell->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    AssertIsMainThread("SoundHandle &SoundHandle::operator=(const SoundHandle &)");
    // Covers self-assignment and two handles to the same sound: the count would end where it
    // began, so neither cell nor sound is touched.
    if (m_Cell == other.m_Cell)
        return *this;
    // Read before the old reference is dropped: the target is reached through the cell, which this
    // handle may be the last to hold.
    Instance* previous = GetInstance();
    if (other.m_Cell != nullptr)
        other.m_Cell->AddRef();
    if (m_Cell != nullptr)
        m_Cell->Release();
    m_Cell = other.m_Cell;
    // Comes after the release because it tests the count: when the last handle lets go, the cell
    // drops from 2 to 1 above, and only then can the sound see that nobody refers to it.
    if (previous != nullptr)
        previous->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle()
{
    // A null handle returns before the thread check, so it may be destroyed on any thread.
    if (m_Cell == nullptr)
        return;
    AssertIsMainThread("SoundHandle::~SoundHandle()");
    Instance* target = GetInstance();
    m_Cell->Release();
    m_Cell = nullptr;
    if (target != nullptr)
        target->ReleaseIfNotReferenced();
}

void SoundHandle::Release()
{
    *this = SoundHandle();
}

SoundHandleAPI* SoundHandle::operator->() const
{
    return GetInstance();
}

int SoundHandle::GetLoadState() const
{
    const Instance* instance = GetInstance();
    return instance != nullptr ? instance->m_LoadState : 0;
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    AssertIsMainThread("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == Failed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// ---------------------------------------------------------------------------
// SoundHandleAPI

int SoundHandleAPI::GetLoadState() const
{
    AssertIsMainThread("SoundHandle::LoadState SoundHandleAPI::GetLoadState() const");
    return static_cast<const SoundHandle::Instance*>(this)->m_LoadState;
}

float SoundHandleAPI::GetLengthMS() const
{
    AssertIsMainThread("float SoundHandleAPI::GetLengthMS() const");
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    if (instance->m_LoadState != SoundHandle::Loaded)
        return 0.0f;
    unsigned length = 0;
    if (HANDLE_CHECK(instance->m_Sound.getLength(&length, AudioKit::kTimeUnitMS),
                     "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)") !=
        AudioKit::kResultOK)
        return 0.0f;
    return static_cast<float>(length);
}

float SoundHandleAPI::GetFrequency() const
{
    AssertIsMainThread("float SoundHandleAPI::GetFrequency() const");
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    if (instance->m_LoadState != SoundHandle::Loaded)
        return 0.0f;
    float frequency = 0.0f;
    if (HANDLE_CHECK(instance->m_Sound.getDefaults(&frequency, nullptr, nullptr, nullptr),
                     "instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)") !=
        AudioKit::kResultOK)
        return 0.0f;
    return frequency;
}

// ---------------------------------------------------------------------------
// SoundHandle::Instance

SoundHandle::Instance::Instance(SoundManager& manager, int subSoundIndex, AudioKit::Mode mode,
                                std::uint32_t handleFlags, PPtr<SampleClip> clip)
    : m_ManagerNode(this), m_UserData(SoundUserDataGeneric::Make(this)),
      m_SubSoundIndex(subSoundIndex), m_Mode(mode), m_Clip(clip), m_HandleFlags(handleFlags),
      m_Manager(manager)
{
    m_WeakCell = WeakPtr<Instance>::SharedData::Create(this, kMemAudio);
}

SoundHandle::Instance::~Instance()
{
    // A voice released below must not queue this sound again.
    m_Disposed = true;
    const double start = GetTimeSinceStartup();
    // The front is taken anew each round because Stop may destroy the voice. Every round must
    // shorten the list, or the loop would run into the watchdog.
    while (SoundChannelInstance* voice = m_Channels.Front())
    {
        CheckStuckInLoop(start, kSoundHandleFile, __LINE__);
        // A waiting voice stopped earlier is still in this list and another Stop would not remove
        // it, so it is destroyed directly.
        if (voice->m_StopRequested)
        {
            SoundChannelInstance::Destroy(voice);
            continue;
        }
        voice->Stop();
        // A waiting voice is only marked by Stop, and a bound one whose stop
        // was refused (reported) gets no end callback: nothing else will
        // destroy them.
        if (m_Channels.Front() == voice)
            SoundChannelInstance::Destroy(voice);
    }
    ClearWeakCell();
    LeaveRing();
    // While m_FSB is set, m_Sound can only be a subsound of it and goes with the bank, so one
    // release is enough. m_Sound is released by itself when there is no bank: opened directly,
    // taken over from the kit, or moved there by UpdateLoadState.
    if (m_FSB)
        HANDLE_CHECK(m_FSB.release(), "m_FSB->release()");
    else if (m_Sound)
        HANDLE_CHECK(m_Sound.release(), "m_Sound->release()");
    m_ManagerNode.RemoveFromList();
}

void SoundHandle::Instance::ClearWeakCell()
{
    // Dispose and the destructor both come here, so the second call must find nothing to do.
    if (m_WeakCell == nullptr)
        return;
    m_WeakCell->ClearTargetAndRelease();
    m_WeakCell = nullptr;
}

void SoundHandle::Instance::JoinRing(Instance& other)
{
    // The newcomer goes in just before this sound, at the end of the ring as seen from here: with
    // A and B linked, A.JoinRing(C) gives A, B, C and back to A.
    other.LeaveRing();
    other.m_RingNext = this;
    other.m_RingPrev = m_RingPrev;
    m_RingPrev->m_RingNext = &other;
    m_RingPrev = &other;
}

void SoundHandle::Instance::LeaveRing()
{
    m_RingPrev->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrev = m_RingPrev;
    // Linked to itself the sound is a ring of one, so leaving again, as the destructor does after
    // Dispose, changes nothing.
    m_RingNext = this;
    m_RingPrev = this;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    AssertIsMainThread("void SoundHandle::Instance::ReleaseIfNotReferenced()");
    // A count of 1 is the instance's own reference, so no handle is left. DisposeSound only queues
    // the sound, which keeps this object valid for the callers still on the stack.
    if (m_WeakCell != nullptr && m_WeakCell->GetRefCount() == 1 && IsFinal())
        m_Manager.DisposeSound(this);
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AssertIsMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle &, bool)");
    if (m_LoadState == Failed)
        return SoundChannel();
    if (m_Disposed)
    {
        ReportLogMessage("Error: Trying to play disposed sound!\n", 0, kSoundHandleFile, __LINE__,
                         kLogModeError, m_Clip.GetInstanceID());
        return SoundChannel();
    }

    if ((m_HandleFlags & SoundPerChannel) != 0 && !m_Channels.IsEmpty())
    {
        // The last argument forbids sharing; otherwise the search could return this same sound,
        // whose voice list is not empty, and the call below would come back here without end.
        SoundHandle fresh =
            m_Manager.GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_HandleFlags, m_Clip, true);
        Instance* instance = fresh.GetInstance();
        if (instance == nullptr)
            return SoundChannel();
        // The ring ties together the sounds opened this way, so DynamicUnload reaches them all
        // from any member.
        JoinRing(*instance);
        if (instance->m_LoadState == Failed)
        {
            instance->Dispose();
            return SoundChannel();
        }
        handle = fresh;
        // The new sound has no voice yet, so this does not come back here.
        return instance->CreateChannel(handle, paused);
    }

    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* voice = channel.Get();
    if (voice == nullptr)
        return SoundChannel();
    if (m_LoadState != Loaded)
    {
        // A waiting voice is in both lists: the first is walked to start it, the second to stop or
        // destroy it with the sound.
        m_WaitingChannels.PushBack(voice->m_WaitingNode);
        m_Channels.PushBack(voice->m_SoundChannelsNode);
        return channel;
    }

    AudioKit::Channel kitChannel;
    const AudioKit::Result result = m_Manager.StartVoice(*this, &kitChannel);
    if (result == AudioKit::kResultOK)
    {
        voice->SetFMODChannel(kitChannel);
        m_Channels.PushBack(voice->m_SoundChannelsNode);
        return channel;
    }
    // The sound is loaded but the kit cannot start it yet: the voice is kept, and
    // SoundManager::Update tries it again.
    if (result == AudioKit::kResultNotReady)
    {
        m_WaitingChannels.PushBack(voice->m_WaitingNode);
        m_Channels.PushBack(voice->m_SoundChannelsNode);
        return channel;
    }
    // No list of this sound holds the voice yet, so nothing else here would destroy it.
    SoundChannelInstance::Destroy(voice);
    return SoundChannel();
}

void SoundHandle::Instance::UpdateLoadState()
{
    // Each call takes at most one step: LoadingBank goes to Loaded or LoadingSubSound,
    // LoadingSubSound goes to Loaded, and either can go to Failed. If the state query itself
    // fails, nothing changes and the next poll asks again.
    AssertIsMainThread("void SoundHandle::Instance::UpdateLoadState()");
    AudioKit::OpenState openState = AudioKit::kOpenStateLoading;
    if (m_LoadState == LoadingSubSound)
    {
        if (m_Sound.getOpenState(&openState) != AudioKit::kResultOK)
            return;
        if (openState == AudioKit::kOpenStateReady)
        {
            HANDLE_CHECK(m_Sound.setUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
            m_LoadState = Loaded;
            SoundManager::ApplyLoopPoints(*this);
        }
        else if (openState == AudioKit::kOpenStateError)
            m_LoadState = Failed;
        return;
    }
    if (m_LoadState != LoadingBank)
        return;
    if (m_FSB.getOpenState(&openState) != AudioKit::kResultOK)
        return;
    if (openState == AudioKit::kOpenStateError)
    {
        m_LoadState = Failed;
        return;
    }
    if (openState != AudioKit::kOpenStateReady)
        return;
    HANDLE_CHECK(m_FSB.setUserData(&m_UserData), "m_FSB->setUserData(&m_UserData)");
    int numSubSounds = 0;
    // A failed count is treated as 0, so the opened sound itself becomes the playable one.
    if (HANDLE_CHECK(m_FSB.getNumSubSounds(&numSubSounds),
                     "m_FSB->getNumSubSounds(&numSubSounds)") != AudioKit::kResultOK)
        numSubSounds = 0;
    if (numSubSounds < 1)
    {
        m_Sound = m_FSB;
        // Emptied so that the destructor releases the kit sound through m_Sound.
        m_FSB = AudioKit::Sound();
        m_LoadState = Loaded;
        // The playable sound exists only now: apply the clip's loop points here.
        SoundManager::ApplyLoopPoints(*this);
        return;
    }
    AudioKit::Sound subSound;
    if (m_FSB.getSubSound(m_SubSoundIndex, &subSound) == AudioKit::kResultOK)
    {
        m_Sound = subSound;
        // The subsound may still be opening, so it is polled in its own right before it counts as
        // loaded.
        m_LoadState = LoadingSubSound;
    }
}

void SoundHandle::Instance::Dispose()
{
    AssertIsMainThread("void SoundHandle::Instance::Dispose()");
    // Stopping voices may drop their handles; this one keeps the count above 1, so the sound is
    // not queued halfway. ClearWeakCell below then clears the target, so the end of this handle
    // does nothing to the sound.
    const SoundHandle hold(this);
    const double start = GetTimeSinceStartup();
    m_Channels.ForEach(
        [&](SoundChannelInstance* voice)
        {
            CheckStuckInLoop(start, kSoundHandleFile, __LINE__);
            voice->Stop();
        });
    ClearWeakCell();
    LeaveRing();
    m_Manager.DisposeSound(this);
}

#undef HANDLE_CHECK
