/*
 * Connects the engine's IAudio interface to the audio manager and the sound manager. The
 * initialize callback creates one AudioModule, publishes it through SetIAudio and hooks the scene
 * manager's level change; the cleanup callback undoes these steps. In between, pause, update and
 * settings calls look the audio manager up afresh and do nothing while there is none. Script
 * filter calls go to AudioCustomFilter objects instead, and lifting a filter's bypass can also
 * make a listener rebuild its filters.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"

#include <memory>

namespace
{
std::unique_ptr<AudioModule> s_AudioModule;

void AudioModuleSecondary()
{
}

// A script component is told apart as a filter only once its script is set,
// after "OnDidAddComponent" went out: a filter that comes into use while
// connected nowhere joins the listener of its game object at once.
void AttachLooseFilterToListener(AudioKit::DSP dsp)
{
    AudioCustomFilter* filter = FilterOfDSP(dsp, "Runtime/Audio/AudioModule", __LINE__,
                                            "dsp->getUserData((void**)&filter)");
    // Leaves early when there is no filter, when a listener or a playing source already holds it,
    // or when it has no script component to lead to a game object.
    if (filter == nullptr || filter->m_Listener != nullptr || filter->m_PlayingSource != nullptr ||
        filter->GetScriptComponent() == nullptr)
        return;
    const Orvix::GameObject* gameObject = filter->GetScriptComponent()->GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // The downcast relies on the exact class query: whatever comes back has AudioListener's own
    // class ID.
    auto* listener = static_cast<AudioListener*>(
        gameObject->QueryComponentExactClassID(AudioListener::kClassID));
    // A listener outside its manager is left alone; ApplyFilters runs only on one that has been
    // added.
    if (listener != nullptr && listener->IsAddedToManager())
        listener->ApplyFilters();
}

// A single-scene load is about to destroy the previous scene.
void AudioModuleLevelChange()
{
    if (IAudio* audio = GetIAudio())
        audio->ProcessRegistryOnSceneReplaced();
}
} // namespace

void AudioModule::SetPause(bool pause)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPause(pause);
}

void AudioModule::SetPlayerPause(bool pause)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPlayerPause(pause);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManager())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    manager->Update();
    // The sound manager is fetched after the audio manager's update and may be null on its own.
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

AudioClip* AudioModule::CreateAudioClipFromStream(void*, int)
{
    ReportLogMessageOnce("Audio clips from streams are not available in this player.", kLogModeError, 0);
    return nullptr;
}

bool AudioModule::CanStreamAudioType(int)
{
    ReportLogMessageOnce("Streamed audio types are not available in this player.", kLogModeError, 0);
    return false;
}

AudioKit::DSP AudioModule::GetOrCreateFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : AudioKit::DSP();
}

// The filter is allocated here and no reference is kept, so the caller holds it until it passes it
// to DestroyAudioCustomFilter.
AudioCustomFilter* AudioModule::CreateAudioCustomFilter(MonoBehaviour* behaviour)
{
    return behaviour != nullptr ? new AudioCustomFilter(behaviour) : nullptr;
}

void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter* filter)
{
    delete filter;
}

AudioKit::DSP AudioModule::GetFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : AudioKit::DSP();
}

void AudioModule::SetFilterBypass(AudioKit::DSP dsp, bool bypass)
{
    if (!dsp)
        return;
    CheckFMODCall(dsp.setBypass(bypass), "Runtime/Audio/AudioModule", __LINE__,
                  "dsp->setBypass(bypass)");
    // Attaching comes after the bypass is lifted, and bypassing a unit never attaches it.
    if (!bypass)
        AttachLooseFilterToListener(dsp);
}

void AudioModule::ApplyAudioSettings(int mode)
{
    // Settings take the same route as freshly loaded data: the mode goes unchanged to the
    // manager's OnAfterLoad.
    if (AudioManager* manager = GetAudioManager())
        manager->OnAfterLoad(mode);
}

void AudioModule::Create()
{
    // A repeated call keeps the first instance and its registrations.
    if (s_AudioModule != nullptr)
        return;
    s_AudioModule = std::make_unique<AudioModule>();
    // IAudio gets a plain pointer; s_AudioModule stays the owner, so the pointer must be withdrawn
    // before the object goes.
    SetIAudio(s_AudioModule.get());
    GetSceneManagerHooks().notifyLevelChange = &AudioModuleLevelChange;
}

void AudioModule::Destroy()
{
    if (s_AudioModule == nullptr)
        return;
    // The hook is cleared only if it is still this module's, so one installed by other code
    // survives.
    if (GetSceneManagerHooks().notifyLevelChange == &AudioModuleLevelChange)
        GetSceneManagerHooks().notifyLevelChange = nullptr;
    // Withdrawn before the reset, otherwise GetIAudio could hand out a destroyed module.
    SetIAudio(nullptr);
    s_AudioModule.reset();
}

void RegisterAudioModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &AudioModule::Create);
    RegisterGlobalCallback(lists.secondary, &AudioModuleSecondary);
    RegisterGlobalCallback(lists.cleanup, &AudioModule::Destroy);
}
